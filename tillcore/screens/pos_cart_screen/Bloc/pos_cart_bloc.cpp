/*
 * Turns the cart page's events into states. Each event is routed to one coroutine, which waits on
 * the repository and then emits what the page is to show. The lines come from the store, while the
 * coupon and discount sit in the shared GlobalData, from which the one-argument cartSummary reads
 * them. A handler that changes either must therefore write it before it computes the summary.
 * Handlers can interleave at their waits, so nothing read before a wait is certain to be current
 * after it.
 */
#include "screens/pos_cart_screen/Bloc/pos_cart_bloc.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "AppConstants/notify_topics.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "helper/extensions.h"
#include "platform/console.h"
#include "platform/json_text.h"
#include "platform/state/overloaded.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSomethingWrong = "Something went wrong!!";
constexpr const char* kInvalidDiscount = "Enter valid discount!!";

// The answer's "success": false when absent; an answer that is not a map, or a "success" that
// is not a boolean, is a failure of its own.
bool successOf(const JsonValue& answer) {
  // Throwing here lets verifyCoupon look up further keys after this call without testing again
  // that the answer is a map.
  if (!answer.isObject()) throw std::runtime_error("The server's answer is not a map");
  auto it = answer.json().find("success");
  if (it == answer.json().end() || it->is_null()) return false;
  // Both callers catch this and put the text into PosCartScreenFailedState, so the wording can
  // reach the page.
  if (!it->is_boolean()) throw std::runtime_error("The server's \"success\" is not a boolean");
  return it->get<bool>();
}

}  // namespace

const char* stateName(const PosCartScreenStates& state) {
  // Indexed by the variant's position, so the order must follow the alternatives of
  // PosCartScreenStates. A state inserted there without its name here shifts every later name, and
  // one appended reads past the end.
  static constexpr const char* names[] = {"PosCartScreenInitialState",
                                          "PosCartScreenLoadingState",
                                          "PosCartScreenSuccessState",
                                          "PosDefaultCustomerSuccessState",
                                          "PosCartCustomProductSuccessState",
                                          "PosHoldCartSuccessState",
                                          "PosCartSuccessState",
                                          "CouponVerifySuccessState",
                                          "PosCartScreenFailedState"};
  return names[state.index()];
}

Task<> PosCartScreenBloc::onCartScreenEventMapping(PosCartScreenEvents event) {
  // Each lambda only starts a member coroutine and hands back its task. The payload is moved into
  // by-value parameters, so it lives in the handler's own frame and does not depend on the
  // temporary visitor. An event type without a lambda here does not compile.
  co_await std::visit(
      overloaded{
          [this](FetchCartDetailsEvent&) { return fetchCart(); },
          [this](FetchDefaultCustomerEvent&) { return fetchDefaultCustomer(); },
          [this](AddCustomProductEvent& e) { return addCustomProduct(std::move(e.line)); },
          [this](HoldCartEvent& e) { return holdCart(std::move(e.note)); },
          [this](VerifyCouponEvent& e) { return verifyCoupon(std::move(e.code)); },
          [this](ClearCartDataEvent&) { return clearCart(); },
          [this](ApplyDiscountEvent& e) { return applyDiscount(std::move(e.type), std::move(e.amount)); },
          [this](RemoveDiscountEvent&) { return removeDiscount(); },
          [this](RemoveCouponEvent&) { return removeCoupon(); },
      },
      event);
}

Task<> PosCartScreenBloc::fetchCart() {
  try {
    std::vector<CartModel> lines = co_await repository_->getCartLines();
    // The summary has to be made before the lines are moved into the state.
    CartSummary summary = cartSummary(lines);
    emit(PosCartScreenSuccessState{std::move(lines), std::move(summary)});
  } catch (const std::exception& e) {
    consoleLine(std::string("Error fetching cart Details for Cart Screen ") + e.what());
    emit(PosCartScreenFailedState{e.what()});
  }
}

Task<> PosCartScreenBloc::fetchDefaultCustomer() {
  try {
    std::optional<CustomersData> customer = co_await repository_->getDefaultCustomer();
    // With no default customer stored, no state is emitted at all.
    if (customer) emit(PosDefaultCustomerSuccessState{std::move(*customer)});
  } catch (const std::exception& e) {
    consoleLine(std::string("Error fetching cart Details for Cart Screen ") + e.what());
    emit(PosCartScreenFailedState{e.what()});
  }
}

// Storing and re-reading fail separately. When the line was not stored, the state carries neither
// line nor summary. When it was stored but the cart could not be read again, the state carries the
// line without a summary, so the product is still reported as added.
Task<> PosCartScreenBloc::addCustomProduct(CartModel line) {
  std::optional<CartModel> stored = co_await repository_->addCustomProduct(std::move(line));
  std::optional<CartSummary> summary;
  if (stored) {
    consoleLine("pos cart custom product success state response: " + toJsonText(stored->toJson()));
    try {
      summary = cartSummary(co_await repository_->getCartLines());
    } catch (const std::exception& e) {
      consoleLine(std::string("Error fetching cart Details for Cart Screen ") + e.what());
    }
  }
  emit(PosCartCustomProductSuccessState{std::move(stored), std::move(summary)});
}

Task<> PosCartScreenBloc::holdCart(std::string note) {
  emit(PosCartScreenLoadingState{});
  try {
    JsonValue answer = co_await repository_->addToHoldCart(std::move(note));
    // The stored cart is emptied only after the server has confirmed the hold; a refusal leaves
    // the lines, coupon and discount as they were.
    if (!successOf(answer)) {
      emit(PosCartScreenFailedState{kSomethingWrong});
      co_return;
    }
    co_await repository_->emptyCart();
    // Posted after the emptying, so a listener that reads the cart in response finds it already
    // cleared.
    NotifyCenter::instance().post(topics::kNotifyCartCleared);
    NotifyCenter::instance().post(topics::kNotifyHoldCartUpdate);
    emit(PosHoldCartSuccessState{"Cart added to hold successfully!!"});
  } catch (const std::exception& e) {
    emit(PosCartScreenFailedState{e.what()});
  }
}

Task<> PosCartScreenBloc::verifyCoupon(std::string code) {
  emit(PosCartScreenLoadingState{});
  try {
    // The code is copied into the call because setCoupon needs it again below.
    JsonValue answer = co_await repository_->verifyCoupon(code);
    const bool success = successOf(answer);
    auto coupon = answer.json().find("coupon");
    // The figures and the coupon row need the coupon's map.
    if (success && coupon != answer.json().end() && coupon->is_object()) {
      // Read before the coupon is set: if the read fails, the coupon held until now stays in
      // force.
      std::vector<CartModel> lines = co_await repository_->getCartLines();
      GlobalData& data = GlobalData::data();
      // Must come before cartSummary, which takes the coupon from GlobalData; in the other order
      // the figures would lack the new coupon.
      data.setCoupon(answer.json(), code);
      CartSummary summary = cartSummary(lines);
      emit(CouponVerifySuccessState{std::move(answer), std::move(summary)});
      co_return;
    }
    // The server's own error text is shown only for a refusal that carries one as a string. A
    // success without a coupon map ends in the general message, even if it has an "error" beside
    // it.
    auto error = answer.json().find("error");
    if (!success && error != answer.json().end() && error->is_string()) {
      emit(PosCartScreenFailedState{error->get<std::string>()});
    } else {
      emit(PosCartScreenFailedState{kSomethingWrong});
    }
  } catch (const std::exception& e) {
    consoleLine(std::string("Error verifying coupon for Cart Screen ") + e.what());
    emit(PosCartScreenFailedState{e.what()});
  }
}

Task<> PosCartScreenBloc::clearCart() {
  // A failed write ends the handling here: no post, no state (the store printed its line).
  co_await repository_->emptyCart();
  NotifyCenter::instance().post(topics::kNotifyCartCleared);
  emit(PosCartSuccessState{"Cart cleared successfully!!"});
}

// Nothing is written until the amount has been read and checked, so every failing path leaves the
// current discount in place.
Task<> PosCartScreenBloc::applyDiscount(std::string type, std::string amount) {
  std::vector<CartModel> lines;
  try {
    lines = co_await repository_->getCartLines();
  } catch (const std::exception& e) {
    consoleLine(std::string("Error fetching cart Details for Cart Screen ") + e.what());
    emit(PosCartScreenFailedState{e.what()});
    co_return;
  }
  GlobalData& data = GlobalData::data();
  // Typed in the store's writing; kept (and sent) with a point.
  const std::optional<std::string> kept = typedDiscountAmount(type, amount);
  // The test for a missing amount comes first because the second operand dereferences it.
  if (!kept ||
      !isValidDiscount(type, *kept, getGrandTotal(lines, data.couponData(), data.currentDiscount()))) {
    emit(PosCartScreenFailedState{kInvalidDiscount});
    co_return;
  }
  // Replaces any earlier discount, so discounts do not add up. It is written before cartSummary so
  // that the emitted figures include it.
  data.currentDiscount() = Json{{"type", std::move(type)}, {"amount", *kept}};
  CartSummary summary = cartSummary(lines);
  emit(PosCartScreenSuccessState{std::move(lines), std::move(summary)});
}

Task<> PosCartScreenBloc::removeDiscount() {
  // An empty map stands for no discount: cartSummary then leaves the discount text unset. The
  // coupon is untouched.
  GlobalData::data().currentDiscount() = Json::object();
  co_await fetchCart();
}

Task<> PosCartScreenBloc::removeCoupon() {
  // The discount stays in force; fetchCart works out the total again with it alone.
  GlobalData::data().couponData() = Json::object();
  co_await fetchCart();
}

}  // namespace till
