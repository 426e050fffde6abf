#pragma once
// The catalogue repository: the whole catalogue fetched from the store in two requests
// ("get-products-id", then "get-products") and kept per user in the record store; the local
// copy served in pages, filtered for searches and categories, and looked up by bar code; the
// category tree; the stored cart lines; and the store configuration, whose settings and
// payment methods it stores for the rest of the application.
//
// The stored catalogue is read through the façade's shared decoded copy, so paging and
// searching decode it once per stored value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/category_model/category_model.h"
#include "Models/home_model/home_model.h"
#include "Models/payment_model/payment_model.h"
#include "platform/async/task.h"
#include "screens/pos_home_screen/Bloc/catalogue_rules.h"
#include "screens/pos_home_screen/Bloc/product_list.h"

namespace till {

class HomeScreenRepo {
 public:
  virtual ~HomeScreenRepo() = default;
  // Fetches and stores the catalogue; the products fetched, as the stored catalogue they now
  // are (empty on a failed request). Fails at once when the stored user id is not a whole
  // number.
  virtual Task<ProductList> fetchAndCacheAllProducts() = 0;
  // Products size × (page − 1) up to page × size of the stored catalogue; sets hasReachedEnd.
  virtual Task<ProductList> getProductsChunk(int page, int size) = 0;
  virtual bool hasReachedEnd() const = 0;
  // Why the last fetchAndCacheAllProducts fetched nothing: empty when it fetched products or
  // the store has none.
  virtual std::string fetchFailure() const { return {}; }
  // The whole stored catalogue, empty when none.
  virtual Task<ProductList> getHomeCacheData() = 0;
  // The products whose title, SKU or slug (small letters) or id text holds the query in
  // small letters; all for "".
  virtual ProductList fetchSearchList(const ProductList& products, const std::string& query) = 0;
  // The stored top-level categories whose name (small letters) holds the query; all for "".
  virtual Task<std::vector<CategoryData>> getFilteredCategory(std::string query) = 0;
  // The stored products of the category, in stored order.
  virtual Task<ProductList> sortProductsForCategory(std::int64_t categoryId) = 0;
  // Fetches and stores the category tree; empty on any failure.
  virtual Task<std::vector<CategoryData>> getCategoryPageData() = 0;
  virtual Task<std::vector<CategoryData>> getCategoryCacheData() = 0;
  // The stored regular cart lines, after the cart changes before.
  virtual Task<std::vector<CartModel>> getCartData() = 0;
  // The regular then the custom lines, the same way (readCartLines).
  virtual Task<std::vector<CartModel>> getCartLines() = 0;
  // Fetches and stores the store configuration: once per run unless forced. Never fails.
  virtual Task<void> fetchAppConfiguration(bool force) = 0;
};

class HomeScreenRepoMain : public HomeScreenRepo {
 public:
  Task<ProductList> fetchAndCacheAllProducts() override;
  Task<ProductList> getProductsChunk(int page, int size) override;
  bool hasReachedEnd() const override { return hasReachedEnd_; }
  std::string fetchFailure() const override { return fetchFailure_; }
  Task<ProductList> getHomeCacheData() override;
  ProductList fetchSearchList(const ProductList& products, const std::string& query) override;
  Task<std::vector<CategoryData>> getFilteredCategory(std::string query) override;
  Task<ProductList> sortProductsForCategory(std::int64_t categoryId) override;
  Task<std::vector<CategoryData>> getCategoryPageData() override;
  Task<std::vector<CategoryData>> getCategoryCacheData() override;
  Task<std::vector<CartModel>> getCartData() override;
  Task<std::vector<CartModel>> getCartLines() override;
  Task<void> fetchAppConfiguration(bool force) override;

 private:
  bool hasReachedEnd_ = false;
  std::string fetchFailure_;
};

// The stored payment methods of a configuration: the store's, then cash and card.
std::vector<PaymentData> paymentMethodsWithFixed(
    const std::optional<std::vector<std::optional<PaymentData>>>& store);

}  // namespace till
