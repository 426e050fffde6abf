#pragma once
// PosLoginPage: the "Connect with POS" form of the route "/posLoginPage". Its fields are not
// read, checked, stored or sent; its button only replaces it with the sign-in screen.

#include <gtkmm.h>

#include "platform/ui/navigator.h"

namespace till {

class PosLoginPage : public Gtk::Overlay {
 public:
  explicit PosLoginPage(RouteContext& context);

  bool rememberMe() const { return rememberMe_; }
  bool obscured() const { return obscured_; }

 private:
  void toggleObscured();
  void toggleRememberMe();

  Navigator& navigator_;
  bool rememberMe_ = false;
  bool obscured_ = true;
  Gtk::Entry* userName_ = nullptr;
  Gtk::Entry* website_ = nullptr;
  Gtk::Entry* password_ = nullptr;
  Gtk::DrawingArea* check_ = nullptr;
};

RoutePage posLoginRoutePage(const RouteSettings& settings);

}  // namespace till
