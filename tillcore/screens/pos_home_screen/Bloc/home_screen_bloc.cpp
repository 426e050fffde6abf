/*
 * Turns each event of the sale screen into repository calls and emitted states. An online
 * catalogue load has the repository fetch first and then shows what is stored; offline, or when
 * nothing came, the stored catalogue is shown whole. The paging and loading flags are shared by
 * handlers that can be suspended at the same time, so they are set before the first co_await and
 * cleared on the way out. Adding to the cart writes first and then rereads the lines, so the state
 * reports what is stored.
 */
#include "screens/pos_home_screen/Bloc/home_screen_bloc.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "Database/global_data.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/freed_memory.h"
#include "platform/state/overloaded.h"

namespace till {
Task<> HomeScreenBloc::onHomeEventMapping(HomeScreenEvents event) {
  co_await std::visit(
      overloaded{
          [this](FetchHomePageDataEvent& e) { return fetchHomePageData(std::move(e.resync)); },
          [this](LoadMoreHomeDataEvent& e) { return loadMore(e.upTo); },
          [this](SearchProductsEvent& e) { return search(std::move(e)); },
          [this](SortCategoryProductsEvent& e) { return sortCategory(e.categoryId); },
          [this](RemoveCategoryProductEvent&) {
            GlobalData::data().selectedCategoryName.clear();
            emit(RemoveCategoryProductState{});
            return ready();
          },
          [this](AddProductToCartEvent& e) { return addProductToCart(std::move(e)); },
          [this](FetchCartDataEvent&) { return fetchCartData(); },
          [this](FetchCategoryPageDataEvent&) { return fetchCategoryPageData(); },
      },
      event);
}

Task<> HomeScreenBloc::fetchHomePageData(std::optional<Completer<bool>> resync) {
  if (isFetchingHomeData_) {
    consoleLine("⏭️ Skipping duplicate FetchHomePageDataEvent - already loading");
    // A forced load (the resynchronisation waits for its answer) runs once this one ends.
    if (resync) pendingResyncs_.push_back(std::move(*resync));
    if (GlobalData::checkConnection()) emit(HomeScreenLoadingState{});
    co_return;
  }
  std::exception_ptr failure;
  std::vector<Completer<bool>> askers;
  if (resync) askers.push_back(std::move(*resync));
  while (true) {
    // settle turns a thrown error into a value, so the askers are answered and waiting resyncs
    // served even after a failed load; the error is rethrown only after the loop.
    Settled<bool> load = co_await settle(loadCatalogue(!askers.empty()));
    if (load.failed()) failure = load.error;
    // Each resync that asked for this load hears whether the store sent products.
    for (Completer<bool>& asker : askers) asker.complete(load.value.value_or(false));
    if (pendingResyncs_.empty()) break;
    // Takes the whole queue, so resyncs that waited together share one load; one arriving during
    // that load joins a new queue and gets a further round.
    askers = std::exchange(pendingResyncs_, {});
  }
  if (failure) std::rethrow_exception(failure);
}

void HomeScreenBloc::emitWholeCatalogue(ProductList products, std::optional<std::string> loadFailure) {
  // The list is complete, so loadMore has to stop at its guard and not replace it with a range of
  // pages.
  hasReachedEnd_ = true;
  emit(HomeScreenSuccessState{std::move(products), std::move(loadFailure)});
}

// Failures are handled in two layers. Errors while fetching the configuration or the products are
// noted and the stored catalogue is shown; an error in reading that catalogue reaches the outer
// handlers, which try the whole read once more. The force flag only reaches fetchAppConfiguration:
// online, the products are fetched either way.
Task<bool> HomeScreenBloc::loadCatalogue(bool force) {
  isFetchingHomeData_ = true;
  currentPage_ = 1;
  hasReachedEnd_ = false;
  isLoadingMore_ = false;
  bool fetched = false;
  std::exception_ptr failure;
  try {
    if (!GlobalData::checkConnection()) {
      GlobalData::productSyncInProgress = false;
      consoleLine("📴 Offline Mode: Loading products directly from Quarn DB (NO LOADER)");
      ProductList stored = co_await repository_->getHomeCacheData();
      emitWholeCatalogue(std::move(stored));
    } else {
      GlobalData::productSyncInProgress = true;
      consoleLine("🌐 Online Mode: Showing loader while fetching products from API");
      emit(HomeScreenLoadingState{});
      try {
        co_await repository_->fetchAppConfiguration(force);
      } catch (const std::exception& e) {
        consoleLine(std::string("⚠️ Config sync warning: ") + e.what());
      }
      std::string fetchFailure;
      try {
        // Only whether products came counts: the stored catalogue is what is shown.
        fetched = !(co_await repository_->fetchAndCacheAllProducts()).empty();
        if (!fetched) fetchFailure = repository_->fetchFailure();
      } catch (const std::exception& e) {
        consoleLine(std::string("⚠️ Product sync warning: ") + e.what());
        fetchFailure = e.what();
      }
      if (fetched) {
        ProductList page = co_await repository_->getProductsChunk(1, kCataloguePageSize);
        hasReachedEnd_ = repository_->hasReachedEnd();
        emit(HomeScreenSuccessState{std::move(page), std::nullopt});
      } else {
        ProductList stored = co_await repository_->getHomeCacheData();
        // Text for the state only. It hides the outer exception of the same name, which stays
        // empty, so the fallback further down does not run as well.
        std::optional<std::string> failure;
        if (!fetchFailure.empty()) failure = fetchFailure;
        emitWholeCatalogue(std::move(stored), std::move(failure));
      }
      // The answer, its records and their stored text are gone: their memory goes back.
      if (fetched) returnFreedMemory();
    }
  } catch (const TaskCancelled&) {
    // Cancellation is caught ahead of catch (...), or it would pass for a failure and start
    // another read. The flags are cleared first: with isFetchingHomeData_ left on, later loads
    // would be dropped or left waiting.
    GlobalData::productSyncInProgress = false;
    isFetchingHomeData_ = false;
    throw;
  } catch (...) {
    // co_await is not allowed inside a catch block, so the error is kept here and the fallback
    // read runs after it.
    failure = std::current_exception();
  }
  if (failure) {
    const std::string reason = exceptionMessage(failure, "unknown error");
    consoleLine("⚠️ Error in FetchHomePageDataEvent: " + reason);
    std::exception_ptr second;
    try {
      ProductList stored = co_await repository_->getHomeCacheData();
      emitWholeCatalogue(std::move(stored), reason);
    } catch (const TaskCancelled&) {
      GlobalData::productSyncInProgress = false;
      isFetchingHomeData_ = false;
      throw;
    } catch (...) {
      second = std::current_exception();
    }
    // The error may come from the page read, after fetched was already set, and the waiting
    // resyncs must then hear false.
    fetched = false;
    // When the fallback worked, the first error ends as text in the state; only a second error
    // goes on to the caller.
    if (second) {
      GlobalData::productSyncInProgress = false;
      isFetchingHomeData_ = false;
      std::rethrow_exception(second);
    }
  }
  GlobalData::productSyncInProgress = false;
  isFetchingHomeData_ = false;
  co_return fetched;
}

Task<> HomeScreenBloc::loadMore(std::optional<std::size_t> upTo) {
  if (isLoadingMore_ || hasReachedEnd_) co_return;
  isLoadingMore_ = true;
  emit(HomeScreenLoadingMoreState{});
  // Rounds up to whole pages: 95 gives (95 + 29) / 30 = 4. The next line moves on by at least one
  // page even when wanted is smaller, and its cap keeps the cast to int in range.
  const std::size_t wanted = upTo ? (*upTo + kCataloguePageSize - 1) / kCataloguePageSize : 0;
  currentPage_ = std::max(currentPage_ + 1, static_cast<int>(std::min<std::size_t>(wanted, 1u << 30)));
  std::optional<ProductList> shown;
  std::exception_ptr failure;
  try {
    // The products of this read are dropped; hasReachedEnd() is asked right after it, before the
    // wider read. That second read starts at the beginning, up to 120 products at page 4, because
    // the state carries the whole list and not just the new page.
    co_await repository_->getProductsChunk(currentPage_, kCataloguePageSize);
    hasReachedEnd_ = repository_->hasReachedEnd();
    shown = co_await repository_->getProductsChunk(1, currentPage_ * kCataloguePageSize);
  } catch (const TaskCancelled&) {
    isLoadingMore_ = false;
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // Also after a failed read: paging must not stay off until the next load.
  isLoadingMore_ = false;
  if (failure) std::rethrow_exception(failure);
  emit(HomeScreenSuccessState{std::move(*shown), std::nullopt});
}

Task<> HomeScreenBloc::search(SearchProductsEvent event) {
  if (event.isCategory.value_or(false)) {
    std::vector<CategoryData> found = co_await repository_->getFilteredCategory(event.query);
    emit(CategoryScreenSuccessState{std::move(found)});
    co_return;
  }
  // Searches the whole stored catalogue, not just the pages shown so far. Marking the end below
  // keeps loadMore from replacing the results with catalogue pages.
  ProductList all = co_await repository_->getHomeCacheData();
  ProductList matches = repository_->fetchSearchList(all, event.query);
  hasReachedEnd_ = true;
  emit(SearchResponseState{std::move(matches), event.isCategory});
}

Task<> HomeScreenBloc::sortCategory(std::int64_t categoryId) {
  emit(HomeScreenLoadingState{});
  // Named first: GCC 12 destroys a braced temporary around a co_await twice.
  ProductList products = co_await repository_->sortProductsForCategory(categoryId);
  emit(SortCategoryProductsState{std::move(products)});
}

Task<> HomeScreenBloc::addProductToCart(AddProductToCartEvent event) {
  if (event.product) {
    std::optional<CartModel> line;
    try {
      line = CartModel::fromJson(event.product->toJson());
    } catch (const std::exception& e) {
      // A product that makes no cart line is a failed merge; the lines are still reported.
      consoleLine(std::string("Exception while adding data to cart ") + e.what());
    }
    if (line) {
      line->name = event.product->title;
      if (event.weight && *event.weight > 0) line->boughtWeight = *event.weight;
      co_await addDataToCart(*line);
    }
  }
  std::optional<std::vector<CartModel>> lines = co_await readAllCartLines("Error fetching Cart Data------> ");
  // A failed read emits nothing, so an error does not show as an empty cart.
  if (!lines) co_return;
  consoleLine("Total item in cart ------> " + std::to_string(lines->size()));
  emit(CartDataSuccessState{std::move(*lines)});
}

// The regular then the custom lines; none (after the console line) when a read fails.
Task<std::optional<std::vector<CartModel>>> HomeScreenBloc::readAllCartLines(const char* failureText) {
  try {
    co_return co_await repository_->getCartLines();
  } catch (const std::exception& e) {
    consoleLine(failureText + std::string(e.what()));
  }
  co_return std::nullopt;
}

Task<> HomeScreenBloc::fetchCartData() {
  std::optional<std::vector<CartModel>> lines = co_await readAllCartLines("Error fetching Cart Data-----> ");
  if (!lines) co_return;
  const std::size_t count = lines->size();
  emit(CartDataSuccessState{std::move(*lines)});
  consoleLine("Total item in cart -----> " + std::to_string(count));
}

Task<> HomeScreenBloc::fetchCategoryPageData() {
  std::vector<CategoryData> cached;
  bool cacheFailed = false;
  try {
    cached = co_await repository_->getCategoryCacheData();
  } catch (const std::exception& e) {
    consoleLine(std::string("Error fetching category cache data: ") + e.what());
    cacheFailed = true;
  }
  // An unreadable cache ends the work with an empty list and no server request; a cache that is
  // merely empty still goes on to the live request when online.
  if (cacheFailed) {
    emit(CategoryScreenSuccessState{});
    co_return;
  }
  // The cached tree goes out at once and the live one may follow as a second state. It is copied,
  // not moved, because the offline branch below still asks whether it was empty.
  if (!cached.empty()) emit(CategoryScreenSuccessState{cached});
  if (GlobalData::checkConnection()) {
    try {
      std::vector<CategoryData> fresh = co_await repository_->getCategoryPageData();
      if (!fresh.empty()) emit(CategoryScreenSuccessState{std::move(fresh)});
    } catch (const std::exception& e) {
      consoleLine(std::string("Error fetching live category: ") + e.what());
    }
  } else if (cached.empty()) {
    emit(CategoryScreenSuccessState{});
  }
}

Task<std::optional<HomeScreenBloc::FoundProduct>> HomeScreenBloc::findProductByCode(std::string code,
                                                                                    CodeMode mode) {
  ProductList all = co_await repository_->getHomeCacheData();
  std::optional<CodeMatch> match = searchProductByCode(code, mode, all);
  if (!match) co_return std::nullopt;
  co_return FoundProduct{all[match->index], match->byId};
}

Task<std::int64_t> HomeScreenBloc::scannedQuantity(std::int64_t productId) {
  std::vector<CartModel> lines = co_await repository_->getCartData();
  for (const CartModel& line : lines) {
    // Gives the new total, not a step: a line with 3 gives 4. A line without a quantity counts as
    // 1 and gives 2.
    if (line.productId.value_or(0) == productId) co_return line.quantity.value_or(1) + 1;
  }
  co_return 1;
}

}  // namespace till
