#pragma once
// What the printer service's suites share: the screen that asked for a receipt, recording the
// print failures the service shows on it.

#include <string>
#include <vector>

#include "screens/pos_printer_screen/service/bluetooth_printer_service.h"

namespace till::test {

class ReceiptScreen : public ReceiptCaller {
 public:
  void showPrintFailure(const std::string& text) override { bars.push_back(text); }
  std::vector<std::string> bars;
};

}  // namespace till::test
