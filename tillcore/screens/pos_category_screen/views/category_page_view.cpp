/*
 * Switches a stack between a category tree and the products of one category. GlobalData's
 * selectedCategoryName is the shared state that picks the page: refresh() reads it, a leaf tile
 * sets it, and an empty name means the tree. Taps only send events to the catalogue; the page
 * follows when one of the setters or refresh() is called afterwards. The categories, products and
 * cart lines are kept here so that the views can be filled from them in either order.
 */
#include "screens/pos_category_screen/views/category_page_view.h"

#include "AppConstants/app_sizes.h"
#include "Database/global_data.h"
#include "app_widgets/app_widgets.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/ui/destroy_widget.h"
#include "screens/pos_home_screen/views/home_page_view.h"

namespace till {
namespace {

// createCategoryTile() sets the even and odd classes. The button.category-tile rule clears the
// theme's button look from leaf tiles only, since a group is a box and its header has a rule of
// its own.
constexpr const char* kCategoryCss = R"css(.category-tile { border-radius: 8px; padding: 12px 14px; }
.category-tile.even { background-color: alpha(@primary, 0.3); }
.category-tile.odd { background-color: @light_container; }
.dark .category-tile.odd { background-color: @dark_container; }
button.category-tile { background-image: none; border: none; box-shadow: none; }
/* A group's padding is its header's, so that the header is the whole closed tile. */
.category-tile.category-group { padding: 0; }
.category-group > button { background: none; border: none; box-shadow: none; border-radius: 8px; padding: 12px 14px; }
.category-back { background-image: none; border: none; box-shadow: none; padding: 8px 12px; }
)css";

}  // namespace

// The navigator and the catalogue are held by reference and must outlive this view. refresh()
// comes last because it needs the two stack pages to be in place.
CategoryPageView::CategoryPageView(Navigator& navigator, HomeScreenBloc& catalogue)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), navigator_(navigator), catalogue_(catalogue) {
  set_name("categoryPageView");
  addScreenCss("categoryPage", kCategoryCss);
  tree_.set_name("categoryTree");
  tree_.set_margin_top(8);
  tree_.set_margin_bottom(80);
  tree_.set_margin_start(12);
  tree_.set_margin_end(12);
  auto* bin = Gtk::make_managed<MaxWidthBin>(850);
  bin->add(tree_);
  treeScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  treeScroll_.add(*bin);
  stack_.add(treeScroll_, "tree");

  auto* back = Gtk::make_managed<Gtk::Button>();
  back->set_name("categoryBack");
  addClass(*back, "category-back");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  row->pack_start(*arrow, false, false);
  backName_.set_name("categoryName");
  row->pack_start(backName_, false, false);
  back->add(*row);
  back->set_halign(Gtk::ALIGN_START);
  // Neither the name nor the page is changed here: the tree returns once the name has been emptied
  // and refresh() runs.
  back->signal_clicked().connect([this] { catalogue_.add(RemoveCategoryProductEvent{}); });
  productsPage_.pack_start(*back, false, false);
  productsPage_.pack_start(productsSlot_, true, true);
  // Made once and given new products later, so the pointer stays valid across category changes.
  products_ = Gtk::make_managed<HomePageView>(navigator_, catalogue_);
  productsSlot_.pack_start(*products_, true, true);
  // A category with no products shows the empty-list picture alone.
  empty_ = Gtk::make_managed<Gtk::Box>();
  empty_->set_name("categoryEmpty");
  empty_->set_halign(Gtk::ALIGN_CENTER);
  empty_->set_valign(Gtk::ALIGN_CENTER);
  productsSlot_.pack_start(*empty_, true, true);
  stack_.add(productsPage_, "products");
  pack_start(stack_, true, true);
  show_all_children();
  refresh();
}

// No value and an empty list both give an empty tree. The page on show still depends on the
// selected name alone.
void CategoryPageView::setCategories(std::optional<std::vector<CategoryData>> categoryList) {
  categoryList_ = std::move(categoryList);
  buildTree();
  refresh();
}

void CategoryPageView::setCategoryProducts(std::optional<ProductList> categoryProducts) {
  categoryProducts_ = std::move(categoryProducts);
  showCategoryProducts();
  refresh();
}

void CategoryPageView::setCartLines(SharedCartLines cartLines) {
  cartLines_ = std::move(cartLines);
  // Without products the lines are only stored; showCategoryProducts() hands them over together
  // with the next list.
  if (categoryProducts_ && !categoryProducts_->empty()) products_->setCartLines(cartLines_);
}

void CategoryPageView::refresh() {
  const std::string& name = GlobalData::data().selectedCategoryName;
  if (name.empty()) {
    stack_.set_visible_child("tree");
    return;
  }
  backName_.set_text(name);
  Pango::AttrList attrs;
  // Absolute sizes are counted in Pango units, 1024 to a device unit, so a text16() of 16 becomes
  // 16384. The size is read again on each refresh that shows a name.
  auto size =
      Pango::Attribute::create_attr_size_absolute(static_cast<int>(AppSizes::size().text16() * PANGO_SCALE));
  // insert() takes a non-const reference, so the attribute has to be a named variable rather than
  // a temporary.
  attrs.insert(size);
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_MEDIUM);
  attrs.insert(weight);
  backName_.set_attributes(attrs);
  stack_.set_visible_child("products");
}

// A missing list and an empty one are treated alike. The grid and the empty picture share one
// slot, and exactly one of them is left visible.
void CategoryPageView::showCategoryProducts() {
  bool any = categoryProducts_ && !categoryProducts_->empty();
  products_->set_visible(any);
  destroyChildren(*empty_);
  if (!any) {
    // Of the theme in force now.
    empty_->pack_start(*emptyListPicture(*this), false, false);
    empty_->show_all();
  }
  empty_->set_visible(!any);
  // Runs even when there is nothing to show, so that the hidden grid drops the previous category's
  // products.
  products_->setProducts(any ? *categoryProducts_ : ProductList(), cartLines_);
}

void CategoryPageView::buildTree() {
  destroyChildren(tree_);
  if (!categoryList_) return;
  int position = 0;
  for (const CategoryData& category : *categoryList_) {
    // The position only feeds the striping: 0 is even, 1 is odd, 2 is even again.
    Gtk::Widget* tile = createCategoryTile(category, position++);
    tree_.pack_start(*tile, false, false);
  }
  tree_.show_all();
}

// Calls itself for the children, so groups nest as deep as the data does. A category with a child
// list that has entries becomes a group that only opens and closes; one without becomes a button
// that selects it.
Gtk::Widget* CategoryPageView::createCategoryTile(const CategoryData& category, int position) {
  const char* parity = position % 2 == 0 ? "even" : "odd";
  const std::string name = category.name.value_or("");
  if (category.child && !category.child->empty()) {
    // The whole tile opens and closes it, not only its name.
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    group->set_name("categoryGroup " + name);
    addClass(*group, "category-tile");
    addClass(*group, "category-group");
    addClass(*group, parity);
    auto* header = Gtk::make_managed<Gtk::Button>();
    header->set_name("categoryGroupHeader " + name);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* arrow = Gtk::make_managed<Gtk::Image>();
    arrow->set_from_icon_name("pan-end-symbolic", Gtk::ICON_SIZE_BUTTON);
    row->pack_start(*arrow, false, false);
    auto* label = Gtk::make_managed<Gtk::Label>(name);
    label->set_xalign(0);
    row->pack_start(*label, true, true);
    header->add(*row);
    group->pack_start(*header, false, false);
    auto* children = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    children->set_margin_bottom(8);
    // Striping starts again at even inside each group, whatever the parity of the group itself.
    int childPosition = 0;
    for (const CategoryData& child : *category.child) {
      // Children are built at once even though the group starts closed, so opening it only reveals
      // them.
      Gtk::Widget* tile = createCategoryTile(child, childPosition++);
      tile->set_margin_start(8);
      tile->set_margin_end(8);
      children->pack_start(*tile, false, false);
    }
    auto* revealer = Gtk::make_managed<Gtk::Revealer>();
    revealer->set_name("categoryChildren " + name);
    revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    revealer->add(*children);
    group->pack_start(*revealer, false, false);
    // The raw pointers are good for as long as the header can be clicked, since revealer and arrow
    // sit in the same group.
    header->signal_clicked().connect([revealer, arrow] {
      // This is the state last asked for, not how far the slide has come, so a second click during
      // the animation turns it back.
      const bool open = !revealer->get_reveal_child();
      revealer->set_reveal_child(open);
      arrow->set_from_icon_name(open ? "pan-down-symbolic" : "pan-end-symbolic", Gtk::ICON_SIZE_BUTTON);
    });
    return group;
  }
  auto* tile = Gtk::make_managed<Gtk::Button>();
  tile->set_name("categoryTile " + name);
  addClass(*tile, "category-tile");
  addClass(*tile, parity);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* label = Gtk::make_managed<Gtk::Label>(name);
  label->set_xalign(0);
  row->pack_start(*label, true, true);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  row->pack_start(*arrow, false, false);
  tile->add(*row);
  // A category without an id is sent as 0.
  const std::int64_t id = category.catId.value_or(0);
  // Name and id are captured by value because setCategories() can replace the list they came from.
  tile->signal_clicked().connect([this, name, id] {
    safeCall("Category", [this, name, id] {
      // Set before the event goes out, so that a refresh() caused by it already finds the name and
      // shows the products page.
      GlobalData::data().selectedCategoryName = name;
      catalogue_.add(SortCategoryProductsEvent{id});
    });
  });
  return tile;
}

}  // namespace till
