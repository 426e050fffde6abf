#pragma once
// PosAddEditCustomerBloc: the customer form's controller, one per opening of the form. It
// loads the countries (the cached map first, then the server's) and a country's states, and
// sends the form to the store.

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Models/customer_model/customer_model.h"
#include "platform/state/bloc.h"
#include "screens/pos_add_customer_details/Bloc/pos_add_edit_customer_repo.h"

namespace till {

// Code and name pairs in the server's order.
using CodeNameList = std::vector<std::pair<std::string, std::string>>;

struct FetchCountryListEvent {};
struct FetchStateListEvent {
  std::string countryCode;
};
struct CreateCustomerEvent {
  CreateCustomerModel model;
};
using PosAddEditCustomerEvents =
    std::variant<FetchCountryListEvent, FetchStateListEvent, CreateCustomerEvent>;

struct PosAddEditCustomerInitialState {
  bool operator==(const PosAddEditCustomerInitialState&) const = default;
};
struct PosAddEditCustomerLoadingState {
  bool operator==(const PosAddEditCustomerLoadingState&) const = default;
};
struct PosAddEditCustomerErrorState {
  std::string message;  // shown when not empty
  bool operator==(const PosAddEditCustomerErrorState&) const = default;
};
struct FetchCountrySuccessState {
  CodeNameList countries;
  bool operator==(const FetchCountrySuccessState&) const = default;
};
struct FetchStatesSuccessState {
  CodeNameList states;
  std::string countryCode;  // the country they are the states of
  bool operator==(const FetchStatesSuccessState&) const = default;
};
struct CreateCustomerSuccessState {
  CreateCustomerData answer;
  bool operator==(const CreateCustomerSuccessState&) const = default;
};
using PosAddEditCustomerStates =
    std::variant<PosAddEditCustomerInitialState, PosAddEditCustomerLoadingState, PosAddEditCustomerErrorState,
                 FetchCountrySuccessState, FetchStatesSuccessState, CreateCustomerSuccessState>;

class PosAddEditCustomerBloc : public Bloc<PosAddEditCustomerEvents, PosAddEditCustomerStates> {
 public:
  explicit PosAddEditCustomerBloc(std::unique_ptr<PosAddEditCustomerRepo> repository)
      : Bloc(PosAddEditCustomerInitialState{}), repository_(std::move(repository)) {}

 protected:
  Task<> handle(PosAddEditCustomerEvents event) override {
    return mapPosAddEditCustomerEvents(std::move(event));
  }

 private:
  Task<> mapPosAddEditCustomerEvents(PosAddEditCustomerEvents event);
  Task<> fetchCountries();
  Task<> fetchStates(std::string countryCode);
  Task<> create(CreateCustomerModel model);

  std::unique_ptr<PosAddEditCustomerRepo> repository_;
};

// The entries of a decoded code-to-name object, in its order (a name that is not a text is
// shown in its JSON form).
CodeNameList codeNameList(const JsonValue& map);

// The refusal's message of a create answer: `error` 1, or `success` 0 without `error`; its
// `msg`, empty when it has none. None for an answer that is not a refusal.
std::optional<std::string> createRefusal(const CreateCustomerData& answer);

}  // namespace till
