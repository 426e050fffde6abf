#pragma once
// The topic names of the notification hub (NotifyCenter). The resync topics are also the
// labels of the resync entries, and their payload says whether that part succeeded.

#include <string_view>

namespace till::topics {

inline constexpr std::string_view kNotifyCartCleared = "notifyCartCleared";
inline constexpr std::string_view kNotifyCustomerUpdate = "notifyCustomerUpdate";
inline constexpr std::string_view kNotifyHoldCartUpdate = "notifyHoldCartUpdate";
inline constexpr std::string_view kNotifyOrdersUpdate = "notifyOrdersUpdate";
inline constexpr std::string_view kUpdateCustomerList = "updateCustomerList";

inline constexpr std::string_view kResyncAllPos = "Resync All Pos";
inline constexpr std::string_view kResyncCustomer = "Resync Customer";
inline constexpr std::string_view kResyncOrders = "Resync Orders";
inline constexpr std::string_view kResyncProducts = "Resync Products";

}  // namespace till::topics
