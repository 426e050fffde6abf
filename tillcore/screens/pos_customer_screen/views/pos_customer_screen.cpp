/*
 * Builds the customer list as a loop between widgets and the PosCustomerBloc: typing, a delete
 * click and the form's answer go out as events, and the states that come back drive the loader,
 * the tiles and the notices. A successful list is copied into customers_, from which redrawList
 * builds the tiles. A tile knows neither bloc nor navigator and reports through the two callbacks
 * the screen gives it. The constructor needs its order: widgets first, then the state listener
 * that writes into them, then the first load.
 */
#include "screens/pos_customer_screen/views/pos_customer_screen.h"

#include <any>

#include "AppConstants/notify_topics.h"
#include "AppConstants/route_names.h"
#include "Database/notification_center.h"
#include "app_widgets/app_widgets.h"
#include "helper/app_text_field.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/ui/destroy_widget.h"

namespace till {
namespace {

// The delete icon is tinted the brand colour, made readable on each theme's surface.
constexpr const char* kCustomerCss =
    R"css(.customer-search { background-color: @light_container; border-radius: 10px; }
.dark .customer-search { background-color: @dark_container; }
.customer-tile { padding: 8px 16px; }
.customer-name { font-weight: 700; }
.customer-delete { background: none; border: none; box-shadow: none; padding: 4px; color: @light_primary_icon; }
.dark .customer-delete { color: @dark_primary_icon; }
.customer-add { background: none; border: none; box-shadow: none; }
)css";

// With lines at 1 the text stays on one row and ends in an ellipsis. With 2 it wraps first and is
// cut at the end of the second row; GTK honours the line count only when wrapping and ellipsizing
// are both on. Breaking inside a word lets a long e-mail without spaces wrap too.
Gtk::Label* line(const std::string& text, const char* styleClass, int lines) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  if (lines > 1) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_lines(lines);
  }
  addClass(*label, styleClass);
  return label;
}

}  // namespace

CustomerViewTile::CustomerViewTile(CustomersData customer, std::function<void()> onTap,
                                   std::function<void(std::int64_t)> onDelete)
    : customer_(std::move(customer)), onTap_(std::move(onTap)), onDelete_(std::move(onDelete)) {
  // A customer without an id counts as 0, in both widget names and in the id passed to onDelete_.
  std::int64_t id = customer_.id.value_or(0);
  set_name("customerTile " + std::to_string(id));
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  addClass(*row, "customer-tile");
  auto* avatar =
      ImageView(*this, std::string("assets/images/placeholder_icon.png"), 50, 50, PictureFit::Cover, 25);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*avatar, false, false);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* name =
      line(customer_.firstName.value_or("") + " " + customer_.lastName.value_or(""), "customer-name", 1);
  name->set_name("customerName");
  texts->pack_start(*name, false, false);
  auto* email = line(customer_.email.value_or(""), "body-small", 2);
  email->set_name("customerEmail");
  texts->pack_start(*email, false, false);
  // Billing and the phone within it may each be missing. Either case gives an empty label, which
  // is still packed below the e-mail.
  std::string phone = customer_.billing ? customer_.billing->phone.value_or("") : "";
  auto* phoneLine = line(phone, "body-small", 2);
  phoneLine->set_name("customerPhone");
  texts->pack_start(*phoneLine, false, false);
  row->pack_start(*texts, true, true);

  auto* remove = Gtk::make_managed<Gtk::Button>();
  remove->set_name("deleteCustomer " + std::to_string(id));
  setAccessibleName(*remove, "Delete customer");
  addClass(*remove, "customer-delete");
  remove->add(*Gtk::make_managed<TintedIcon>("assets/images/delete_icon.png", 22, 22));
  remove->set_valign(Gtk::ALIGN_CENTER);
  remove->signal_clicked().connect([this, id] {
    safeCall("Delete customer", [this, id] {
      if (onDelete_) onDelete_(id);
    });
  });
  row->pack_end(*remove, false, false);
  add(*row);
  signal_button_release_event().connect([this, remove](GdkEventButton* event) {
    // The delete icon's click reaches the tile too; it only deletes.
    if (event->window == gtk_button_get_event_window(remove->gobj())) return false;
    // Only the primary button opens the customer. Releases of other buttons on the tile do
    // nothing, yet are reported as handled by the return below.
    if (event->button == 1)
      safeCall("Customer tile", [this] {
        if (onTap_) onTap_();
      });
    return true;
  });
  show_all_children();
}

PosCustomerScreen::PosCustomerScreen(RouteContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      bloc_(context.read<PosCustomerBloc>()) {
  set_name("posCustomerScreen");
  addClass(*this, "till-page");
  addScreenCss("customers", kCustomerCss);

  auto* add = Gtk::make_managed<Gtk::Button>();
  add->set_name("addCustomer");
  setAccessibleName(*add, "Add customer");
  addClass(*add, "customer-add");
  add->add(*Gtk::make_managed<TintedIcon>("assets/images/add_user_icon.png", 26, 26));
  // No customer means an empty form, and openForm then ignores a "set default" answer.
  add->signal_clicked().connect(
      [this] { safeCall("Add customer", [this] { spawn(openForm(std::nullopt)); }); });
  pack_start(*commonAppBar("Customers", *this, {add}), false, false);

  auto* searchBox = Gtk::make_managed<Gtk::EventBox>();
  addClass(*searchBox, "customer-search");
  searchBox->set_margin_start(16);
  searchBox->set_margin_end(16);
  searchBox->set_margin_top(8);
  searchBox->set_margin_bottom(8);
  AppTextFieldOptions options;
  options.hintText = "Search customer by name, email";
  options.isDense = true;
  options.borderRequired = false;
  auto* icon = Gtk::make_managed<TintedIcon>("assets/images/search_icon.png", 20, 20);
  options.prefix = icon;
  // The text is sent as typed on each change, with no lower-casing here, although the repository's
  // search expects a lower-cased query.
  options.onChange = [this](const std::string& text) { bloc_.add(SearchPosCustomerEvent{text}); };
  auto* search = Gtk::make_managed<AppTextField>(false, options);
  search->set_name("customerSearch");
  searchBox->add(*search);
  pack_start(*searchBox, false, false);

  list_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  list_->set_name("customerList");
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without sideways scrolling the tiles must fit the page width, so long names and e-mails are
  // shortened instead of widening the list.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list_);
  pack_start(*scroller, true, true);
  show_all_children();

  states_ = bloc_.listen([this](const PosCustomerStates& state) { onState(state); });
  bloc_.add(FetchCustomerListEvent{});
  // The form's saves reload the list behind it; the subscription ends with the page.
  listUpdates_ = NotifyCenter::instance().subscribe(
      topics::kUpdateCustomerList, [this](const std::any&) { bloc_.add(FetchCustomerListEvent{}); });
}

// Loading turns the loader on and each other state handled here turns it off; a state not named
// here changes nothing. A failure leaves customers_ and the tiles as they were. A successful
// deletion shows just its notice: the tile goes when a later success state brings a list without
// that customer.
void PosCustomerScreen::onState(const PosCustomerStates& state) {
  if (std::holds_alternative<CustomerListLoadingState>(state)) {
    loader_.set(true);
  } else if (auto* success = std::get_if<FetchCustomerSuccessState>(&state)) {
    customers_ = success->customers;
    loader_.set(false);
    redrawList();
  } else if (auto* failure = std::get_if<FetchCustomerFailureState>(&state)) {
    loader_.set(false);
    showErrorAfterFrame(failure->message);
  } else if (std::holds_alternative<DeleteCustomerSuccessState>(state)) {
    loader_.set(false);
    showNoticeAfterFrame(NoticeKind::Success, "Customer Deleted Successfully");
  } else if (std::holds_alternative<SavedDefaultCustomerState>(state)) {
    loader_.set(false);
    showNoticeAfterFrame(NoticeKind::Success, "Default Customer Added Successfully.");
    bloc_.reset();
  }
}

void PosCustomerScreen::redrawList() {
  destroyChildren(*list_);
  for (const CustomersData& customer : customers_) {
    // The tap callback holds its own copy of the customer. A reference into customers_ would
    // dangle once the next success state replaces the vector.
    auto* tile = Gtk::make_managed<CustomerViewTile>(
        customer, [this, customer] { spawn(openForm(customer)); },
        [this](std::int64_t id) { bloc_.add(DeletePosCustomerEvent{id}); });
    list_->pack_start(*tile, false, false);
    // The constructor's show_all_children ran before this tile existed. The tile has already shown
    // its own children, so showing the tile itself is enough.
    tile->show();
  }
}

// The customer is taken by value so that it lives in the coroutine while the form is open. A save
// in the form can reload the list meanwhile and destroy the tile whose callback started this.
Task<> PosCustomerScreen::openForm(std::optional<CustomersData> customer) {
  std::any result = co_await navigator_.push(std::string(routes::kPosAddEditCustomerScreen), customer);
  // The pointer form of any_cast gives null instead of throwing when the form returned nothing or
  // something other than a bool. So true for an existing customer sends the event, while false, no
  // result, or true for a new customer sends none.
  const bool* setDefault = std::any_cast<bool>(&result);
  // Only an existing customer can become the default one.
  if (customer && setDefault && *setDefault) bloc_.add(SetDefaultCustomerEvent{*customer});
}

RoutePage posCustomerRoutePage(const RouteSettings&) {
  return RoutePage{{}, [](RouteContext& context) { return std::make_unique<PosCustomerScreen>(context); }};
}

}  // namespace till
