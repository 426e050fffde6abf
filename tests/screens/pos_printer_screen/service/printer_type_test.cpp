/*
 * Checks that a printer type is found only by its exact display text, with a4 for everything else,
 * and that the types keep their listed order.
 */
#include "screens/pos_printer_screen/service/printer_type.h"

#include <gtest/gtest.h>

#include <string>

namespace till {
namespace {

TEST(PrinterType, FromValueTakesOnlyTheExactDisplayText) {
  for (const PrinterType& type : PrinterType::values())
    EXPECT_EQ(PrinterType::fromValue(type.displayText), type);
  // Case, blanks and shortened names all count as different.
  for (const char* other : {"", "a4", "A4 page", " Letter", "Bluetooth printer", "Sunmi"})
    EXPECT_EQ(PrinterType::fromValue(other).kind, PrinterType::a4) << other;
  std::string order;
  for (const PrinterType& type : PrinterType::values()) order += std::string(type.displayText) + ";";
  EXPECT_EQ(order, "A4 Page;Letter;Legal;A5 Page;Sunmi Printer;Bluetooth Printer;");
}

}  // namespace
}  // namespace till
