#include "Database/offline_order_queue.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "Database/app_storage.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "Database/stored_json.h"
#include "Models/order_model/order_model.h"
#include "NetworkManger/api_client.h"
#include "platform/async/clock.h"
#include "platform/console.h"
#include "platform/json_text.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;
using Entry = OfflineOrderQueue::Entry;

const std::string& key() {
  static const std::string k(QuarnConstants::offlineOrdersKey);
  return k;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The record of one stored element, or nothing (with its console line) when the reader
// refuses it. An element without an order input cannot be sent: it counts as unreadable.
std::optional<OfflineOrderModel> recordOf(const std::string& text, std::size_t index) {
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

std::vector<OfflineOrderModel> readable(const std::vector<Entry>& entries) {
  std::vector<OfflineOrderModel> out;
  for (const Entry& e : entries)
    if (e.record) out.push_back(*e.record);
  return out;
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
  }
  return std::nullopt;
}

std::string uniqueZephId(const std::vector<Entry>& entries, std::int64_t nowMs) {
  std::string wanted = OfflineOrderModel::zephIdFor(nowMs);
  bool taken = false;
  std::int64_t largest = nowMs;
  for (const Entry& e : entries) {
    std::optional<std::string> id = listedZephId(e);
    if (id == wanted) taken = true;
    if (std::optional<std::int64_t> ms = zephMs(id)) largest = std::max(largest, *ms);
  }
  return taken ? OfflineOrderModel::zephIdFor(largest + 1) : wanted;
}

}  // namespace

std::vector<std::string> splitJsonArray(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = text.find('[');
  if (i == std::string_view::npos) return out;
  ++i;
  int depth = 0;
  bool inString = false;
  std::size_t start = i;
  auto take = [&](std::size_t end) {
    std::size_t b = start, e = end;
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    if (b < e) out.emplace_back(text.substr(b, e - b));
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (depth == 0) {
        take(i);
        break;
      }
      --depth;
    } else if (c == ',' && depth == 0) {
      take(i);
      start = i + 1;
    }
  }
  return out;
}

std::vector<Entry> readOfflineEntries() {
  std::shared_ptr<const QuarnValue> value = stored::read(key());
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
  for (std::string& element : splitJsonArray(*text)) {
    std::optional<OfflineOrderModel> record = recordOf(element, index++);
    entries.push_back(Entry{std::move(element), std::move(record)});
  }
  return entries;
}

std::string offlineEntriesText(const std::vector<Entry>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) out.push_back(',');
    out += entries[i].text;
  }
  out.push_back(']');
  return out;
}

OfflineOrderQueue::Send storeOrderSender(ApiClientOptions options) {
  return [options](std::string orderText) -> Task<JsonValue> {
    ApiClientImpl client(options);
    co_return co_await client.createOrder(lenientUserId(appStoragePref().getUserId()), std::move(orderText));
  };
}

OfflineOrderQueue& OfflineOrderQueue::shared() {
  static OfflineOrderQueue* instance = new OfflineOrderQueue();
  return *instance;
}

Task<void> OfflineOrderQueue::put(const std::vector<Entry>& entries) {
  co_await QuarnManager::db().addBox(QuarnValue(offlineEntriesText(entries)), key());
  changes_.add(readable(entries));
}

Task<OfflineOrderModel> OfflineOrderQueue::append(CreateOrderInputModel input,
                                                  std::optional<CustomersData> customer) {
  auto step = [this, input = std::move(input), customer = std::move(customer)]() -> Task<OfflineOrderModel> {
    std::vector<Entry> entries = readOfflineEntries();
    OfflineOrderModel record;
    record.offlineOrders = input;
    record.zephId = uniqueZephId(entries, clock().nowMs());
    record.customersData = customer;
    entries.push_back(Entry{toJsonText(record.toJson()), record});
    co_await put(entries);
    co_return record;
  };
  Task<OfflineOrderModel> appended = guard_.run(std::move(step));
  co_return co_await appended;
}

Task<std::vector<OfflineOrderModel>> OfflineOrderQueue::orders() {
  auto step = []() -> Task<std::vector<OfflineOrderModel>> { co_return readable(readOfflineEntries()); };
  Task<std::vector<OfflineOrderModel>> read = guard_.run(step);
  co_return co_await read;
}

Task<bool> OfflineOrderQueue::resend(Send send) {
  if (running_ && !running_->done()) return *running_;
  running_ = resendAll(std::move(send));
  return *running_;
}

Task<bool> OfflineOrderQueue::resendAll(Send send) {
  std::vector<Entry> snapshot;
  try {
    auto step = []() -> Task<std::vector<Entry>> { co_return readOfflineEntries(); };
    Task<std::vector<Entry>> read = guard_.run(step);
    snapshot = co_await read;
  } catch (const std::exception& e) {
    consoleLine(std::string("The offline orders could not be read for the resend: ") + e.what());
    co_return false;
  }
  bool complete = true;
  for (Entry& entry : snapshot) {
    if (!entry.record) {
      complete = false;
      continue;
    }
    const std::string zephId = entry.record->zephId.value_or("");
    JsonValue answer;
    try {
      answer = co_await send(toJsonText(entry.record->offlineOrders->toJson()));
    } catch (const std::exception& e) {
      consoleLine("Resending the offline order " + zephId +
                  " failed, it and the later ones stay: " + e.what());
      co_return false;
    }
    if (!isCreatedOrderAnswer(answer.json())) {
      consoleLine("The server gave no order id for the offline order " + zephId + "; it stays waiting");
      continue;
    }
    try {
      co_await commit(std::move(entry));
    } catch (const std::exception& e) {
      consoleLine("The sent offline order " + zephId + " could not be taken off the list: " + e.what());
      co_return false;
    }
  }
  co_return complete;
}

Task<void> OfflineOrderQueue::commit(Entry sent) {
  auto step = [this, sent = std::move(sent)]() -> Task<void> {
    std::vector<Entry> entries = readOfflineEntries();
    auto same = [&](const Entry& e) {
      if (sent.record->zephId) return e.record && e.record->zephId == sent.record->zephId;
      return e.text == sent.text;
    };
    auto it = std::find_if(entries.begin(), entries.end(), same);
    if (it == entries.end()) co_return;
    entries.erase(it);
    co_await put(entries);
  };
  Task<void> committed = guard_.run(std::move(step));
  co_await committed;
}

}  // namespace till
