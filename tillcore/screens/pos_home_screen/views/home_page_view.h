#pragma once
// HomePageView: a list of catalogue products, as one column of cards below 600 px of width
// and as a grid of tiles from 600 px on. It shows the stock marks and each product's cart
// quantity, and turns taps into cart changes (the option and weight dialogs first where the
// product needs them).
//
// Every row has the same height, so the page is as tall as the whole list from the start
// (the scroll bar stands for all of it) and only the rows in view, and a few around them,
// hold cards. A card that leaves the view shows the next product that comes in; the cards
// alive stay within what the view shows plus a fixed margin, whatever was shown before, so
// a new list, a switch of form or a scroll step costs what is shown. A paged list (the
// catalogue's first pages) counts the whole catalogue and asks for the pages that come into
// view. Nothing is built before the view has its width.

#include <gtkmm.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Models/cart_model/cart_model.h"
#include "app_widgets/row_window.h"
#include "platform/async/lifetime.h"
#include "platform/ui/layout_once.h"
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
  // Why the store's catalogue could not be loaded (none: it could): said in place of an
  // empty list.
  void setLoadFailure(std::optional<std::string> reason);

  bool gridShown() const { return grid_; }
  // The cards showing a product now (those in view and the few around it).
  std::size_t builtCount() const { return cards().size(); }
  // Every card alive: those showing a product and those kept for the next ones.
  std::size_t cardsAlive() const;
  // The cards built so far, ahead of need or when needed.
  std::size_t cardsMade() const { return cardsMade_; }
  // The positions in the list the shown cards hold: [first, first + builtCount()).
  std::size_t firstShown() const { return cards().first(); }
  // The rows the page stands for, and the height of one (gap included).
  std::size_t rowCount() const;
  int rowPitch() const { return pitch_; }
  int columns() const { return columns_; }
  // The card that shows this product, if one is built for it.
  ProductCard* shownCard(std::int64_t productId) const;
  // The card at this position of the list, if it is in view (or near it).
  ProductCard* cardAt(std::size_t index) const;
  const ProductList& products() const { return products_; }
  Gtk::ScrolledWindow& scroller() { return scroll_; }
  // What the add button of a product does (also the bar-code road's weight and option steps).
  void addProduct(const HomeData& product);

 private:
  void relayout();
  void measure();
  ProductCard& probeFor(bool grid);
  std::size_t extent() const;
  void resize();
  // `aroundLater`: the rows around those in view are filled after the next frame.
  void place(bool refill, bool aroundLater = false);
  void fillCard(ProductCard& card, std::size_t index);
  void moveCard(ProductCard& card, std::size_t index);
  // A new card of that form in the layout, its parts shown and itself not yet.
  ProductCard& makeCard(bool grid);
  void putAway(ProductCard& card);
  void retireCards(bool retiredForm);
  // Cards of the other form, built and styled while the page waits: a switch of form then
  // only fills and shows them.
  bool buildOtherSpare();
  // How many cards a form shows in a view of the page's height.
  std::size_t cardsInView(bool grid);
  RowWindow<ProductCard>& cards() { return formCards_[grid_ ? 1 : 0]; }
  const RowWindow<ProductCard>& cards() const { return formCards_[grid_ ? 1 : 0]; }
  void askForPages(std::size_t end);
  const std::vector<CartModel>& lines() const;
  void schedulePrepare();
  bool prepareSome();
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
  int layoutWidth_ = 0;
  int tileWidth_ = 220;
  int columns_ = 1;
  int cardWidth_ = 0;
  int cardHeight_ = 0;
  int pitch_ = 0;
  int left_ = 0;
  bool sized_ = false;  // the width is known
  // The list changed under the shown cards: the next placing fills them all again.
  bool stale_ = false;
  // That list is a new one (not a next page of the one shown): its first frame shows only the
  // rows in view.
  bool freshList_ = false;
  // Per form (list, grid): the cards of the positions in view, and those kept hidden for the
  // next ones.
  RowWindow<ProductCard> formCards_[2];
  RowWindow<ProductCard>::Hooks cardHooks_;
  // A card of the tallest content a product can show: it gives every row its height. One per
  // form (list, grid), kept for the next switch.
  ProductCard* probe_ = nullptr;
  ProductCard* probes_[2] = {nullptr, nullptr};
  std::shared_ptr<HomeData> probeProduct_;
  std::size_t pagesAskedTo_ = 0;
  ProductCardActions actions_;
  bool prepareScheduled_ = false;
  std::size_t cardsMade_ = 0;
  // Switching from inside the allocation would allocate again: it is done once the frame's
  // layout is over, before that frame is painted.
  LayoutOnce relayoutSoon_{*this, "Product cards layout", [this] { relayout(); }};
  Gtk::ScrolledWindow scroll_;
  Gtk::Layout layout_;
  Gtk::Box* strip_ = nullptr;
  Gtk::Label failure_;
  std::optional<std::string> loadFailure_;
};

}  // namespace till
