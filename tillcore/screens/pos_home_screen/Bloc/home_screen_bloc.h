#pragma once
// HomeScreenBloc: the catalogue controller of the "New Sale" tab, app-wide for the whole run.
// It loads the catalogue (from the store, or the local copy offline), gives the product list
// 30 products at a time (or every page up to a product far down at once), answers product
// and category searches, gives the category tree and a category's products, and puts chosen
// products into the cart.
//
// Catalogue loads: a load arriving while one runs is dropped, except a forced one, which
// waits as the one pending forced load (later forced ones share it) and runs when the running
// load ends. A forced load answers each resync that asked for it once: true when the store
// sent products, false on every other road (offline, nothing fetched, a failure).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/state/bloc.h"
#include "screens/pos_home_screen/Bloc/catalogue_rules.h"
#include "screens/pos_home_screen/Bloc/home_screen_events.h"
#include "screens/pos_home_screen/Bloc/home_screen_repo.h"
#include "screens/pos_home_screen/Bloc/home_screen_states.h"

namespace till {

inline constexpr int kCataloguePageSize = 30;

class HomeScreenBloc : public Bloc<HomeScreenEvents, HomeScreenStates> {
 public:
  explicit HomeScreenBloc(std::shared_ptr<HomeScreenRepo> repository)
      : Bloc(HomeScreenInitialState{}), repository_(std::move(repository)) {}

  int currentPage() const { return currentPage_; }
  bool isLoadingMore() const { return isLoadingMore_; }
  bool hasReachedEnd() const { return hasReachedEnd_; }
  bool isFetchingHomeData() const { return isFetchingHomeData_; }

  // A code looked up in the whole stored catalogue (the bar-code road); none for no match.
  struct FoundProduct {
    HomeData product;
    bool byId = false;
  };
  Task<std::optional<FoundProduct>> findProductByCode(std::string code, CodeMode mode);
  // The quantity a scanned product goes into the cart with: the first stored regular line's
  // with its id, + 1 (1 when none).
  Task<std::int64_t> scannedQuantity(std::int64_t productId);

 protected:
  Task<> handle(HomeScreenEvents event) override { return onHomeEventMapping(std::move(event)); }

 private:
  Task<> onHomeEventMapping(HomeScreenEvents event);
  Task<> fetchHomePageData(std::optional<Completer<bool>> resync);
  // True when the store sent products.
  Task<bool> loadCatalogue(bool force);
  Task<> loadMore(std::optional<std::size_t> upTo);
  Task<> search(SearchProductsEvent event);
  Task<> sortCategory(std::int64_t categoryId);
  Task<> addProductToCart(AddProductToCartEvent event);
  Task<> fetchCartData();
  Task<std::optional<std::vector<CartModel>>> readAllCartLines(const char* failureText);
  Task<> fetchCategoryPageData();
  void emitWholeCatalogue(ProductList products, std::optional<std::string> loadFailure = std::nullopt);

  std::shared_ptr<HomeScreenRepo> repository_;
  int currentPage_ = 1;
  bool isLoadingMore_ = false;
  bool hasReachedEnd_ = false;
  bool isFetchingHomeData_ = false;
  // The resyncs waiting for the pending forced load.
  std::vector<Completer<bool>> pendingResyncs_;
};

}  // namespace till
