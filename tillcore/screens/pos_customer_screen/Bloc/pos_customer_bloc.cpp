/*
 * Runs each customer event as one coroutine over the repository and reports its course as states.
 * Reads and changes emit a loading state first, so the page needs a closing state from every path;
 * settle turns a thrown error into a failure state in fetch, setDefault and remove. fetchLists and
 * showLiveList also return whether the server's list came, and that result is what a waiting
 * resync is told.
 */
#include "screens/pos_customer_screen/Bloc/pos_customer_bloc.h"

#include <nlohmann/json.hpp>

#include "AppConstants/app_texts.h"
#include "AppConstants/notify_topics.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "platform/console.h"
#include "platform/exception_message.h"
#include "platform/state/overloaded.h"

namespace till {
namespace {

std::string textOf(const std::exception_ptr& e) { return exceptionMessage(e, "Unexpected error"); }

// Matches false, 0 and 0.0, but not null or the text "0".
bool isFalseOrZero(const nlohmann::ordered_json& v) {
  return (v.is_boolean() && !v.get<bool>()) || (v.is_number() && v.get<double>() == 0);
}

}  // namespace

std::string offlineRefusalText(std::string_view centralizedText) {
  bool centralized = readSettingOrAbsent("Offline refusal", "centralizeOffline switch",
                                         [] { return appStoragePref().getCentralizeOffline(); });
  return std::string(centralized ? centralizedText : kInternetRequired);
}

std::optional<std::string> deleteRefusal(const JsonValue& answer) {
  if (!answer.isObject()) return std::nullopt;
  const auto& json = answer.json();
  // contains must come first, because reading a missing key of a const JSON object is undefined.
  // {"success":1,"error":1} is refused, while {"error":true} is not, as a boolean is no number.
  // {"success":0,"msg":"","message":"In use"} gives "In use", since an empty text is passed over.
  bool refused = (json.contains("success") && isFalseOrZero(json["success"])) ||
                 (json.contains("error") && json["error"].is_number() && json["error"].get<double>() == 1);
  if (!refused) return std::nullopt;
  for (const char* key : {"msg", "message"}) {
    if (json.contains(key) && json[key].is_string() && !json[key].get<std::string>().empty())
      return json[key].get<std::string>();
  }
  return std::string(kSomethingWentWrong);
}

Task<> PosCustomerBloc::onCartScreenEventMapping(PosCustomerEvents event) {
  // The handlers may move out of the event because it lives in this coroutine's frame until the
  // awaited task has ended.
  co_await std::visit(overloaded{
                          [this](FetchCustomerListEvent& e) { return fetch(std::move(e.resync)); },
                          [this](SearchPosCustomerEvent& e) { return search(std::move(e.text)); },
                          [this](SetDefaultCustomerEvent& e) { return setDefault(std::move(e.customer)); },
                          [this](DeletePosCustomerEvent& e) { return remove(e.id); },
                      },
                      event);
}

Task<> PosCustomerBloc::fetch(std::optional<Completer<bool>> resync) {
  // settle keeps a thrown error from skipping the completer below. A failed result holds no value,
  // so the resync then gets false.
  Settled<bool> received = co_await settle(fetchLists());
  if (received.failed()) {
    consoleLine("Error fetching Customer Details for Cart Screen " + textOf(received.error));
    emit(FetchCustomerFailureState{textOf(received.error)});
  }
  // A resync waits for one answer on every ending.
  if (resync) resync->complete(received.value.value_or(false));
}

Task<bool> PosCustomerBloc::fetchLists() {
  emit(CustomerListLoadingState{});
  std::vector<CustomersData> cached = co_await repository_->fetchCacheData();
  if (!cached.empty()) emit(FetchCustomerSuccessState{cached});
  if (!GlobalData::checkConnection()) {
    // Offline with an empty cache, the empty list is what ends the loading state; a filled cache
    // was already shown above. Both return false, since nothing came from the server.
    if (cached.empty()) emit(FetchCustomerSuccessState{{}});
    co_return false;
  }
  co_return co_await showLiveList();
}

Task<> PosCustomerBloc::search(std::string text) {
  emit(CustomerListLoadingState{});
  // The repository compares lower-case fields with the query as given, so it is lowered here:
  // "ANN" becomes "ann" and finds "Joanna". An empty text matches every cached customer.
  std::vector<CustomersData> found = co_await repository_->getFilteredCustomer(searchLower(text));
  emit(FetchCustomerSuccessState{std::move(found)});
}

Task<> PosCustomerBloc::setDefault(CustomersData customer) {
  emit(CustomerListLoadingState{});
  const std::exception_ptr failure =
      (co_await settle(repository_->updateDefaultCustomer(std::move(customer)))).error;
  if (failure) {
    // The page waits for a state after its loading one.
    emit(FetchCustomerFailureState{textOf(failure)});
    co_return;
  }
  // Posted only once the write has succeeded, so listeners do not hear of a choice that was not
  // stored.
  NotifyCenter::instance().post(topics::kNotifyCustomerUpdate);
  emit(SavedDefaultCustomerState{});
}

Task<> PosCustomerBloc::remove(std::int64_t id) {
  // Offline the delete is refused before any loading state or server call.
  if (!GlobalData::checkConnection()) {
    emit(FetchCustomerFailureState{offlineRefusalText(kOfflineCentralizedInventory)});
    co_return;
  }
  const std::exception_ptr failure = (co_await settle(removeOnline(id))).error;
  if (failure) {
    consoleLine("Here is your error ===> " + textOf(failure));
    // No stack trace is at hand in this build; the error's text says what went wrong.
    consoleLine("Here is the stack ");
    emit(FetchCustomerFailureState{textOf(failure)});
  }
}

Task<> PosCustomerBloc::removeOnline(std::int64_t id) {
  emit(CustomerListLoadingState{});
  JsonValue answer = co_await repository_->deletePosCustomer(id);
  consoleLine("Here is the response " + answer.textForm());
  // Needs its own check: deleteRefusal finds no refusal in a null answer, which would then pass as
  // a successful delete.
  if (answer.isNull()) {
    emit(FetchCustomerFailureState{kSomethingWentWrong});
    co_return;
  }
  if (auto refusal = deleteRefusal(answer)) {
    emit(FetchCustomerFailureState{*refusal});
  } else {
    emit(DeleteCustomerSuccessState{std::move(answer)});
  }
  // Runs after a refusal as well, so the failure state is followed by the current list. A
  // successful delete gives loading, delete success, then the list.
  co_await showLiveList();
}

Task<bool> PosCustomerBloc::showLiveList() {
  std::vector<CustomersData> live = co_await repository_->getLiveCustomerData();
  // The repository also answers a failed read with an empty list, so an empty list counts as a
  // failure here.
  if (live.empty()) {
    emit(FetchCustomerFailureState{kSomethingWentWrong});
    co_return false;
  }
  emit(FetchCustomerSuccessState{live});
  // The state above took a copy, so the list can be moved into the save. The save is spawned so
  // that the caller does not wait for the database.
  spawn(repository_->saveDefaultCustomer(std::move(live)));
  co_return true;
}

}  // namespace till
