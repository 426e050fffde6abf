#pragma once
// A screen as the receipt printer's caller: its failures show as a red bar at the bottom of
// the screen's window for 4 s, while the object (owned by the screen) lives.

#include <gtkmm.h>

#include <string>

#include "platform/async/clock.h"
#include "screens/pos_printer_screen/service/bluetooth_printer_service.h"

namespace till {

inline constexpr Millis kPrintFailureStay{4000};

class ScreenReceiptCaller : public ReceiptCaller {
 public:
  explicit ScreenReceiptCaller(Gtk::Widget& screen) : screen_(screen) {}
  void showPrintFailure(const std::string& text) override;

 private:
  Gtk::Widget& screen_;
};

}  // namespace till
