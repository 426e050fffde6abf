#pragma once
// PosAddEditCustomerScreen: the customer form, adding a customer (none given) or editing one,
// under its own PosAddEditCustomerBloc. Twelve fields; country and state are drop-downs once
// their lists are known, text fields until then. "Save Account" validates and sends the form
// (the form stays open); "Set Default" closes it with the result true without validating.

#include <gtkmm.h>

#include <array>
#include <optional>
#include <string>

#include "Models/customer_model/customer_model.h"
#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_add_customer_details/Bloc/pos_add_edit_customer_bloc.h"

namespace till {

class AppTextField;

class PosAddEditCustomerScreen : public Gtk::Box, public LifetimeOwner {
 public:
  // The text controllers, in the order of the page's state.
  enum Field {
    customerName,
    customerEmail,
    customerBillingEmail,
    customerPhone,
    customerAddress1,
    customerAddress2,
    firstName,
    lastName,
    customerCity,
    customerState,
    customerZip,
    customerCountry,
    fieldCount
  };

  PosAddEditCustomerScreen(RouteContext& context, std::optional<CustomersData> customer);

  std::string text(Field field) const { return controllers_[field]->get_text(); }
  const CodeNameList& countries() const { return countries_; }
  const CodeNameList& states() const { return states_; }
  bool loading() const { return loading_; }
  const std::optional<CreateCustomerModel>& lastSent() const { return lastSent_; }

 private:
  AppTextField* addTextField(Gtk::Box& column, const std::string& label, const std::string& hint, Field field,
                             bool number, const char* validationType);
  void redrawChoice(Field field);
  // A list that does not hold the field's code puts its first code into the field.
  void takeFirstCode(Field field);
  void chooseCountry(const std::string& code);
  void onState(const PosAddEditCustomerStates& state);
  void setLoading(bool on);
  void save();
  void becomeEditForm(const CreateCustomerData& answer);
  CreateCustomerModel model() const;

  Navigator& navigator_;
  PosAddEditCustomerBloc& bloc_;
  std::optional<CustomersData> customer_;
  CodeNameList countries_;
  CodeNameList states_;
  bool loading_ = false;
  std::array<Glib::RefPtr<Gtk::EntryBuffer>, fieldCount> controllers_;
  std::array<AppTextField*, fieldCount> fields_{};
  Gtk::Box* appBar_ = nullptr;
  Gtk::Box* countrySlot_ = nullptr;
  Gtk::Box* stateSlot_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;
  std::optional<CreateCustomerModel> lastSent_;
  Subscription stateUpdates_;
};

// The route "/posAddEditCustomerScreen": a CustomersData or nothing; a new controller for
// each opening.
RoutePage posAddEditCustomerRoutePage(const RouteSettings& settings);

}  // namespace till
