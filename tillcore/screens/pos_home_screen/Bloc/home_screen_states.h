#pragma once
// The catalogue controller's states. Product lists share the stored catalogue's decoded
// records (ProductList), and the cart lines are shared read-only by every view: nothing
// copies them.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/category_model/category_model.h"
#include "helper/extensions.h"
#include "screens/pos_home_screen/Bloc/product_list.h"

namespace till {

struct HomeScreenInitialState {};
struct HomeScreenLoadingState {};
struct HomeScreenLoadingMoreState {};
struct HomeScreenSuccessState {
  ProductList products;
  // Why the store's catalogue could not be loaded, when the list is the local copy instead.
  std::optional<std::string> loadFailure;
};
struct SearchResponseState {
  ProductList products;
  std::optional<bool> isCategory;
};
struct CategoryScreenSuccessState {
  std::vector<CategoryData> categories;
};
struct SortCategoryProductsState {
  ProductList products;
};
struct RemoveCategoryProductState {};
using SharedCartLines = std::shared_ptr<const std::vector<CartModel>>;
struct CartDataSuccessState {
  explicit CartDataSuccessState(std::vector<CartModel> lines)
      : cartLines(std::make_shared<const std::vector<CartModel>>(std::move(lines))),
        subtotal(getCartTotal(*cartLines)) {}
  SharedCartLines cartLines;
  double subtotal;  // of the lines, for the page's cart bar
};

using HomeScreenStates =
    std::variant<HomeScreenInitialState, HomeScreenLoadingState, HomeScreenLoadingMoreState,
                 HomeScreenSuccessState, SearchResponseState, CategoryScreenSuccessState,
                 SortCategoryProductsState, RemoveCategoryProductState, CartDataSuccessState>;

}  // namespace till
