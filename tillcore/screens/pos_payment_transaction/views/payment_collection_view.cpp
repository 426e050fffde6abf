/*
 * Keeps the amount field to text that is a valid amount and reports it once typing settles.
 * Typing, quick amounts and the clear button all end in the field's changed signal, so they share
 * one path: onInsert filters, onChanged updates the clear button, notifyChange waits and then
 * calls onAmount_. takePending() lets the owner fetch a text still waiting. refresh() rebuilds the
 * quick amounts and leaves the field alone.
 */
#include "screens/pos_payment_transaction/views/payment_collection_view.h"

#include "app_widgets/app_widgets.h"
#include "helper/extensions.h"
#include "helper/theme_style.h"
#include "platform/ascii_text.h"
#include "platform/async/safe_call.h"
#include "platform/decimal_text.h"
#include "platform/ui/destroy_widget.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"
#include "screens/pos_payment_details_screen/views/checkout_layout.h"
#include "screens/pos_payment_transaction/Bloc/payment_transaction_rules.h"

namespace till {

PaymentCollectionView::PaymentCollectionView(std::function<void(std::string)> onAmount,
                                             std::function<void()> onEnter)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10), onAmount_(std::move(onAmount)), onEnter_(std::move(onEnter)) {
  set_name("paymentCollectionView");
  addCheckoutCss();
  auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  heading->pack_start(*Gtk::make_managed<TintedIcon>("assets/images/till_icon.png", 20, 20), false, false);
  auto* title = Gtk::make_managed<Gtk::Label>("Tender Amount");
  title->set_xalign(0);
  addClass(*title, "checkout-heading");
  heading->pack_start(*title, false, false);
  pack_start(*heading, false, false);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  addClass(*row, "tender-amount-box");
  auto* symbol = Gtk::make_managed<Gtk::Label>();
  symbol->set_text(appCurrency());
  symbol->set_name("tenderSymbol");
  addClass(*symbol, "tender-symbol");
  row->pack_start(*symbol, false, false);
  field_.set_name("tenderAmountField");
  field_.set_placeholder_text(quickAmountText(0));
  field_.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  field_.set_has_frame(false);
  field_.set_hexpand(true);
  // The false below connects the handler ahead of the entry's own, which is what lets onInsert
  // stop text before it goes in.
  field_.signal_insert_text().connect(
      [this](const Glib::ustring& text, int* position) {
        safeCall("Tender amount", [&] { onInsert(text, position); });
      },
      false);
  field_.signal_changed().connect([this] { safeCall("Tender amount", [this] { onChanged(); }); });
  field_.signal_activate().connect([this] { safeCall("Tender amount", [this] { onEnter_(); }); });
  row->pack_start(field_, true, true);
  clear_.set_name("tenderClear");
  setAccessibleName(clear_, "Clear amount");
  // Only set_visible decides whether the button shows, as show_all passes it by. It passes by the
  // icon inside too, so that is shown by hand.
  clear_.set_no_show_all(true);
  clear_.set_relief(Gtk::RELIEF_NONE);
  auto* clearIcon = Gtk::make_managed<Gtk::Image>();
  clearIcon->set_from_icon_name("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
  clearIcon->show();
  clear_.add(*clearIcon);
  clear_.signal_clicked().connect([this] { safeCall("Clear amount", [this] { field_.set_text(""); }); });
  row->pack_end(clear_, false, false);
  pack_start(*row, false, false);
  chips_.set_name("quickAmounts");
  chips_.set_column_homogeneous(true);
  chips_.set_column_spacing(8);
  pack_start(chips_, false, false);
  show_all_children();
  // Comes after show_all_children, which would otherwise show the empty grid again. Zero means no
  // quick amounts until the owner gives the real remainder.
  refresh(0);
  // Focused once the entry is on screen, and brought into view once it has its place (a
  // short window shows the summary above it first).
  field_.signal_map().connect([this] {
    // Reset on each mapping, so the field is focused and scrolled to again whenever the view
    // reappears.
    shownOnce_ = false;
    field_.grab_focus();
  });
  signal_size_allocate().connect([this](Gtk::Allocation&) {
    // Allocation happens again and again, on a resize for instance. Only the first one with the
    // focus in the field scrolls, so the view doesn't jump back after the user has scrolled away.
    if (shownOnce_ || !field_.has_focus()) return;
    shownOnce_ = true;
    safeCall("Tender amount", [this] { scrollIntoView(*this); });
  });
}

// The timer and the idle handler both capture this, so neither may run once the view is gone.
PaymentCollectionView::~PaymentCollectionView() {
  pending_.cancel();
  rewrite_.disconnect();
}

// Works out what the field would hold after the insertion and lets the entry go on if that is an
// amount as it stands. Otherwise the insertion is stopped: with two decimals and a "." mark, "45"
// typed after "12.3" gives "12.345", of which "12.34" is kept, so only "4" is inserted.
void PaymentCollectionView::onInsert(const Glib::ustring& text, int* position) {
  // The view's own insertions below raise the same signal and have already been filtered.
  if (rewriting_) return;
  Glib::ustring candidate = field_.get_text();
  candidate.insert(static_cast<Glib::ustring::size_type>(*position), text);
  const std::string kept = filterAmountText(candidate.raw());
  if (kept == candidate.raw()) return;
  g_signal_stop_emission_by_name(field_.gobj(), "insert-text");
  const std::string before = field_.get_text().raw();
  if (static_cast<std::size_t>(*position) == field_.get_text().size() && kept.size() >= before.size() &&
      kept.compare(0, before.size(), before) == 0) {
    // Typed at the end: only the part that keeps the text an amount goes in.
    const std::string part = kept.substr(before.size());
    // Nothing of the input is usable, so the field stays as it was and no change is reported.
    if (part.empty()) return;
    rewriting_ = true;
    field_.insert_text(part, static_cast<int>(part.size()), *position);
    rewriting_ = false;
    return;
  }
  // Anywhere else the leading amount of the whole text stays, set once the entry is done.
  rewrite_.disconnect();
  // Replacing the text inside the insert signal would pull it from under the entry, so it waits
  // for the idle loop. In "12.34" a "." put in after the 1 gives "1.2.34", and the field becomes
  // "1.2". Returning false makes it run once.
  rewrite_ = Glib::signal_idle().connect([this, kept] {
    rewriting_ = true;
    field_.set_text(kept);
    field_.set_position(-1);
    rewriting_ = false;
    return false;
  });
}

void PaymentCollectionView::onChanged() {
  const std::string text = field_.get_text();
  clear_.set_visible(!text.empty());
  notifyChange(text);
}

// Each change stores the newest text and starts the wait anew, so a quick run of keys is reported
// as one amount.
void PaymentCollectionView::notifyChange(const std::string& text) {
  pendingText_ = text;
  pending_ = Timer(kTenderDebounce, [this] {
    if (!pendingText_) return;
    std::string settled(trimWhiteSpace(*pendingText_));
    // Emptied before the callback, so a takePending() made from within it doesn't hand out the
    // same text twice.
    pendingText_.reset();
    onAmount_(std::move(settled));
  });
}

// Ends the wait and hands over the text at once, for a caller that can't wait for the timer. No
// value means that nothing was waiting, while "" means that the field was cleared.
std::optional<std::string> PaymentCollectionView::takePending() {
  pending_.cancel();
  std::optional<std::string> text = std::move(pendingText_);
  // Needed because a moved-from optional still counts as holding a value, and the next call would
  // return it.
  pendingText_.reset();
  if (text) text = std::string(trimWhiteSpace(*text));
  return text;
}

void PaymentCollectionView::put(const std::string& text) { field_.set_text(text); }

// Expects what is still to pay. The old chips are destroyed each time because their amounts are
// fixed when they are built; with nothing left to pay the grid is hidden.
void PaymentCollectionView::refresh(double remaining) {
  clear_.set_visible(!field_.get_text().empty());
  destroyChildren(chips_);
  const std::optional<QuickAmounts> amounts = quickAmounts(remaining);
  if (!amounts) {
    chips_.hide();
    return;
  }
  auto chip = [this](const char* name, const std::string& caption, double amount, int at, int parts) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name(name);
    addClass(*button, "tender-chip");
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    if (!caption.empty()) {
      auto* top = Gtk::make_managed<Gtk::Label>(caption);
      addClass(*top, "tender-chip-caption");
      column->pack_start(*top, false, false);
    }
    auto* value = Gtk::make_managed<Gtk::Label>(formatPrice(amount));
    value->set_name("chipAmount");
    column->pack_start(*value, false, false);
    button->add(*column);
    // The field gets its own plain writing of the amount, not the formatted price on the label,
    // since the text must pass the filter in onInsert.
    const std::string text = quickAmountText(amount);
    button->signal_clicked().connect([this, text] { safeCall("Quick amount", [this, text] { put(text); }); });
    button->set_hexpand(true);
    button->set_size_request(-1, 52);
    chips_.attach(*button, at, 0, parts, 1);
  };
  // The three chips share ten equal columns as 4, 3 and 3, which makes the exact amount the
  // widest.
  chip("chipExact", "EXACT", amounts->exact, 0, 4);
  chip("chipNextTen", "", amounts->nextTen, 4, 3);
  chip("chipNextTwenty", "", amounts->nextTwenty, 7, 3);
  chips_.show_all();
}

}  // namespace till
