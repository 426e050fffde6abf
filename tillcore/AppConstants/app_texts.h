#pragma once
// Fixed texts that many screens show, kept in one place so they stay the same everywhere.

#include <string_view>

namespace till {

// A refused request that brought no message of its own.
inline constexpr const char* kSomethingWentWrong = "Something went wrong!!";
// An empty list.
inline constexpr const char* kNoDataFound = "No Data Found!!";

// Offline: the dashboard's banner, and the work that needs the store's service.
inline constexpr const char* kYouAreOffline = "You are offline!!";
inline constexpr const char* kInternetRequired = "Internet Connection Required for this process.";
inline constexpr const char* kOfflineSyncRefused =
    "You can not synchronize orders as you are offline right now";
inline constexpr const char* kOfflineCentralizedInventory =
    "Cannot process orders with centralized inventory at offline mode.";

// A sale whose request never left because the store could not be reached: it is kept.
inline constexpr const char* kStoreUnreachableKept =
    "The store could not be reached. The order is kept and will be sent when it answers.";
// A closed drawer in the history whose close the store never answered.
inline constexpr const char* kCloseNotConfirmed = "Not confirmed by the store";

// A logout whose erased session could not be written: the next start would find it still
// signed in. Followed by the reason.
inline constexpr const char* kLogoutNotSaved = "The logout could not be saved: ";
inline constexpr const char* kSettingsNotSaved = "Settings are not being saved: ";

// The resync entries of the More screen: each label names the local copies it reloads.
inline constexpr std::string_view kResyncAllPos = "Resync All Pos";
inline constexpr std::string_view kResyncCustomer = "Resync Customer";
inline constexpr std::string_view kResyncOrders = "Resync Orders";
inline constexpr std::string_view kResyncProducts = "Resync Products";

}  // namespace till
