#include "Database/offline_order_queue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "Database/app_storage.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "Database/stored_json.h"
#include "NetworkManger/api_client.h"
#include "platform/async/clock.h"
#include "platform/console.h"
#include "platform/decimal_text.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;
using Entry = OfflineOrderQueue::Entry;
using Claim = OfflineOrderQueue::Claim;

// During a resend, the changes stream is told at most this often (and at the end).
constexpr std::int64_t kResendChangeEveryMs = 250;
// Pages of the store's orders searched for an order whose earlier send may have reached it. A
// search that ends here without reaching the marks' ids cannot tell, and sends nothing.
constexpr std::int64_t kReconcilePages = 100;

const std::string& key() {
  static const std::string k(QuarnConstants::offlineOrdersKey);
  return k;
}
const std::string& claimsKey() {
  static const std::string k(QuarnConstants::claimedOrderIdsKey);
  return k;
}
const std::string& attemptsKey() {
  static const std::string k(QuarnConstants::offlineSendAttemptsKey);
  return k;
}

// The record of one stored element, or nothing (with its console line) when the reader
// refuses it. An element without an order input cannot be sent: it counts as unreadable.
std::optional<OfflineOrderModel> recordOf(std::string_view text, std::size_t index) {
  try {
    Json element = parseJsonText(text);
    stored::requireObject(element, "Element " + std::to_string(index) + " under \"" + key() + "\"");
    OfflineOrderModel record = OfflineOrderModel::fromJson(element);
    if (!record.offlineOrders) throw StoredDataError("it holds no order input");
    return record;
  } catch (const std::exception& e) {
    consoleLine("An offline order that cannot be read stays stored as it is (element " +
                std::to_string(index) + "): " + e.what());
    return std::nullopt;
  }
}

// The milliseconds of a "zeph_<digits>" key; nothing for any other text.
std::optional<std::int64_t> zephMs(const std::optional<std::string>& zephId) {
  constexpr std::string_view prefix = "zeph_";
  if (!zephId || !zephId->starts_with(prefix)) return std::nullopt;
  std::string_view digits = std::string_view(*zephId).substr(prefix.size());
  std::int64_t ms = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
  return ms;
}

// The zephId of an element, also of one the record reader refused (its key stays taken).
std::optional<std::string> listedZephId(const Entry& entry) {
  if (entry.record) return entry.record->zephId;
  try {
    Json element = parseJsonText(entry.text);
    if (element.is_object() && element.contains("zephId") && element["zephId"].is_string())
      return element["zephId"].get<std::string>();
  } catch (const std::exception&) {
    // An element that is no JSON object has no key to keep.
  }
  return std::nullopt;
}

std::vector<Entry> entriesOf(const std::shared_ptr<const QuarnValue>& value) {
  if (!value) return {};
  const std::string* text = value->getIf<std::string>();
  if (!text) {
    throw StoredDataError("The value under \"" + key() + "\" is a " + kindName(value->kind()) +
                          ", not a JSON text");
  }
  Json list = parseJsonText(*text);
  if (!list.is_array()) {
    throw StoredDataError("The offline orders under \"" + key() + "\" are not a JSON list (" +
                          list.type_name() + "); they are kept as they are until repaired");
  }
  std::vector<Entry> entries;
  std::size_t index = 0;
  for (std::string_view element : jsonArrayElements(*text)) {
    std::optional<OfflineOrderModel> record = recordOf(element, index++);
    entries.push_back(Entry{std::string(element), std::move(record)});
  }
  return entries;
}

// The stored claims; a damaged value is reported and counts as none (the waiting orders are
// what matters: without claims a lost answer is still found on the store).
std::vector<Claim> claimsOf(const std::shared_ptr<const QuarnValue>& value) {
  std::vector<Claim> claims;
  if (!value) return claims;
  try {
    Json list = stored::decodeText(*value, claimsKey());
    if (!list.is_array()) throw StoredDataError("not a list");
    for (const Json& c : list) {
      if (!c.is_object() || !c.contains("id") || !c["id"].is_number_integer()) continue;
      Claim claim{c["id"].get<std::int64_t>(), std::nullopt};
      if (c.contains("zephId") && c["zephId"].is_string()) claim.zephId = c["zephId"].get<std::string>();
      claims.push_back(std::move(claim));
    }
  } catch (const std::exception& e) {
    consoleLine(std::string("The claimed store order ids cannot be read; they are taken as none: ") +
                e.what());
  }
  return claims;
}

std::string claimsText(const std::vector<Claim>& claims) {
  Json list = Json::array();
  for (const Claim& c : claims) {
    Json claim{{"id", c.id}};
    claim["zephId"] = c.zephId ? Json(*c.zephId) : Json();
    list.push_back(std::move(claim));
  }
  return toJsonText(list);
}

// The marks of sends made since the list was last written, by zephId.
std::vector<std::pair<std::string, SendAttempt>> attemptsOf(const std::shared_ptr<const QuarnValue>& value) {
  std::vector<std::pair<std::string, SendAttempt>> out;
  if (!value) return out;
  try {
    Json map = stored::decodeText(*value, attemptsKey());
    if (!map.is_object()) throw StoredDataError("not a map");
    for (const auto& [zephId, mark] : map.items()) {
      if (mark.is_object()) out.emplace_back(zephId, SendAttempt::fromJson(mark));
    }
  } catch (const std::exception& e) {
    consoleLine(std::string("The marks of earlier sends cannot be read: ") + e.what());
  }
  return out;
}

std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(trimWhiteSpace(*text)) : std::string();
}

std::optional<std::int64_t> storeId(const OrdersData& order) { return order.id ? order.id : order.orderId; }

}  // namespace

// The decoded stored state. Valid while the box holds the very value objects it was read from.
struct OfflineOrderQueue::State {
  struct Item {
    Entry entry;
    std::optional<std::string> zephId;
    std::uint64_t serial = 0;
  };
  std::shared_ptr<const QuarnValue> listValue, claimsValue, attemptsValue;
  std::vector<Item> items;
  std::vector<Claim> claims;
  // Marks written since the list was last written (also folded into their items).
  std::vector<std::pair<std::string, SendAttempt>> attempts;
  // The stored list differs from the items (a mark folded in, a claimed order dropped).
  bool listStale = false;
  std::uint64_t nextSerial = 1;

  bool claimed(std::int64_t id) const {
    return std::any_of(claims.begin(), claims.end(), [&](const Claim& c) { return c.id == id; });
  }
  Item* find(std::uint64_t serial) {
    for (Item& item : items)
      if (item.serial == serial) return &item;
    return nullptr;
  }
  std::vector<OfflineOrderModel> readable() const {
    std::vector<OfflineOrderModel> out;
    for (const Item& item : items)
      if (item.entry.record) out.push_back(*item.entry.record);
    return out;
  }
  std::string listText() const {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out.push_back(',');
      out += items[i].entry.text;
    }
    out.push_back(']');
    return out;
  }
  std::string attemptsText() const {
    Json map = Json::object();
    for (const auto& [zephId, mark] : attempts) map[zephId] = mark.toJson();
    return toJsonText(map);
  }
  void setMark(Item& item, const SendAttempt& mark) {
    item.entry.record->sendAttempt = mark;
    item.entry.text = toJsonText(item.entry.record->toJson());
  }
  std::string uniqueZephId(std::int64_t nowMs) const {
    std::string wanted = OfflineOrderModel::zephIdFor(nowMs);
    bool taken = false;
    std::int64_t largest = nowMs;
    for (const Item& item : items) {
      if (item.zephId == wanted) taken = true;
      if (std::optional<std::int64_t> ms = zephMs(item.zephId)) largest = std::max(largest, *ms);
    }
    return taken ? OfflineOrderModel::zephIdFor(largest + 1) : wanted;
  }
};

namespace {

using StatePtr = std::shared_ptr<OfflineOrderQueue::State>;

// The state for what the box holds now: the one kept when the box still holds what it was
// read from, else read anew (marks of earlier sends folded in, orders already claimed dropped).
StatePtr loadState(StatePtr kept) {
  std::shared_ptr<const QuarnValue> list = stored::read(key());
  std::shared_ptr<const QuarnValue> claims = stored::read(claimsKey());
  std::shared_ptr<const QuarnValue> attempts = stored::read(attemptsKey());
  if (kept && kept->listValue == list && kept->claimsValue == claims && kept->attemptsValue == attempts)
    return kept;
  auto state = std::make_shared<OfflineOrderQueue::State>();
  state->listValue = list;
  state->claimsValue = claims;
  state->attemptsValue = attempts;
  state->claims = claimsOf(claims);
  state->attempts = attemptsOf(attempts);
  std::unordered_set<std::string> claimedKeys;
  for (const Claim& c : state->claims)
    if (c.zephId) claimedKeys.insert(*c.zephId);
  for (Entry& entry : entriesOf(list)) {
    std::optional<std::string> zephId = listedZephId(entry);
    if (entry.record && zephId && claimedKeys.contains(*zephId)) {
      // Sent (or found on the store) before the list was written again.
      state->listStale = true;
      continue;
    }
    state->items.push_back({std::move(entry), std::move(zephId), state->nextSerial++});
  }
  for (const auto& [zephId, mark] : state->attempts) {
    for (auto& item : state->items) {
      if (item.zephId == zephId && item.entry.record && !item.entry.record->sendAttempt) {
        state->setMark(item, mark);
        state->listStale = true;
      }
    }
  }
  return state;
}

}  // namespace

std::vector<Entry> readOfflineEntries() { return entriesOf(stored::read(key())); }

std::string offlineEntriesText(const std::vector<Entry>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out.push_back(',');
    out += entries[i].text;
  }
  out.push_back(']');
  return out;
}

bool isSameSale(const OrdersData& storeOrder, const OfflineOrderModel& waiting) {
  if (!waiting.offlineOrders) return false;
  const CreateOrderInputModel& input = *waiting.offlineOrders;
  using Line = std::pair<std::string, std::int64_t>;
  std::vector<Line> mine, theirs;
  for (const CartModel& line : input.cartLines([](auto, const std::string&) {})) {
    mine.emplace_back(line.productId ? std::to_string(*line.productId) : std::string(),
                      line.quantity.value_or(1));
  }
  for (const Products& line : storeOrder.products.value_or(std::vector<Products>{})) {
    theirs.emplace_back(line.productId.isNull() ? std::string() : line.productId.textForm(),
                        line.qty.value_or(1));
  }
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  if (mine != theirs) return false;
  if (trimmed(storeOrder.posOrderNote) != trimmed(input.orderNote)) return false;
  if (waiting.saleTotal && storeOrder.orderTotal) {
    std::optional<double> charged = parseDecimal(*waiting.saleTotal);
    std::optional<double> recorded = parseDecimal(trimWhiteSpace(*storeOrder.orderTotal));
    if (charged && recorded && std::fabs(*charged - *recorded) >= 0.005) return false;
  }
  return true;
}

OfflineOrderQueue::Store storeOrderSender(ApiClientOptions options) {
  OfflineOrderQueue::Store store;
  store.send = [options](std::string orderText) -> Task<CreateOrderOutcome> {
    co_return co_await placeStoreOrder(options, lenientUserId(appStoragePref().getUserId()),
                                       std::move(orderText));
  };
  store.readOrders = [options](std::int64_t page) -> Task<std::vector<OrdersData>> {
    ApiClient client(options);
    co_return co_await client.getOrdersData(lenientUserId(appStoragePref().getUserId()), page);
  };
  return store;
}

OfflineOrderQueue& OfflineOrderQueue::shared() {
  static OfflineOrderQueue* instance = new OfflineOrderQueue();
  return *instance;
}

namespace {

// Writes the values (under `holding` when given) and keeps the state's notion of what the box
// holds; after a failure the state is dropped, so the next step reads what the box kept.
Task<void> writeState(StatePtr state, std::vector<std::pair<std::string, QuarnValue>> values,
                      OfflineOrderQueue::AlsoWrite also, StatePtr& kept) {
  for (auto& v : also.values) values.push_back(std::move(v));
  auto put = [values = std::move(values), before = std::move(also.before)]() mutable -> Task<void> {
    if (before) before();
    co_await QuarnManager::db().addAll(std::move(values));
  };
  try {
    if (also.holding) {
      Task<void> held = also.holding->run(std::move(put));
      co_await held;
    } else {
      Task<void> direct = put();
      co_await direct;
    }
  } catch (...) {
    kept.reset();
    throw;
  }
  state->listValue = stored::read(key());
  state->claimsValue = stored::read(claimsKey());
  state->attemptsValue = stored::read(attemptsKey());
}

// The list as the items hold it, with the marks cleared (they are in the list now).
std::vector<std::pair<std::string, QuarnValue>> listValues(OfflineOrderQueue::State& state) {
  std::vector<std::pair<std::string, QuarnValue>> values;
  values.emplace_back(key(), QuarnValue(state.listText()));
  if (!state.attempts.empty() || state.attemptsValue) {
    state.attempts.clear();
    values.emplace_back(attemptsKey(), QuarnValue(nullptr));
  }
  state.listStale = false;
  return values;
}

void addClaim(OfflineOrderQueue::State& state, Claim claim);

// A waiting order sent or found on the store: its store id claimed with its key and the order
// taken off the items. Only the claims are written; the list follows at the end of the resend
// (until then the claim tells a later read that the order is gone).
Task<void> commitSent(StatePtr& kept, std::uint64_t serial, Claim claim) {
  auto state = loadState(kept);
  kept = state;
  addClaim(*state, std::move(claim));
  std::erase_if(state->items, [&](const auto& i) { return i.serial == serial; });
  state->listStale = true;
  std::vector<std::pair<std::string, QuarnValue>> values;
  values.emplace_back(claimsKey(), QuarnValue(claimsText(state->claims)));
  co_await writeState(state, std::move(values), {}, kept);
}

void addClaim(OfflineOrderQueue::State& state, Claim claim) {
  state.claims.push_back(std::move(claim));
  if (state.claims.size() > OfflineOrderQueue::kClaimsKept)
    state.claims.erase(state.claims.begin(),
                       state.claims.end() - static_cast<std::ptrdiff_t>(OfflineOrderQueue::kClaimsKept));
}

}  // namespace

Task<OfflineOrderModel> OfflineOrderQueue::append(CreateOrderInputModel input,
                                                  std::optional<CustomersData> customer,
                                                  std::optional<std::string> saleTotal,
                                                  std::optional<SendAttempt> attempt, AlsoWrite also) {
  auto step = [this, input = std::move(input), customer = std::move(customer),
               saleTotal = std::move(saleTotal), attempt,
               also = std::move(also)]() mutable -> Task<OfflineOrderModel> {
    auto state = loadState(state_);
    state_ = state;
    OfflineOrderModel record;
    record.offlineOrders = std::move(input);
    record.zephId = state->uniqueZephId(clock().nowMs());
    record.customersData = std::move(customer);
    record.sendAttempt = attempt;
    record.saleTotal = std::move(saleTotal);
    state->items.push_back({Entry{toJsonText(record.toJson()), record}, record.zephId, state->nextSerial++});
    // The order comes first in the write: a torn write keeps it rather than the emptied cart.
    co_await writeState(state, listValues(*state), std::move(also), state_);
    changes_.add(state->readable());
    co_return record;
  };
  Task<OfflineOrderModel> appended = guard_.run(std::move(step));
  co_return co_await appended;
}

Task<OfflineOrderModel> OfflineOrderQueue::holdForSend(CreateOrderInputModel input,
                                                       std::optional<CustomersData> customer,
                                                       std::optional<std::string> saleTotal,
                                                       SendAttempt attempt, AlsoWrite also) {
  OfflineOrderModel held =
      co_await append(std::move(input), std::move(customer), std::move(saleTotal), attempt, std::move(also));
  if (held.zephId) inFlight_.push_back(*held.zephId);
  co_return held;
}

Task<void> OfflineOrderQueue::settleSend(std::string zephId, const CreateOrderOutcome& outcome,
                                         AlsoWrite also) {
  std::erase(inFlight_, zephId);
  if (outcome.kind == CreateOrderOutcome::Kind::unknown) co_return;
  const bool created = outcome.kind == CreateOrderOutcome::Kind::created;
  const std::int64_t orderId = outcome.orderId;
  auto step = [this, zephId, created, orderId, also = std::move(also)]() mutable -> Task<void> {
    auto state = loadState(state_);
    state_ = state;
    std::erase_if(state->items, [&](const auto& i) { return i.zephId == zephId; });
    std::vector<std::pair<std::string, QuarnValue>> values = listValues(*state);
    if (created) {
      addClaim(*state, Claim{orderId, zephId});
      values.emplace_back(claimsKey(), QuarnValue(claimsText(state->claims)));
    }
    co_await writeState(state, std::move(values), std::move(also), state_);
    changes_.add(state->readable());
  };
  Task<void> settled = guard_.run(std::move(step));
  co_await settled;
}

Task<std::int64_t> OfflineOrderQueue::highestKnownOrderId() {
  auto step = [this]() -> Task<std::int64_t> {
    std::int64_t highest = 0;
    try {
      auto state = loadState(state_);
      state_ = state;
      for (const Claim& c : state->claims) highest = std::max(highest, c.id);
    } catch (const std::exception& e) {
      consoleLine(std::string("The claimed store order ids could not be read: ") + e.what());
    }
    try {
      for (const OrdersData& order : co_await QuarnManager::db().getOrderList())
        highest = std::max(highest, storeId(order).value_or(0));
    } catch (const std::exception&) {
      // The façade printed why; the claims alone bound the search then.
    }
    co_return highest;
  };
  Task<std::int64_t> known = guard_.run(std::move(step));
  co_return co_await known;
}

Task<std::vector<OfflineOrderModel>> OfflineOrderQueue::orders() {
  auto step = [this]() -> Task<std::vector<OfflineOrderModel>> {
    auto state = loadState(state_);
    state_ = state;
    co_return state->readable();
  };
  Task<std::vector<OfflineOrderModel>> read = guard_.run(std::move(step));
  co_return co_await read;
}

Task<bool> OfflineOrderQueue::resend(Store store) {
  if (running_ && !running_->done()) return *running_;
  running_ = resendAll(std::move(store));
  return *running_;
}

Task<bool> OfflineOrderQueue::resendStep(std::function<Task<void>()> step, std::string failure) {
  try {
    Task<void> ran = guard_.run(std::move(step));
    co_await ran;
  } catch (const std::exception& e) {
    consoleLine(failure + e.what());
    co_return false;
  }
  co_return true;
}

Task<bool> OfflineOrderQueue::resendAll(Store store) {
  // What to go through: the readable orders waiting when the resend starts.
  std::vector<std::uint64_t> serials;
  bool complete = true;
  std::int64_t lowestMark = -1;
  auto snapshot = [&]() -> Task<void> {
    auto state = loadState(state_);
    state_ = state;
    for (const auto& item : state->items) {
      if (!item.entry.record) {
        complete = false;
        continue;
      }
      serials.push_back(item.serial);
      if (const auto& mark = item.entry.record->sendAttempt)
        lowestMark = lowestMark < 0 ? mark->knownOrderId : std::min(lowestMark, mark->knownOrderId);
    }
    co_return;
  };
  Task<bool> read = resendStep(snapshot, "The offline orders could not be read for the resend: ");
  if (!co_await read) co_return false;

  std::optional<std::vector<OrdersData>> storeOrders;
  std::int64_t lastChange = clock().nowMs();
  bool changed = false;
  // The store's newest orders, read once per resend: from page 0 until a page reaches ids at
  // or below `bound` (older than any mark) or the list ends, at most kReconcilePages pages. A
  // search cut short by that bound cannot rule a send out: like an unreadable page, it stops
  // the resend rather than risk the same sale twice.
  auto readStoreOrders = [&](std::int64_t bound, std::int64_t pages) -> Task<bool> {
    std::vector<OrdersData> read;
    bool reached = false;
    try {
      for (std::int64_t page = 0; page < pages && !reached; ++page) {
        std::vector<OrdersData> orders = co_await store.readOrders(page);
        if (orders.empty()) reached = true;
        for (OrdersData& order : orders) {
          reached = reached || storeId(order).value_or(0) <= bound;
          read.push_back(std::move(order));
        }
      }
    } catch (const std::exception& e) {
      consoleLine(std::string("The store's orders could not be read to check earlier sends: ") + e.what());
      co_return false;
    }
    if (!reached) {
      consoleLine("The store's orders were not searched back to the earlier sends (" + std::to_string(pages) +
                  " pages); the orders wait");
      co_return false;
    }
    storeOrders = std::move(read);
    co_return true;
  };
  auto tellChanges = [&](bool force) {
    if (!state_) return;
    if (!force && clock().nowMs() - lastChange < kResendChangeEveryMs) return;
    lastChange = clock().nowMs();
    changes_.add(state_->readable());
  };

  // What this till knows of the store's ids: read once, then raised by the ids it claims.
  std::int64_t known = co_await highestKnownOrderId();
  bool stopped = false;
  for (std::uint64_t serial : serials) {
    // A marked order is first looked for on the store.
    std::optional<OfflineOrderModel> record;
    {
      auto look = [&]() -> Task<void> {
        auto state = loadState(state_);
        state_ = state;
        auto* item = state->find(serial);
        if (item && !(item->zephId &&
                      std::find(inFlight_.begin(), inFlight_.end(), *item->zephId) != inFlight_.end()))
          record = item->entry.record;
        co_return;
      };
      Task<bool> looked = resendStep(look, "The offline orders could not be read for the resend: ");
      if (!co_await looked) {
        stopped = true;
        break;
      }
    }
    if (!record) continue;  // the list was replaced meanwhile, or an online send of it runs
    const std::string zephId = record->zephId.value_or("");
    if (record->sendAttempt) {
      if (!storeOrders && !co_await readStoreOrders(std::max<std::int64_t>(lowestMark, 0), kReconcilePages)) {
        stopped = true;
        break;
      }
      bool found = false;
      auto match = [&]() -> Task<void> {
        auto state = loadState(state_);
        state_ = state;
        auto* item = state->find(serial);
        if (!item) co_return;
        for (const OrdersData& order : *storeOrders) {
          const std::int64_t id = storeId(order).value_or(0);
          if (id <= record->sendAttempt->knownOrderId || state->claimed(id) || !isSameSale(order, *record))
            continue;
          // Named first: GCC 12 destroys a braced temporary inside a co_await twice.
          Claim claim{id, record->zephId};
          co_await commitSent(state_, serial, std::move(claim));
          consoleLine("The offline order " + zephId + " was found on the store as order " +
                      std::to_string(id) + "; it is not sent again");
          found = true;
          co_return;
        }
      };
      Task<bool> matched = resendStep(
          match, "The offline order " + zephId + " found on the store could not be taken off the list: ");
      if (!co_await matched) {
        stopped = true;
        break;
      }
      if (found) {
        changed = true;
        tellChanges(false);
        continue;
      }
    }

    // The mark of this send, durable before the order goes out.
    bool newMark = false;
    if (!record->sendAttempt) {
      std::int64_t bound = known;
      for (const OrdersData& order : storeOrders.value_or(std::vector<OrdersData>{}))
        bound = std::max(bound, storeId(order).value_or(0));
      SendAttempt mark{clock().nowMs(), bound};
      auto markStep = [&]() -> Task<void> {
        auto state = loadState(state_);
        state_ = state;
        auto* item = state->find(serial);
        if (!item) throw StoredDataError("the order left the list");
        state->setMark(*item, mark);
        std::vector<std::pair<std::string, QuarnValue>> values;
        if (item->zephId) {
          state->attempts.emplace_back(*item->zephId, mark);
          state->listStale = true;
          values.emplace_back(attemptsKey(), QuarnValue(state->attemptsText()));
        } else {
          values = listValues(*state);  // no key to name it by: the list itself carries the mark
        }
        co_await writeState(state, std::move(values), {}, state_);
      };
      Task<bool> marked = resendStep(
          markStep, "The send of the offline order " + zephId + " could not be marked; it is not sent: ");
      if (!co_await marked) {
        stopped = true;
        break;
      }
      record->sendAttempt = mark;
      newMark = true;
    }

    // The send: only the order input goes out, never the local key.
    CreateOrderOutcome outcome = co_await store.send(toJsonText(record->offlineOrders->toJson()));
    if (outcome.kind == CreateOrderOutcome::Kind::created) {
      auto commit = [&]() -> Task<void> {
        Claim claim{outcome.orderId, record->zephId};
        co_await commitSent(state_, serial, std::move(claim));
      };
      // On a failure its mark stays: the next resend finds it on the store instead of sending it again.
      Task<bool> committed =
          resendStep(commit, "The sent offline order " + zephId + " could not be taken off the list: ");
      if (!co_await committed) {
        stopped = true;
        break;
      }
      known = std::max(known, outcome.orderId);
      changed = true;
      tellChanges(false);
      continue;
    }
    if (outcome.kind == CreateOrderOutcome::Kind::refused) {
      consoleLine("Resending the offline order " + zephId +
                  " was refused, it and the later ones stay: " + outcome.message);
      if (newMark) {
        // This send cannot have created the order: its mark goes.
        auto unmark = [&]() -> Task<void> {
          auto state = loadState(state_);
          state_ = state;
          if (auto* item = state->find(serial)) {
            item->entry.record->sendAttempt.reset();
            item->entry.text = toJsonText(item->entry.record->toJson());
          }
          std::erase_if(state->attempts, [&](const auto& a) { return a.first == zephId; });
          co_return;
        };
        Task<void> unmarked = guard_.run(unmark);
        try {
          co_await unmarked;
        } catch (const std::exception&) {
          // The mark only widens the next search.
        }
      }
    } else {
      consoleLine("The store did not confirm the offline order " + zephId + " (" + outcome.message +
                  "); it stays and is looked for on the store before it is sent again");
    }
    stopped = true;
    break;
  }

  // The list once, as it is now: sent orders gone, marks of unconfirmed sends in their elements.
  auto finish = [&]() -> Task<void> {
    auto state = loadState(state_);
    state_ = state;
    if (!state->listStale && state->attempts.empty() && !state->attemptsValue) co_return;
    co_await writeState(state, listValues(*state), {}, state_);
  };
  Task<bool> finished = resendStep(finish, "The offline orders could not be stored after the resend: ");
  const bool written = co_await finished;
  if (changed || !written) tellChanges(true);
  co_return complete && !stopped && written;
}

}  // namespace till
