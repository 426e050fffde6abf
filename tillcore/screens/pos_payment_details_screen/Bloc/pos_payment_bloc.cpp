#include "screens/pos_payment_details_screen/Bloc/pos_payment_bloc.h"

#include <nlohmann/json.hpp>

#include "AppConstants/app_texts.h"
#include "AppConstants/notify_topics.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "helper/extensions.h"
#include "platform/async/clock.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/json_text.h"
#include "platform/state/overloaded.h"
#include "screens/pos_cart_screen/Bloc/pos_cart_rules.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_rules.h"

namespace till {
namespace {

constexpr const char* kNoCartDetails = "No Cart Details Found!!";

}  // namespace

Task<> PosPaymentBloc::mapPaymentEvents(PosPaymentScreenEvents event) {
  co_await std::visit(
      overloaded{
          [this](FetchCartDetails&) { return fetchCart(); },
          [this](FetchCustomerDetails&) { return fetchCustomer(); },
          [this](FetchPaymentMethods&) { return fetchPaymentMethods(); },
          [this](CreateOrderModel& e) { return createOrder(std::move(e.input), std::nullopt); },
          [this](PayOrderEvent& e) { return createOrder(std::nullopt, std::move(e.method)); },
      },
      event);
}

PosPaymentBloc::~PosPaymentBloc() {
  if (tookTotal_) GlobalData::data().clearPaymentData();
}

Task<> PosPaymentBloc::fetchCart() {
  emit(PaymentLoadingState{});
  try {
    std::vector<CartModel> lines = co_await repository_->getCartLines();
    if (lines.empty()) {
      emit(PaymentErrorState{kNoCartDetails});
    } else {
      GlobalData::data().setPaymentDetails("Total", paymentTotalText(lines));
      tookTotal_ = true;
      PaymentFigures figures = paymentFigures(lines);
      emit(FetchCartSuccessState{std::move(lines), figures});
    }
  } catch (const std::exception& e) {
    consoleLine(std::string("Error fetching cart Details for Cart Screen ") + e.what());
    emit(PaymentErrorState{e.what()});
  }
}

Task<> PosPaymentBloc::fetchCustomer() {
  try {
    std::optional<CustomersData> customer = co_await repository_->getDefaultCustomer();
    if (customer) emit(FetchDefaultCustomerState{std::move(*customer)});
  } catch (const std::exception& e) {
    consoleLine(std::string("Error fetching cart Details for Cart Screen ") + e.what());
    emit(PaymentErrorState{e.what()});
  }
}

Task<> PosPaymentBloc::fetchPaymentMethods() {
  emit(PaymentLoadingState{});
  try {
    std::vector<PaymentData> methods = co_await repository_->getPaymentCache();
    emit(FetchPaymentSuccessStates{methods.empty() ? PaymentData::fixedMethods() : std::move(methods)});
  } catch (const std::exception& e) {
    consoleLine(std::string("Error fetching payment methods for Cart Screen ") + e.what());
    emit(PaymentErrorState{e.what()});
  }
}

Task<> PosPaymentBloc::createOrder(std::optional<CreateOrderInputModel> given,
                                   std::optional<PaymentData> method) {
  // A second press while the first order is created would make a second order of one sale.
  if (creating_) {
    consoleLine("An order is being created; the second request is ignored");
    co_return;
  }
  creating_ = true;
  emit(PaymentLoadingState{});
  PosPaymentScreenStates outcome = PaymentErrorState{kSomethingWentWrong};
  try {
    std::vector<CartModel> lines = co_await repository_->getCartLines();
    GlobalData& data = GlobalData::data();
    if (!discountStillFits(lines, data.couponData(), data.currentDiscount())) {
      // Nothing is sent: the cashier sees the total without the discount first.
      data.currentDiscount() = nlohmann::ordered_json::object();
      outcome = PaymentErrorState{kDiscountRemoved};
    } else {
      if (!given) {
        std::optional<CustomersData> customer = co_await repository_->getDefaultCustomer();
        given = buildOrderInput(lines, data.paymentDetails(), method, customer);
        consoleLine("Order Model final -> " + toJsonText(given->toJson()));
      }
      if (GlobalData::checkConnection()) {
        outcome = co_await placeOnline(std::move(*given));
      } else {
        outcome = co_await placeOffline(std::move(*given));
      }
    }
  } catch (const TaskCancelled&) {
    creating_ = false;
    throw;
  } catch (const std::exception& e) {
    consoleLine(std::string("Error creating order for Cart Screen ") + e.what());
    consoleLine("Stack Trace " + exceptionTypeName(e));
    outcome = PaymentErrorState{e.what()};
  }
  creating_ = false;
  emit(std::move(outcome));
}

Task<PosPaymentScreenStates> PosPaymentBloc::placeOnline(CreateOrderInputModel input) {
  // Known before the send: the store's orders above it are where a lost answer's order is.
  const std::int64_t knownOrderId = co_await repository_->highestKnownOrderId();
  std::optional<CustomersData> customer;
  try {
    customer = co_await repository_->getDefaultCustomer();
  } catch (const std::exception&) {
    // The façade printed why; a kept order then has no customer.
  }
  // Kept before it goes out, with the cart emptied in the same write: whatever stops the
  // process from here on, the sale waits to be looked for on the store, never sent blind.
  OfflineOrderModel held = co_await repository_->holdSaleForSend(input, std::move(customer), saleTotal(),
                                                                 SendAttempt{clock().nowMs(), knownOrderId});
  CreateOrderOutcome outcome = co_await repository_->createOrder(std::move(input));
  std::string settleFailure;
  try {
    co_await repository_->settleSale(held, outcome);
  } catch (const std::exception& e) {
    settleFailure = e.what();
  }
  if (outcome.kind == CreateOrderOutcome::Kind::refused) {
    if (!settleFailure.empty()) {
      // The sale stays a waiting order (it goes at the next resend): the cart is not back.
      consoleLine("The refused sale could not be put back into the cart; it waits to be sent: " +
                  settleFailure);
    }
    co_return PaymentErrorState{outcome.message};
  }
  if (outcome.kind == CreateOrderOutcome::Kind::unknown) {
    consoleLine("The store did not confirm the order (" + outcome.message + "); it is kept");
    endSale();
    co_return PaymentSuccessState{std::nullopt, std::move(held), true, std::nullopt};
  }
  if (outcome.kind == CreateOrderOutcome::Kind::unreachable) {
    // The request never left: the sale waits to be sent, as an offline sale does.
    consoleLine("The store could not be reached; the order is kept");
    endSale();
    co_return PaymentSuccessState{std::nullopt, std::move(held), false, outcome.message};
  }
  // The server holds the order from here on: nothing below may turn it into an error. A
  // failed write leaves it waiting, marked: the next resend finds it on the store.
  if (!settleFailure.empty())
    consoleLine("The sale is stored, but its cart could not be cleared: " + settleFailure);
  endSale();
  NotifyCenter::instance().post(topics::kNotifyOrdersUpdate);
  co_return PaymentSuccessState{std::move(outcome.order), std::nullopt, false, std::nullopt};
}

Task<PosPaymentScreenStates> PosPaymentBloc::placeOffline(CreateOrderInputModel input) {
  std::optional<CustomersData> customer = co_await repository_->getDefaultCustomer();
  // The discount and coupon stay until the sale is stored: a failed store can be retried as
  // it was. The cart is emptied in the same write as the order is kept.
  OfflineOrderModel stored =
      co_await repository_->storeOfflineOrder(std::move(input), std::move(customer), saleTotal());
  endSale();
  co_return PaymentSuccessState{std::nullopt, std::move(stored), false, std::nullopt};
}

void PosPaymentBloc::endSale() {
  GlobalData& data = GlobalData::data();
  data.couponData() = nlohmann::ordered_json::object();
  data.currentDiscount() = nlohmann::ordered_json::object();
  data.pendingOrderNote.clear();
}

std::optional<std::string> PosPaymentBloc::saleTotal() {
  for (const auto& [name, value] : GlobalData::data().paymentDetails().entries) {
    if (name == "Total") return value;
  }
  return std::nullopt;
}

}  // namespace till
