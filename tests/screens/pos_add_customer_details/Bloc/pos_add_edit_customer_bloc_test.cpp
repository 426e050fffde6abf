// The customer form's controller and repository on the loopback store: the "pos" list and
// its ids, the answers that are refusals or failures, the countries (cache, then the
// server's, in the server's order) and the states.

#include "screens/pos_add_customer_details/Bloc/pos_add_edit_customer_bloc.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "platform/async/loop.h"
#include "screens/support/loopback_store.h"
#include "support/state_recorder.h"
#include "support/test_env.h"

using namespace till;
using till::test::StateRecorder;
using Json = nlohmann::ordered_json;

namespace {

using AddCustomerRecorder = StateRecorder<PosAddEditCustomerBloc>;

// A plain struct and not a gtest fixture, so each row of a table can build a new one with its own
// store and controller. The member order matters: the recorder refers to the bloc and is destroyed
// before it, and the loopback store outlives both.
struct AddCustomerFixture {
  // Sends one event and waits for the given number of further states. The target is counted from
  // the states already recorded: with three there and three expected, it waits for six. It has to
  // be taken before the event is added, or a state emitted at once would be counted twice.
  void send(PosAddEditCustomerEvents event, std::size_t states) {
    std::size_t until = recorder.states.size() + states;
    bloc.add(std::move(event));
    EXPECT_TRUE(test::runUntil([&] { return recorder.states.size() >= until; }));
    // A few more rounds after the target is met let a surplus state arrive, so that the exact
    // comparisons of kinds and counts would notice it.
    for (int i = 0; i < 5; ++i) runPendingWork();
  }
  std::string error() const {
    auto* e = recorder.last<PosAddEditCustomerErrorState>();
    // The placeholder keeps "no error state" apart from an error state with an empty message,
    // which several tests expect.
    return e ? e->message : "(no error)";
  }
  test::LoopbackStore loopback;
  PosAddEditCustomerBloc bloc{std::make_unique<PosAddEditCustomerRepoMain>()};
  AddCustomerRecorder recorder{bloc};
};

// The argument decides the id alone, and null means a new customer. The other values are fixed so
// that the tests can compare them.
CreateCustomerModel form(const CustomersData* editing) {
  CreateCustomerModel m;
  m.posCustomerId = CreateCustomerModel::posCustomerIdFor(editing);
  m.posCustomerName = "kim";
  m.posCustomerPhone = "555";
  m.posCustomerEmail = " kim@x.io ";  // sent as typed
  m.posCustomerFname = "Kim";
  m.posCustomerLname = "Lee";
  m.posCustomerBemail = "kim@x.io";
  m.posCustomerAddress1 = "1 Road";
  m.posCustomerAddress2 = "";
  m.posCustomerCity = "Town";
  m.posCustomerState = "CA";
  m.posCustomerPincode = "90001";
  m.posCustomerCountry = "US";
  return m;
}

TEST(PosAddEditCustomerRepo, SendsThePosListInOrderWithTheIdOfTheCustomer) {
  CustomersData edited;
  edited.id = 57;
  CustomersData noId;
  struct Row {
    const char* what;
    const CustomersData* editing;
    const char* id;
  };
  // A new customer sends the literal text "customer_id", an edited one its id as text, and one
  // whose id is unset "0".
  const Row rows[] = {
      {"new", nullptr, "customer_id"}, {"edited", &edited, "57"}, {"edited without id", &noId, "0"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AddCustomerFixture f;
    f.send(CreateCustomerEvent{form(row.editing)}, 2);
    Json body = f.loopback.bodiesTo("create-customer").at(0);
    EXPECT_EQ(body["logged_in_user_id"], 1);
    std::vector<std::string> keys;
    // "pos" is an array of name and value pairs, so its order is part of the body and is compared
    // here. The positions 0 and 3 used below follow from it.
    for (const auto& pair : body["pos"]) keys.push_back(pair["name"]);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "pos_customer_id", "pos_customer_name", "pos_customer_phone", "pos_customer_email",
                        "pos_customer_fname", "pos_customer_lname", "pos_customer_bemail",
                        "pos_customer_address1", "pos_customer_address2", "pos_customer_city",
                        "pos_customer_state", "pos_customer_pincode", "pos_customer_country"}));
    EXPECT_EQ(body["pos"][0]["value"], row.id);
    EXPECT_EQ(body["pos"][3]["value"], " kim@x.io ");
  }
}

TEST(PosAddEditCustomerBloc, SaveOutcomes) {
  struct Row {
    const char* what;
    bool online;
    bool centralized;
    std::optional<std::string> answer;  // none: the store's own
    int status;
    std::optional<std::string> error;  // none: a success
  };
  // Where both flags are present, "error" decides: success 0 with error 0 is a success. Without
  // "error", success 0 is a refusal. A refusal without "msg" gives an empty message, while a
  // failed or unreadable answer gives the general text.
  const Row rows[] = {
      {"created", true, false, std::nullopt, 200, std::nullopt},
      {"error 1 with msg", true, false, R"({"success":0,"msg":"E-mail exists.","error":1})", 200,
       "E-mail exists."},
      {"error 1 without msg", true, false, R"({"error":1})", 200, ""},
      {"success 0 without error", true, false, R"({"success":0,"msg":"Refused."})", 200, "Refused."},
      {"success 0 with error 0", true, false, R"({"success":0,"msg":"Saved.","error":0})", 200, std::nullopt},
      {"HTTP 500", true, false, "{}", 500, "Something went wrong!!"},
      {"empty answer", true, false, "", 200, "Something went wrong!!"},
      {"unreadable answer", true, false, "[1]", 200, "Something went wrong!!"},
      {"offline", false, false, std::nullopt, 200, "Internet Connection Required for this process."},
      {"offline, centralized", false, true, std::nullopt, 200,
       "Cannot process orders with centralized inventory at offline mode."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AddCustomerFixture f;
    // Both switches are set for every row, so no row depends on what the one before it left
    // behind.
    appStoragePref().setCentralizedOffline(row.centralized);
    GlobalData::internetAvailable = row.online;
    if (row.answer) f.loopback.scriptNext("create-customer", *row.answer, row.status);
    // Online a save gives two states; offline the error is the single one, as nothing is sent.
    f.send(CreateCustomerEvent{form(nullptr)}, row.online ? 2 : 1);
    if (row.error) {
      EXPECT_EQ(f.error(), *row.error);
    } else {
      ASSERT_NE(f.recorder.last<CreateCustomerSuccessState>(), nullptr);
    }
    EXPECT_EQ(f.loopback.bodiesTo("create-customer").size(), row.online ? 1u : 0u);
  }
}

TEST(PosAddEditCustomerBloc, CountriesComeFromTheCacheThenTheServerInTheServersOrder) {
  AddCustomerFixture f;
  // The cached map holds a country that the server's answer lacks, so the two lists cannot be
  // mistaken for each other.
  f.loopback.store("/get_country_list", QuarnValue(R"({"IN":"India"})"));
  f.loopback.scriptNext("get-countries",
                        R"({"countries":{"ZA":"South Africa","DE":"Germany","AT":"Austria"}})");
  f.send(FetchCountryListEvent{}, 3);
  // Asserted, since the std::get calls below pick the states by position and would throw on
  // another kind.
  ASSERT_EQ(f.recorder.kinds(),
            (AddCustomerRecorder::kindsOf<PosAddEditCustomerLoadingState, FetchCountrySuccessState,
                                          FetchCountrySuccessState>()));
  EXPECT_EQ(std::get<FetchCountrySuccessState>(f.recorder.states[1]).countries,
            (CodeNameList{{"IN", "India"}}));
  // Sorted by code or by name, Austria would come first; the list has to keep the order of the
  // answer.
  EXPECT_EQ(std::get<FetchCountrySuccessState>(f.recorder.states[2]).countries,
            (CodeNameList{{"ZA", "South Africa"}, {"DE", "Germany"}, {"AT", "Austria"}}));
  // The stored map is replaced and not merged: "IN" is gone.
  EXPECT_EQ(f.loopback.stored("/get_country_list"), R"({"ZA":"South Africa","DE":"Germany","AT":"Austria"})");

  // An answer without a "countries" object fails quietly and keeps the stored map.
  f.loopback.scriptNext("get-countries", R"({"countries":["ZA"]})");
  // Again three states, this time ending in an error. Its message is empty, so error() gives ""
  // and not its placeholder.
  f.send(FetchCountryListEvent{}, 3);
  EXPECT_EQ(f.error(), "");
  EXPECT_EQ(f.loopback.stored("/get_country_list"), R"({"ZA":"South Africa","DE":"Germany","AT":"Austria"})");
}

TEST(PosAddEditCustomerBloc, OfflineWithoutCachedCountriesEndsTheLoadingAtOnce) {
  AddCustomerFixture f;
  GlobalData::internetAvailable = false;
  // Without a cached list and without a connection, the loading state is followed by the initial
  // one, which ends the wait on the form.
  f.send(FetchCountryListEvent{}, 2);
  EXPECT_EQ(f.recorder.kinds(),
            (AddCustomerRecorder::kindsOf<PosAddEditCustomerLoadingState, PosAddEditCustomerInitialState>()));
  // States offline: nothing at all.
  f.bloc.add(FetchStateListEvent{"US"});
  // The condition is never met, so this simply runs the loop for 50 ms. A call to send() expecting
  // no states would be satisfied at once and would leave a late state less time to show up.
  test::runUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(f.recorder.states.size(), 2u);
  EXPECT_TRUE(f.loopback.server.received().empty());
}

TEST(PosAddEditCustomerBloc, StatesOfACountry) {
  AddCustomerFixture f;
  f.send(FetchStateListEvent{"US"}, 2);
  ASSERT_NE(f.recorder.last<FetchStatesSuccessState>(), nullptr);
  EXPECT_EQ(f.recorder.last<FetchStatesSuccessState>()->states.front(),
            (std::pair<std::string, std::string>{"CA", "California"}));
  // The form keeps only the states of the country chosen last.
  EXPECT_EQ(f.recorder.last<FetchStatesSuccessState>()->countryCode, "US");
  EXPECT_EQ(f.loopback.bodiesTo("get-states")[0], (Json{{"logged_in_user_id", 1}, {"country_code", "US"}}));
  f.send(FetchStateListEvent{"DE"}, 2);
  // A country without states is a success with an empty list, not an error.
  EXPECT_TRUE(f.recorder.last<FetchStatesSuccessState>()->states.empty());
  EXPECT_EQ(f.recorder.last<FetchStatesSuccessState>()->countryCode, "DE");
  // An answer that carries no states ends in an error with an empty message, as with the
  // countries.
  f.loopback.scriptNext("get-states", R"({"status":"bad"})");
  f.send(FetchStateListEvent{"IN"}, 2);
  EXPECT_EQ(f.error(), "");
}

}  // namespace
