#pragma once
// CategoryPageView: the Categories tab of the selling page. The store's category tree as
// nested tiles; a category without children shows its products (the product cards) under a
// back row. Which category is open is GlobalData's selectedCategoryName, so it survives
// rebuilds and tab changes.

#include <gtkmm.h>

#include <optional>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/category_model/category_model.h"
#include "platform/ui/navigator.h"
#include "screens/pos_home_screen/Bloc/home_screen_bloc.h"

namespace till {

class HomePageView;

class CategoryPageView : public Gtk::Box {
 public:
  CategoryPageView(Navigator& navigator, HomeScreenBloc& catalogue);

  void setCategories(std::optional<std::vector<CategoryData>> categoryList);
  void setCategoryProducts(std::optional<ProductList> categoryProducts);
  void setCartLines(SharedCartLines cartLines);
  // Shows the tree or the open category's products, by selectedCategoryName.
  void refresh();
  HomePageView* productsView() const { return products_; }

 private:
  Gtk::Widget* createCategoryTile(const CategoryData& category, int position);
  void buildTree();
  void showCategoryProducts();

  Navigator& navigator_;
  HomeScreenBloc& catalogue_;
  std::optional<std::vector<CategoryData>> categoryList_;
  std::optional<ProductList> categoryProducts_;
  SharedCartLines cartLines_;
  Gtk::Stack stack_;
  Gtk::ScrolledWindow treeScroll_;
  Gtk::Box tree_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Box productsPage_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label backName_;
  Gtk::Box productsSlot_{Gtk::ORIENTATION_VERTICAL};
  HomePageView* products_ = nullptr;
  Gtk::Box* empty_ = nullptr;
};

}  // namespace till
