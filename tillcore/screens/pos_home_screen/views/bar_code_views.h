#pragma once
// The bar-code road's two views: "Enter Bar Code" (addQrCode), which stays open across
// searches until "Cancel", and the scanned product sheet (ScannedProductView), which shows a
// product found by its SKU and confirms it.

#include <gtkmm.h>

#include <any>
#include <functional>
#include <string>

#include "Models/home_model/home_model.h"
#include "platform/async/task.h"
#include "platform/ui/navigator.h"
#include "screens/pos_home_screen/Bloc/catalogue_rules.h"

namespace till {

class BarCodeEntryDialog : public Gtk::Box {
 public:
  BarCodeEntryDialog(RouteContext& context, std::function<void(std::string, CodeMode)> onCode);
  void search();
  Gtk::Entry& field() { return field_; }

 private:
  Navigator& navigator_;
  std::function<void(std::string, CodeMode)> onCode_;
  Gtk::Entry field_;
  Gtk::Label error_;
};

// Opens "Enter Bar Code"; onCode gets each accepted code and its mode.
Task<std::any> addQrCode(Navigator& navigator, std::function<void(std::string, CodeMode)> onCode);

class ScannedProductView : public Gtk::Box {
 public:
  ScannedProductView(RouteContext& context, HomeData product, std::function<void()> onConfirm);
  void confirm();
  const std::string& imageUrl() const { return imageUrl_; }

 private:
  Navigator& navigator_;
  HomeData product_;
  std::function<void()> onConfirm_;
  std::string imageUrl_;
  bool done_ = false;
};

Task<std::any> showScannedProduct(Navigator& navigator, HomeData product, std::function<void()> onConfirm);

}  // namespace till
