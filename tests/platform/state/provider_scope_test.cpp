/*
 * Checks when a ProviderScope makes, shares and closes controllers, and how a route scope falls
 * back to its parent. The test types write their making and closing into one global log, and the
 * tests compare that log with the expected order. SetUp registers three app-wide factories, which
 * run at the first look-up and not before. The last test puts a Bloc in a route to show that
 * closing the scope ends a handling still under way.
 */
#include "platform/state/provider_scope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/state/bloc.h"

using namespace till;
using namespace std::chrono_literals;

namespace {

// Controllers that log their creation and closing.
std::vector<std::string> events;

struct Catalogue {
  Catalogue() { events.push_back("make Catalogue"); }
  void close() { events.push_back("close Catalogue"); }
};
struct Payment {
  explicit Payment(std::string owner) : owner(std::move(owner)) {
    // this-> is needed: the parameter has the same name and has already been moved from.
    events.push_back("make Payment " + this->owner);
  }
  void close() { events.push_back("close Payment " + owner); }
  std::string owner;
};
struct Cart {
  Cart() { events.push_back("make Cart"); }
  void close() { events.push_back("close Cart"); }
};
struct Plain {};  // no close(): nothing to call

class ProviderScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log outlives each test, so lines from the one before must go.
    events.clear();
    app.provide<Catalogue>([] { return std::make_shared<Catalogue>(); });
    app.provide<Payment>([] { return std::make_shared<Payment>("app"); });
    app.provide<Plain>([] { return std::make_shared<Plain>(); });
  }
  ProviderScope app;
};

}  // namespace

TEST_F(ProviderScopeTest, AppWideControllersAreMadeAtTheirFirstLookUpAndKept) {
  EXPECT_TRUE(events.empty());
  auto payment = app.find<Payment>();
  auto catalogue = app.find<Catalogue>();
  // The order is that of the look-ups; SetUp registered Catalogue before Payment.
  EXPECT_EQ(events, (std::vector<std::string>{"make Payment app", "make Catalogue"}));
  EXPECT_EQ(app.find<Payment>(), payment);
  EXPECT_EQ(&app.read<Catalogue>(), catalogue.get());
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(app.created<Payment>());
  EXPECT_FALSE(app.created<Plain>());
}

TEST_F(ProviderScopeTest, ARouteScopeShadowsTheAppWideOneAndClosesOnlyWhatItMade) {
  auto appPayment = app.find<Payment>();
  {
    ProviderScope route(&app);
    route.provide<Payment>([] { return std::make_shared<Payment>("route"); });
    route.provide<Cart>([] { return std::make_shared<Cart>(); });
    EXPECT_EQ(route.read<Payment>().owner, "route");
    EXPECT_NE(route.find<Payment>(), appPayment);
    // Not provided by the route: found app-wide, made there, and not the route's to close.
    EXPECT_NE(route.find<Catalogue>(), nullptr);
    EXPECT_TRUE(app.created<Catalogue>());
    EXPECT_FALSE(route.created<Cart>());
  }
  // Only the route's own Payment was made by the route; the unused Cart was never made.
  EXPECT_EQ(events, (std::vector<std::string>{"make Payment app", "make Payment route", "make Catalogue",
                                              "close Payment route"}));
  EXPECT_EQ(app.find<Payment>(), appPayment);
}

TEST_F(ProviderScopeTest, ARouteClosesItsControllersNewestFirst) {
  {
    ProviderScope route(&app);
    route.provide<Cart>([] { return std::make_shared<Cart>(); });
    route.provide<Payment>([] { return std::make_shared<Payment>("route"); });
    route.find<Payment>();
    route.find<Cart>();
    events.clear();
  }
  // Registered Cart, Payment but made Payment, Cart: the closing order reverses the making, not
  // the registering.
  EXPECT_EQ(events, (std::vector<std::string>{"close Cart", "close Payment route"}));
}

TEST_F(ProviderScopeTest, MisuseIsReportedClearly) {
  EXPECT_EQ(app.find<Cart>(), nullptr);
  EXPECT_THROW(app.read<Cart>(), ProviderNotFound);
  // A second factory for a type in the same scope is refused, whereas a route may provide a type
  // its parent already has.
  EXPECT_THROW(app.provide<Catalogue>([] { return std::make_shared<Catalogue>(); }), std::logic_error);

  ProviderScope loop;
  loop.provide<Cart>([&loop]() -> std::shared_ptr<Cart> {
    // The factory looks up the very type it is making, which has to end in a logic_error and not
    // in endless recursion.
    loop.find<Cart>();
    return nullptr;
  });
  EXPECT_THROW(loop.find<Cart>(), std::logic_error);
}

namespace {

struct Ping {};
class SlowBloc : public Bloc<Ping, int> {
 public:
  SlowBloc() : Bloc(0) {}

 protected:
  Task<> handle(Ping) override {
    emit(1);
    co_await delay(100ms);
    emit(2);
  }
};

}  // namespace

TEST(ProviderScopeBloc, AControllerOfAClosedRouteStopsItsRunningHandling) {
  auto fake = std::make_shared<FakeClock>();
  setClock(fake);
  std::shared_ptr<SlowBloc> bloc;
  {
    ProviderScope app;
    ProviderScope route(&app);
    route.provide<SlowBloc>([] { return std::make_shared<SlowBloc>(); });
    // The outer pointer keeps the controller alive past its scope, so what stops it is the scope's
    // close and not its destruction.
    bloc = route.find<SlowBloc>();
    bloc->add(Ping{});
  }
  EXPECT_TRUE(bloc->isClosed());
  fake->advance(200ms);
  // The clock has passed the 100 ms delay, yet the 2 was not emitted.
  EXPECT_EQ(bloc->state(), 1);
  setClock(nullptr);
}
