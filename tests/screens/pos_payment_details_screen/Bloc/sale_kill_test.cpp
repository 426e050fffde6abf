// Sales and resends killed at random moments: a child process sells one sale after another
// through the real payment controller (online or offline), resends the waiting orders now and
// then, and is killed with SIGKILL; the loopback store in this process loses answers on the
// way. After every kill the box must open and a sale's lines must never be in the cart once
// its order is kept or on the store; at the end every sale is on the store exactly once.

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/global_data.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "quarn/quarn.h"
#include "screens/bloc_store_fixture.h"
#include "screens/pos_payment_details_screen/Bloc/pos_payment_bloc.h"
#include "screens/support/loopback_store.h"
#include "support/sale_inputs.h"
#include "support/test_env.h"

using namespace till;
using fake_store::ScriptedAnswer;
using Json = nlohmann::ordered_json;

namespace {

// The child's own record of the sale it is on, written with that sale's cart.
constexpr const char* kSaleCounterKey = "/test_sale_counter";
const std::string kKillCart(QuarnConstants::cartBoxKey);
const std::string kKillOffline(QuarnConstants::offlineOrdersKey);

ApiClientOptions quick() {
  ApiClientOptions options;
  options.timeouts.receive = Millis(250);
  return options;
}

std::string cartText(std::int64_t sale) {
  return Json::array({Json{{"product_id", sale},
                           {"name", "Sale " + std::to_string(sale)},
                           {"price", "1.00"},
                           {"quantity", 1}}})
      .dump();
}

CreateOrderInputModel killSaleInput(std::int64_t sale) {
  CreateOrderInputModel in = test::cashSale("sale " + std::to_string(sale));
  in.cashPay = "1.00";
  in.cart = cartText(sale);
  in.customerId = 7;
  in.tendered = "1.0";
  return in;
}

std::optional<std::string> textAt(BoxImpl& box, const std::string& key) {
  auto value = box.get(QuarnKey(key));
  const std::string* text = value ? value->getIf<std::string>() : nullptr;
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// The sale a stored cart holds, if any.
std::optional<std::int64_t> saleInCart(BoxImpl& box) {
  std::optional<std::string> text = textAt(box, kKillCart);
  if (!text) return std::nullopt;
  Json lines = Json::parse(*text);
  if (!lines.is_array() || lines.empty()) return std::nullopt;
  return lines[0]["product_id"].get<std::int64_t>();
}

// The child's steps, one line each, flushed as they happen: what a failure names.
class StepLog {
 public:
  explicit StepLog(const char* path) : out_(path ? path : "/dev/null", std::ios::app) {}
  void operator()(const std::string& step) { out_ << step << std::endl; }

 private:
  std::ofstream out_;
};

std::string stateName(const PosPaymentScreenStates& state) {
  if (auto* done = std::get_if<PaymentSuccessState>(&state)) {
    if (done->order) return "created";
    if (done->unconfirmed) return "kept, unconfirmed";
    return done->notice ? "kept: " + *done->notice : "kept offline";
  }
  if (auto* failed = std::get_if<PaymentErrorState>(&state)) return "refused: " + failed->message;
  return "other";
}

// The box as a kill left it, for a failure's message: the sale in the cart, the counter, and
// each waiting order's note with whether its send was marked.
std::string boxState(BoxImpl& box) {
  std::string out = "cart: ";
  std::optional<std::int64_t> inCart = saleInCart(box);
  out += inCart ? "sale " + std::to_string(*inCart) : std::string("empty");
  out += "; counter: " + textAt(box, kSaleCounterKey).value_or("none") + "; waiting:";
  Json waiting = Json::parse(textAt(box, kKillOffline).value_or("[]"), nullptr, false);
  if (!waiting.is_array()) return out + " (not a list)";
  for (const Json& order : waiting) {
    const Json input = order.value("offlineOrders", Json::object());
    out += " [" + input.value("order_note", std::string("?")) +
           (order.contains("sendAttempt") ? ", marked]" : "]");
  }
  return out;
}

// The child: sells until it is killed.
TEST(SaleKillChild, DISABLED_SellsUntilKilled) {
  StepLog step(std::getenv("TILL_SALE_CHILD_LOG"));
  const char* boxDir = std::getenv("TILL_SALE_CHILD_BOX");
  const char* storeUrl = std::getenv("TILL_SALE_CHILD_STORE");
  const char* token = std::getenv("TILL_SALE_CHILD_TOKEN");
  const char* seed = std::getenv("TILL_SALE_CHILD_SEED");
  ASSERT_TRUE(boxDir && storeUrl && token && seed);
  till::test::controllerSuite();
  std::filesystem::create_directories(installationConfigDirectory());
  till::test::writeFile(installationConfigDirectory() + "/installation.json",
                        Json{{"storeUrl", storeUrl}}.dump());
  auto& settings = appStoragePref();
  settings.setIsLoggedIn();
  till::test::await(settings.setJWTToken(token));
  settings.setUserId("1");
  settings.setUserData(LoginPageModel::fromJson(
      fake_store::FakeStore::loadData(fake_store::FakeStore::demoDataPath())["accounts"][0]["user"]));
  QuarnImpl engine;
  engine.init(std::string(boxDir));
  std::shared_ptr<BoxImpl> box = till::test::await(engine.openBox("MyBox"));
  setAppBox(box);
  std::mt19937 random(static_cast<unsigned>(std::atoi(seed)));
  PosPaymentBloc bloc(std::make_shared<PosPaymentRepositoryMain>(quick()));
  bool done = false;
  std::int64_t selling = 0;
  Subscription states = bloc.listen([&](const PosPaymentScreenStates& state) {
    done = std::holds_alternative<PaymentSuccessState>(state) ||
           std::holds_alternative<PaymentErrorState>(state);
    if (done) step("sale " + std::to_string(selling) + ": " + stateName(state));
  });
  for (;;) {
    // A sale whose cart survived a kill is sold again; else the next one.
    std::int64_t sale = saleInCart(*box).value_or(0);
    if (sale == 0) {
      std::optional<std::string> counter = textAt(*box, kSaleCounterKey);
      sale = (counter ? std::stoll(*counter) : 0) + 1;
      std::vector<std::pair<std::string, QuarnValue>> values;
      values.emplace_back(kKillCart, QuarnValue(cartText(sale)));
      values.emplace_back(kSaleCounterKey, QuarnValue(std::to_string(sale)));
      till::test::await(QuarnManager::db().addAll(std::move(values)));
    }
    GlobalData::internetAvailable = random() % 4 != 0;
    GlobalData::data().setPaymentDetails("Total", "1.00");  // as the payment screen sets it
    done = false;
    selling = sale;
    step("sale " + std::to_string(sale) + ": sold " + (GlobalData::internetAvailable ? "online" : "offline"));
    bloc.add(CreateOrderModel{killSaleInput(sale)});
    ASSERT_TRUE(till::test::runUntil([&] { return done; }, std::chrono::seconds(20)));
    if (random() % 3 == 0) {
      step("resend");
      const bool sent = till::test::await(OfflineOrderQueue::shared().resend(storeOrderSender(quick())),
                                          std::chrono::seconds(30));
      step(sent ? "resend: all sent" : "resend: stopped");
    }
  }
}

class SaleKillTest : public till::test::BlocFixture {};

TEST_F(SaleKillTest, NoSaleIsLostOrFiledTwiceAcrossKills) {
  constexpr int kKills = 200;
  till::test::TempDir childBox;
  till::test::TempDir childTemp;
  const std::string token = server->issueToken("demo");
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::mt19937 random(29);
  int opened = 0;
  const std::string logPath = childTemp.path() + "/steps.log";
  // Each kill: the child's last steps before it; and each sale, the kills it was sold in.
  std::string lastSteps;
  std::map<std::int64_t, std::vector<int>> killsOfSale;
  auto readSteps = [&](int round) {
    std::ifstream in(logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
      if (!line.starts_with("sale ")) continue;
      std::vector<int>& rounds = killsOfSale[std::stoll(line.substr(5))];
      if (rounds.empty() || rounds.back() != round) rounds.push_back(round);
    }
    lastSteps.clear();
    for (std::size_t i = lines.size() > 6 ? lines.size() - 6 : 0; i < lines.size(); ++i)
      lastSteps += "\n    " + lines[i];
    std::filesystem::remove(logPath);
  };
  auto killReport = [&](int round, BoxImpl& box) {
    return "kill " + std::to_string(round) + "; the child's last steps:" + lastSteps + "\n  " + boxState(box);
  };

  auto fault = [&]() {
    ScriptedAnswer a;
    a.accept = true;
    switch (random() % 6) {
      case 0:
        a.fault = ScriptedAnswer::Fault::dropConnection;
        break;
      case 1:
        a.fault = ScriptedAnswer::Fault::cutShort;
        break;
      case 2:
        a.status = 500;
        a.body = "<html>Internal Server Error</html>";
        a.contentType = "text/html";
        break;
      case 3:
        a.delayMs = 400;  // after the child's receive time-out
        break;
      default:
        break;  // answered as the store answers
    }
    return a;
  };

  for (int round = 0; round < kKills; ++round) {
    server->clearScripted();
    for (int i = 0; i < 3; ++i) server->scriptNext("create-order", fault());
    std::vector<std::string> env{"TMPDIR=" + childTemp.path(),
                                 "TILL_SALE_CHILD_BOX=" + childBox.path(),
                                 "TILL_SALE_CHILD_STORE=" + server->storeUrl(),
                                 "TILL_SALE_CHILD_TOKEN=" + token,
                                 "TILL_SALE_CHILD_SEED=" + std::to_string(round),
                                 "TILL_SALE_CHILD_LOG=" + logPath};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());  // first: the first of a name wins
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()),
                               const_cast<char*>("--gtest_also_run_disabled_tests"),
                               const_cast<char*>("--gtest_filter=SaleKillChild.*"), nullptr};
    GPid child = 0;
    GError* error = nullptr;
    ASSERT_TRUE(
        g_spawn_async(nullptr, argv.data(), envp.data(),
                      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                               G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, &child, &error))
        << (error ? error->message : "");
    // The store answers while the child runs; the kill lands anywhere in a sale or a resend
    // once the child is selling.
    auto requests = [&] {
      std::size_t n = 0;
      for (const auto& r : server->received()) n += r.path == "create-order";
      return n;
    };
    const std::size_t before = requests();
    till::test::runUntil([&] { return requests() > before; }, std::chrono::seconds(20));
    till::test::runUntil([] { return false; }, std::chrono::milliseconds(random() % 400));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    g_spawn_close_pid(child);
    readSteps(round);

    // The box opens, and a cart never holds a sale that is kept or on the store.
    QuarnImpl engine;
    engine.init(childBox.path());
    std::shared_ptr<BoxImpl> box;
    try {
      box = till::test::await(engine.openBox("MyBox"));
      ++opened;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "kill " << round << ": the box does not open: " << e.what()
                    << "; the child's last steps:" << lastSteps;
      continue;
    }
    if (std::optional<std::int64_t> sale = saleInCart(*box)) {
      const std::string note = "sale " + std::to_string(*sale);
      const std::string waiting = textAt(*box, kKillOffline).value_or("[]");
      EXPECT_EQ(waiting.find("\"order_note\":" + toJsonText(Json(note))), std::string::npos)
          << "sale " << *sale << " is both in the cart and kept; " << killReport(round, *box);
      for (const Json& order : server->data()["orders"])
        EXPECT_NE(order.value("pos_order_note", Json()), Json(note))
            << "sale " << *sale << " is both in the cart and on the store; " << killReport(round, *box);
    }
    till::test::await(box->close());
  }
  EXPECT_EQ(opened, kKills);

  // What is still waiting goes now, without faults; then every sale but the one still in the
  // cart is on the store exactly once.
  till::test::runUntil([] { return false; }, std::chrono::milliseconds(500));  // late answers land
  QuarnImpl engine;
  engine.init(childBox.path());
  std::shared_ptr<BoxImpl> box = till::test::await(engine.openBox("MyBox"));
  std::shared_ptr<BoxImpl> own = appBox();
  setAppBox(box);
  OfflineOrderQueue queue;
  bool sent = false;
  for (int attempt = 0; attempt < 5 && !sent; ++attempt)
    sent = till::test::await(queue.resend(storeOrderSender(quick())), std::chrono::seconds(60));
  EXPECT_TRUE(sent);
  EXPECT_EQ(textAt(*box, kKillOffline).value_or("[]"), "[]");
  const std::int64_t sales = std::stoll(textAt(*box, kSaleCounterKey).value_or("0"));
  const std::optional<std::int64_t> inCart = saleInCart(*box);
  std::map<std::string, int> onStore;
  for (const Json& order : server->data()["orders"]) {
    Json note = order.value("pos_order_note", Json());
    if (note.is_string()) ++onStore[note.get<std::string>()];
  }
  EXPECT_GE(sales, kKills / 2);
  int lost = 0, twice = 0;
  auto kills = [&](std::int64_t sale) {
    std::string out;
    for (int round : killsOfSale[sale]) out += (out.empty() ? "" : ", ") + std::to_string(round);
    return out.empty() ? std::string("none") : out;
  };
  for (std::int64_t sale = 1; sale <= sales; ++sale) {
    const int count = onStore["sale " + std::to_string(sale)];
    if (inCart == sale) {
      EXPECT_EQ(count, 0) << "sale " << sale << " is in the cart and on the store; sold during kills "
                          << kills(sale);
      continue;
    }
    lost += count == 0;
    twice += count > 1;
    EXPECT_EQ(count, 1) << "sale " << sale << " is on the store " << count << " times; sold during kills "
                        << kills(sale);
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(twice, 0);
  setAppBox(own);
  till::test::await(box->close());
}

}  // namespace
