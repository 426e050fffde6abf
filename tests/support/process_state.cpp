/*
 * Puts the process-wide holders back one after another: sale data and its flags first, then sizes
 * and theme, then network listening, and last the replaceable connectivity service, probe hosts
 * and clock.
 */
#include "support/process_state.h"

#include <nlohmann/json.hpp>

#include "AppConstants/app_sizes.h"
#include "Database/global_data.h"
#include "helper/ZelmarTheme.h"
#include "helper/network_listener.h"
#include "platform/async/clock.h"
#include "platform/async/loop.h"
#include "platform/connectivity/connectivity.h"

namespace till::test {

void resetProcessState() {
  GlobalData& data = GlobalData::data();
  data.clearPaymentData();
  data.couponData() = nlohmann::ordered_json::object();
  data.currentDiscount() = nlohmann::ordered_json::object();
  data.selectedCategoryName.clear();
  data.pendingOrderNote.clear();
  GlobalData::internetAvailable = false;
  GlobalData::productSyncInProgress = false;
  GlobalData::configSyncedThisRun = false;
  GlobalData::printedConnection.reset();
  AppSizes::resetForTests();
  ZelmarTheme::resetForTests();
  stopListeningToNetworkChanges();
  // Queued callbacks run here while the connectivity service, probe hosts and clock in use are
  // still installed; the lines below take them away.
  runPendingWork();
  setConnectivityService(nullptr);
  setProbeHosts({});
  setClock(nullptr);
}

}  // namespace till::test
