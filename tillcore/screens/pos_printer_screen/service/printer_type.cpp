/*
 * Keeps the fixed table of print formats and finds a format by comparing a stored text with each
 * entry in turn.
 */
#include "screens/pos_printer_screen/service/printer_type.h"

namespace till {

const std::array<PrinterType, 6>& PrinterType::values() {
  static constexpr std::array<PrinterType, 6> kValues = {{
      {a4, "A4 Page"},
      {letter, "Letter"},
      {legal, "Legal"},
      {a5, "A5 Page"},
      {sunmiPrinter, "Sunmi Printer"},
      {bluetoothPrinter, "Bluetooth Printer"},
  }};
  return kValues;
}

PrinterType PrinterType::fromValue(std::string_view text) {
  for (const PrinterType& type : values())
    if (type.displayText == text) return type;
  // The fallback is whatever stands first in the table, so reordering the entries changes it.
  return values().front();
}

}  // namespace till
