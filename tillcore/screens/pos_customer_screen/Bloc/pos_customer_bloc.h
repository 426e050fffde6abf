#pragma once
// PosCustomerBloc: the store's customers for the customer screen, app-wide for the run. It
// shows the cached list at once and the server's when online, searches the cached copy,
// deletes on the server and records the till's default customer. Asked by a resync
// (FetchCustomerListEvent with a completer) it answers exactly once: true when customers
// came back, false on every other ending.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Models/customer_model/customer_model.h"
#include "Models/json_value.h"
#include "platform/state/bloc.h"
#include "screens/pos_customer_screen/Bloc/pos_customer_repo.h"

namespace till {

struct FetchCustomerListEvent {
  // Set only when the resynchronisation asks: told whether the server's customers came.
  std::optional<Completer<bool>> resync{};
};
struct SearchPosCustomerEvent {
  std::string text;
};
struct SetDefaultCustomerEvent {
  CustomersData customer;
};
struct DeletePosCustomerEvent {
  std::int64_t id = 0;
};
using PosCustomerEvents = std::variant<FetchCustomerListEvent, SearchPosCustomerEvent,
                                       SetDefaultCustomerEvent, DeletePosCustomerEvent>;

struct InitialCustomerState {
  bool operator==(const InitialCustomerState&) const = default;
};
struct CustomerListLoadingState {
  bool operator==(const CustomerListLoadingState&) const = default;
};
struct FetchCustomerSuccessState {
  std::vector<CustomersData> customers;
  bool operator==(const FetchCustomerSuccessState&) const = default;
};
struct FetchCustomerFailureState {
  std::string message;  // shown when not empty
  bool operator==(const FetchCustomerFailureState&) const = default;
};
struct DeleteCustomerSuccessState {
  JsonValue answer;
  bool operator==(const DeleteCustomerSuccessState&) const = default;
};
struct SavedDefaultCustomerState {
  bool operator==(const SavedDefaultCustomerState&) const = default;
};
using PosCustomerStates =
    std::variant<InitialCustomerState, CustomerListLoadingState, FetchCustomerSuccessState,
                 FetchCustomerFailureState, DeleteCustomerSuccessState, SavedDefaultCustomerState>;

class PosCustomerBloc : public Bloc<PosCustomerEvents, PosCustomerStates> {
 public:
  explicit PosCustomerBloc(std::unique_ptr<PosCustomerRepo> repository)
      : Bloc(InitialCustomerState{}), repository_(std::move(repository)) {}

 protected:
  Task<> handle(PosCustomerEvents event) override { return onCartScreenEventMapping(std::move(event)); }

 private:
  Task<> onCartScreenEventMapping(PosCustomerEvents event);
  Task<> fetch(std::optional<Completer<bool>> resync);
  // True when the server's customers came back.
  Task<bool> fetchLists();
  Task<> search(std::string text);
  Task<> setDefault(CustomersData customer);
  Task<> remove(std::int64_t id);
  Task<> removeOnline(std::int64_t id);
  // The live list after a change: its success (and the server's default stored), or the failure.
  Task<bool> showLiveList();

  std::unique_ptr<PosCustomerRepo> repository_;
};

// The text of a delete answer that reports a failure (an object whose "success" is false or
// 0, or whose "error" is 1): its "msg" or "message", else "Something went wrong!!". None for
// an answer that does not report one.
std::optional<std::string> deleteRefusal(const JsonValue& answer);

// What work that needs the store says offline: the text given when the store keeps its
// inventory centrally ("centralizeOffline"), else "Internet Connection Required for this process.".
std::string offlineRefusalText(std::string_view centralizedText);

}  // namespace till
