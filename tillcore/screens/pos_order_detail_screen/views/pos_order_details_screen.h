#pragma once
// PosOrderDetailsScreen: one order from the server: when it was placed, its products, its
// price details with the status drop-down, its notes and billing address, and the buttons
// "Print Invoice" (unless the store turned invoices off) and "Send order email". The status
// change and the e-mail go through the page's own PosOrderDetailsBloc.

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "Models/order_model/order_model.h"
#include "Models/text_map.h"
#include "app_widgets/page_state.h"
#include "helper/app_buttons.h"
#include "platform/async/lifetime.h"
#include "platform/async/stream.h"
#include "platform/ui/navigator.h"
#include "screens/pos_order_confirmation_screen/print_dispatch.h"
#include "screens/pos_order_detail_screen/Bloc/pos_order_details_bloc.h"
#include "screens/pos_printer_screen/views/screen_receipt_caller.h"

namespace till {

// The key of the first status label equal to the text, both trimmed and in small letters.
std::optional<std::string> getStatus(const std::string& statusText, const TextMap& statuses);

// The e-mail dialog's name: billing first name, else shipping's; a space; billing last name,
// else shipping's (each empty when neither has one).
std::string emailDialogName(const OrdersData& order);

class PosOrderDetailsScreen : public Gtk::Box, public LifetimeOwner {
 public:
  PosOrderDetailsScreen(RouteContext& context, OrdersData order);

  // What the status row remembers and shows (empty: none).
  const std::string& rememberedKey() const { return rememberedKey_; }
  const std::string& shownKey() const { return shownKey_; }
  bool loading() const { return loader_.on(); }

 private:
  Gtk::Widget* orderStatusWidget(std::int64_t orderId, const std::string& statusText);
  Gtk::Widget* priceView();
  void onStatusChosen(const std::string& key);
  void showKey(const std::string& key);
  void openEmailDialog();
  void onState(const PosOrderDetailsStates& state);
  std::string orderPrefix() const;

  Navigator& navigator_;
  OrdersData order_;
  std::shared_ptr<PosOrderDetailsBloc> bloc_;
  TextMap statuses_;
  std::string rememberedKey_;
  std::string shownKey_;
  AppDropDownField<std::string>* dropDown_ = nullptr;
  bool settingDropDown_ = false;
  PageLoader loader_{*this};
  ScreenReceiptCaller caller_{*this};
  PrintTargets printTargets_;
  Subscription states_;
};

// The route "/posOrderDetailsScreen": an OrdersData, with a new PosOrderDetailsBloc.
RoutePage posOrderDetailsRoutePage(const RouteSettings& settings);

}  // namespace till
