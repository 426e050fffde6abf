// The customer list and the customer form as the cashier uses them: the cached list, then the
// store's; the search; delete with its notice; the form's ids, refusals, the first-code rule,
// validation and "Set Default".

#include <nlohmann/json.hpp>

#include "AppConstants/notify_topics.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/notification_center.h"
#include "Database/quarn_database_manager.h"
#include "helper/app_buttons.h"
#include "helper/app_text_field.h"
#include "helper/route_arguments.h"
#include "platform/async/loop.h"
#include "screens/pos_add_customer_details/views/pos_add_edit_customer_screen.h"
#include "screens/pos_customer_screen/views/pos_customer_screen.h"
#include "screens_fixture.h"

using namespace till;
using namespace till::test;
using Json = nlohmann::ordered_json;

namespace {

using Form = PosAddEditCustomerScreen;

// Drives the customer list and the customer form through their widgets, against a store that
// records its requests and can be scripted to refuse one. The form is reached from the list by a
// tile or by the add button, filled with type() and sent with press(). Results are read from the
// widgets and notices, from the recorded request bodies, and from local or store data. The list
// and the form are looked up by name at each use, so a null form() is how a test sees that it has
// closed. Actions finish in the event loop, so checks come after waitFor() or settle().
class CustomersTest : public ScreensTest {
 public:
  void prepare() override {
    ScreensTest::prepare();
    // A skip raised in the base only returns from the base's own prepare(), so it has to be
    // checked here before signing in.
    if (IsSkipped()) return;
    signInDirectly();
  }
  void openList() {
    start("/posCustomerScreen", {}, 900, 900);
    // The wait needs at least one customer, so tests that expect an empty list start the screen
    // themselves. A failed assertion ends this helper, not the test that called it.
    ASSERT_TRUE(waitFor([&] { return list() && !list()->loading() && !list()->shownCustomers().empty(); }));
    settle();
  }
  PosCustomerScreen* list() { return dynamic_cast<PosCustomerScreen*>(byName("posCustomerScreen")); }
  Form* form() { return dynamic_cast<Form*>(byName("posAddEditCustomerScreen")); }
  std::vector<std::string> shownNames() {
    std::vector<std::string> out;
    for (Gtk::Widget* w : findAllByName(root(), "customerName")) {
      // Widgets that are in the tree but hidden are left out, so the result is what the cashier
      // can read, in the order in which findAllByName gives it.
      if (isShown(*w)) out.push_back(textOf(*w));
    }
    return out;
  }
  // Needs the list drawn with that customer in it, and a connection: the wait includes the
  // countries, which the offline form is not expected to have.
  void openFormOf(int id) {
    click(*byName("customerTile " + std::to_string(id)));
    ASSERT_TRUE(waitFor([&] { return form() && !form()->loading() && !form()->countries().empty(); }));
    settle();
  }
  void type(const std::string& field, const std::string& text) {
    auto* f = dynamic_cast<AppTextField*>(byName("customerField " + field));
    // The assertion names the field when it is missing. It ends type() alone, which is why it
    // stands before the first use of the pointer.
    ASSERT_NE(f, nullptr) << field;
    f->setText(text);
  }
  // An empty text means that the field shows no error; the validation table relies on this.
  std::string errorOf(const std::string& field) {
    return dynamic_cast<AppTextField*>(byName("customerField " + field))->errorText();
  }
  void fillNewCustomer() {
    // Country and State are left out, because they are drop-downs or text fields depending on what
    // was loaded. The texts are told apart by their field: "City" gets "x City".
    for (const char* f : {"Customer Name", "Phone Number", "First Name", "Last Name", "Address Line 1",
                          "Address Line 2", "City", "Zip/Postal Code"})
      type(f, std::string("x ") + f);
    // The two addresses need a valid form, since "x Email ID" would be refused by the validation.
    type("Email ID", "new@example.com");
    type("Billing Email Id", "bill@example.com");
  }
  // Scrolls the form to its buttons, as the cashier does, and presses one.
  void press(const char* button) {
    // The search starts at the form and not at the root, so a button of the same name on the list
    // behind it cannot be taken.
    Gtk::Widget* b = findByName(*form(), button);
    for (Gtk::Widget* w = b; w; w = w->get_parent()) {
      if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(w)) {
        auto adj = scroller->get_vadjustment();
        // The largest value an adjustment accepts is its upper bound less one page: with 1400 of
        // content and 900 visible, that is 500. The loop then stops at the innermost scroller.
        adj->set_value(adj->get_upper() - adj->get_page_size());
        break;
      }
    }
    // The scrolled position has to reach the widgets before the click, which needs the button in
    // view.
    settle();
    click(*b);
  }
  // Creating and updating use the same request, so this serves both. At least one must have been
  // received. In the array, entry 0 carries the id, entry 10 the state and entry 12 the country.
  Json lastPos() {
    auto r = requestsTo("create-customer");
    return Json::parse(r.back().body)["pos"];
  }
};

TEST_F(CustomersTest, ShowsTheCacheAtOnceThenTheStoresListAndSearchesLocally) {
  Json cached = Json::array(
      {{{"id", 9}, {"first_name", "Cached"}, {"last_name", "One"}, {"email", "c@x.io"}}, {{"id", 8}}});
  // The box has to be filled before the screen starts, or there would be no cached list for it to
  // open with.
  await(QuarnManager::db().addBox(QuarnValue(cached.dump()), "/get_customer_box_name"));
  start("/posCustomerScreen");
  // The cache and the store both give two customers, so the count alone cannot tell them apart.
  // The wait also asks for the end of loading, and the names below show which list won.
  ASSERT_TRUE(waitFor([&] { return list() && list()->shownCustomers().size() == 2u && !list()->loading(); }));
  settle();
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Walk-in Customer", "Ana Lopez"}))
      << "the store's list replaced the cached one";
  EXPECT_EQ(textOf(*findAllByName(root(), "customerPhone")[1]), "555-0111");
  shoot("customers-light");
  auto* search = dynamic_cast<AppTextField*>(byName("customerSearch"));
  // The watch is set on the second row's label before the search, while that label still exists.
  // It can then tell that the redraw released the old row.
  EndWatch earlierTile(*findAllByName(root(), "customerPhone")[1]);
  // Capitals on purpose: "LOP" has to find "Lopez", so the search ignores letter case.
  search->setText("LOP");
  ASSERT_TRUE(waitFor([&] { return list()->shownCustomers().size() == 1u; }));
  settle();
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"Ana Lopez"}));
  EXPECT_TRUE(earlierTile.ended()) << "the list drawn again let its earlier tiles go";
  search->setText("");
  ASSERT_TRUE(waitFor([&] { return list()->shownCustomers().size() == 2u; }));
  // One request for the whole test: neither the search nor clearing it goes back to the store.
  EXPECT_EQ(requestsTo("get-customers").size(), 1u);
  setDark(true);
  shoot("customers-dark");
}

TEST_F(CustomersTest, OfflineWithNothingCachedTheListIsEmptyAndTheFormHasTextFields) {
  // Set before the start, because the screen chooses between the store and the cache when it
  // opens.
  GlobalData::internetAvailable = false;
  start("/posCustomerScreen", {}, 900, 900);
  ASSERT_TRUE(waitFor([&] { return list() && !list()->loading(); }));
  settle();
  EXPECT_TRUE(list()->shownCustomers().empty());
  EXPECT_TRUE(notices().empty());
  click(*byName("addCustomer"));
  ASSERT_TRUE(waitFor([&] { return form() != nullptr; }));
  // The countries are not waited for here. Without a connection none come, and both choices are
  // plain text fields.
  ASSERT_TRUE(waitFor([&] { return !form()->loading(); }));
  settle();
  EXPECT_FALSE(isShown(*byName("customerFormSpinner")));
  ASSERT_NE(byName("customerField Country"), nullptr);
  ASSERT_NE(byName("customerField State"), nullptr);
  fillNewCustomer();
  type("Country", "US");
  type("State", "CA");
  press("pairFirst");
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Internet Connection Required for this process."});
  EXPECT_EQ(form()->text(Form::customerName), "x Customer Name");
  // Covers the whole test: opening the list, opening the form and pressing save all stayed away
  // from the store.
  EXPECT_TRUE(store->received().empty());
}

TEST_F(CustomersTest, DeleteShowsItsNoticeOnceAndTheFreshList) {
  openList();
  click(*byName("deleteCustomer 202"));
  settle();
  // The icon lies inside a tile that opens the form when clicked, so the click must not reach the
  // tile as well.
  EXPECT_EQ(form(), nullptr) << "the delete icon opened the form";
  ASSERT_TRUE(waitFor([&] { return list()->shownCustomers().size() == 1u && !list()->loading(); }));
  settle();
  EXPECT_EQ(notices(), std::vector<std::string>{"Customer Deleted Successfully"});
  // Lets the first notice run out. Otherwise the next wait would be met by the old notice and not
  // by the refusal.
  clock->advance(Millis(1200));
  settle();
  // Offline: the refusal, and the list stays.
  GlobalData::internetAvailable = false;
  click(*byName("deleteCustomer 201"));
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Internet Connection Required for this process."});
  EXPECT_EQ(list()->shownCustomers().size(), 1u);
  // Still the single request of the first delete, so the offline one was refused before anything
  // was sent.
  EXPECT_EQ(requestsTo("delete-customer").size(), 1u);
}

TEST_F(CustomersTest, SetDefaultFromATileStoresTheCustomerAndFromTheEmptyFormDoesNothing) {
  openList();
  // Declared before the subscription, whose callback holds a reference to it: locals go in reverse
  // order, so the counter outlives the callback.
  int updates = 0;
  Subscription s =
      NotifyCenter::instance().subscribe(topics::kNotifyCustomerUpdate, [&](const std::any&) { ++updates; });
  click(*byName("addCustomer"));
  ASSERT_TRUE(waitFor([&] { return form() != nullptr; }));
  settle();
  // With no customer behind the form, the second button closes it and posts no update. The
  // settle() after the wait gives a late update time to show in the counter.
  press("pairSecond");
  ASSERT_TRUE(waitFor([&] { return form() == nullptr; }));
  settle();
  EXPECT_EQ(updates, 0);

  openFormOf(202);
  // The same empty address stops a save, as the validation test shows, but not "Set Default".
  type("Email ID", "");  // not validated
  press("pairSecond");
  ASSERT_TRUE(waitFor([&] { return updates == 1; }));
  settle();
  EXPECT_EQ(form(), nullptr);
  EXPECT_EQ(notices(), std::vector<std::string>{"Default Customer Added Successfully."});
  // The default is read back from the local database. The store hears nothing of it, which the
  // last check of this test confirms.
  EXPECT_EQ(await(QuarnManager::db().getDefaultCustomer())->id, 202);
  EXPECT_TRUE(std::holds_alternative<InitialCustomerState>(appScope->read<PosCustomerBloc>().state()));
  EXPECT_TRUE(requestsTo("create-customer").empty());
}

TEST_F(CustomersTest, TheFormSendsTheIdOfWhatItEdits) {
  openList();
  openFormOf(202);
  EXPECT_EQ(textOf(*findByName(*form(), "appBarTitle")), "Edit Customer");
  EXPECT_EQ(form()->text(Form::customerEmail), "ana.lopez@example.com");
  EXPECT_EQ(form()->text(Form::customerState), "CA");
  // The states of the customer's country come when the form opens.
  ASSERT_TRUE(waitFor([&] { return !form()->states().empty(); }));
  settle();
  // Drop-downs built with the customer's codes ask for nothing more.
  EXPECT_EQ(requestsTo("get-states").size(), 1u);
  shoot("customer-form-edit-light");
  // Every field is required, the second address line too.
  press("pairFirst");
  // A refused form sends no request and gives no notice, so there is nothing to wait for; settling
  // the loop is enough before reading the error.
  settle();
  EXPECT_EQ(errorOf("Address Line 2"), "Required");
  EXPECT_TRUE(requestsTo("create-customer").empty());
  type("Address Line 2", "Flat 2");
  press("pairFirst");
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  // The id goes out as text, "202", and makes the save an update. A new customer sends the word
  // "customer_id" in the same place.
  EXPECT_EQ(lastPos()[0]["value"], "202");
  EXPECT_EQ(lastPos()[10]["value"], "CA");
  EXPECT_EQ(notices(), std::vector<std::string>{"Customer updated."});
  // The list behind the form reloads; the form stays.
  ASSERT_TRUE(waitFor([&] { return requestsTo("get-customers").size() == 2u; }));
  EXPECT_NE(form(), nullptr);
  setDark(true);
  shoot("customer-form-edit-dark");
}

TEST_F(CustomersTest, ANewCustomerTakesTheFirstCountryAndItsFirstState) {
  openList();
  click(*byName("addCustomer"));
  ASSERT_TRUE(waitFor([&] { return form() && !form()->countries().empty() && !form()->states().empty(); }));
  settle();
  EXPECT_EQ(textOf(*findByName(*form(), "appBarTitle")), "Add Customer");
  EXPECT_EQ(form()->text(Form::customerCountry), "US");
  EXPECT_EQ(form()->text(Form::customerState), "CA");
  // An assertion and not an expectation, because the next line takes the last request and needs
  // one to be there.
  ASSERT_EQ(requestsTo("get-states").size(), 1u);
  EXPECT_EQ(Json::parse(requestsTo("get-states").back().body)["country_code"], "US");
  // Choosing a country without states: the state becomes a text field again.
  auto* country = dynamic_cast<AppDropDownField<std::string>*>(byName("customerChoice Country"));
  ASSERT_NE(country, nullptr);
  country->combo().set_active(2);  // Germany
  // Both conditions are needed: the states may also be empty while the new country's are still
  // being fetched.
  ASSERT_TRUE(waitFor([&] { return form()->states().empty() && !form()->loading(); }));
  settle();
  EXPECT_EQ(form()->text(Form::customerCountry), "DE");
  ASSERT_NE(byName("customerField State"), nullptr);
  // California is no state of Germany's: the field is emptied, not kept under the typing.
  EXPECT_EQ(form()->text(Form::customerState), "");
  // The form's own value and the text in the widget are checked separately, since either could
  // keep "CA" after the other was emptied.
  EXPECT_EQ(dynamic_cast<AppTextField*>(byName("customerField State"))->text(), "");
  // Back to the United States: its first state again.
  country = dynamic_cast<AppDropDownField<std::string>*>(byName("customerChoice Country"));
  country->combo().set_active(0);
  ASSERT_TRUE(waitFor([&] { return !form()->states().empty() && !form()->loading(); }));
  EXPECT_EQ(form()->text(Form::customerState), "CA");
  country = dynamic_cast<AppDropDownField<std::string>*>(byName("customerChoice Country"));
  country->combo().set_active(2);
  ASSERT_TRUE(waitFor([&] { return form()->states().empty() && !form()->loading(); }));
  settle();
  fillNewCustomer();
  type("State", "Berlin");
  shoot("customer-form-new-light");
  press("pairFirst");
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(lastPos()[0]["value"], "customer_id");
  EXPECT_EQ(lastPos()[12]["value"], "DE");
  EXPECT_EQ(lastPos()[10]["value"], "Berlin");
  EXPECT_EQ(notices(), std::vector<std::string>{"Customer created."});
}

TEST_F(CustomersTest, ValidationAndRefusals) {
  openList();
  click(*byName("addCustomer"));
  ASSERT_TRUE(waitFor([&] { return form() && !form()->states().empty(); }));
  settle();
  press("pairFirst");
  settle();
  EXPECT_TRUE(requestsTo("create-customer").empty());
  // The rows run in order on one form, and what a row types stays there for the next. An empty
  // message means that the field is accepted.
  struct Row {
    const char* field;
    const char* text;
    const char* message;
  };
  const Row rows[] = {
      {"Customer Name", "", "Required"},
      {"Phone Number", "", "Required"},
      {"Email ID", "", "Please enter your username/email."},
      {"Billing Email Id", "", "Please enter your username/email."},
      {"Zip/Postal Code", "", "Required"},
      {"Email ID", "kim@example", "Invalid Email"},
      {"Billing Email Id", "kim@example.c", "Invalid Email"},
      {"Email ID", "kim@example.com", ""},
      {"Phone Number", "abc", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.field) + " = " + row.text);
    type(row.field, row.text);
    press("pairFirst");
    settle();
    EXPECT_EQ(errorOf(row.field), row.message);
  }
  shoot("customer-form-invalid-light");
  // A refusal of the store shows its message; the form and its texts stay.
  fillNewCustomer();
  // The status is left at its default: this refusal is told by the body alone, through "success" 0
  // and its message.
  fake_store::ScriptedAnswer refused;
  refused.body = R"({"success":0,"msg":"This e-mail is taken.","error":1})";
  store->scriptNext("create-customer", refused);
  press("pairFirst");
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"This e-mail is taken."});
  EXPECT_EQ(form()->text(Form::customerEmail), "new@example.com");
  clock->advance(Millis(1200));
  settle();
  fake_store::ScriptedAnswer broken;
  broken.status = 502;
  // The body brings no message, so the form falls back to its general text.
  broken.body = "{}";
  store->scriptNext("create-customer", broken);
  press("pairFirst");
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Something went wrong!!"});
  EXPECT_EQ(requestsTo("get-customers").size(), 1u);  // no reload after a failure
}

TEST_F(CustomersTest, TheListHearsSavesOnlyWhileItIsOpen) {
  // Gives the list a screen beneath it, so that the pop further down has somewhere to return to.
  markerRoute("/posPrinterScreen");
  start("/posPrinterScreen");
  // Started without awaiting it, so the test can go on while the list is open.
  spawn(navigator->push("/posCustomerScreen"));
  ASSERT_TRUE(
      waitFor([&] { return list() && requestsTo("get-customers").size() == 1u && !list()->loading(); }));
  NotifyCenter::instance().post(topics::kUpdateCustomerList);
  ASSERT_TRUE(waitFor([&] { return requestsTo("get-customers").size() == 2u; }));
  navigator->pop();
  settle();
  EXPECT_EQ(NotifyCenter::instance().subscriberCount(topics::kUpdateCustomerList), 0u);
  NotifyCenter::instance().post(topics::kUpdateCustomerList);
  settle();
  // Still two requests: the second post found no subscriber and loaded nothing.
  EXPECT_EQ(requestsTo("get-customers").size(), 2u);
  // The form takes a customer or nothing.
  Task<std::any> wrong = navigator->push("/posAddEditCustomerScreen", std::string("202"));
  settle();
  // The failure is kept in the task and thrown when its result is read.
  ASSERT_TRUE(wrong.failed());
  EXPECT_THROW(wrong.result(), RouteArgumentError);
}

TEST_F(CustomersTest, AWheelOverTheCountryScrollsTheFormAndASecondSaveEditsTheNewCustomer) {
  openList();
  // The list's icon buttons say what they do.
  for (const char* name : {"addCustomer", "deleteCustomer 202", "appBarBack"})
    EXPECT_FALSE(byName(name)->get_accessible()->get_name().empty()) << name;
  // Counted beforehand, so that the checks after the two saves do not depend on how many customers
  // the demo store holds.
  const std::size_t customersBefore = store->data()["customers"].size();
  click(*byName("addCustomer"));
  ASSERT_TRUE(waitFor([&] { return form() && !form()->countries().empty() && !form()->states().empty(); }));
  settle();
  fillNewCustomer();
  // The cashier scrolls the form with the pointer over the Country box.
  auto* country = dynamic_cast<AppDropDownField<std::string>*>(byName("customerChoice Country"));
  ASSERT_NE(country, nullptr);
  Gtk::ScrolledWindow* scroller = nullptr;
  // Climbs to the nearest scroller around the box, the one that a wheel turned over it should
  // move.
  for (Gtk::Widget* w = country; w && !scroller; w = w->get_parent())
    scroller = dynamic_cast<Gtk::ScrolledWindow*>(w);
  ASSERT_NE(scroller, nullptr);
  const double before = scroller->get_vadjustment()->get_value();
  wheel(country->combo(), true);
  EXPECT_GT(scroller->get_vadjustment()->get_value(), before);
  EXPECT_EQ(form()->text(Form::customerCountry), "US");
  EXPECT_EQ(form()->text(Form::customerState), "CA");
  // Keyboard focus on the closed Country box (as Tab leaves it) does not hand it the wheel.
  country->combo().grab_focus();
  settle();
  wheel(country->combo(), true);
  // Both directions are tried: "US" is the first entry, so a turn upwards could leave it in place
  // even if the box had taken the wheel.
  wheel(country->combo(), false);
  EXPECT_EQ(form()->text(Form::customerCountry), "US");
  EXPECT_EQ(form()->text(Form::customerState), "CA");
  // A change of country asks for its states, so a single request shows that the choice did not
  // even change for a moment.
  EXPECT_EQ(requestsTo("get-states").size(), 1u);

  press("pairFirst");
  ASSERT_TRUE(waitFor([&] { return !notices().empty(); }));
  EXPECT_EQ(notices(), std::vector<std::string>{"Customer created."});
  ASSERT_EQ(store->data()["customers"].size(), customersBefore + 1);
  const std::string createdId = std::to_string(store->data()["customers"].back()["id"].get<long long>());
  settle();
  EXPECT_EQ(textOf(*findByName(*form(), "appBarTitle")), "Edit Customer");
  // A second save changes the customer just created instead of creating another.
  type("City", "Lisbon");
  press("pairFirst");
  ASSERT_TRUE(waitFor([&] { return requestsTo("create-customer").size() == 2u; }));
  ASSERT_TRUE(waitFor([&] {
    // Searched and not compared as a whole, because the clock was not advanced and "Customer
    // created." may still be on screen.
    for (const auto& n : notices())
      if (n == "Customer updated.") return true;
    return false;
  }));
  EXPECT_EQ(lastPos()[0]["value"], createdId);
  EXPECT_EQ(store->data()["customers"].size(), customersBefore + 1);
  EXPECT_EQ(store->data()["customers"].back()["billing"]["city"], "Lisbon");
}

}  // namespace
