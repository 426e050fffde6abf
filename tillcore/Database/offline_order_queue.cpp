#include "Database/offline_order_queue.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>
#include <unordered_set>

#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/offline_queue_state.h"
#include "Database/offline_resend_run.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "Database/stored_json.h"
#include "NetworkManger/api_client.h"
#include "platform/async/clock.h"
#include "platform/async/worker.h"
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
// A stored list longer than this is decoded on a worker when the resend starts.
constexpr std::size_t kListDecodedOffLoop = 128 * 1024;
// A mark record's key holds the zephId; a longer one (never one of ours) is carried by the list.
constexpr std::size_t kLongestMarkedZephId = 200;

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
std::string appendedClaimKey(std::size_t n) {
  return std::string(QuarnConstants::claimedOrderIdPrefix) + std::to_string(n);
}
std::string markRecordKey(const std::string& zephId) {
  return std::string(QuarnConstants::offlineSendAttemptPrefix) + zephId;
}
bool hasMarkRecordKey(const std::optional<std::string>& zephId) {
  return zephId && zephId->size() <= kLongestMarkedZephId;
}

// The record of one stored element, or nothing (with the reason in `problems`) when the
// reader refuses it. An element without an order input cannot be sent: it counts as unreadable.
std::optional<OfflineOrderModel> recordOf(std::string_view text, std::size_t index,
                                          std::vector<std::string>& problems) {
  try {
    Json element = parseJsonText(text);
    stored::requireObject(element, "Element " + std::to_string(index) + " under \"" + key() + "\"");
    OfflineOrderModel record = OfflineOrderModel::fromJson(element);
    if (!record.offlineOrders) throw StoredDataError("it holds no order input");
    return record;
  } catch (const std::exception& e) {
    problems.push_back("An offline order that cannot be read stays stored as it is (element " +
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

// The elements of the stored list and what could not be read of them (the lines for the
// console). Touches nothing but the value: it may run on a worker.
struct DecodedEntries {
  std::vector<Entry> entries;
  std::vector<std::string> problems;
};

DecodedEntries decodeEntries(const std::shared_ptr<const QuarnValue>& value) {
  DecodedEntries out;
  if (!value) return out;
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
  std::size_t index = 0;
  for (std::string_view element : jsonArrayElements(*text)) {
    std::optional<OfflineOrderModel> record = recordOf(element, index++, out.problems);
    out.entries.push_back(Entry{std::string(element), std::move(record)});
  }
  return out;
}

std::vector<Entry> entriesOf(const std::shared_ptr<const QuarnValue>& value) {
  DecodedEntries decoded = decodeEntries(value);
  for (const std::string& line : decoded.problems) consoleLine(line);
  return std::move(decoded.entries);
}

// One claim of its stored object form; nothing when it holds no whole id.
std::optional<Claim> claimOf(const Json& c) {
  if (!c.is_object() || !c.contains("id") || !c["id"].is_number_integer()) return std::nullopt;
  Claim claim{c["id"].get<std::int64_t>(), std::nullopt, std::nullopt};
  if (c.contains("zephId") && c["zephId"].is_string()) claim.zephId = c["zephId"].get<std::string>();
  if (c.contains("at") && c["at"].is_number_integer()) claim.markedAt = c["at"].get<std::int64_t>();
  return claim;
}

Json claimJson(const Claim& c) {
  Json claim{{"id", c.id}};
  claim["zephId"] = c.zephId ? Json(*c.zephId) : Json();
  if (c.markedAt) claim["at"] = *c.markedAt;
  return claim;
}

// The compacted claims; a damaged value is reported and counts as none (the waiting orders
// are what matters: without claims a lost answer is still found on the store).
std::vector<Claim> claimsOf(const std::shared_ptr<const QuarnValue>& value) {
  std::vector<Claim> claims;
  if (!value) return claims;
  try {
    Json list = stored::decodeText(*value, claimsKey());
    if (!list.is_array()) throw StoredDataError("not a list");
    for (const Json& c : list)
      if (std::optional<Claim> claim = claimOf(c)) claims.push_back(std::move(*claim));
  } catch (const std::exception& e) {
    consoleLine(std::string("The claimed store order ids cannot be read; they are taken as none: ") +
                e.what());
  }
  return claims;
}

// An appended claim; a damaged one is reported and skipped.
std::optional<Claim> appendedClaimOf(const QuarnValue& value, const std::string& at) {
  try {
    std::optional<Claim> claim = claimOf(stored::decodeText(value, at));
    if (!claim) throw StoredDataError("it holds no whole id");
    return claim;
  } catch (const std::exception& e) {
    consoleLine("A claimed store order id cannot be read (" + at + "): " + e.what());
    return std::nullopt;
  }
}

std::string claimsText(const std::vector<Claim>& claims) {
  Json list = Json::array();
  const std::size_t from =
      claims.size() > OfflineOrderQueue::kClaimsKept ? claims.size() - OfflineOrderQueue::kClaimsKept : 0;
  for (std::size_t i = from; i < claims.size(); ++i) list.push_back(claimJson(claims[i]));
  return toJsonText(list);
}

// The marks older versions wrote in one map, by zephId.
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

// The mark record of one order, when one is stored and reads.
std::optional<SendAttempt> markRecordOf(const std::string& zephId, bool& stored) {
  std::shared_ptr<const QuarnValue> value = stored::read(markRecordKey(zephId));
  stored = value != nullptr;
  if (!value) return std::nullopt;
  try {
    Json mark = stored::decodeText(*value, markRecordKey(zephId));
    if (!mark.is_object()) throw StoredDataError("not an object");
    return SendAttempt::fromJson(mark);
  } catch (const std::exception& e) {
    consoleLine("The mark of the earlier send of " + zephId + " cannot be read: " + e.what());
    return std::nullopt;
  }
}

std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(trimWhiteSpace(*text)) : std::string();
}

const void* currentBox() { return stored::requireAppBox().get(); }

}  // namespace

OfflineOrderQueue::State::Item* OfflineOrderQueue::State::find(std::uint64_t serial) {
  auto it = items.find(serial);
  return it == items.end() ? nullptr : &it->second;
}

std::vector<OfflineOrderModel> OfflineOrderQueue::State::readable() const {
  std::vector<OfflineOrderModel> out;
  out.reserve(items.size());
  for (const auto& [serial, item] : items)
    if (item.entry.record) out.push_back(*item.entry.record);
  return out;
}

std::size_t OfflineOrderQueue::State::readableCount() const {
  std::size_t count = 0;
  for (const auto& [serial, item] : items) count += item.entry.record.has_value();
  return count;
}

std::string OfflineOrderQueue::State::listText() const {
  std::size_t size = 2;
  for (const auto& [serial, item] : items) size += item.entry.text.size() + 1;
  std::string out = "[";
  out.reserve(size);
  bool first = true;
  for (const auto& [serial, item] : items) {
    if (!first) out.push_back(',');
    first = false;
    out += item.entry.text;
  }
  out.push_back(']');
  return out;
}

void OfflineOrderQueue::State::setMark(Item& item, const SendAttempt& mark) {
  item.entry.record->sendAttempt = mark;
  item.entry.text = toJsonText(item.entry.record->toJson());
}

std::string OfflineOrderQueue::State::uniqueZephId(std::int64_t nowMs) const {
  std::int64_t largest = -1;
  auto consider = [&](const std::optional<std::string>& zephId) {
    if (std::optional<std::int64_t> ms = zephMs(zephId)) largest = std::max(largest, *ms);
  };
  for (const auto& [serial, item] : items) consider(item.zephId);
  for (const auto& [zephId, mark] : marks) consider(zephId);
  for (const Claim& c : claims) consider(c.zephId);
  return OfflineOrderModel::zephIdFor(largest >= nowMs ? largest + 1 : nowMs);
}

void OfflineOrderQueue::State::addClaim(Claim claim) {
  claimedIds.insert(claim.id);
  claims.push_back(std::move(claim));
}

namespace offline_queue {
namespace {

// The state of the values read, with the list's elements as decoded.
StatePtr buildState(const void* box, std::shared_ptr<const QuarnValue> list,
                    std::shared_ptr<const QuarnValue> claims, std::shared_ptr<const QuarnValue> attempts,
                    std::vector<Entry> entries) {
  auto state = std::make_shared<OfflineOrderQueue::State>();
  state->box = box;
  state->listValue = std::move(list);
  state->claimsValue = claims;
  state->attemptsValue = attempts;
  state->claims = claimsOf(claims);
  for (std::size_t n = 1;; ++n) {
    const std::string at = appendedClaimKey(n);
    std::shared_ptr<const QuarnValue> value = stored::read(at);
    if (!value) break;
    state->appendedClaims = n;
    state->lastClaimValue = value;
    if (std::optional<Claim> claim = appendedClaimOf(*value, at)) state->claims.push_back(std::move(*claim));
  }
  for (const Claim& c : state->claims) state->claimedIds.insert(c.id);
  for (auto& [zephId, mark] : attemptsOf(attempts)) state->marks.insert_or_assign(zephId, mark);

  std::unordered_set<std::string> claimedKeys, markedKeys;
  for (const Claim& c : state->claims) {
    if (!c.zephId) continue;
    claimedKeys.insert(*c.zephId);
    if (c.markedAt) markedKeys.insert(*c.zephId);  // the claim stands for the send's mark
    bool stored = false;
    // A record left by a write cut short after the claim: it goes at the next list write.
    if (hasMarkRecordKey(c.zephId) && (markRecordOf(*c.zephId, stored), stored))
      state->markRecords.insert(*c.zephId);
  }
  for (Entry& entry : entries) {
    std::optional<std::string> zephId = listedZephId(entry);
    if (entry.record && hasMarkRecordKey(zephId)) {
      bool stored = false;
      std::optional<SendAttempt> mark = markRecordOf(*zephId, stored);
      if (stored) state->markRecords.insert(*zephId);
      if (mark) state->marks.insert_or_assign(*zephId, *mark);
    }
    if (zephId && state->marks.contains(*zephId)) markedKeys.insert(*zephId);
    // Only an order that went out (it carries a mark) can have been claimed: an unsent one
    // that shares a claimed key (kept by an older version) is never dropped.
    const bool sent = entry.record && (entry.record->sendAttempt || (zephId && markedKeys.contains(*zephId)));
    if (sent && zephId && claimedKeys.contains(*zephId)) {
      // Sent (or found on the store) before the list was written again.
      state->listStale = true;
      continue;
    }
    const std::uint64_t serial = state->nextSerial++;
    auto& item = state->items[serial];
    item = {std::move(entry), std::move(zephId), serial};
    if (item.zephId && item.entry.record && !item.entry.record->sendAttempt) {
      auto mark = state->marks.find(*item.zephId);
      if (mark != state->marks.end()) {
        state->setMark(item, mark->second);
        state->listStale = true;
      }
    }
  }
  return state;
}

struct StoredValues {
  const void* box = nullptr;
  std::shared_ptr<const QuarnValue> list, claims, attempts;
};

StoredValues storedValues() {
  return {currentBox(), stored::read(key()), stored::read(claimsKey()), stored::read(attemptsKey())};
}

// The kept state still stands for what the box holds.
bool stillHolds(const StatePtr& kept, const StoredValues& now) {
  if (!kept || kept->box != now.box || kept->listValue != now.list || kept->claimsValue != now.claims ||
      kept->attemptsValue != now.attempts)
    return false;
  if (kept->appendedClaims > 0 &&
      stored::read(appendedClaimKey(kept->appendedClaims)) != kept->lastClaimValue)
    return false;
  return !stored::read(appendedClaimKey(kept->appendedClaims + 1));
}

void refreshValues(OfflineOrderQueue::State& state) {
  StoredValues now = storedValues();
  state.box = now.box;
  state.listValue = now.list;
  state.claimsValue = now.claims;
  state.attemptsValue = now.attempts;
  state.lastClaimValue =
      state.appendedClaims ? stored::read(appendedClaimKey(state.appendedClaims)) : nullptr;
}

}  // namespace

StatePtr loadState(StatePtr kept) {
  StoredValues now = storedValues();
  if (stillHolds(kept, now)) return kept;
  std::vector<Entry> entries = entriesOf(now.list);
  return buildState(now.box, now.list, now.claims, now.attempts, std::move(entries));
}

Task<StatePtr> loadStateOffLoop(StatePtr kept) {
  StoredValues now = storedValues();
  if (stillHolds(kept, now)) co_return kept;
  const std::string* text = now.list ? now.list->getIf<std::string>() : nullptr;
  if (!text || text->size() <= kListDecodedOffLoop) co_return loadState(kept);
  std::shared_ptr<const QuarnValue> list = now.list;
  // Named first: GCC 12 destroys a lambda with non-trivial captures inside a co_await twice,
  // which releases the list once too often when the coroutine suspends there.
  std::function<DecodedEntries()> decode = [list] { return decodeEntries(list); };
  Task<DecodedEntries> decoding = onWorker<DecodedEntries>(std::move(decode));
  DecodedEntries decoded = co_await std::move(decoding);
  for (const std::string& line : decoded.problems) consoleLine(line);
  // What the worker read is the list still held: the queue's steps run one at a time.
  StatePtr built = buildState(now.box, now.list, now.claims, now.attempts, std::move(decoded.entries));
  co_return built;
}

Task<void> writeState(StatePtr state, Write write, OfflineOrderQueue::AlsoWrite also, StatePtr& kept,
                      bool syncLater, AlsoGoes place) {
  if (place == AlsoGoes::first) std::swap(write.values, also.values);
  for (auto& v : also.values) write.values.push_back(std::move(v));
  auto put = [write = std::move(write), before = std::move(also.before), syncLater]() mutable -> Task<void> {
    if (before) before();
    Task<void> added =
        QuarnManager::db().addAll(std::move(write.values), syncLater, std::move(write.removed));
    co_await added;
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
  refreshValues(*state);
}

Write listWrite(OfflineOrderQueue::State& state, bool claimAdded) {
  Write write;
  write.values.emplace_back(key(), QuarnValue(state.listText()));
  if (state.attemptsValue) write.values.emplace_back(attemptsKey(), QuarnValue(nullptr));
  state.marks.clear();
  for (const std::string& zephId : state.markRecords) write.removed.push_back(markRecordKey(zephId));
  state.markRecords.clear();
  if (state.appendedClaims > 0 || claimAdded) {
    write.values.emplace_back(claimsKey(), QuarnValue(claimsText(state.claims)));
    // Newest first: a write cut short leaves the oldest in place, so the count from 1 holds.
    for (std::size_t n = state.appendedClaims; n >= 1; --n) write.removed.push_back(appendedClaimKey(n));
    state.appendedClaims = 0;
    if (state.claims.size() > OfflineOrderQueue::kClaimsKept) {
      state.claims.erase(state.claims.begin(),
                         state.claims.end() - static_cast<std::ptrdiff_t>(OfflineOrderQueue::kClaimsKept));
      state.claimedIds.clear();
      for (const Claim& c : state.claims) state.claimedIds.insert(c.id);
    }
  }
  state.listStale = false;
  return write;
}

Write claimWrite(OfflineOrderQueue::State& state, Claim claim) {
  Write write;
  const std::string text = toJsonText(claimJson(claim));
  state.addClaim(std::move(claim));
  if (state.appendedClaims + 1 >= OfflineOrderQueue::kClaimsKept) {
    // Now and then the appended claims go into the list of claims, the newest kept.
    write.values.emplace_back(claimsKey(), QuarnValue(claimsText(state.claims)));
    for (std::size_t n = state.appendedClaims; n >= 1; --n) write.removed.push_back(appendedClaimKey(n));
    state.appendedClaims = 0;
    state.claims.erase(state.claims.begin(),
                       state.claims.end() - static_cast<std::ptrdiff_t>(std::min(
                                                state.claims.size(), OfflineOrderQueue::kClaimsKept)));
    state.claimedIds.clear();
    for (const Claim& c : state.claims) state.claimedIds.insert(c.id);
    return write;
  }
  ++state.appendedClaims;
  write.values.emplace_back(appendedClaimKey(state.appendedClaims), QuarnValue(text));
  return write;
}

Write markWrite(OfflineOrderQueue::State& state, const std::vector<OfflineOrderQueue::State::Item*>& items,
                const SendAttempt& mark) {
  bool keyless = false;
  Write records;
  const std::string text = toJsonText(mark.toJson());
  for (auto* item : items) {
    state.setMark(*item, mark);
    if (hasMarkRecordKey(item->zephId)) {
      state.marks.insert_or_assign(*item->zephId, mark);
      state.markRecords.insert(*item->zephId);
      records.values.emplace_back(markRecordKey(*item->zephId), QuarnValue(text));
      state.listStale = true;
    } else {
      keyless = true;
    }
  }
  // No key to name one by: the list itself carries the marks.
  return keyless ? listWrite(state) : records;
}

Task<void> commitSent(StatePtr& kept, std::uint64_t serial, Claim claim, bool syncLater) {
  auto state = loadState(kept);
  kept = state;
  const std::optional<std::string> zephId = claim.zephId;
  if (OfflineOrderQueue::State::Item* item = state->find(serial)) {
    if (item->entry.record && item->entry.record->sendAttempt)
      claim.markedAt = item->entry.record->sendAttempt->at;
  }
  Write write = claimWrite(*state, std::move(claim));
  state->items.erase(serial);
  state->listStale = true;
  // The claim, with the mark's time, stands for the mark: its record goes in the same write.
  if (zephId && state->markRecords.erase(*zephId)) write.removed.push_back(markRecordKey(*zephId));
  if (zephId) state->marks.erase(*zephId);
  // Named first: GCC 12 destroys a braced temporary inside a co_await twice.
  Task<void> written = writeState(state, std::move(write), {}, kept, syncLater);
  co_await written;
}

std::optional<std::int64_t> storeId(const OrdersData& order) { return order.id ? order.id : order.orderId; }

}  // namespace offline_queue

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

bool sameDetail(const std::string& mine, const std::optional<std::string>& theirs, bool ignoreCase) {
  const std::string b = trimmed(theirs);
  return ignoreCase ? sameTextIgnoringCase(mine, b) : mine == b;
}

// The store order carries the sale's customer's details, and no other: billing names, e-mail
// and phone are each the customer's, empty where the customer has none. The cashier's own
// e-mail, which the store puts on an order made for no customer, is no customer's.
bool sameCustomer(const OrdersData& storeOrder, const SaleCustomer& customer) {
  const Billing billing = storeOrder.billing.value_or(Billing{});
  std::optional<std::string> email = storeOrder.email;
  if (!customer.cashierEmail.empty() && sameTextIgnoringCase(trimmed(email), customer.cashierEmail) &&
      !sameTextIgnoringCase(customer.email, customer.cashierEmail))
    email.reset();
  return sameDetail(customer.firstName, billing.fname, true) &&
         sameDetail(customer.lastName, billing.lname, true) && sameDetail(customer.email, email, true) &&
         sameDetail(customer.phone, billing.phone, false);
}

// Milliseconds since the epoch of a store date that carries a time of day ("2026-12-17
// 10:20:30", "2026-12-17T10:20:30+01:00"); local time without a zone. Nothing for a bare day
// or anything else.
std::optional<std::int64_t> instantOf(std::string_view text) {
  text = trimWhiteSpace(text);
  if (text.size() < 16 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T'))
    return std::nullopt;
  std::string iso(text);
  iso[10] = 'T';
  GTimeZone* local = g_time_zone_new_local();
  GDateTime* at = g_date_time_new_from_iso8601(iso.c_str(), local);
  g_time_zone_unref(local);
  if (!at) return std::nullopt;
  const std::int64_t ms = g_date_time_to_unix(at) * 1000 + g_date_time_get_microsecond(at) / 1000;
  g_date_time_unref(at);
  return ms;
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
// date tells: to the minute when it carries a time of day, else by the calendar day (an
// unreadable date rules nothing out).
bool notBeforeAttempt(const OrdersData& storeOrder, const std::optional<SendAttempt>& attempt) {
  if (!attempt || !storeOrder.orderDate) return true;
  if (std::optional<std::int64_t> made = instantOf(*storeOrder.orderDate))
    return *made >= attempt->at - kSameSaleEarliestMs;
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

SaleCustomer saleCustomerOf(const OfflineOrderModel& waiting, const std::vector<CustomersData>& cached,
                            std::string cashierEmail) {
  SaleCustomer out;
  out.cashierEmail = trimmed(std::optional<std::string>(std::move(cashierEmail)));
  const CustomersData* customer = waiting.customersData ? &*waiting.customersData : nullptr;
  const std::optional<std::int64_t> id =
      waiting.offlineOrders ? waiting.offlineOrders->customerId : std::optional<std::int64_t>();
  if (!customer && id) {
    auto found =
        std::find_if(cached.begin(), cached.end(), [&](const CustomersData& c) { return c.id == id; });
    if (found != cached.end()) customer = &*found;
  }
  if (!customer) return out;
  const AddressModel address = customer->billing.value_or(AddressModel{});
  out.firstName = trimmed(address.firstName ? address.firstName : customer->firstName);
  out.lastName = trimmed(address.lastName ? address.lastName : customer->lastName);
  out.email = trimmed(customer->email);
  out.phone = trimmed(address.phone);
  return out;
}

SameSale::SameSale(OfflineOrderModel waiting, SaleCustomer customer)
    : waiting_(std::move(waiting)), customer_(std::move(customer)) {
  if (!waiting_.offlineOrders) return;
  for (const CartModel& line : waiting_.offlineOrders->cartLines([](auto, const std::string&) {})) {
    lines_.emplace_back(line.productId ? std::to_string(*line.productId) : std::string(),
                        line.quantity.value_or(1));
  }
  std::sort(lines_.begin(), lines_.end());
}

bool SameSale::operator()(const OrdersData& storeOrder) const {
  if (!waiting_.offlineOrders) return false;
  const CreateOrderInputModel& input = *waiting_.offlineOrders;
  // The cheap tests first: a store lists many orders that are not this one.
  if (!sameText(storeOrder.posOrderNote, input.orderNote) ||
      !sameText(storeOrder.paymentMode, input.paymentMode))
    return false;
  static const std::vector<Products> kNoLines;
  const std::vector<Products>& lines = storeOrder.products ? *storeOrder.products : kNoLines;
  if (lines.size() != lines_.size()) return false;
  std::vector<Line> theirs;
  theirs.reserve(lines.size());
  for (const Products& line : lines) {
    theirs.emplace_back(line.productId.isNull() ? std::string() : line.productId.textForm(),
                        line.qty.value_or(1));
  }
  std::sort(theirs.begin(), theirs.end());
  // The store's total is not compared: it computes it, with its own tax and rounding.
  return theirs == lines_ && sameTendered(input.tendered, storeOrder.tendered) &&
         sameCustomer(storeOrder, customer_) && notBeforeAttempt(storeOrder, waiting_.sendAttempt);
}

bool isSameSale(const OrdersData& storeOrder, const OfflineOrderModel& waiting,
                const SaleCustomer& customer) {
  return SameSale(waiting, customer)(storeOrder);
}

std::int64_t plausibleHighestId(std::vector<std::int64_t> ids) {
  std::erase_if(ids, [](std::int64_t id) { return id <= 0 || id >= offline_queue::kImplausibleOrderId; });
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // An id far above the next lower one is an outlier, not where the store's ids are.
  while (ids.size() >= 2 && ids.back() - ids[ids.size() - 2] > offline_queue::kOutlierGap) ids.pop_back();
  return ids.empty() ? 0 : ids.back();
}

namespace {

// Each step holds the kept client itself: a step may outlive the Store it came from.
Task<CreateOrderOutcome> sendKept(std::shared_ptr<KeptApiClient> kept, std::string orderText) {
  co_return co_await placeStoreOrder(*kept, lenientUserId(appStoragePref().getUserId()),
                                     std::move(orderText));
}

Task<std::vector<OrdersData>> readKept(std::shared_ptr<KeptApiClient> kept, std::int64_t page) {
  co_return co_await kept->client().getOrdersData(lenientUserId(appStoragePref().getUserId()), page);
}

}  // namespace

OfflineOrderQueue::Store storeOrderSender(ApiClientOptions options) {
  // One client for the whole run: one read of the installation settings, one connection.
  auto kept = std::make_shared<KeptApiClient>(std::move(options));
  OfflineOrderQueue::Store store;
  store.send = [kept](std::string orderText) { return sendKept(kept, std::move(orderText)); };
  store.readOrders = [kept](std::int64_t page) { return readKept(kept, page); };
  return store;
}

OfflineOrderQueue& OfflineOrderQueue::shared() {
  static OfflineOrderQueue* instance = new OfflineOrderQueue();
  return *instance;
}

Task<OfflineOrderModel> OfflineOrderQueue::append(CreateOrderInputModel input,
                                                  std::optional<CustomersData> customer,
                                                  std::optional<std::string> saleTotal,
                                                  std::optional<SendAttempt> attempt, AlsoWrite also) {
  auto step = [this, input = std::move(input), customer = std::move(customer),
               saleTotal = std::move(saleTotal), attempt,
               also = std::move(also)]() mutable -> Task<OfflineOrderModel> {
    auto state = offline_queue::loadState(state_);
    state_ = state;
    OfflineOrderModel record;
    record.offlineOrders = std::move(input);
    record.zephId = state->uniqueZephId(clock().nowMs());
    record.customersData = std::move(customer);
    record.sendAttempt = attempt;
    record.saleTotal = std::move(saleTotal);
    const std::uint64_t serial = state->nextSerial++;
    state->items[serial] = {Entry{toJsonText(record.toJson()), record}, record.zephId, serial};
    // The emptied cart comes first (see AlsoGoes): never the sale kept while its lines stay in
    // the cart to be sold again.
    co_await offline_queue::writeState(state, offline_queue::listWrite(*state), std::move(also), state_,
                                       false, offline_queue::AlsoGoes::first);
    changes_.add(state->readableCount());
    co_return record;
  };
  Task<OfflineOrderModel> appended = guard_.run(std::move(step));
  co_return co_await std::move(appended);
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
    auto state = offline_queue::loadState(state_);
    state_ = state;
    std::erase_if(state->items, [&](const auto& i) { return i.second.zephId == zephId; });
    if (created) state->addClaim(Claim{orderId, zephId, std::nullopt});
    co_await offline_queue::writeState(state, offline_queue::listWrite(*state, created), std::move(also),
                                       state_);
    changes_.add(state->readableCount());
  };
  Task<void> settled = guard_.run(std::move(step));
  co_await settled;
}

Task<std::int64_t> OfflineOrderQueue::highestKnownOrderId() {
  auto step = [this]() -> Task<std::int64_t> {
    std::vector<std::int64_t> ids;
    try {
      auto state = offline_queue::loadState(state_);
      state_ = state;
      for (const Claim& c : state->claims) ids.push_back(c.id);
    } catch (const std::exception& e) {
      consoleLine(std::string("The claimed store order ids could not be read: ") + e.what());
    }
    try {
      for (const OrdersData& order : co_await QuarnManager::db().getOrderList())
        ids.push_back(offline_queue::storeId(order).value_or(0));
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
    auto state = offline_queue::loadState(state_);
    state_ = state;
    co_return state->readable();
  };
  Task<std::vector<OfflineOrderModel>> read = guard_.run(std::move(step));
  co_return co_await std::move(read);
}

Task<bool> OfflineOrderQueue::resend(Store store) {
  if (running_ && !running_->done()) return *running_;
  running_ = resendAll(std::move(store));
  return *running_;
}

Task<bool> OfflineOrderQueue::resendAll(Store store) {
  ResendRun run(*this, std::move(store));
  co_return co_await run.run();
}

}  // namespace till
