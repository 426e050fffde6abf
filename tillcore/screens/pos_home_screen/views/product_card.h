#pragma once
// ProductCard: one product of the selling page, as a list card or as a grid tile. A card is
// built once and filled again with another product (or another cart quantity) in place, so
// a new list or a cart change costs texts and a few small widgets, not a whole card. What a
// product has no use for (a stock mark, a weight line, a kind mark) is hidden.

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Models/home_model/home_model.h"
#include "helper/extensions.h"

namespace till {

class PicturePanel;

// What the card's buttons do, given the product shown when they are pressed.
struct ProductCardActions {
  std::function<void(const HomeData&)> add;
  std::function<void(const HomeData&, std::int64_t)> setQuantity;
  std::function<void(const HomeData&)> remove;
};

class ProductCard : public Gtk::EventBox {
 public:
  using SharedProduct = std::shared_ptr<const HomeData>;

  // The price format is the page's, read once per list.
  ProductCard(bool grid, const ProductCardActions& actions, const CurrencyFormat& priceFormat);

  // Shows this product with this cart quantity; the tile width counts in the grid only.
  void fill(SharedProduct product, std::int64_t quantity, double lowStockThreshold, int tileWidth);
  void setQuantity(std::int64_t quantity);
  // Builds the parts no product has asked for yet, so a later one shows them at once; a
  // card not yet in a shown window waits.
  void prepare();
  bool prepared() const { return prepared_; }
  // For a card in a shown window but hidden itself: realized, styled and prepared whole, so
  // showing it costs only its mapping.
  void prepareUnshown();
  // Kept for a later list: no product.
  void release();

  const SharedProduct& product() const { return product_; }
  std::int64_t quantity() const { return quantity_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void buildList();
  void buildGrid();
  void buildPriceAndWeight(Gtk::Box& column);
  void buildStockMark();
  void showStockMark();
  void showKindMark();
  void showPrice();
  void showWeight();
  void showActions();
  void listActions(char kind);
  void gridActions(char kind);
  Gtk::Button* makeAddButton(bool options);
  void showAdd(char kind);
  void placeAction(Gtk::Widget& action, bool first = false);
  void makeGridStepper();
  void makeListStepper();
  void makeUnavailable();
  void warmUp(Gtk::Widget& part);
  void step(int direction);
  bool inCart() const;
  bool outOfStock() const;
  bool onRelease(GdkEventButton* event);

  const bool grid_;
  const ProductCardActions& actions_;
  const CurrencyFormat& priceFormat_;
  SharedProduct product_;
  std::int64_t quantity_ = 0;
  double threshold_ = 0;
  int tileWidth_ = 0;

  // Every part is built once, the first time a product needs it, and then shown or hidden.
  // Parts that come and go stand each alone in a box of its own (a mark over the picture is
  // mapped or not instead): showing or hiding a widget restyles its siblings, as styles match
  // by position, and that costs more than all the rest of a refill.
  Gtk::Box* body_ = nullptr;
  PicturePanel* picturePanel_ = nullptr;
  Gtk::Widget* picture_ = nullptr;
  Gtk::Label* outOfStockMark_ = nullptr;
  Gtk::Label* lowStockMark_ = nullptr;
  Gtk::Box* optionsMark_ = nullptr;
  Gtk::Box* weightMark_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* priceLabel_ = nullptr;     // the price, or
  Gtk::Box* specialPair_ = nullptr;      // the price struck through, then
  Gtk::Label* oldPriceLabel_ = nullptr;  //
  Gtk::Label* specialLabel_ = nullptr;   // the special price
  Gtk::Label* weight_ = nullptr;
  Gtk::Box* actionsSlot_ = nullptr;
  // The actions: Add (Select on the tile, for a product with options), the stepper, and on
  // the tile "Unavailable".
  Gtk::Button* add_ = nullptr;
  Gtk::Button* select_ = nullptr;
  Gtk::Box* stepper_ = nullptr;
  Gtk::Button* stepMinus_ = nullptr;
  Gtk::Button* stepDelete_ = nullptr;
  Gtk::Label* count_ = nullptr;
  Gtk::Button* stepPlus_ = nullptr;
  bool stepperDark_ = false;
  bool cartBorder_ = false;
  bool prepared_ = false;
  Gtk::Button* remove_ = nullptr;
  Gtk::Button* unavailable_ = nullptr;
};

}  // namespace till
