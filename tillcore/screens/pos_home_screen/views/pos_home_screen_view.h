#pragma once
// PosHomeScreenView: the "New Sale" page, the dashboard's first tab, built once and kept.
// The app bar with the product search and the bar-code button, the Products and Categories
// tabs, the floating bar with the cart's line count and subtotal (it opens the cart page),
// and the page's own loader over its body while the catalogue is fetched; the dashboard's
// tab bar stays usable under it. It keeps only what the catalogue controller last emitted.

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "Models/category_model/category_model.h"
#include "platform/async/lifetime.h"
#include "platform/async/loop.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_home_screen/Bloc/home_screen_bloc.h"

namespace till {

class CustomTabBar;
class HomePageView;
class CategoryPageView;

inline constexpr Millis kHomeCartLoadDelay{2000};

class PosHomeScreenView : public Gtk::Box, public LifetimeOwner {
 public:
  explicit PosHomeScreenView(RouteContext& context);
  ~PosHomeScreenView() override;

  const std::optional<ProductList>& products() const { return products_; }
  // Null until the cart was read.
  const SharedCartLines& cartLines() const { return cartLines_; }
  bool isLoaderVisible() const;
  bool loaderShown() const;
  HomePageView& productsView() { return *productsView_; }
  CategoryPageView& categoryView() { return *categoryView_; }
  void selectTab(int index);
  // The bar-code road for one code.
  void onCode(std::string code, CodeMode mode);

 private:
  void onState(const HomeScreenStates& state);
  void redraw();
  void redrawTabs();
  void redrawBar();
  // A key of the window that the loader holds back from the body.
  bool keyHeldBack() const;
  void watchWindowKeys();
  void onSearch(const std::string& text);
  void clearSearch();
  Task<> lookUpCode(std::string code, CodeMode mode);
  Task<> openCart();
  void openWeightDialog(HomeData product);
  Task<> addScanned(HomeData product);

  Navigator& navigator_;
  HomeScreenBloc& catalogue_;
  std::optional<ProductList> products_;
  SharedCartLines cartLines_;
  double cartSubtotal_ = 0;  // the controller's figure for cartLines_
  std::optional<ProductList> categoryProducts_;
  std::optional<std::vector<CategoryData>> categoryList_;
  bool showLoader_ = false;
  int selectedTab_ = 0;
  bool clearingSearch_ = false;
  Glib::RefPtr<Gtk::EntryBuffer> searchText_ = Gtk::EntryBuffer::create();
  Gtk::Overlay overlay_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL};
  CustomTabBar* tabBar_ = nullptr;
  Gtk::Box* tabSlot_ = nullptr;
  Gtk::Stack stack_;
  HomePageView* productsView_ = nullptr;
  CategoryPageView* categoryView_ = nullptr;
  Gtk::Widget* bar_ = nullptr;
  Gtk::Label* barCount_ = nullptr;
  Gtk::Label* barTotal_ = nullptr;
  Gtk::Box* barSlot_ = nullptr;
  Gtk::EventBox loader_;
  Timer cartLoad_;
  Subscription states_;
  Subscription cartCleared_;
  sigc::connection windowKeys_;
};

// The route "/posHomeScreen": the selling page under a catalogue controller of its own, which
// shadows the app-wide one on that page.
RoutePage posHomeRoutePage(const RouteSettings& settings);

}  // namespace till
