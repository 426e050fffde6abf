#pragma once
// PrinterType: the print formats, stored by their display text under "printFormat": four
// page formats for the PDF invoice, the built-in Sunmi printer and the Bluetooth receipt
// printer.

#include <array>
#include <string_view>

namespace till {

struct PrinterType {
  enum Kind { a4, letter, legal, a5, sunmiPrinter, bluetoothPrinter };

  Kind kind;
  std::string_view displayText;

  // Every format, in declaration order.
  static const std::array<PrinterType, 6>& values();
  // The first format whose display text is exactly the text (case and blanks count); any
  // other text, the empty one too, gives a4.
  static PrinterType fromValue(std::string_view text);

  bool operator==(const PrinterType& other) const { return kind == other.kind; }
};

}  // namespace till
