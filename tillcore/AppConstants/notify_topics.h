#pragma once
// The topic names of the notification hub (NotifyCenter).

#include <string_view>

namespace till::topics {

inline constexpr std::string_view kNotifyCartCleared = "notifyCartCleared";
inline constexpr std::string_view kNotifyCustomerUpdate = "notifyCustomerUpdate";
inline constexpr std::string_view kNotifyHoldCartUpdate = "notifyHoldCartUpdate";
inline constexpr std::string_view kNotifyOrdersUpdate = "notifyOrdersUpdate";
inline constexpr std::string_view kUpdateCustomerList = "updateCustomerList";

}  // namespace till::topics
