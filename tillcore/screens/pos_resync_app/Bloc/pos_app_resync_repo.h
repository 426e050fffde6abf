#pragma once
// The resynchronisation's repository: it asks the app-wide controllers that own the local
// copies to reload from the server and hands back their answers, and it empties the sale in
// progress before "Resync All Pos".

#include <functional>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "platform/state/provider_scope.h"

namespace till {

// The three reloads, in the order they are asked for.
enum class ResyncStep { customers, orderList, catalogue };

// Hands a step's request to its controller; the task ends with whether its data came back.
using ResyncAsk = std::function<Task<bool>()>;
// Finds a step's controller; throws when it cannot be found.
using ResyncLocator = std::function<ResyncAsk(ResyncStep)>;

// A reload under way: its label ("Resync Orders") and the controller's answer.
struct ResyncReload {
  std::string label;
  Task<bool> answer;
};

// The product's locator: the controllers of the app scope, looked up when a run asks (the
// screen that started the run may be gone by then). The scope must outlive the locator.
ResyncLocator appScopeResyncLocator(ProviderScope& appScope);

class PosAppResyncRepo {
 public:
  virtual ~PosAppResyncRepo() = default;
  // Hands the label's requests to their controllers without waiting for them, in step order;
  // none, asking none, when one of the controllers cannot be found.
  virtual std::vector<ResyncReload> resyncPosData(const std::string& label) = 0;
  // Clears the sale in progress (coupon, discount, both cart keys). With keepCartWithLines a
  // cart that has lines is left as it is. True when it was emptied.
  virtual Task<bool> emptyCart(bool keepCartWithLines) = 0;
};

class PosAppResyncRepoMain : public PosAppResyncRepo {
 public:
  explicit PosAppResyncRepoMain(ResyncLocator locator) : locator_(std::move(locator)) {}
  std::vector<ResyncReload> resyncPosData(const std::string& label) override;
  Task<bool> emptyCart(bool keepCartWithLines) override;

 private:
  ResyncLocator locator_;
};

// The cart's empty-cart step: the check for lines and the clearing in one job, so that it
// can run as one step of the cart's own queue.
Task<bool> emptyCartStep(bool keepCartWithLines);

}  // namespace till
