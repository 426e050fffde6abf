#include "screens/pos_counter_screen/Bloc/pos_counter_repo.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "Database/app_storage.h"
#include "Database/format_timestamp.h"
#include "Database/quarn_database_manager.h"
#include "Database/quarn_key_constant.h"
#include "NetworkManger/api_client.h"
#include "platform/console.h"
#include "platform/json_text.h"

namespace till {
namespace {

// Reads the history, appends the record and stores the whole list (waiting for the write).
// A history that cannot be read fails here, before anything is written.
Task<void> appendToHistory(std::string key, DrawerAmount record) {
  std::vector<DrawerAmount> history = co_await QuarnManager::db().fetchClosedDrawerData();
  history.push_back(std::move(record));
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DrawerAmount& entry : history) list.push_back(entry.toJson());
  co_await QuarnManager::db().addBox(QuarnValue(toJsonText(list)), std::move(key));
}

}  // namespace

Task<std::optional<CashDrawerModel>> PosCounterRepoMain::getDrawerData() {
  co_return co_await QuarnManager::db().getDrawerData();
}

Task<std::vector<OrdersData>> PosCounterRepoMain::orderList() {
  try {
    std::vector<OrdersData> orders = co_await QuarnManager::db().getOrderList();
    // Any text that is no time stamp gives today.
    const std::string today = formatTimestamp("");
    developerLog("Today's date with the format is => " + today);
    std::erase_if(orders, [&](const OrdersData& order) { return order.orderDate.value_or("") != today; });
    co_return orders;
  } catch (const TaskCancelled&) {
    throw;
  } catch (const std::exception& e) {
    consoleLine(std::string("exception while fetching the orders ") + e.what());
    throw;
  }
}

Task<std::vector<DrawerAmount>> PosCounterRepoMain::saleHistory() {
  co_return co_await QuarnManager::db().fetchClosedDrawerData();
}

Task<std::optional<DrawerAmount>> PosCounterRepoMain::closeCounter(std::string remark) {
  std::optional<CashDrawerModel> drawer = co_await QuarnManager::db().getDrawerData();
  const std::int64_t userId = strictUserId(appStoragePref().getUserId());
  auto figure = [&](std::optional<std::string> CashDrawerModel::*field) {
    return drawer ? (*drawer).*field : std::nullopt;
  };
  std::string text =
      drawerText(remark, figure(&CashDrawerModel::openingAmount), figure(&CashDrawerModel::totalPaidAmount),
                 figure(&CashDrawerModel::totalCash), figure(&CashDrawerModel::totalOtherPayment));
  std::optional<DrawerAmount> answer;
  {
    ApiClientImpl client;
    answer = co_await client.getDrawerAmount(userId, std::move(text));
  }
  if (!answer) co_return std::nullopt;
  std::string key = QuarnConstants::keys().closedDrawerDataKey();
  // Captured by reference, which this frame keeps alive by waiting for the step: GCC 12
  // destroys a lambda's captures twice when the lambda is a temporary of a co_await.
  co_await historyQueues_.forKey(key).run([&key, &answer] { return appendToHistory(key, *answer); });
  co_return answer;
}

}  // namespace till
