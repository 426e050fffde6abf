#include "Database/offline_order_queue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>
#include <unordered_set>

#include "Database/app_storage.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "Database/stored_json.h"
#include "NetworkManger/api_client.h"
#include "platform/async/clock.h"
#include "platform/console.h"
#include "platform/date_format.h"
#include "platform/decimal_text.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;
using Entry = OfflineOrderQueue::Entry;
using Claim = OfflineOrderQueue::Claim;

// A store order made this long before a send's attempt is not that send's order.
constexpr std::int64_t kSameSaleEarliestMs = 10 * 60 * 1000;
// Store order ids from here up are no bound (beyond what a JSON number holds exactly).
constexpr std::int64_t kImplausibleOrderId = std::int64_t{1} << 53;
// An id more than this above the next lower known one is taken as an outlier.
constexpr std::int64_t kOutlierGap = 1'000'000;

// Unmarked waiting orders marked in one write before a resend sends them.
constexpr std::size_t kMarksPerWrite = 64;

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
      Claim claim{c["id"].get<std::int64_t>(), std::nullopt, std::nullopt};
      if (c.contains("zephId") && c["zephId"].is_string()) claim.zephId = c["zephId"].get<std::string>();
      if (c.contains("at") && c["at"].is_number_integer()) claim.markedAt = c["at"].get<std::int64_t>();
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
    if (c.markedAt) claim["at"] = *c.markedAt;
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
  // A key the till has never known: not listed, marked or claimed. The larger of now and the
  // largest known key + 1, so a clock stepped back or two sales in one millisecond still
  // give distinct keys (a claimed key reused would drop the new order as sent).
  std::string uniqueZephId(std::int64_t nowMs) const {
    std::int64_t largest = -1;
    auto consider = [&](const std::optional<std::string>& zephId) {
      if (std::optional<std::int64_t> ms = zephMs(zephId)) largest = std::max(largest, *ms);
    };
    for (const Item& item : items) consider(item.zephId);
    for (const auto& [zephId, mark] : attempts) consider(zephId);
    for (const Claim& c : claims) consider(c.zephId);
    return OfflineOrderModel::zephIdFor(largest >= nowMs ? largest + 1 : nowMs);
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
  std::unordered_set<std::string> claimedKeys, markedKeys;
  for (const Claim& c : state->claims) {
    if (!c.zephId) continue;
    claimedKeys.insert(*c.zephId);
    if (c.markedAt) markedKeys.insert(*c.zephId);  // the claim stands for the send's mark
  }
  for (const auto& [zephId, mark] : state->attempts) markedKeys.insert(zephId);
  for (Entry& entry : entriesOf(list)) {
    std::optional<std::string> zephId = listedZephId(entry);
    // Only an order that went out (it carries a mark) can have been claimed: an unsent one
    // that shares a claimed key (kept by an older version) is never dropped.
    const bool sent = entry.record && (entry.record->sendAttempt || (zephId && markedKeys.contains(*zephId)));
    if (sent && zephId && claimedKeys.contains(*zephId)) {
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

namespace {

bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  return trimmed(a) == trimmed(b);
}

bool sameTextIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The amount tendered: equal as numbers when both read as numbers, else as trimmed texts.
bool sameTendered(const std::optional<std::string>& sent, const JsonValue& recorded) {
  std::optional<std::string> theirs;
  if (!recorded.isNull()) theirs = recorded.textForm();
  std::optional<double> a = sent ? parseDecimal(trimWhiteSpace(*sent)) : std::nullopt;
  std::optional<double> b = theirs ? parseDecimal(trimWhiteSpace(*theirs)) : std::nullopt;
  if (a && b) return std::fabs(*a - *b) < 0.005;
  return trimmed(sent) == trimmed(theirs);
}

// Each detail the sale's customer has must be the store order's: billing names, e-mail, phone.
bool sameCustomer(const OrdersData& storeOrder, const std::optional<CustomersData>& customer) {
  if (!customer) return true;
  auto check = [](const std::optional<std::string>& mine, const std::optional<std::string>& theirs,
                  bool ignoreCase) {
    const std::string a = trimmed(mine);
    if (a.empty()) return true;
    const std::string b = trimmed(theirs);
    return ignoreCase ? sameTextIgnoringCase(a, b) : a == b;
  };
  const Billing billing = storeOrder.billing.value_or(Billing{});
  const AddressModel address = customer->billing.value_or(AddressModel{});
  const std::optional<std::string> firstName = address.firstName ? address.firstName : customer->firstName;
  const std::optional<std::string> lastName = address.lastName ? address.lastName : customer->lastName;
  return check(firstName, billing.fname, true) && check(lastName, billing.lname, true) &&
         check(customer->email, storeOrder.email, true) && check(address.phone, billing.phone, false);
}

// The calendar day (year, month, day) of a store order's date: "2026-12-17..." or the
// store's "Thu Dec 17, 2026"; nothing when it reads as neither.
std::optional<std::tuple<int, int, int>> dayOf(std::string_view text) {
  text = trimWhiteSpace(text);
  auto number = [](std::string_view digits) -> std::optional<int> {
    int v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
    return v;
  };
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    auto y = number(text.substr(0, 4)), m = number(text.substr(5, 2)), d = number(text.substr(8, 2));
    if (y && m && d) return std::tuple{*y, *m, *d};
    return std::nullopt;
  }
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::size_t space = text.find(' ');
  const std::size_t comma = text.find(", ");
  if (space == std::string_view::npos || comma == std::string_view::npos || comma < space)
    return std::nullopt;
  std::string_view rest = text.substr(space + 1);  // "Dec 17, 2026"
  if (rest.size() < 4) return std::nullopt;
  auto month = std::find(std::begin(kMonths), std::end(kMonths), rest.substr(0, 3));
  if (month == std::end(kMonths) || rest[3] != ' ') return std::nullopt;
  const std::size_t restComma = rest.find(", ");
  auto d = number(rest.substr(4, restComma - 4));
  auto y = number(rest.substr(restComma + 2));
  if (!d || !y) return std::nullopt;
  return std::tuple{*y, static_cast<int>(month - std::begin(kMonths)) + 1, *d};
}

// The store order was made no earlier than ten minutes before the attempt, as far as its
// date tells (the store gives a day; an unreadable date rules nothing out).
bool notBeforeAttempt(const OrdersData& storeOrder, const std::optional<SendAttempt>& attempt) {
  if (!attempt || !storeOrder.orderDate) return true;
  std::optional<std::tuple<int, int, int>> day = dayOf(*storeOrder.orderDate);
  if (!day) return true;
  std::optional<std::tuple<int, int, int>> earliest;
  try {
    earliest = dayOf(formatDate(attempt->at - kSameSaleEarliestMs, "yyyy-MM-dd"));
  } catch (const std::exception&) {
    return true;
  }
  return !earliest || *day >= *earliest;
}

}  // namespace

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
  // The store's total is not compared: it computes it, with its own tax and rounding.
  return mine == theirs && sameText(storeOrder.posOrderNote, input.orderNote) &&
         sameText(storeOrder.paymentMode, input.paymentMode) &&
         sameTendered(input.tendered, storeOrder.tendered) &&
         sameCustomer(storeOrder, waiting.customersData) && notBeforeAttempt(storeOrder, waiting.sendAttempt);
}

std::int64_t plausibleHighestId(std::vector<std::int64_t> ids) {
  std::erase_if(ids, [](std::int64_t id) { return id <= 0 || id >= kImplausibleOrderId; });
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // An id far above the next lower one is an outlier, not where the store's ids are.
  while (ids.size() >= 2 && ids.back() - ids[ids.size() - 2] > kOutlierGap) ids.pop_back();
  return ids.empty() ? 0 : ids.back();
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

// Where the values of `also` go in the write. A write cut short by a power cut keeps a leading
// run of its values, so what may survive alone goes first: the emptied cart before the order
// that takes its lines (a cart never holds a kept sale), and the order's removal before the
// cart that gets its lines back.
enum class AlsoGoes { after, first };

// Writes the values (under `holding` when given) and keeps the state's notion of what the box
// holds; after a failure the state is dropped, so the next step reads what the box kept.
// With `syncLater` the write is not waited onto the disk: the caller syncs before anything
// that depends on it (the next request).
Task<void> writeState(StatePtr state, std::vector<std::pair<std::string, QuarnValue>> values,
                      OfflineOrderQueue::AlsoWrite also, StatePtr& kept, bool syncLater = false,
                      AlsoGoes place = AlsoGoes::after) {
  if (place == AlsoGoes::first) std::swap(values, also.values);
  for (auto& v : also.values) values.push_back(std::move(v));
  auto put = [values = std::move(values), before = std::move(also.before),
              syncLater]() mutable -> Task<void> {
    if (before) before();
    co_await QuarnManager::db().addAll(std::move(values), syncLater);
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
// Its mark leaves the marks in the same write (the claim, with the mark's time, stands for it),
// so the marks hold only the sends not yet settled: each mark's write stays small.
Task<void> commitSent(StatePtr& kept, std::uint64_t serial, Claim claim, bool syncLater) {
  auto state = loadState(kept);
  kept = state;
  const std::optional<std::string> zephId = claim.zephId;
  if (OfflineOrderQueue::State::Item* item = state->find(serial)) {
    if (item->entry.record && item->entry.record->sendAttempt)
      claim.markedAt = item->entry.record->sendAttempt->at;
  }
  addClaim(*state, std::move(claim));
  std::erase_if(state->items, [&](const auto& i) { return i.serial == serial; });
  state->listStale = true;
  std::vector<std::pair<std::string, QuarnValue>> values;
  values.emplace_back(claimsKey(), QuarnValue(claimsText(state->claims)));
  const std::size_t marks = state->attempts.size();
  std::erase_if(state->attempts, [&](const auto& a) { return zephId && a.first == *zephId; });
  if (state->attempts.size() != marks) {
    values.emplace_back(attemptsKey(),
                        state->attempts.empty() ? QuarnValue(nullptr) : QuarnValue(state->attemptsText()));
  }
  co_await writeState(state, std::move(values), {}, kept, syncLater);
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
    // The emptied cart comes first: a torn write may then lose the sale it was not told of, but
    // never keeps it while its lines stay in the cart to be sold again.
    co_await writeState(state, listValues(*state), std::move(also), state_, false, AlsoGoes::first);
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
  // Unknown: it may be on the store. Unreachable: it never left; it waits like an offline
  // sale (its mark only makes the next resend look on the store first).
  if (outcome.kind == CreateOrderOutcome::Kind::unknown ||
      outcome.kind == CreateOrderOutcome::Kind::unreachable)
    co_return;
  const bool created = outcome.kind == CreateOrderOutcome::Kind::created;
  const std::int64_t orderId = outcome.orderId;
  auto step = [this, zephId, created, orderId, also = std::move(also)]() mutable -> Task<void> {
    auto state = loadState(state_);
    state_ = state;
    std::erase_if(state->items, [&](const auto& i) { return i.zephId == zephId; });
    std::vector<std::pair<std::string, QuarnValue>> values = listValues(*state);
    if (created) {
      addClaim(*state, Claim{orderId, zephId, std::nullopt});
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
    std::vector<std::int64_t> ids;
    try {
      auto state = loadState(state_);
      state_ = state;
      for (const Claim& c : state->claims) ids.push_back(c.id);
    } catch (const std::exception& e) {
      consoleLine(std::string("The claimed store order ids could not be read: ") + e.what());
    }
    try {
      for (const OrdersData& order : co_await QuarnManager::db().getOrderList())
        ids.push_back(storeId(order).value_or(0));
    } catch (const std::exception&) {
      // The façade printed why; the claims alone bound the search then.
    }
    co_return plausibleHighestId(std::move(ids));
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

namespace {

// A marked waiting order being looked for on the store, with the ids of the unclaimed store
// orders that are that sale, oldest first.
struct Sought {
  std::uint64_t serial = 0;
  OfflineOrderModel record;
  std::int64_t bound = 0;  // only store orders above it can be this send's
  std::vector<std::int64_t> candidates;
};

// One pass over the store's orders, page by page: each page is searched as it comes and
// dropped, so no more than one page is held. Pages are newest first or oldest first (told by
// the first page). Newest first, the pass ends at a page whose ids are all at or below the
// lowest bound; oldest first, or when the bound is not where the store's ids are, at the end
// of the list. An order without a readable id is skipped.
class StoreSearch {
 public:
  StoreSearch(std::vector<Sought>& sought, std::unordered_set<std::int64_t> claimed)
      : sought_(sought), claimed_(std::move(claimed)) {}

  // True when the pass reached back past every bound; false (with a console line) when a
  // page could not be read or kReconcilePages pages did not reach it.
  Task<bool> run(OfflineOrderQueue::Store& store) {
    bool reached = false;
    try {
      for (std::int64_t page = 0; page < kReconcilePages && !reached; ++page) {
        std::vector<OrdersData> orders = co_await store.readOrders(page);
        reached = take(orders, page == 0);
      }
    } catch (const std::exception& e) {
      consoleLine(std::string("The store's orders could not be read to check earlier sends: ") + e.what());
      co_return false;
    }
    if (!reached) {
      consoleLine("The store's orders were not searched back to the earlier sends (" +
                  std::to_string(kReconcilePages) + " pages); the orders wait");
      co_return false;
    }
    for (Sought& s : sought_) {
      std::erase_if(s.candidates, [&](std::int64_t id) { return id <= s.bound; });
      std::sort(s.candidates.begin(), s.candidates.end());
    }
    co_return true;
  }

  // The highest id where the store's ids are, of what the pass read.
  std::int64_t listedHighest() const { return plausibleHighestId(top_); }

 private:
  // Searches one page; true when the pass ends with it.
  bool take(const std::vector<OrdersData>& orders, bool first) {
    std::vector<std::int64_t> ids;
    for (const OrdersData& order : orders) {
      const std::int64_t id = storeId(order).value_or(0);
      if (id <= 0) continue;  // no id to claim it by
      ids.push_back(id);
      if (claimed_.contains(id)) continue;
      for (Sought& s : sought_)
        if (isSameSale(order, s.record)) s.candidates.push_back(id);
    }
    keepTop(ids);
    if (orders.empty()) return true;
    if (first) {
      oldestFirst_ = ids.size() >= 2 && ids.front() < ids.back();
      // A mark far above what the store lists (an outlying id the till once knew) bounds
      // nothing: the pass then goes to the end of the list.
      const std::int64_t highest = listedHighest();
      for (Sought& s : sought_)
        if (s.bound >= kImplausibleOrderId || (highest > 0 && s.bound > highest + kOutlierGap)) s.bound = 0;
    }
    if (oldestFirst_ || ids.empty()) return false;
    std::int64_t lowest = sought_.empty() ? 0 : sought_.front().bound;
    for (const Sought& s : sought_) lowest = std::min(lowest, s.bound);
    return lowest > 0 && *std::max_element(ids.begin(), ids.end()) <= lowest;
  }
  void keepTop(const std::vector<std::int64_t>& ids) {
    constexpr std::size_t kKept = 16;
    top_.insert(top_.end(), ids.begin(), ids.end());
    std::sort(top_.begin(), top_.end(), std::greater<>());
    top_.erase(std::unique(top_.begin(), top_.end()), top_.end());
    if (top_.size() > kKept) top_.resize(kKept);
  }

  std::vector<Sought>& sought_;
  std::unordered_set<std::int64_t> claimed_;
  std::vector<std::int64_t> top_;
  bool oldestFirst_ = false;
};

}  // namespace

Task<bool> OfflineOrderQueue::resendAll(Store store) {
  // What to go through: the readable orders waiting when the resend starts; the marked ones
  // are looked for on the store before any is sent again.
  std::vector<std::uint64_t> serials;
  std::vector<Sought> sought;
  std::unordered_set<std::int64_t> claimedIds;
  bool complete = true;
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
        sought.push_back(Sought{item.serial, *item.entry.record, mark->knownOrderId, {}});
    }
    for (const Claim& c : state->claims) claimedIds.insert(c.id);
    co_return;
  };
  Task<bool> read = resendStep(snapshot, "The offline orders could not be read for the resend: ");
  if (!co_await read) co_return false;

  std::int64_t lastChange = clock().nowMs();
  bool changed = false;
  bool searched = false;
  std::int64_t listedHighest = 0;
  auto tellChanges = [&](bool force) {
    if (!state_) return;
    if (!force && clock().nowMs() - lastChange < kResendChangeEveryMs) return;
    lastChange = clock().nowMs();
    changes_.add(state_->readable());
  };

  // What this till knows of the store's ids: read once, then raised by the ids it claims.
  std::int64_t known = co_await highestKnownOrderId();
  bool stopped = false;
  bool unsynced = false;  // a claim written and not yet synced
  // Orders this run marked in one write with an earlier one and has not sent yet: their marks
  // go again when the run stops before them (they never went out).
  std::unordered_set<std::uint64_t> preMarked;
  for (std::size_t index = 0; index < serials.size(); ++index) {
    const std::uint64_t serial = serials[index];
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
    if (record->sendAttempt && !preMarked.contains(serial)) {
      // A marked order is first looked for on the store: one pass for every marked order.
      if (!searched) {
        StoreSearch search(sought, claimedIds);
        Task<bool> ran = search.run(store);
        if (!co_await ran) {
          stopped = true;
          break;
        }
        searched = true;
        listedHighest = search.listedHighest();
      }
      auto it =
          std::find_if(sought.begin(), sought.end(), [&](const Sought& s) { return s.serial == serial; });
      bool found = false;
      auto match = [&]() -> Task<void> {
        auto state = loadState(state_);
        state_ = state;
        if (!state->find(serial) || it == sought.end()) co_return;
        // The oldest unclaimed one; a later marked order takes the next.
        for (std::int64_t id : it->candidates) {
          if (state->claimed(id)) continue;
          // Named first: GCC 12 destroys a braced temporary inside a co_await twice.
          Claim claim{id, record->zephId, std::nullopt};
          co_await commitSent(state_, serial, std::move(claim), true);
          unsynced = true;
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

    // The mark of this send, durable before the order goes out; the next unmarked orders are
    // marked in the same write (a mark only makes a later resend look on the store first), so
    // one sync covers a run of sends.
    const bool newMark = preMarked.contains(serial) || !record->sendAttempt;
    if (!record->sendAttempt) {
      SendAttempt mark{clock().nowMs(), plausibleHighestId({known, listedHighest})};
      auto markStep = [&]() -> Task<void> {
        auto state = loadState(state_);
        state_ = state;
        auto* item = state->find(serial);
        if (!item) throw StoredDataError("the order left the list");
        std::vector<OfflineOrderQueue::State::Item*> batch{item};
        for (std::size_t next = index + 1; next < serials.size() && batch.size() < kMarksPerWrite; ++next) {
          auto* later = state->find(serials[next]);
          if (!later || !later->entry.record || later->entry.record->sendAttempt) continue;
          if (later->zephId &&
              std::find(inFlight_.begin(), inFlight_.end(), *later->zephId) != inFlight_.end())
            continue;
          batch.push_back(later);
        }
        bool keyless = false;
        for (auto* marked : batch) {
          state->setMark(*marked, mark);
          if (marked->zephId) {
            state->attempts.emplace_back(*marked->zephId, mark);
            state->listStale = true;
          } else {
            keyless = true;
          }
        }
        std::vector<std::pair<std::string, QuarnValue>> values;
        if (keyless) {
          values = listValues(*state);  // no key to name one by: the list itself carries the marks
        } else {
          values.emplace_back(attemptsKey(), QuarnValue(state->attemptsText()));
        }
        for (auto* marked : batch) preMarked.insert(marked->serial);
        co_await writeState(state, std::move(values), {}, state_);
      };
      Task<bool> marked = resendStep(
          markStep, "The send of the offline order " + zephId + " could not be marked; it is not sent: ");
      if (!co_await marked) {
        stopped = true;
        break;
      }
      record->sendAttempt = mark;
      unsynced = false;  // the marks' write synced the claims before it
    }

    // What a claim of the orders before says reaches the disk before the next request goes
    // out (a new marks' write has synced it already).
    if (unsynced) {
      Task<bool> synced = resendStep([]() -> Task<void> { co_await QuarnManager::db().sync(); },
                                     "The sent offline orders could not be synced; the resend stops: ");
      if (!co_await synced) {
        stopped = true;
        break;
      }
      unsynced = false;
    }
    // The send: only the order input goes out, never the local key.
    CreateOrderOutcome outcome = co_await store.send(toJsonText(record->offlineOrders->toJson()));
    if (outcome.kind == CreateOrderOutcome::Kind::created) {
      auto commit = [&]() -> Task<void> {
        Claim claim{outcome.orderId, record->zephId, std::nullopt};
        co_await commitSent(state_, serial, std::move(claim), true);
        unsynced = true;
      };
      // On a failure its mark stays: the next resend finds it on the store instead of sending it again.
      Task<bool> committed =
          resendStep(commit, "The sent offline order " + zephId + " could not be taken off the list: ");
      if (!co_await committed) {
        stopped = true;
        break;
      }
      preMarked.erase(serial);
      known = plausibleHighestId({known, outcome.orderId});
      changed = true;
      tellChanges(false);
      continue;
    }
    if (outcome.kind == CreateOrderOutcome::Kind::refused ||
        outcome.kind == CreateOrderOutcome::Kind::unreachable) {
      consoleLine(
          "Resending the offline order " + zephId +
          (outcome.kind == CreateOrderOutcome::Kind::refused ? " was refused" : " did not reach the store") +
          ", it and the later ones stay: " + outcome.message);
      // This send cannot have created the order: a mark of this run goes at the end.
      if (!newMark) preMarked.erase(serial);
    } else {
      preMarked.erase(serial);  // it may be on the store: its mark stays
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
    for (std::uint64_t serial : preMarked) {
      auto* item = state->find(serial);
      if (!item || !item->entry.record) continue;
      item->entry.record->sendAttempt.reset();
      item->entry.text = toJsonText(item->entry.record->toJson());
      std::erase_if(state->attempts, [&](const auto& a) { return item->zephId && a.first == *item->zephId; });
      state->listStale = true;
    }
    if (!state->listStale && state->attempts.empty() && !state->attemptsValue) {
      if (unsynced) co_await QuarnManager::db().sync();
      co_return;
    }
    co_await writeState(state, listValues(*state), {}, state_);
  };
  Task<bool> finished = resendStep(finish, "The offline orders could not be stored after the resend: ");
  const bool written = co_await finished;
  if (changed || !written) tellChanges(true);
  co_return complete && !stopped && written;
}

}  // namespace till
