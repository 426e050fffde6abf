/*
 * Turns the customer form's events into repository calls and emits their progress as states.
 * Failures of the server calls are settled into values, so each one becomes an error state that
 * ends the loading. Fetching failures are only logged and carry an empty message, while a failed
 * or refused save carries a text for the cashier.
 */
#include "screens/pos_add_customer_details/Bloc/pos_add_edit_customer_bloc.h"

#include <nlohmann/json.hpp>

#include "AppConstants/app_texts.h"
#include "Database/global_data.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/state/overloaded.h"
#include "screens/pos_customer_screen/Bloc/pos_customer_bloc.h"

namespace till {

CodeNameList codeNameList(const JsonValue& map) {
  CodeNameList out;
  // A value that is no object gives the same empty list as an object without entries.
  if (!map.isObject()) return out;
  for (const auto& [code, name] : map.json().items()) {
    out.emplace_back(code, name.is_string() ? name.get<std::string>() : JsonValue(name).textForm());
  }
  return out;
}

std::optional<std::string> createRefusal(const CreateCustomerData& answer) {
  bool refused = answer.error == 1 || (!answer.error && answer.success == 0);
  if (!refused) return std::nullopt;
  // A refusal without a message is an empty text, not none, so callers must test the optional and
  // not the text.
  return answer.msg.value_or("");
}

Task<> PosAddEditCustomerBloc::mapPosAddEditCustomerEvents(PosAddEditCustomerEvents event) {
  // The event lives in this coroutine's frame until the chosen task ends, so its parts can be
  // moved out by reference.
  co_await std::visit(overloaded{
                          [this](FetchCountryListEvent&) { return fetchCountries(); },
                          [this](FetchStateListEvent& e) { return fetchStates(std::move(e.countryCode)); },
                          [this](CreateCustomerEvent& e) { return create(std::move(e.model)); },
                      },
                      event);
}

Task<> PosAddEditCustomerBloc::fetchCountries() {
  emit(PosAddEditCustomerLoadingState{});
  JsonValue cachedMap = co_await repository_->cachedCountryList();
  CodeNameList cached = codeNameList(cachedMap);
  // Shown before the connection check, so a cached list also serves offline. Online, the server's
  // list replaces it.
  if (!cached.empty()) emit(FetchCountrySuccessState{cached});
  if (!GlobalData::checkConnection()) {
    // Ends the loading indication; the fields stay text fields.
    if (cached.empty()) emit(PosAddEditCustomerInitialState{});
    co_return;
  }
  auto [countries, failure] = co_await settle(repository_->fetchCountryList());
  if (failure) {
    consoleLine("The countries could not be fetched: " + exceptionMessage(failure, "unknown error"));
    // The empty message ends the loading without a notice, and a cached list already shown stays
    // usable.
    emit(PosAddEditCustomerErrorState{""});
    co_return;
  }
  emit(FetchCountrySuccessState{codeNameList(*countries)});
}

Task<> PosAddEditCustomerBloc::fetchStates(std::string countryCode) {
  // Leaves before the loading state, so offline there is no spinner to end.
  if (!GlobalData::checkConnection()) co_return;
  emit(PosAddEditCustomerLoadingState{});
  auto [states, failure] = co_await settle(repository_->fetchStateList(countryCode));
  if (failure) {
    consoleLine("The states could not be fetched: " + exceptionMessage(failure, "unknown error"));
    emit(PosAddEditCustomerErrorState{""});
    co_return;
  }
  // The code travels with its states, so the screen can drop an answer for a country that is no
  // longer chosen.
  emit(FetchStatesSuccessState{codeNameList(*states), std::move(countryCode)});
}

Task<> PosAddEditCustomerBloc::create(CreateCustomerModel model) {
  if (!GlobalData::checkConnection()) {
    emit(PosAddEditCustomerErrorState{offlineRefusalText(kOfflineCentralizedInventory)});
    co_return;
  }
  emit(PosAddEditCustomerLoadingState{});
  auto [answer, failure] = co_await settle(repository_->createCustomer(std::move(model)));
  if (failure) {
    // The cashier must learn that nothing was saved.
    consoleLine("The customer could not be saved: " + exceptionMessage(failure, "unknown error"));
    emit(PosAddEditCustomerErrorState{kSomethingWentWrong});
  } else if (auto refusal = createRefusal(*answer)) {
    emit(PosAddEditCustomerErrorState{*refusal});
  } else {
    emit(CreateCustomerSuccessState{std::move(*answer)});
  }
}

}  // namespace till
