// The route table: the argument readers and the error view of a failed page build.

#include <gtest/gtest.h>

#include "AppConstants/route_names.h"
#include "Models/create_order_model/create_order_model.h"
#include "Models/customer_model/customer_model.h"
#include "Models/order_model/order_model.h"
#include "helper/Navigator_route.h"
#include "helper/route_arguments.h"
#include "platform/async/loop.h"
#include "screens/pos_dashboard_screen/views/pos_dashboard_screen.h"
#include "support/ui_harness.h"

using namespace till;

namespace {

// Each key falls back on its own: a missing showCounterAlert reads as true and a missing tabIndex
// as 0, whether the whole argument, the map's entry or the entry's value is absent.
TEST(RouteArguments, Dashboard) {
  struct Case {
    const char* what;
    std::any argument;
    bool showCounterAlert;
    int tabIndex;
  };
  const std::vector<Case> cases = {
      {"none", {}, true, 0},
      {"empty map", RouteArguments{}, true, 0},
      {"held cart", RouteArguments{{"showCounterAlert", false}, {"tabIndex", 1}}, false, 1},
      {"tab alone", RouteArguments{{"tabIndex", 2}}, true, 2},
      {"missing values", RouteArguments{{"showCounterAlert", std::any()}, {"tabIndex", std::any()}}, true, 0},
  };
  auto read = [](std::any argument) {
    return dashboardArguments(RouteSettings{std::string(routes::kPosDashboardScreen), std::move(argument)});
  };
  for (const Case& c : cases) {
    DashboardArguments args = read(c.argument);
    EXPECT_EQ(args.showCounterAlert, c.showCounterAlert) << c.what;
    EXPECT_EQ(args.tabIndex, c.tabIndex) << c.what;
  }
  // Something present but wrong must throw, not fall back. std::any matches the exact type, so the
  // double 1.0 is no int and the text "false" no bool; 4 and -1 have the right type but lie
  // outside the accepted tabs.
  for (const std::any& wrong :
       {std::any(std::string("tab 1")), std::any(RouteArguments{{"tabIndex", 1.0}}),
        std::any(RouteArguments{{"showCounterAlert", std::string("false")}}),
        std::any(RouteArguments{{"tabIndex", 4}}), std::any(RouteArguments{{"tabIndex", -1}})}) {
    EXPECT_THROW(read(wrong), RouteArgumentError);
  }
}

// A map-shaped argument, as the order confirmation takes it: each key's value is a T, a
// std::optional<T> or missing.
TEST(RouteArguments, MapValues) {
  // These settings carry no argument of their own. mapArgument reads from the map handed to it,
  // while argumentMap below looks into the settings and so throws.
  RouteSettings settings{std::string(routes::kPosOrderConfirmationPage), {}};
  OfflineOrderModel offline;
  offline.zephId = "zeph_1";
  RouteArguments map{{"offlineOrderModel", offline}};
  EXPECT_FALSE(mapArgument<OrdersData>(settings, map, "orderModel", "an order").has_value());
  auto read = mapArgument<OfflineOrderModel>(settings, map, "offlineOrderModel", "an offline order");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->zephId, "zeph_1");

  OrdersData order;
  order.id = 42;
  // A filled optional is unwrapped to its value, here id 42; an empty one reads as missing, the
  // same as a key that is not there.
  map = {{"orderModel", std::optional<OrdersData>(order)},
         {"offlineOrderModel", std::optional<OfflineOrderModel>()}};
  auto got = mapArgument<OrdersData>(settings, map, "orderModel", "an order");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->id, 42);
  EXPECT_FALSE(
      mapArgument<OfflineOrderModel>(settings, map, "offlineOrderModel", "an offline order").has_value());

  // No map at all, or an order under the other key, is a type error.
  EXPECT_THROW(argumentMap(settings, "\"orderModel\" and \"offlineOrderModel\""), RouteArgumentError);
  map = {{"offlineOrderModel", order}};
  EXPECT_THROW(mapArgument<OfflineOrderModel>(settings, map, "offlineOrderModel", "an offline order"),
               RouteArgumentError);
}

TEST(RouteArguments, ReadAtTheFirstBuild) {
  RouteSettings order{"/posOrderDetailsScreen", OrdersData{}};
  EXPECT_NO_THROW(requiredArgument<OrdersData>(order, "an order"));
  RouteSettings none{"/posOrderDetailsScreen", {}};
  EXPECT_THROW(requiredArgument<OrdersData>(none, "an order"), RouteArgumentError);
  RouteSettings text{"/posOrderDetailsScreen", std::string("42")};
  // Caught by hand because the message matters too; ADD_FAILURE marks the run in which nothing was
  // thrown. The text "42" is not converted to an order.
  try {
    requiredArgument<OrdersData>(text, "an order");
    ADD_FAILURE();
  } catch (const RouteArgumentError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The route /posOrderDetailsScreen needs an order as its argument, not a value of another type");
  }

  // An optional argument forgives absence, as no argument or as an empty optional, but not a wrong
  // type: the int 5 still throws.
  EXPECT_FALSE(optionalArgument<CustomersData>(RouteSettings{"/c", {}}, "a customer").has_value());
  EXPECT_FALSE(
      optionalArgument<CustomersData>(RouteSettings{"/c", std::optional<CustomersData>()}, "a customer")
          .has_value());
  EXPECT_TRUE(
      optionalArgument<CustomersData>(RouteSettings{"/c", CustomersData{}}, "a customer").has_value());
  EXPECT_THROW(optionalArgument<CustomersData>(RouteSettings{"/c", 5}, "a customer"), RouteArgumentError);
}

// Through a navigator: a page whose build fails shows the error view in its place.
TEST(RouteTable, NavigatorShowsTheErrorViewOrFailsThePush) {
  if (!test::initGtk()) GTEST_SKIP() << "no display";
  test::TestWindow window;
  Gtk::EventBox view;
  window.window().add(view);
  view.show();
  ProviderScope scope;
  OverlayHost host(view);
  Navigator navigator(host, scope, [](const RouteSettings& settings) {
    if (settings.name == "/details") {
      // requiredArgument throws while the page is being built, and guardedPage turns that into the
      // error view, so push itself does not throw.
      return RoutePage{{}, guardedPage([](RouteContext& c) -> std::unique_ptr<Gtk::Widget> {
                         const auto& order = requiredArgument<OrdersData>(c.settings(), "an order");
                         return std::make_unique<Gtk::Label>(std::to_string(order.id.value_or(0)));
                       })};
    }
    return generateRoute(settings);
  });
  window.showAndFocus();

  OrdersData order;
  order.id = 7;
  // The page is built inside push, so its widget can be read on the next line without running the
  // loop.
  Task<std::any> good = navigator.push("/details", order);
  ASSERT_NE(navigator.topWidget(), nullptr);
  EXPECT_EQ(test::textOf(*navigator.topWidget()), "7");

  // The failed page still takes its place on the stack: depth 2 is the good page plus the error
  // view.
  Task<std::any> wrong = navigator.push("/details", std::string("not an order"));
  EXPECT_EQ(navigator.depth(), 2u);
  ASSERT_NE(navigator.topWidget(), nullptr);
  EXPECT_EQ(navigator.topWidget()->get_name(), "routeErrorPage");
  Gtk::Widget* text = test::findByName(*navigator.topWidget(), "routeErrorText");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(test::textOf(*text),
            "The route /details needs an order as its argument, not a value of another type");
  ASSERT_TRUE(test::runUntil([&] { return test::isShown(*text); }));

  // The error page can be popped like a good one, and the pop completes the push's task at once,
  // so a caller awaiting the push is not left hanging.
  EXPECT_TRUE(navigator.pop());
  EXPECT_TRUE(wrong.done());
}

}  // namespace
