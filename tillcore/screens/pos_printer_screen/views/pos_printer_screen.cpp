/*
 * Builds the page on which the cashier picks an invoice format, and stores that pick only when
 * Save is pressed. The constructor reads the stored format first and then fills the drop-down,
 * whose callback goes to select(). The constructor, select() and the return from the settings page
 * all finish in rebuildBluetoothBox(), which draws the box from the current choice and from what
 * the service holds at that moment. Saving the Bluetooth choice with no printer held starts a
 * timer that runs the same openPrinterSettings() as the box's button.
 */
#include "screens/pos_printer_screen/views/pos_printer_screen.h"

#include <string>

#include "AppConstants/route_names.h"
#include "Database/app_storage.h"
#include "app_widgets/app_widgets.h"
#include "helper/alert_message.h"
#include "helper/app_buttons.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/exception_message.h"
#include "platform/ui/destroy_widget.h"
#include "screens/pos_printer_screen/views/printer_style.h"

namespace till {
namespace {

constexpr const char* kNoPrinter = "No Bluetooth printer connected. Please connect a printer first.";

// The counterpart of save(): that writes the displayText of the choice, and fromValue() here finds
// the type by the same text. Changing a display text therefore also changes which stored settings
// still match.
PrinterType storedFormat(const AppStoragePref& settings) {
  return PrinterType::fromValue(readSettingOrAbsent(
      "Printer", "print format", [&] { return settings.getPrintFormat(); }, std::string()));
}

}  // namespace

// Members are initialised in the order the class declares them, so settings_ has to stay declared
// before selectedPrinter_, whose first value is read through it. Both the service and the
// navigator are kept by reference and must outlive the screen.
PosPrinterScreen::PosPrinterScreen(RouteContext& context, BluetoothPrinterService& service)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      service_(service),
      settings_(appStoragePref()),
      selectedPrinter_(storedFormat(settings_)) {
  setUpPrinterPage(*this, "posPrinterScreen", "Select Printers");

  auto* body = printerPageBody(16);
  auto* heading = Gtk::make_managed<Gtk::Label>("Select Invoice Page size");
  heading->set_xalign(0);
  addClass(*heading, "printer-heading");
  body->pack_start(*heading, false, false);

  // Each entry uses the display text as both its value and its label, so the callback gets back a
  // text that fromValue() can look up.
  std::vector<std::pair<std::string, std::string>> entries;
  for (const PrinterType& printer : availablePrinters())
    entries.emplace_back(std::string(printer.displayText), std::string(printer.displayText));
  auto* formats = Gtk::make_managed<AppDropDownField<std::string>>(
      std::string(selectedPrinter_.displayText), std::move(entries),
      [this](const std::string& text) { select(PrinterType::fromValue(text)); }, std::nullopt,
      AppColors::lightContainerColor);
  formats->set_name("printFormatField");
  body->pack_start(*formats, false, false);

  bluetoothBox_.set_name("bluetoothPrinterArea");
  body->pack_start(bluetoothBox_, false, false);

  auto* saveButton = appElevatedButton([this] { save(); }, "Save");
  saveButton->set_name("printerSave");
  body->pack_start(*saveButton, false, false);
  pack_start(*body, false, false);
  show_all_children();
  // After show_all_children: an empty box must stay hidden, or it takes a gap of its own.
  rebuildBluetoothBox();
}

// Goes through the types in the order of values() and drops only the Sunmi one when the flag is
// false; the drop-down keeps that order.
std::vector<PrinterType> PosPrinterScreen::availablePrinters() const {
  const bool sunmi = readSettingOrAbsent(
      "Printer", "Sunmi flag", [this] { return settings_.isSunmiSupported(); }, false);
  std::vector<PrinterType> offered;
  for (const PrinterType& printer : PrinterType::values()) {
    if (printer.kind != PrinterType::sunmiPrinter || sunmi) offered.push_back(printer);
  }
  return offered;
}

// The box is rebuilt on every choice because it is shown for one kind only: going from a page
// format to the Bluetooth printer brings it up, and going back hides it.
void PosPrinterScreen::select(const PrinterType& printer) {
  selectedPrinter_ = printer;
  rebuildBluetoothBox();
}

// A failed write shows its error and returns early, so neither the success message nor the timer
// follows. The choice on the screen stays as it was, and Save can be pressed again.
void PosPrinterScreen::save() {
  try {
    settings_.setPrintFormat(std::string(selectedPrinter_.displayText));
  } catch (...) {
    AlertMessage::showError(
        exceptionMessage(std::current_exception(), "The print format could not be stored."));
    return;
  }
  AlertMessage::showSuccess("Selected Printer Format Updated!!");
  if (selectedPrinter_.kind == PrinterType::bluetoothPrinter && !service_.holdsPrinter()) {
    // The timer is a member because a local one would be destroyed when save() returns, before the
    // pause is over.
    settingsTimer_ = Timer(kOpenPrinterSettingsPause, [this] { spawn(openPrinterSettings()); });
  }
}

Task<> PosPrinterScreen::openPrinterSettings() {
  co_await navigator_.push(std::string(routes::kBluetoothPrinterSettings));
  // The settings may have connected or forgotten a printer.
  rebuildBluetoothBox();
}

// Safe to call repeatedly: the old content is destroyed first, so the area holds at most one
// status box.
void PosPrinterScreen::rebuildBluetoothBox() {
  destroyChildren(bluetoothBox_);
  if (selectedPrinter_.kind != PrinterType::bluetoothPrinter) {
    bluetoothBox_.hide();
    return;
  }
  bluetoothBox_.pack_start(*buildBluetoothPrinterInfo(), false, false);
  bluetoothBox_.show_all();
}

Gtk::Widget* PosPrinterScreen::buildBluetoothPrinterInfo() {
  // Read once, so that the frame, the icon and the text of one build agree. Nothing here follows
  // later changes of the service; a new state shows only after another rebuild.
  const bool connected = service_.holdsPrinter();
  auto* frame = Gtk::make_managed<Gtk::EventBox>();
  frame->set_name("bluetoothPrinterBox");
  addClass(*frame, "printer-box");
  // The class picks the border colour in the printer style sheet: green for "connected", orange
  // for "not-connected".
  addClass(*frame, connected ? "connected" : "not-connected");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  insetInFrame(*inner);
  frame->add(*inner);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(connected ? "bluetooth-active-symbolic" : "bluetooth-disabled-symbolic",
                           Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->set_pixel_size(24);
  icon->set_name("bluetoothPrinterIcon");
  addClass(*icon, connected ? "printer-connected-icon" : "printer-missing-icon");
  row->pack_start(*icon, false, false);
  auto* text =
      Gtk::make_managed<Gtk::Label>(connected ? "Connected: " + service_.heldDeviceName() : kNoPrinter);
  text->set_name("bluetoothPrinterStatus");
  text->set_xalign(0);
  text->set_line_wrap(true);
  text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // GTK applies the line limit only to a label that both wraps and ellipsizes, so a long device
  // name ends in an ellipsis on the second line only while all these settings stay together.
  text->set_lines(2);
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  row->pack_start(*text, true, true);
  inner->pack_start(*row, false, false);

  auto* open = Gtk::make_managed<Gtk::Button>();
  open->set_name("bluetoothPrinterSettingsButton");
  addClass(*open, "printer-outlined");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  content->set_halign(Gtk::ALIGN_CENTER);
  auto* settingsIcon = Gtk::make_managed<Gtk::Image>();
  settingsIcon->set_from_icon_name("bluetooth-symbolic", Gtk::ICON_SIZE_BUTTON);
  settingsIcon->set_pixel_size(18);
  content->pack_start(*settingsIcon, false, false);
  content->pack_start(*Gtk::make_managed<Gtk::Label>("Bluetooth Printer Settings"), false, false);
  open->add(*content);
  open->signal_clicked().connect(
      [this] { safeCall("Bluetooth printer settings", [this] { spawn(openPrinterSettings()); }); });
  inner->pack_start(*open, false, false);
  return frame;
}

// The lambda keeps a reference to the service and builds a new screen whenever the route asks for
// its page, so the service must outlive the route.
RoutePage posPrinterPage(BluetoothPrinterService& service) {
  return RoutePage{
      {}, [&service](RouteContext& context) { return std::make_unique<PosPrinterScreen>(context, service); }};
}

RoutePage posPrinterRoutePage(const RouteSettings&) {
  return posPrinterPage(BluetoothPrinterService::instance());
}

}  // namespace till
