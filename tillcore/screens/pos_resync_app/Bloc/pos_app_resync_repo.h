#pragma once
// The resynchronisation's repository: it asks the app-wide controllers that own the local
// copies to reload from the server (they answer on the resync topics), and it empties the
// sale in progress before "Resync All Pos".

#include <functional>
#include <string>

#include "platform/async/task.h"
#include "platform/state/provider_scope.h"

namespace till {

// The three reloads, in the order they are asked for.
enum class ResyncStep { customers, orderList, catalogue };

// The action that hands a step's request to its controller; empty when the controller cannot
// be found.
using ResyncAsk = std::function<void()>;
using ResyncLocator = std::function<ResyncAsk(ResyncStep)>;

// The product's locator: the controllers of the app scope, looked up when a run asks (the
// screen that started the run may be gone by then). The scope must outlive the locator.
ResyncLocator appScopeResyncLocator(ProviderScope& appScope);

class PosAppResyncRepo {
 public:
  virtual ~PosAppResyncRepo() = default;
  // Hands the label's requests to their controllers without waiting for them: true when
  // every one was handed over; false, asking none, when one of them cannot be found.
  virtual bool resyncPosData(const std::string& label) = 0;
  // Clears the sale in progress (coupon, discount, both cart keys). With keepCartWithLines a
  // cart that has lines is left as it is. True when it was emptied.
  virtual Task<bool> emptyCart(bool keepCartWithLines) = 0;
};

class PosAppResyncRepoMain : public PosAppResyncRepo {
 public:
  explicit PosAppResyncRepoMain(ResyncLocator locator) : locator_(std::move(locator)) {}
  bool resyncPosData(const std::string& label) override;
  Task<bool> emptyCart(bool keepCartWithLines) override;

 private:
  ResyncLocator locator_;
};

// The cart's empty-cart step: the check for lines and the clearing in one job, so that it
// can run as one step of the cart's own queue.
Task<bool> emptyCartStep(bool keepCartWithLines);

}  // namespace till
