/*
 * Shows one form for adding and editing a customer, with the texts held in shared entry buffers.
 * Country and state start as text fields and become drop-downs once the controller delivers their
 * lists, both writing to the same buffers, so saving reads the values in one way. Choosing a
 * country requests its states, and states that arrive for another country are ignored. After a
 * customer is created, the open form turns into an edit form for it.
 */
#include "screens/pos_add_customer_details/views/pos_add_edit_customer_screen.h"

#include "AppConstants/notify_topics.h"
#include "Database/notification_center.h"
#include "app_widgets/app_widgets.h"
#include "helper/app_buttons.h"
#include "helper/app_text_field.h"
#include "helper/route_arguments.h"
#include "helper/theme_style.h"
#include "platform/async/safe_call.h"
#include "platform/ui/destroy_widget.h"
#include "platform/ui/route_page.h"

namespace till {
namespace {

using Screen = PosAddEditCustomerScreen;

constexpr const char* kFormCss = R"css(.customer-form-field .app-field { background-color: @light_container; }
.dark .customer-form-field .app-field { background-color: @dark_container; }
)css";

// The member pointer lets one helper read different address fields, such as &AddressModel::city.
// No customer, no billing address and an absent value all give an empty text.
std::string addressValue(const std::optional<CustomersData>& c,
                         std::optional<std::string> AddressModel::*member) {
  if (!c || !c->billing) return "";
  return ((*c->billing).*member).value_or("");
}

// Compares codes exactly and never names, so a field holding "Canada" does not match the entry
// "CA".
bool holdsCode(const CodeNameList& list, const std::string& code) {
  for (const auto& [c, _] : list) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

PosAddEditCustomerScreen::PosAddEditCustomerScreen(RouteContext& context,
                                                   std::optional<CustomersData> customer)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      navigator_(context.navigator()),
      bloc_(context.read<PosAddEditCustomerBloc>()),
      customer_(std::move(customer)) {
  set_name("posAddEditCustomerScreen");
  addClass(*this, "till-page");
  addScreenCss("customerForm", kFormCss);
  // The buffers belong to the screen and not to the entries, so a text survives when redrawChoice
  // destroys a field and builds another. They must exist before they are filled and before
  // addTextField hands them out.
  for (auto& c : controllers_) c = Gtk::EntryBuffer::create();

  // Filled from the customer; the shipping address is not used.
  const auto& c = customer_;
  controllers_[customerName]->set_text(c ? c->username.value_or("") : "");
  controllers_[customerEmail]->set_text(c ? c->email.value_or("") : "");
  controllers_[customerBillingEmail]->set_text(addressValue(c, &AddressModel::email));
  controllers_[customerPhone]->set_text(addressValue(c, &AddressModel::phone));
  controllers_[customerAddress1]->set_text(addressValue(c, &AddressModel::address1));
  controllers_[customerAddress2]->set_text(addressValue(c, &AddressModel::address2));
  controllers_[firstName]->set_text(c ? c->firstName.value_or("") : "");
  controllers_[lastName]->set_text(c ? c->lastName.value_or("") : "");
  controllers_[customerCity]->set_text(addressValue(c, &AddressModel::city));
  controllers_[customerState]->set_text(addressValue(c, &AddressModel::state));
  controllers_[customerZip]->set_text(addressValue(c, &AddressModel::postcode));
  controllers_[customerCountry]->set_text(addressValue(c, &AddressModel::country));

  appBar_ = commonAppBar(customer_ ? "Edit Customer" : "Add Customer", *this);
  pack_start(*appBar_, false, false);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(12);
  column->set_margin_bottom(20);
  addTextField(*column, "Customer Name", "Enter Customer Name", customerName, false, nullptr);
  addTextField(*column, "Phone Number", "Enter Phone Number", customerPhone, true, nullptr);
  addTextField(*column, "Email ID", "Enter Email Address", customerEmail, false, "Email");
  addTextField(*column, "First Name", "First Name", firstName, false, nullptr);
  addTextField(*column, "Last Name", "Last Name", lastName, false, nullptr);
  addTextField(*column, "Billing Email Id", "Billing Email Id", customerBillingEmail, false, "Email");
  addTextField(*column, "Address Line 1", "Address Line 1", customerAddress1, false, nullptr);
  addTextField(*column, "Address Line 2", "Address Line 2", customerAddress2, false, nullptr);
  // The two slots hold the places of country and state between the address and the city, so their
  // content can be replaced later without reordering the column.
  countrySlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  countrySlot_->set_name("countrySlot");
  column->pack_start(*countrySlot_, false, false);
  stateSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  stateSlot_->set_name("stateSlot");
  column->pack_start(*stateSlot_, false, false);
  addTextField(*column, "City", "City", customerCity, false, nullptr);
  addTextField(*column, "Zip/Postal Code", "Zip/Postal Code", customerZip, false, nullptr);
  // Both lists are still empty, so these calls create plain text fields.
  redrawChoice(customerCountry);
  redrawChoice(customerState);

  auto* buttons = BottomPairButtons(
      std::string("Save Account"), std::string("Set Default"), [this] { save(); },
      [this] { navigator_.pop(true); }, 0);
  buttons->set_name("customerFormButtons");
  column->pack_start(*buttons, false, false, 8);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*column);
  // The spinner lies over the form and lets every click through.
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->add(*scroller);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_name("customerFormSpinner");
  spinner_->set_size_request(36, 36);
  spinner_->set_halign(Gtk::ALIGN_CENTER);
  spinner_->set_valign(Gtk::ALIGN_CENTER);
  // Keeps show_all_children below from showing the spinner, which setLoading alone makes visible.
  spinner_->set_no_show_all(true);
  overlay->add_overlay(*spinner_);
  overlay->set_overlay_pass_through(*spinner_, true);
  pack_start(*overlay, true, true);
  show_all_children();

  // Subscribed before the first event is added, so no state is missed, and after the slots and the
  // spinner exist, which onState uses.
  stateUpdates_ = bloc_.listen([this](const PosAddEditCustomerStates& state) { onState(state); });
  bloc_.add(FetchCountryListEvent{});
  // An edited customer's states, for the country it already has.
  if (!text(customerCountry).empty()) bloc_.add(FetchStateListEvent{text(customerCountry)});
}

// Builds an entry on the field's shared buffer and records it in fields_, where save() finds the
// entries to validate. The number flag sets only the input type, and a null validationType leaves
// the option at its default. redrawChoice calls this again whenever a choice has no list.
AppTextField* PosAddEditCustomerScreen::addTextField(Gtk::Box& column, const std::string& label,
                                                     const std::string& hint, Field field, bool number,
                                                     const char* validationType) {
  AppTextFieldOptions options;
  options.controller = controllers_[field];
  options.labelText = label;
  options.hintText = hint;
  options.isRequired = true;
  options.borderRequired = false;
  options.inputType = number ? InputType::Number : InputType::Text;
  if (validationType) options.validationType = validationType;
  auto* f = Gtk::make_managed<AppTextField>(false, options);
  f->set_name("customerField " + label);
  addClass(*f, "customer-form-field");
  fields_[field] = f;
  column.pack_start(*f, false, false);
  return f;
}

// Rebuilds the country or state control from its current list: a text field when the list is
// empty, otherwise a drop-down. The buffer must already hold the wanted code, since the drop-down
// takes its selection from it only here.
void PosAddEditCustomerScreen::redrawChoice(Field field) {
  bool country = field == customerCountry;
  Gtk::Box& slot = country ? *countrySlot_ : *stateSlot_;
  const CodeNameList& list = country ? countries_ : states_;
  destroyChildren(slot);
  // The old entry has just been destroyed, so its pointer must not stay for save() to use. A
  // drop-down leaves this null and is therefore not validated there.
  fields_[field] = nullptr;
  const char* title = country ? "Country" : "State";
  if (list.empty()) {
    addTextField(slot, title, title, field, false, nullptr);
  } else {
    // Built with the field's code selected: a value set from code sends no request.
    auto* dropDown = Gtk::make_managed<AppDropDownField<std::string>>(
        text(field), list,
        [this, field](const std::string& code) {
          // A country goes through chooseCountry because its states have to follow, while a state
          // only has to be written to its buffer.
          if (field == customerCountry) {
            chooseCountry(code);
          } else {
            controllers_[customerState]->set_text(code);
          }
        },
        std::string(title), std::nullopt);
    dropDown->set_name(std::string("customerChoice ") + title);
    addClass(*dropDown, "customer-form-field");
    slot.pack_start(*dropDown, false, false);
  }
  slot.show_all();
}

// Makes a code the current country and requests its states. Going from "US" to "CA" empties the
// state and drops the old choices, while choosing "US" again only requests the states once more
// and keeps the chosen one.
void PosAddEditCustomerScreen::chooseCountry(const std::string& code) {
  // Has to be compared before the buffer is overwritten below, or no change would ever be seen.
  const bool changed = code != text(customerCountry);
  bloc_.add(FetchStateListEvent{code});
  controllers_[customerCountry]->set_text(code);
  if (!changed) return;
  // The old country's state and its choices belong to no other country: the field is
  // empty, and a text field until the new country's states come.
  controllers_[customerState]->set_text("");
  if (!states_.empty()) {
    states_.clear();
    redrawChoice(customerState);
  }
}

// Makes sure the field holds a code from its list. With the entries "US" and "CA", an empty field
// becomes "US" and a field holding "CA" stays. An empty list changes nothing, so typed text is
// kept.
void PosAddEditCustomerScreen::takeFirstCode(Field field) {
  const CodeNameList& list = field == customerCountry ? countries_ : states_;
  if (list.empty() || holdsCode(list, text(field))) return;
  if (field == customerCountry) {
    // Goes through chooseCountry and not straight to the buffer, so the states of the country
    // taken by default are requested as well.
    chooseCountry(list.front().first);
  } else {
    controllers_[customerState]->set_text(list.front().first);
  }
}

void PosAddEditCustomerScreen::setLoading(bool on) {
  loading_ = on;
  spinner_->set_visible(on);
  on ? spinner_->start() : spinner_->stop();
}

// Applies one controller state to the form. Loading and the initial state return early, while the
// others end the spinner, update the form and then reset the controller.
void PosAddEditCustomerScreen::onState(const PosAddEditCustomerStates& state) {
  if (std::holds_alternative<PosAddEditCustomerLoadingState>(state)) {
    setLoading(true);
    return;
  }
  setLoading(false);
  // Offline without cached countries the controller ends the loading with its initial state.
  if (std::holds_alternative<PosAddEditCustomerInitialState>(state)) return;
  if (auto* countries = std::get_if<FetchCountrySuccessState>(&state)) {
    countries_ = countries->countries;
    // Must run before the redraw, which builds the drop-down with the field's code selected. An
    // edited customer's country is kept when the list holds it.
    takeFirstCode(customerCountry);
    redrawChoice(customerCountry);
  } else if (auto* states = std::get_if<FetchStatesSuccessState>(&state)) {
    // An answer for a country chosen before the current one is not this country's.
    if (states->countryCode == text(customerCountry)) {
      states_ = states->states;
      // After a change of country the state is empty, so the first of the new states is taken. An
      // edited customer's state stays if it is in the list.
      takeFirstCode(customerState);
      redrawChoice(customerState);
    }
  } else if (auto* error = std::get_if<PosAddEditCustomerErrorState>(&state)) {
    showErrorAfterFrame(error->message);
  } else if (auto* created = std::get_if<CreateCustomerSuccessState>(&state)) {
    std::string msg = created->answer.msg.value_or("");
    // The server's message is preferred, and the fixed text covers both an absent and an empty
    // one.
    showNoticeAfterFrame(NoticeKind::Success, msg.empty() ? "Account Created Successfully" : msg);
    // Also posted after an edit, since both kinds of save end in this same state.
    NotifyCenter::instance().post(topics::kUpdateCustomerList);
    becomeEditForm(created->answer);
  }
  // A later rebuild must not repeat the notice.
  bloc_.reset();
}

void PosAddEditCustomerScreen::becomeEditForm(const CreateCustomerData& answer) {
  // A new customer once created is edited from then on: a second save changes it instead of
  // creating it again.
  if (customer_ || !answer.data || !answer.data->id) return;
  // Only the id, names and e-mail are taken over, without a billing address. Nothing typed is
  // lost, because the buffers are left alone and model() reads the address from them.
  CustomersData created;
  created.id = answer.data->id;
  created.email = answer.data->email;
  created.firstName = answer.data->firstName;
  created.lastName = answer.data->lastName;
  created.username = answer.data->username;
  customer_ = std::move(created);
  destroyLater(*appBar_);
  appBar_ = commonAppBar("Edit Customer", *this);
  pack_start(*appBar_, false, false);
  // pack_start places the new bar after the form, so it has to be moved back to the top.
  reorder_child(*appBar_, 0);
  appBar_->show_all();
}

// Collects what is in the buffers now, so country and state are codes when they came from a
// drop-down and typed text otherwise. Only the id comes from customer_, and a null pointer stands
// for a customer not yet created.
CreateCustomerModel PosAddEditCustomerScreen::model() const {
  CreateCustomerModel m;
  m.posCustomerId = CreateCustomerModel::posCustomerIdFor(customer_ ? &*customer_ : nullptr);
  m.posCustomerName = text(customerName);
  m.posCustomerPhone = text(customerPhone);
  m.posCustomerEmail = text(customerEmail);
  m.posCustomerFname = text(firstName);
  m.posCustomerLname = text(lastName);
  m.posCustomerBemail = text(customerBillingEmail);
  m.posCustomerAddress1 = text(customerAddress1);
  m.posCustomerAddress2 = text(customerAddress2);
  m.posCustomerCity = text(customerCity);
  m.posCustomerState = text(customerState);
  m.posCustomerPincode = text(customerZip);
  m.posCustomerCountry = text(customerCountry);
  return m;
}

void PosAddEditCustomerScreen::save() {
  // Built anew for each save, because redrawChoice replaces entries while the form is open and a
  // form kept from earlier could hold destroyed ones. Null places belong to drop-downs and are
  // skipped.
  AppForm form;
  for (AppTextField* f : fields_) {
    if (f) form.add(*f);
  }
  if (!form.validate()) return;
  lastSent_ = model();
  bloc_.add(CreateCustomerEvent{*lastSent_});
}

RoutePage posAddEditCustomerRoutePage(const RouteSettings& settings) {
  // Without a customer argument this is none, and the screen opens as "Add Customer".
  std::optional<CustomersData> customer = optionalArgument<CustomersData>(settings, "a customer");
  return pageWithController<PosAddEditCustomerScreen, PosAddEditCustomerBloc>(
      [] { return std::make_shared<PosAddEditCustomerBloc>(std::make_unique<PosAddEditCustomerRepoMain>()); },
      customer);
}

}  // namespace till
