/*
 * Gives every route, and every key of a map-shaped route argument, one shared constant, so that
 * the code opening a screen and the code looking its name up cannot drift apart in spelling. The
 * constants are views of string literals, which live for the whole run, so they can be kept or
 * passed on without copying.
 */
#pragma once
// The route names. Compared exactly (letter case counts); a name the route table does not
// know opens the splash screen.

#include <string_view>

namespace till::routes {

inline constexpr std::string_view kSplashScreen = "/SplashScreen";
inline constexpr std::string_view kLogin = "/login";
// Not interchangeable with kLogin: "/login" and "/posLoginPage" are two separate names.
inline constexpr std::string_view kPosLoginPage = "/posLoginPage";
inline constexpr std::string_view kLogout = "/logout";
inline constexpr std::string_view kPosDashboardScreen = "/posDashboardScreen";
inline constexpr std::string_view kPosCartScreen = "/posCartScreen";
inline constexpr std::string_view kPosCustomerScreen = "/posCustomerScreen";
inline constexpr std::string_view kPosCounterScreen = "/posCounterScreen";
inline constexpr std::string_view kPosPaymentScreen = "/posPaymentScreen";
inline constexpr std::string_view kPosTransactionScreen = "/posTransactionScreen";
// This name has a capital P after the slash, unlike its "/pos" neighbours. Writing
// "/posOrderConfirmationPage" somewhere instead of using the constant would give an unknown name.
inline constexpr std::string_view kPosOrderConfirmationPage = "/PosOrderConfirmationPage";
inline constexpr std::string_view kPosOrderDetailsScreen = "/posOrderDetailsScreen";
inline constexpr std::string_view kPosOfflineOrderDetailsScreen = "/posOfflineOrderDetailsScreen";
inline constexpr std::string_view kPosInvoiceScreen = "/posInvoiceScreen";
inline constexpr std::string_view kPosOfflineInvoice = "/posOfflineInvoice";
inline constexpr std::string_view kPosAddEditCustomerScreen = "/posAddEditCustomerScreen";
inline constexpr std::string_view kPosAccountDetailsScreen = "/posAccountDetailsScreen";
inline constexpr std::string_view kPosHomeScreen = "/posHomeScreen";
inline constexpr std::string_view kPosPrinterScreen = "/posPrinterScreen";
inline constexpr std::string_view kBluetoothPrinterSettings = "/bluetoothPrinterSettings";

// The argument keys of the two map-shaped arguments.
inline constexpr std::string_view kShowCounterAlert = "showCounterAlert";
inline constexpr std::string_view kTabIndex = "tabIndex";
inline constexpr std::string_view kOrderModel = "orderModel";
inline constexpr std::string_view kOfflineOrderModel = "offlineOrderModel";

}  // namespace till::routes
