/*
 * Routes each payload to the stream of its topic, which the first subscribe creates and which then
 * stays for the life of the process, even with no listeners left.
 */
#include "Database/notification_center.h"

namespace till {

NotifyCenter& NotifyCenter::instance() {
  static NotifyCenter* hub = new NotifyCenter();
  return *hub;
}

Subscription NotifyCenter::subscribe(std::string_view topic, Callback callback) {
  auto it = topics_.find(topic);
  if (it == topics_.end())
    it = topics_.emplace(std::string(topic), std::make_unique<Stream<std::any>>()).first;
  return it->second->listen(std::move(callback));
}

void NotifyCenter::post(std::string_view topic, std::any payload) {
  auto it = topics_.find(topic);
  // Posting creates no stream for a topic nobody has subscribed to yet.
  if (it == topics_.end()) return;
  it->second->add(std::move(payload));
}

std::size_t NotifyCenter::subscriberCount(std::string_view topic) const {
  auto it = topics_.find(topic);
  return it == topics_.end() ? 0 : it->second->listenerCount();
}

}  // namespace till
