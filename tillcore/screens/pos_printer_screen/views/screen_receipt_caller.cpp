/*
 * Passes a print failure's text to an error toast on the screen's widget.
 */
#include "screens/pos_printer_screen/views/screen_receipt_caller.h"

#include "helper/alert_message.h"

namespace till {

void ScreenReceiptCaller::showPrintFailure(const std::string& text) {
  ShowToast::showErrorToast(screen_, text, kPrintFailureStay);
}

}  // namespace till
