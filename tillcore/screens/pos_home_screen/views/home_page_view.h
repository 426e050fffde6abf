#pragma once
// HomePageView: a list of catalogue products, as one column of cards below 600 px of width
// and as a grid of tiles from 600 px on. It shows the stock marks and each product's cart
// quantity, and turns taps into cart changes (the option and weight dialogs first where the
// product needs them). At its scroll end it asks the catalogue for the next page.
//
// Cards are filled lazily: the first ones at once, the rest in idle chunks while they are
// near the visible part, so a list of the whole catalogue never builds all at once. Cards
// are kept and filled again for a new list or a cart change. A scroll end pages only once
// every card of the list is filled. Nothing is built before the view has its width.

#include <gtkmm.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "platform/async/lifetime.h"
#include "platform/ui/navigator.h"
#include "screens/pos_home_screen/Bloc/home_screen_bloc.h"
#include "screens/pos_home_screen/views/product_card.h"

namespace till {

inline constexpr int kGridFromWidth = 600;

class HomePageView : public Gtk::Overlay, public LifetimeOwner {
 public:
  HomePageView(Navigator& navigator, HomeScreenBloc& catalogue);

  // No lines (null) is an empty cart.
  void setProducts(ProductList products, SharedCartLines cartLines);
  void setCartLines(SharedCartLines cartLines);
  // The progress strip while the catalogue prepares a next page.
  void setLoadingMore(bool on);

  bool gridShown() const { return grid_; }
  std::size_t builtCount() const { return built_; }
  // The card that shows this product, if one is built for it.
  ProductCard* shownCard(std::int64_t productId) const;
  const ProductList& products() const { return products_; }
  Gtk::ScrolledWindow& scroller() { return scroll_; }
  // What the add button of a product does (also the bar-code road's weight and option steps).
  void addProduct(const HomeData& product);

 private:
  void relayout();
  void rebuildAll();
  void buildChunk(std::size_t count);
  void dropCards(std::size_t keep);
  void hideStale();
  Gtk::Widget& slotOf(ProductCard& card);
  const std::vector<CartModel>& lines() const;
  void scheduleTopUp();
  void schedulePrepare();
  bool prepareSome();
  bool needsMore() const;
  void onScroll();
  using SharedProduct = std::shared_ptr<const HomeData>;
  SharedProduct sharedProduct(std::size_t i) const;
  // A product that cannot become a cart line shows why in the toast.
  bool refused(const HomeData& product);
  void sendWithQuantity(const HomeData& product, std::int64_t quantity);
  void removeProduct(const HomeData& product);

  Navigator& navigator_;
  HomeScreenBloc& catalogue_;
  ProductList products_;
  SharedCartLines cartLines_;
  double threshold_ = 0;
  CurrencyFormat priceFormat_;
  bool grid_ = false;
  int width_ = 0;
  int tileWidth_ = 220;
  int columns_ = 1;
  bool sized_ = false;  // the width is known
  std::size_t built_ = 0;
  // Cards from built_ to staleEnd_ still stand where an earlier list had them, emptied, below
  // what the first frame of the new list shows: they are filled again (or hidden) after it.
  std::size_t staleEnd_ = 0;
  // In the container's order: the first built_ show the list, then the stale ones, then
  // those that wait hidden.
  std::vector<ProductCard*> cards_;
  ProductCardActions actions_;
  bool topUpScheduled_ = false;
  bool prepareScheduled_ = false;
  bool firstFramePending_ = false;  // the frame after a rebuild is still to be drawn
  bool relayoutScheduled_ = false;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box forms_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box listBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::FlowBox flow_;
  Gtk::Box* strip_ = nullptr;
};

}  // namespace till
