/*
 * Builds a dialog that takes a typed bar code and a bottom sheet that shows one product for
 * confirmation. Neither looks up a product or changes the cart itself: each passes the user's
 * decision to the callback it was given. The sheet closes itself through the navigator, and its
 * done_ flag lets only the first closing action count. Each view has an opening function that
 * returns the task of the shown route.
 */
#include "screens/pos_home_screen/views/bar_code_views.h"

#include "AppConstants/app_sizes.h"
#include "app_widgets/app_widgets.h"
#include "helper/alert_message.h"
#include "helper/app_buttons.h"
#include "helper/extensions.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/console.h"

namespace till {
namespace {

constexpr const char* kBarCodeCss =
    R"css(.bar-code-dialog { background-color: @light_card; border-radius: 12px; padding: 18px; }
.dark .bar-code-dialog { background-color: @dark_card; }
.bar-code-title { font-size: 18px; font-weight: 600; }
.bar-code-error { color: @error; font-size: 12px; }
.scanned-sheet { background-color: @light_card; border-radius: 16px 16px 0 0; padding: 8px 16px 20px 16px; }
.dark .scanned-sheet { background-color: @dark_card; }
.scanned-line { background-color: @text_grey; }
.scanned-title { font-size: 16px; font-weight: 600; }
)css";

}  // namespace

// The navigator is held by reference and must outlive the dialog. Enter in the field and the
// SEARCH button both lead to search().
BarCodeEntryDialog::BarCodeEntryDialog(RouteContext& context,
                                       std::function<void(std::string, CodeMode)> onCode)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), navigator_(context.navigator()), onCode_(std::move(onCode)) {
  addScreenCss("barCode", kBarCodeCss);
  setUpDialogCard(*this, "barCodeDialog", "bar-code-dialog", 340);
  pack_start(*dialogHeading("Enter Bar Code", "bar-code-title"), false, false);
  field_.set_name("barCodeField");
  field_.set_placeholder_text("Enter Bar Code");
  field_.signal_activate().connect([this] { safeCall("Bar code", [this] { search(); }); });
  pack_start(field_, false, false);
  setUpDialogError(error_, "barCodeError", "bar-code-error");
  pack_start(error_, false, false);
  auto* buttons = BottomPairButtons(
      std::string("Cancel"), std::string("SEARCH"), [this] { navigator_.pop(); }, [this] { search(); }, 0);
  buttons->set_name("barCodeButtons");
  pack_start(*buttons, false, false);
  show_all_children();
  focusWhenShown(*this, field_);
}

void BarCodeEntryDialog::search() {
  std::string code = field_.get_text();
  // Required: only the empty text is refused; blanks pass and are trimmed by the look-up.
  if (code.empty()) {
    error_.set_text("Please enter a bar code");
    error_.show();
    return;
  }
  // Removes the message of an earlier empty attempt. The field keeps its text, so the code can be
  // corrected and searched again.
  error_.hide();
  consoleLine(code);
  // The mode is worked out from the text itself. Without a callback the code is only printed.
  if (onCode_) onCode_(code, codeModeOf(code));
}

Task<std::any> addQrCode(Navigator& navigator, std::function<void(std::string, CodeMode)> onCode) {
  return showAppDialog(navigator, "barCodeDialog", true,
                       [onCode = std::move(onCode)](RouteContext& context) -> std::unique_ptr<Gtk::Widget> {
                         // The captured callback is const in this lambda and is copied, so the
                         // builder does not use it up.
                         return std::make_unique<BarCodeEntryDialog>(context, onCode);
                       });
}

ScannedProductView::ScannedProductView(RouteContext& context, HomeData product,
                                       std::function<void()> onConfirm)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      navigator_(context.navigator()),
      product_(std::move(product)),
      onConfirm_(std::move(onConfirm)) {
  set_name("scannedProductView");
  // Requested here as well, because the sheet can be opened without the entry dialog having been
  // built.
  addScreenCss("barCode", kBarCodeCss);
  addClass(*this, "scanned-sheet");
  set_valign(Gtk::ALIGN_END);
  // Worked out once and kept, so the picture and imageUrl() agree. An empty result selects the
  // placeholder picture below.
  imageUrl_ = product_.extractHtml();
  consoleLine("Hello " + product_.image.value_or(""));
  consoleLine("Extract image " + imageUrl_);

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* close = iconButton("scannedClose", "window-close-symbolic", "Close", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  close->signal_clicked().connect([this] {
    // Shared with confirm(): a second press, on either button, must not pop again, as that could
    // close the route underneath.
    if (done_) return;
    done_ = true;
    navigator_.pop();
  });
  top->pack_start(*close, false, false);
  auto* title = Gtk::make_managed<Gtk::Label>(product_.title.value_or(""));
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  top->pack_start(*title, true, true);
  auto* check =
      iconButton("scannedConfirm", "object-select-symbolic", "Add to cart", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  check->signal_clicked().connect([this] { safeCall("Scanned product", [this] { confirm(); }); });
  top->pack_start(*check, false, false);
  pack_start(*top, false, false);

  auto* line = Gtk::make_managed<Gtk::Box>();
  line->set_size_request(-1, 2);
  addClass(*line, "scanned-line");
  pack_start(*line, false, false);

  // Half the screen's height less 200, but at least 120: a height of 1080 gives 340, while 600
  // would give 100 and is raised to 120.
  double height = std::max(120.0, AppSizes::deviceHeight() / 2 - 200);
  auto* picture =
      ImageView(*this, imageUrl_.empty() ? std::string("assets/images/placeholder.png") : imageUrl_, height,
                std::nullopt, PictureFit::Cover);
  picture->set_name("scannedPicture");
  pack_start(*picture, false, false);
  auto* name = Gtk::make_managed<Gtk::Label>(product_.title.value_or(""));
  name->set_name("scannedTitle");
  name->set_xalign(0);
  addClass(*name, "scanned-title");
  pack_start(*name, false, false);
  // N/A stays for a configurable product, which confirm() refuses too. For others a special price
  // takes precedence over the regular one.
  std::string price = "N/A";
  if (!isConfigurable(product_)) {
    price = formatPriceValue(product_.hasSpecialPrice() ? product_.special : product_.price);
  }
  auto* priceRow = Gtk::make_managed<Gtk::Label>("Price : " + price);
  priceRow->set_name("scannedPrice");
  priceRow->set_xalign(0);
  pack_start(*priceRow, false, false);
  show_all_children();
}

void ScannedProductView::confirm() {
  if (done_) return;
  // Refused before done_ is set, so the sheet stays open and its Close button still works.
  if (isConfigurable(product_)) {
    ShowToast::showErrorToast(*this, "Configurable products can not added!!!");
    return;
  }
  // Set before the callback, so that a confirmation arriving while it runs is ignored. The pop
  // comes last, and no member is used after it.
  done_ = true;
  if (onConfirm_) onConfirm_();
  navigator_.pop();
}

Task<std::any> showScannedProduct(Navigator& navigator, HomeData product, std::function<void()> onConfirm) {
  ModalOptions options;
  options.kind = ModalKind::BottomSheet;
  // Dismissing the sheet by its barrier does not go through confirm(), so onConfirm is not called.
  options.barrierDismissible = true;
  options.name = "scannedProductView";
  return navigator.showModal(
      [product = std::move(product),
       onConfirm = std::move(onConfirm)](RouteContext& context) -> std::unique_ptr<Gtk::Widget> {
        // Product and callback are copied into the view, which then owns its data independently of
        // this builder.
        return std::make_unique<ScannedProductView>(context, product, onConfirm);
      },
      std::move(options));
}

}  // namespace till
