#pragma once
// The process-wide named-notification hub. Screens and controllers that do not hold each other
// tell each other about changes by topic name ("notifyCartCleared", "Resync Orders", ...).
//
// post() never calls a callback itself: each subscriber's callback runs later on the loop,
// after the posting code reached its next wait, in subscription order. A post to a topic that
// has no subscriber is dropped, not kept for later subscribers.
//
// A subscription ends with its Subscription object, so a callback whose screen or controller
// is gone is never called.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/async/stream.h"

namespace till {

class NotifyCenter {
 public:
  using Callback = std::function<void(const std::any& payload)>;

  static NotifyCenter& instance();

  [[nodiscard]] Subscription subscribe(std::string_view topic, Callback callback);
  // An empty payload stands for "no value".
  void post(std::string_view topic, std::any payload = {});

  std::size_t subscriberCount(std::string_view topic) const;

  NotifyCenter(const NotifyCenter&) = delete;
  NotifyCenter& operator=(const NotifyCenter&) = delete;

 private:
  NotifyCenter() = default;

  std::map<std::string, std::unique_ptr<Stream<std::any>>, std::less<>> topics_;
};

}  // namespace till
