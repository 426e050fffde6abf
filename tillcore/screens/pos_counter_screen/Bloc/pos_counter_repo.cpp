/*
 * Computes the day's figures, opens and closes the counter, and keeps three linked facts in the
 * record store: the drawer record, the pending close and the text of the drawer last closed. A
 * close is stored as pending, then sent, and the answer decides whether it is ended, filed in the
 * history or left pending. Whether a counter is closed is found by comparing stored drawer texts,
 * not by a flag. Opening and filing both rewrite the whole history list, so both go through one
 * queue per history key.
 */
#include "screens/pos_counter_screen/Bloc/pos_counter_repo.h"

#include <glib.h>

#include <algorithm>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "Database/app_box.h"
#include "Database/app_storage.h"
#include "Database/format_timestamp.h"
#include "Database/global_data.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "NetworkManger/api_client.h"
#include "NetworkManger/create_order_outcome.h"
#include "helper/extensions.h"
#include "platform/async/clock.h"
#include "platform/console.h"
#include "platform/date_format.h"
#include "platform/json_text.h"
#include "quarn/quarn.h"

namespace till {
namespace {

using Json = nlohmann::ordered_json;

// Reads the history, appends the record and stores the whole list with the pending close
// ended and the counter marked closed, in one write. A history that cannot be read fails
// here, before anything is written.
Task<void> appendToHistory(std::string key, DrawerAmount record, std::string closedDrawer) {
  // Nothing here stops a second append from reading the same list before this one has written,
  // which would drop a record. Callers must therefore run it through historyQueues_.
  std::vector<DrawerAmount> history = co_await QuarnManager::db().fetchClosedDrawerData();
  history.push_back(std::move(record));
  Json list = Json::array();
  for (const DrawerAmount& entry : history) list.push_back(entry.toJson());
  std::vector<std::pair<std::string, QuarnValue>> values;
  values.emplace_back(std::move(key), QuarnValue(toJsonText(list)));
  // A null ends the pending close, because pendingClose() accepts nothing but a text.
  values.emplace_back(QuarnConstants::keys().pendingDrawerCloseKey(), QuarnValue(nullptr));
  values.emplace_back(std::string(QuarnConstants::closedCounterKey), QuarnValue(std::move(closedDrawer)));
  co_await QuarnManager::db().addAll(std::move(values));
}

// The stored drawer record's text: what tells one opened drawer from the next.
std::string openDrawerText() {
  // A missing box, a missing record and a value that is no text all give the empty text, so "no
  // drawer" compares equal to "no drawer".
  std::shared_ptr<BoxImpl> box = appBox();
  if (!box) return {};
  std::shared_ptr<const QuarnValue> value = box->get(QuarnKey(std::string(QuarnConstants::cashDrawerKey)));
  const std::string* text = value ? value->getIf<std::string>() : nullptr;
  return text ? *text : std::string();
}

// Used after a refusal: the closed-counter mark is left alone, so the counter still counts as open
// and can be closed again.
Task<void> endPending() {
  co_await QuarnManager::db().addBox(QuarnValue(nullptr), QuarnConstants::keys().pendingDrawerCloseKey());
}

// Used for an empty answer: there is no record to file, but the pending close ends and the drawer
// is marked closed in one write, so neither can be stored without the other.
Task<void> endPendingClosed(std::string closedDrawer) {
  std::vector<std::pair<std::string, QuarnValue>> values;
  values.emplace_back(QuarnConstants::keys().pendingDrawerCloseKey(), QuarnValue(nullptr));
  values.emplace_back(std::string(QuarnConstants::closedCounterKey), QuarnValue(std::move(closedDrawer)));
  co_await QuarnManager::db().addAll(std::move(values));
}

// The values of a form-encoded text ("a=1&b=x+y"), by name.
std::map<std::string, std::string> formValues(const std::string& text) {
  std::map<std::string, std::string> out;
  std::size_t at = 0;
  // For "a=1&b=x+y" (9 characters) the first pass takes 0 to 3, the second 4 to 9, and at becomes
  // 10, which ends the loop. An empty text makes one pass over an empty pair, which has no '=' and
  // is skipped.
  while (at <= text.size()) {
    std::size_t end = text.find('&', at);
    if (end == std::string::npos) end = text.size();
    std::string pair = text.substr(at, end - at);
    // Must precede the unescaping: a real plus sign arrives as "%2B" and would otherwise be turned
    // into a space too.
    std::replace(pair.begin(), pair.end(), '+', ' ');
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      // GLib returns null for a malformed escape, in which case the pair is dropped; g_free
      // accepts null. The strings belong to this loop and are copied into the map before they are
      // freed. A name that occurs twice keeps its last value.
      char* name = g_uri_unescape_string(pair.substr(0, eq).c_str(), nullptr);
      char* value = g_uri_unescape_string(pair.substr(eq + 1).c_str(), nullptr);
      if (name && value) out[name] = value;
      g_free(name);
      g_free(value);
    }
    at = end + 1;
  }
  return out;
}

}  // namespace

DrawerAmount unconfirmedClose(const PendingDrawerClose& pending) {
  std::map<std::string, std::string> sent = formValues(pending.drawerText);
  // A name that was not sent gives none, so its figure stays unset in the record instead of
  // becoming zero.
  auto value = [&](const char* name) -> std::optional<std::string> {
    auto it = sent.find(name);
    if (it == sent.end()) return std::nullopt;
    return it->second;
  };
  DrawerData data;
  if (auto opening = value("opening_balance")) data.openingBalance = JsonValue(*opening);
  // The total sale is filed as the closing balance, the field the history view prints as "Total
  // Sale".
  data.closingBalance = value("total_sale");
  data.cardSale = value("card_sale");
  if (auto cash = value("cash_sale")) data.cashSale = JsonValue(*cash);
  data.drawerNote = JsonValue(pending.remark);
  // pendingClose() gives 0 when the stored time is absent or no integer; the record then carries
  // no date rather than one in 1970.
  if (pending.at > 0) data.date = formatDate(pending.at, "yyyy-MM-dd");
  DrawerAmount amount;
  amount.response = std::move(data);
  amount.unconfirmed = true;
  return amount;
}

Task<std::optional<CashDrawerModel>> PosCounterRepoMain::getDrawerData() {
  const CurrencyFormat format = storedCurrencyFormat();
  // The order read is passed as a callable on this object, so the repository has to stay alive
  // until the figures are ready. Separators missing from the stored format fall back to "." and
  // ",".
  co_return co_await QuarnManager::db().getDrawerData(
      [this] { return orderList(); }, currencyDecimals(format), format.decimalSep.value_or("."),
      format.thousandSep.value_or(","));
}

Task<std::optional<std::vector<OrdersData>>> PosCounterRepoMain::storeDayOrders(const std::string& today) {
  std::vector<OrdersData> kept;
  try {
    ApiClient client(options_);
    const UserId user = lenientUserId(appStoragePref().getUserId());
    // Newest first: a page that reaches an earlier day holds the start of today.
    for (int page = 0; page < kCounterOrderPages; ++page) {
      std::vector<OrdersData> orders = co_await client.getOrdersData(user, page);
      // An empty page is the end of the store's list. An order of another date also makes this the
      // last page, but the rest of the page is still searched: with two orders of today and one of
      // yesterday, two are kept and no further page is read.
      bool earlier = orders.empty();
      for (OrdersData& order : orders) {
        if (order.orderDate.value_or("") == today) {
          kept.push_back(std::move(order));
        } else {
          earlier = true;
        }
      }
      if (earlier) break;
    }
  } catch (const std::exception& e) {
    consoleLine(std::string("The counter counts the kept orders: the store's orders could not be read: ") +
                e.what());
    // Orders from pages already read are dropped as well, so a part of the day is not taken for
    // the whole; orderList() then uses the kept orders.
    co_return std::nullopt;
  }
  // Written only after the paging ended without an error, and it replaces the list kept before. A
  // day without orders stores an empty list.
  Json list = Json::array();
  for (const OrdersData& order : kept) list.push_back(order.toJson());
  try {
    co_await QuarnManager::db().addBox(QuarnValue(toJsonText(list)),
                                       std::string(QuarnConstants::counterDayOrdersKey));
  } catch (const std::exception&) {
    // The façade has printed it; the figures of this read stand.
  }
  co_return kept;
}

Task<std::vector<OrdersData>> PosCounterRepoMain::keptDayOrders(const std::string& today) {
  std::vector<OrdersData> orders = co_await QuarnManager::db().getOrderList();
  std::vector<OrdersData> kept = co_await QuarnManager::db().getCounterDayOrders();
  // The cached page may be newer than what the counter kept; an order counts once.
  std::set<std::int64_t> ids;
  // The cached page wins over the counter's own copy. With ids 7 and 8 cached and 8 and 9 kept,
  // insert() refuses the second 8 and the result holds 7, 8 and 9. Orders without an id cannot be
  // compared and are all retained.
  for (const OrdersData& order : orders) {
    if (order.id) ids.insert(*order.id);
  }
  for (OrdersData& order : kept) {
    if (!order.id || ids.insert(*order.id).second) orders.push_back(std::move(order));
  }
  // Filtered after the merge because either list may still hold orders of an earlier day.
  std::erase_if(orders, [&](const OrdersData& order) { return order.orderDate.value_or("") != today; });
  co_return orders;
}

Task<std::vector<OrdersData>> PosCounterRepoMain::orderList() {
  try {
    // Any text that is no time stamp gives today.
    const std::string today = formatTimestamp("");
    developerLog("Today's date with the format is => " + today);
    if (GlobalData::checkConnection()) {
      std::optional<std::vector<OrdersData>> live = co_await storeDayOrders(today);
      // An empty list is a valid live answer and is returned; only a failed read goes on to the
      // kept orders.
      if (live) co_return std::move(*live);
    }
    co_return co_await keptDayOrders(today);
  } catch (const std::exception& e) {
    consoleLine(std::string("exception while fetching the orders ") + e.what());
    // Passed on after printing, so that a failed read is not mistaken for a day without orders.
    throw;
  }
}

Task<std::optional<PendingDrawerClose>> PosCounterRepoMain::pendingClose() {
  const std::string key = QuarnConstants::keys().pendingDrawerCloseKey();
  std::shared_ptr<BoxImpl> box = appBox();
  std::shared_ptr<const QuarnValue> value = box ? box->get(QuarnKey(key)) : nullptr;
  const std::string* text = value ? value->getIf<std::string>() : nullptr;
  if (!text) co_return std::nullopt;
  try {
    // Malformed text, a value that is not an object and a field of the wrong type all throw and
    // end as "no pending close"; the stored text itself is left as it is.
    Json kept = parseJsonText(*text);
    if (!kept.is_object()) throw std::runtime_error("not a map");
    PendingDrawerClose pending;
    pending.remark = kept.value("remark", "");
    pending.drawerText = kept.value("drawerText", "");
    pending.at = kept.contains("at") && kept["at"].is_number_integer() ? kept["at"].get<std::int64_t>() : 0;
    // True only while the stored drawer record reads exactly as it did when the close was kept.
    pending.sameDrawer = kept.value("drawer", "") == openDrawerText();
    co_return pending;
  } catch (const std::exception& e) {
    consoleLine(std::string("The unconfirmed counter close cannot be read: ") + e.what());
    co_return std::nullopt;
  }
}

Task<bool> PosCounterRepoMain::counterClosed() {
  std::shared_ptr<BoxImpl> box = appBox();
  std::shared_ptr<const QuarnValue> value =
      box ? box->get(QuarnKey(std::string(QuarnConstants::closedCounterKey))) : nullptr;
  const std::string* text = value ? value->getIf<std::string>() : nullptr;
  // The null that openCounter() writes is no text, so a newly opened counter reads as not closed.
  const bool closed = text && *text == openDrawerText();
  co_return closed;
}

Task<void> PosCounterRepoMain::openCounter(std::int64_t openingAmount) {
  CashDrawerModel drawer;
  drawer.openingAmount = std::to_string(openingAmount);
  drawer.paymentData = std::vector<CustomPaymentModel>{};
  std::optional<PendingDrawerClose> pending = co_await pendingClose();
  std::string key = QuarnConstants::keys().closedDrawerDataKey();
  // The step captures this frame's locals by reference; they stay valid because the frame waits
  // for the queue to finish it.
  auto open = [&]() -> Task<void> {
    std::vector<std::pair<std::string, QuarnValue>> values;
    values.emplace_back(std::string(QuarnConstants::cashDrawerKey), QuarnValue(toJsonText(drawer.toJson())));
    values.emplace_back(std::string(QuarnConstants::closedCounterKey), QuarnValue(nullptr));
    if (pending) {
      // The close before, sent and never confirmed, goes into the history with its figures
      // (the store may well have filed it), in the same write that ends it.
      try {
        // Both entries are added only after this read succeeded. If it fails, values still holds
        // just the new drawer and the cleared mark, so the counter opens and the pending close
        // stays stored for a later opening.
        std::vector<DrawerAmount> history = co_await QuarnManager::db().fetchClosedDrawerData();
        history.push_back(unconfirmedClose(*pending));
        Json list = Json::array();
        for (const DrawerAmount& entry : history) list.push_back(entry.toJson());
        values.emplace_back(key, QuarnValue(toJsonText(list)));
        values.emplace_back(QuarnConstants::keys().pendingDrawerCloseKey(), QuarnValue(nullptr));
      } catch (const std::exception& e) {
        consoleLine(std::string("The unconfirmed counter close stays pending: the history cannot be read: ") +
                    e.what());
      }
    }
    co_await QuarnManager::db().addAll(std::move(values));
  };
  // The same key as the append in closeCounter(), so an opening and an answered close cannot
  // overwrite each other's history.
  co_await historyQueues_.forKey(key).run(open);
  // Set only after the write went through; a failed write throws past it.
  appStoragePref().setCounterStatus();
}

Task<std::vector<DrawerAmount>> PosCounterRepoMain::saleHistory() {
  co_return co_await QuarnManager::db().fetchClosedDrawerData();
}

Task<std::optional<DrawerAmount>> PosCounterRepoMain::closeCounter(std::string remark) {
  std::optional<CashDrawerModel> drawer = co_await getDrawerData();
  // Placed before the pending record is written, so an unusable user id fails without leaving a
  // close that was never sent.
  const std::int64_t userId = strictUserId(appStoragePref().getUserId());
  auto figure = [&](std::optional<std::string> CashDrawerModel::*field) {
    return drawer ? (*drawer).*field : std::nullopt;
  };
  std::string text =
      drawerText(remark, figure(&CashDrawerModel::openingAmount), figure(&CashDrawerModel::totalPaidAmount),
                 figure(&CashDrawerModel::totalCash), figure(&CashDrawerModel::totalOtherPayment));
  PendingDrawerClose pending{remark, text, clock().nowMs(), true};
  // Taken before the request goes out: a counter opened while the answer is awaited has a record
  // of its own and should not inherit the closed mark.
  const std::string closedDrawer = openDrawerText();
  const Json kept{{"remark", pending.remark},
                  {"drawerText", pending.drawerText},
                  {"at", pending.at},
                  {"drawer", closedDrawer}};
  // Kept before it goes out: a stop before the answer must not pass for a close never made.
  co_await QuarnManager::db().addBox(QuarnValue(toJsonText(kept)),
                                     QuarnConstants::keys().pendingDrawerCloseKey());
  // The outcome is carried out of the handlers in these locals because C++ allows no co_await
  // inside a catch block, and a refusal still has a write to await.
  std::optional<DrawerAmount> answer;
  std::optional<std::string> unconfirmed;
  std::exception_ptr refused;
  try {
    ApiClient client;
    answer = co_await client.getDrawerAmount(userId, std::move(text));
  } catch (const ApiError& e) {
    // Splits the errors by whether the store may have filed the close: if so, the pending record
    // stays; if not, it is a refusal and the record is removed below.
    if (storeMayHaveActed(e)) {
      unconfirmed = e.what();
    } else {
      refused = std::current_exception();
    }
  } catch (const std::exception& e) {
    // An answer that does not read as a drawer record: the store took the request.
    unconfirmed = e.what();
  }
  if (refused) {
    co_await endPending();
    std::rethrow_exception(refused);
  }
  if (unconfirmed) throw DrawerCloseUnconfirmed(*unconfirmed, pending);
  // An empty answer still closes the counter but leaves nothing for the history.
  if (!answer) {
    co_await endPendingClosed(closedDrawer);
    co_return std::nullopt;
  }
  std::string key = QuarnConstants::keys().closedDrawerDataKey();
  // Captured by reference, which this frame keeps alive by waiting for the step: GCC 12
  // destroys a lambda's captures twice when the lambda is a temporary of a co_await.
  auto append = [&key, &answer, &closedDrawer] { return appendToHistory(key, *answer, closedDrawer); };
  // If the history cannot be read or written, this throws and the pending record survives, since
  // it is ended in the same write that files the answer.
  co_await historyQueues_.forKey(key).run(append);
  co_return answer;
}

}  // namespace till
