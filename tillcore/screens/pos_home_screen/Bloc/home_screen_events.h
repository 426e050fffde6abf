#pragma once
// The catalogue controller's events.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Models/home_model/home_model.h"
#include "platform/async/task.h"

namespace till {

struct FetchHomePageDataEvent {
  // Set only when the resynchronisation asks: a forced load, told whether the store sent
  // products.
  std::optional<Completer<bool>> resync{};
};
struct LoadMoreHomeDataEvent {
  // The pages up to this many products at once (the view scrolled far); the next page when
  // none.
  std::optional<std::size_t> upTo;
};
struct SearchProductsEvent {
  std::string query;
  std::optional<bool> isCategory;
};
struct SortCategoryProductsEvent {
  std::int64_t categoryId = 0;
};
struct RemoveCategoryProductEvent {};
struct AddProductToCartEvent {
  std::optional<HomeData> product;  // with the quantity (and the chosen variation) to store
  std::optional<double> weight;
};
struct FetchCartDataEvent {};
struct FetchCategoryPageDataEvent {};

using HomeScreenEvents = std::variant<FetchHomePageDataEvent, LoadMoreHomeDataEvent, SearchProductsEvent,
                                      SortCategoryProductsEvent, RemoveCategoryProductEvent,
                                      AddProductToCartEvent, FetchCartDataEvent, FetchCategoryPageDataEvent>;

}  // namespace till
