// Power cuts at random moments of sales and resends: the real box over a file seam that
// forgets what was not synced (tests/support/power_cut_file_ops.h), the real offline order
// queue, and the loopback store over real sockets, losing answers now and then. After each
// cut the box must open on what the disk kept; once the waiting orders are sent, every sale
// the cashier was told of is on the store exactly once, and no sale is there twice.
//
// TILL_POWER_CUT_SEED=<n> runs another seed; a failure names the seed, the cut and its steps.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Database/app_box.h"
#include "Database/cart_store.h"
#include "Database/offline_order_queue.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "fake_store.h"
#include "helper/pos_cookies_manager.h"
#include "platform/async/clock.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "platform/secrets/session_token.h"
#include "quarn/quarn.h"
#include "quarn/src/backend/vm/storage_backend_vm.h"
#include "shared_settings.h"
#include "support/console_capture.h"
#include "support/power_cut_file_ops.h"
#include "support/process_state.h"
#include "support/sale_inputs.h"
#include "support/scripted_answers.h"
#include "support/test_env.h"

using namespace till;
using fake_store::FakeStore;
using fake_store::ScriptedAnswer;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kPowerCuts = 500;
// Then another till starts on an empty folder: the box's first files are made under cuts too.
constexpr int kCutsPerTill = 25;
// Steps of one run at most; the cut comes after 1 to kCutWithin file operations.
constexpr int kStepsPerRun = 10;
constexpr std::uint64_t kCutWithin = 45;

// The cart as the cashier filled it for a sale (its one line names the sale).
std::string powerCutCartText(std::int64_t sale) {
  return toJsonText(Json::array({Json{{"product_id", 101},
                                      {"name", "Beans for sale " + std::to_string(sale)},
                                      {"price", "12.50"},
                                      {"quantity", 1}}}));
}

// The sale whose lines the stored cart holds, if any.
std::optional<std::int64_t> powerCutSaleInCart(BoxImpl& box) {
  auto value = box.get(QuarnKey(std::string(QuarnConstants::cartBoxKey)));
  const std::string* text = value ? value->getIf<std::string>() : nullptr;
  if (!text) return std::nullopt;
  Json lines = Json::parse(*text, nullptr, false);
  if (!lines.is_array() || lines.empty()) return std::nullopt;
  const std::string name = lines[0].value("name", std::string());
  const std::string prefix = "Beans for sale ";
  if (!name.starts_with(prefix)) return std::nullopt;
  return std::stoll(name.substr(prefix.size()));
}

// The emptied cart, written with the sale's own record as the payment repository writes it.
OfflineOrderQueue::AlsoWrite powerCutEmptiedCart() {
  OfflineOrderQueue::AlsoWrite also;
  also.values = CartStore::emptiedValues();
  return also;
}

ApiClientOptions cutRunOptions() {
  ApiClientOptions options;
  options.timeouts.receive = Millis(250);
  return options;
}

std::string powerCutNote(std::int64_t sale) { return "power cut sale " + std::to_string(sale); }

// The ways a "create-order" answer goes wrong in a run; none: answered as the store answers.
ScriptedAnswer cutRunFault(std::mt19937& random) {
  switch (random() % 8) {
    case 0:
      return test::accepted(ScriptedAnswer::Fault::dropConnection);
    case 1:
      return test::accepted(ScriptedAnswer::Fault::cutShort);
    case 2: {
      ScriptedAnswer bare500 = test::accepted();
      bare500.status = 500;
      bare500.body = "<html>Internal Server Error</html>";
      bare500.contentType = "text/html";
      return bare500;
    }
    case 3:
      return test::answer(502, "Bad Gateway");  // the store made nothing
    default:
      return test::accepted();
  }
}

class PowerCutSimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProcessState();
    test::sharedSettings().setUserId("1");
    test::sharedSettings().setUserData(LoginPageModel::fromJson(store.data()["accounts"][0]["user"]));
    // The till's clock is the test's (keys and marks the same in every run of a seed), set to
    // today: the store dates its orders by the real day.
    clock = std::make_shared<FakeClock>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
    setClock(clock);
    store.listen();
    std::filesystem::create_directories(installationConfigDirectory());
    test::writeFile(installationConfigDirectory() + "/installation.json",
                    Json{{"storeUrl", store.storeUrl()}}.dump());
    test::await(PosCookies::cookie().initCookies());
    test::await(SessionToken::shared().set(store.issueToken("demo")));
  }
  void TearDown() override {
    setAppBox(nullptr);
    test::await(SessionToken::shared().set(""));
    test::resetProcessState();
  }

  // One run of the till until the power goes: sales online and offline and resends, each
  // sale noted as told once the call that tells the cashier returned. The run's objects are
  // then dropped as the stopped process's are.
  void runUntilCut(const std::shared_ptr<test::PowerCutFileOps>& ops, const std::string& folder,
                   std::mt19937& random, std::vector<std::string>& steps) {
    QuarnImpl engine;
    engine.init(folder, ops);
    std::shared_ptr<BoxImpl> box;
    try {
      box = test::await(engine.openBox("MyBox"));
    } catch (const std::exception& e) {
      steps.push_back(std::string("open: ") + e.what());
    }
    if (box) {
      setAppBox(box);
      OfflineOrderQueue queue;
      for (int i = 0; i < kStepsPerRun && !ops->isCut(); ++i) {
        clock->advance(Millis(random() % 40));
        store.clearScripted();
        if (random() % 3 == 0) store.scriptNext("create-order", cutRunFault(random));
        const int road = static_cast<int>(random() % 4);
        if (road == 3) {
          const bool sent =
              test::await(queue.resend(storeOrderSender(cutRunOptions())), std::chrono::seconds(30));
          steps.push_back(sent ? "resend: all sent" : "resend: stopped");
          if (ops->isCut()) ++cutsIn["a resend"];
          continue;
        }
        // The cashier sells what the cart holds: a sale whose cart survived the cut again, else
        // the next one, put in the cart first.
        if (!box->isOpen()) {
          steps.push_back("the box closed itself");
          break;
        }
        std::int64_t sale = powerCutSaleInCart(*box).value_or(0);
        const bool inCart = sale != 0;
        if (!inCart) sale = ++lastSale;
        told.try_emplace(sale, false);
        CreateOrderInputModel input = test::cashSale(powerCutNote(sale));
        input.customerId = 7;
        input.cart = powerCutCartText(sale);
        try {
          if (!inCart)
            test::await(QuarnManager::db().addBox(QuarnValue(powerCutCartText(sale)),
                                                  std::string(QuarnConstants::cartBoxKey)));
          if (road == 2) {
            test::await(
                queue.append(input, std::nullopt, std::string("12.50"), std::nullopt, powerCutEmptiedCart()));
            told[sale] = true;
            steps.push_back("sale " + std::to_string(sale) + ": kept offline");
          } else {
            // Online, as the payment controller sells: kept and marked, sent, then settled;
            // the cashier is told unless the store refused it (a failed settle is only logged).
            const std::int64_t known = test::await(queue.highestKnownOrderId());
            auto cartBefore = std::make_shared<CartStore::Values>();
            OfflineOrderQueue::AlsoWrite also = powerCutEmptiedCart();
            also.before = [cartBefore] { *cartBefore = CartStore::currentValues(); };
            OfflineOrderModel held =
                test::await(queue.holdForSend(input, std::nullopt, std::string("12.50"),
                                              SendAttempt{till::clock().nowMs(), known}, std::move(also)));
            CreateOrderOutcome outcome = test::await(
                storeOrderSender(cutRunOptions()).send(toJsonText(input.toJson())), std::chrono::seconds(30));
            std::string settled = "settled";
            try {
              // Refused: the cart comes back as it was.
              OfflineOrderQueue::AlsoWrite back;
              if (outcome.kind == CreateOrderOutcome::Kind::refused) back.values = std::move(*cartBefore);
              test::await(queue.settleSend(held.zephId.value_or(""), outcome, std::move(back)));
            } catch (const std::exception& e) {
              settled = std::string("settle failed: ") + e.what();
            }
            told[sale] = told[sale] || outcome.kind != CreateOrderOutcome::Kind::refused;
            steps.push_back("sale " + std::to_string(sale) + ": online, " +
                            (told[sale] ? "told" : "refused: " + outcome.message) + ", " + settled);
          }
        } catch (const std::exception& e) {
          steps.push_back("sale " + std::to_string(sale) + ": failed, not told: " + e.what());
        }
        toldTotal += told[sale];
        if (ops->isCut()) ++cutsIn[road == 2 ? "an offline sale" : "an online sale"];
      }
    }
    if (!ops->isCut()) {
      ops->cut();  // the power goes while the till is idle
      steps.push_back("cut while idle, after " + std::to_string(ops->operations()) + " file operations");
    }
    // What the stopped run still had going ends (each file operation fails now).
    if (box) {
      try {
        test::await(box->close(), std::chrono::seconds(30));
      } catch (const std::exception&) {
      }
      test::await(box->storage().compactionIdle(), std::chrono::seconds(30));  // its worker too
    }
    setAppBox(nullptr);
    ops->restoreDurable();
  }

  // The next start: the box opens on what the disk kept and the waiting orders go, without
  // faults, until none waits. Empty when all went well, else what went wrong.
  std::string restartAndSendAll(const std::string& folder) {
    store.clearScripted();
    QuarnImpl engine;
    engine.init(folder);
    std::shared_ptr<BoxImpl> box;
    try {
      box = test::await(engine.openBox("MyBox"));
    } catch (const std::exception& e) {
      return std::string("the box does not open: ") + e.what();
    }
    setAppBox(box);
    std::string problem;
    {
      OfflineOrderQueue queue;
      bool sent = false;
      for (int attempt = 0; attempt < 4 && !sent; ++attempt)
        sent = test::await(queue.resend(storeOrderSender(cutRunOptions())), std::chrono::seconds(60));
      // A cart holds a sale only while the sale is neither kept nor on the store.
      if (std::optional<std::int64_t> sale = powerCutSaleInCart(*box)) {
        for (const Json& order : store.data()["orders"])
          if (order.value("pos_order_note", Json()) == Json(powerCutNote(*sale)))
            problem += "sale " + std::to_string(*sale) + " is both in the cart and on the store; ";
      }
      try {
        const std::size_t waiting = test::await(queue.orders()).size();
        if (!sent || waiting != 0)
          problem +=
              "the resends after the restart did not send everything (" + std::to_string(waiting) + " wait)";
      } catch (const std::exception& e) {
        problem += std::string("the waiting orders do not read after the restart: ") + e.what();
      }
    }
    setAppBox(nullptr);
    test::await(box->close());
    return problem;
  }

  std::shared_ptr<FakeClock> clock;
  FakeStore store{FakeStore::loadData(FakeStore::demoDataPath())};
  test::ConsoleCapture console;
  std::int64_t lastSale = 0;
  std::map<std::int64_t, bool> told;  // the sales of the till: whether the cashier was told
  int toldTotal = 0;
  std::map<std::string, int> cutsIn;  // where the cuts came
};

TEST_F(PowerCutSimulationTest, NoToldSaleIsLostOrFiledTwiceAcrossPowerCuts) {
  const char* seedText = std::getenv("TILL_POWER_CUT_SEED");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 7321u;
  const Json storeOrders = store.data()["orders"];
  std::unique_ptr<test::TempDir> folder;
  int rounds = 0, opened = 0, lost = 0, twice = 0;
  for (int round = 0; round < kPowerCuts; ++round, ++rounds) {
    if (round % kCutsPerTill == 0) {
      // A new till: an empty folder, and a store without the earlier till's orders.
      folder = std::make_unique<test::TempDir>();
      store.data()["orders"] = storeOrders;
      told.clear();
    }
    console.clear();
    // Each cut's own draws: a failing cut runs the same roads again however the earlier ones went.
    std::mt19937 random(seed * 1'000'003u + static_cast<unsigned>(round));
    auto ops = std::make_shared<test::PowerCutFileOps>();
    const bool diskKeepsSome = random() % 4 == 0;
    if (diskKeepsSome) ops->keepSomeUnsynced(static_cast<unsigned>(random()));
    const std::uint64_t cutAt = 1 + random() % kCutWithin;
    ops->cutAfter(cutAt);
    std::vector<std::string> steps;
    runUntilCut(ops, folder->path(), random, steps);

    auto where = [&] {
      std::string out = "seed " + std::to_string(seed) + ", cut " + std::to_string(round) +
                        " after file operation " + std::to_string(cutAt) +
                        (diskKeepsSome ? " (the disk kept some unsynced writes)" : "") + "; its steps:";
      for (const std::string& s : steps) out += "\n    " + s;
      out += "\n  the last console lines:";
      const auto& lines = console.lines();
      for (std::size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
        out += "\n    " + lines[i];
      return out;
    };
    const std::string problem = restartAndSendAll(folder->path());
    if (problem.find("does not open") == std::string::npos) ++opened;
    EXPECT_EQ(problem, "") << where();

    std::map<std::string, int> onStore;
    for (const Json& order : store.data()["orders"]) {
      const Json note = order.value("pos_order_note", Json());
      if (note.is_string()) ++onStore[note.get<std::string>()];
    }
    for (const auto& [sale, wasTold] : told) {
      const int count = onStore[powerCutNote(sale)];
      if (wasTold && count == 0) {
        ++lost;
        ADD_FAILURE() << "sale " << sale << " was told and is not on the store; " << where();
      }
      if (count > 1) {
        ++twice;
        ADD_FAILURE() << "sale " << sale << " is on the store " << count << " times; " << where();
      }
    }
    if (HasFailure()) {
      ++rounds;
      break;  // the first failure's box and store are the ones to read
    }
  }
  EXPECT_EQ(opened, rounds);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(twice, 0);
  // The cuts came in every road, not only between them.
  EXPECT_GT(toldTotal, kPowerCuts);
  for (const char* road : {"an online sale", "an offline sale", "a resend"})
    EXPECT_GE(cutsIn[road], kPowerCuts / 20) << road;
  std::printf("power cuts: %d (in an online sale %d, an offline sale %d, a resend %d); told sales %d\n",
              rounds, cutsIn["an online sale"], cutsIn["an offline sale"], cutsIn["a resend"], toldTotal);
}

}  // namespace

namespace {

// A sale's write that a power cut tore, at every fifth byte (a frame of the emptied cart is
// some 25 bytes) and after the last: the sale is kept with its cart emptied, or not kept with
// its lines still in the cart (a sale the cashier was not told of, to be sold again); never
// kept with its lines in the cart, nor gone with its cart emptied.
TEST(PowerCutSaleWrite, ATornSaleWriteKeepsTheWholeSaleOrLeavesItInTheCart) {
  test::ConsoleCapture console;
  test::TempDir synced;  // a waiting sale, and the next one's lines in the cart, on the disk
  auto openOn = [](QuarnImpl& engine, const std::string& folder, std::shared_ptr<FileOps> ops) {
    engine.init(folder, std::move(ops));
    std::shared_ptr<BoxImpl> box = test::await(engine.openBox("MyBox"));
    setAppBox(box);
    return box;
  };
  {
    QuarnImpl engine;
    std::shared_ptr<BoxImpl> box = openOn(engine, synced.path(), nullptr);
    OfflineOrderQueue queue;
    test::await(queue.append(test::cashSale(powerCutNote(1)), std::nullopt, std::string("12.50")));
    test::await(
        QuarnManager::db().addBox(QuarnValue(powerCutCartText(2)), std::string(QuarnConstants::cartBoxKey)));
    test::await(QuarnManager::db().sync());
    setAppBox(nullptr);
    test::await(box->close());
  }
  const std::string dataFile = "/mybox.quarn";
  const auto before = std::filesystem::file_size(synced.path() + dataFile);
  std::set<std::string> outcomes;
  std::uintmax_t written = 0;
  for (std::uint64_t torn = 0;; torn = std::min<std::uint64_t>(torn + 5, written)) {
    SCOPED_TRACE("torn after byte " + std::to_string(torn));
    test::TempDir folder;
    std::filesystem::copy_file(synced.path() + dataFile, folder.path() + dataFile);
    {
      auto ops = std::make_shared<test::PowerCutFileOps>();
      ops->keepUnsyncedBytes(torn);
      QuarnImpl engine;
      std::shared_ptr<BoxImpl> box = openOn(engine, folder.path(), ops);
      OfflineOrderQueue queue;
      ops->cutAfter(1);  // the sale's bytes are written; the power goes before they are synced
      EXPECT_THROW(test::await(queue.append(test::cashSale(powerCutNote(2)), std::nullopt,
                                            std::string("12.50"), std::nullopt, powerCutEmptiedCart())),
                   std::system_error);
      written = std::filesystem::file_size(folder.path() + dataFile) - before;
      setAppBox(nullptr);
      EXPECT_THROW(test::await(box->close()), std::system_error);
      ops->restoreDurable();
    }
    QuarnImpl engine;
    std::shared_ptr<BoxImpl> box = openOn(engine, folder.path(), nullptr);
    std::vector<std::string> notes;
    {
      OfflineOrderQueue queue;
      for (const OfflineOrderModel& order : test::await(queue.orders()))
        notes.push_back(order.offlineOrders->orderNote.value_or(""));
    }
    const bool kept = notes.size() == 2 && notes[1] == powerCutNote(2);
    const bool inCart = powerCutSaleInCart(*box) == 2;
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], powerCutNote(1));
    EXPECT_FALSE(kept && inCart);
    outcomes.insert(kept ? "kept" : inCart ? "not kept, in the cart" : "not kept, cart emptied");
    setAppBox(nullptr);
    test::await(box->close());
    if (torn >= written || HasFailure()) break;
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"kept", "not kept, in the cart"}));
}

}  // namespace
