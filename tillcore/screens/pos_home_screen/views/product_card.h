#pragma once
// ProductCard: one product of the selling page, as a list card or as a grid tile. A card is
// built once and filled again with another product (or another cart quantity) in place, so
// a new list or a cart change costs texts and a few small widgets, not a whole card. What a
// product has no use for (a stock mark, a weight line, a kind mark) is hidden and has no name.

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Models/home_model/home_model.h"

namespace till {

// What the card's buttons do, given the product shown when they are pressed.
struct ProductCardActions {
  std::function<void(const HomeData&)> add;
  std::function<void(const HomeData&, std::int64_t)> setQuantity;
  std::function<void(const HomeData&)> remove;
};

class ProductCard : public Gtk::EventBox {
 public:
  using SharedProduct = std::shared_ptr<const HomeData>;

  ProductCard(bool grid, const ProductCardActions& actions);

  // Shows this product with this cart quantity; the tile width counts in the grid only.
  void fill(SharedProduct product, std::int64_t quantity, double lowStockThreshold, int tileWidth);
  void setQuantity(std::int64_t quantity);
  // Kept for a later list: no product, no name.
  void release();

  const SharedProduct& product() const { return product_; }
  std::int64_t quantity() const { return quantity_; }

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
  void makeAddButton();
  void showAdd(char kind);
  void makeGridStepper();
  void step(int direction);
  bool inCart() const;
  bool outOfStock() const;
  bool onRelease(GdkEventButton* event);

  const bool grid_;
  const ProductCardActions& actions_;
  SharedProduct product_;
  std::int64_t quantity_ = 0;
  double threshold_ = 0;
  int tileWidth_ = 0;

  // Every part is built once, the first time a product needs it, and then shown or hidden.
  Gtk::Box* body_ = nullptr;
  Gtk::Overlay* picturePanel_ = nullptr;
  Gtk::Widget* picture_ = nullptr;
  Gtk::Label* stockMark_ = nullptr;
  Gtk::Box* kindMark_ = nullptr;
  Gtk::Image* kindIcon_ = nullptr;
  Gtk::Label* kindText_ = nullptr;
  Gtk::Label* title_ = nullptr;
  Gtk::Label* priceLabel_ = nullptr;
  Gtk::Label* specialLabel_ = nullptr;
  int priceShape_ = -1;  // none yet, plain, special
  Gtk::Label* weight_ = nullptr;
  Gtk::Box* actionsSlot_ = nullptr;
  // The actions: Add (or Select), the stepper, and on the tile "Unavailable".
  Gtk::Button* add_ = nullptr;
  Gtk::Widget* addPlainIcon_ = nullptr;
  Gtk::Widget* addOptionsIcon_ = nullptr;
  Gtk::Label* addText_ = nullptr;
  Gtk::Box* stepper_ = nullptr;
  Gtk::Button* stepLeft_ = nullptr;
  Gtk::Image* stepLeftIcon_ = nullptr;
  Gtk::Label* count_ = nullptr;
  Gtk::Button* stepPlus_ = nullptr;
  bool stepperDark_ = false;
  Gtk::Button* remove_ = nullptr;
  Gtk::Button* unavailable_ = nullptr;
};

}  // namespace till
