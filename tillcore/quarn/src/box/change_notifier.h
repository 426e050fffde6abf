#pragma once
// The box's change events. The engine offers no way to subscribe, so the events reach nobody;
// the source exists because the key index reports every change it makes outside loading.

#include "platform/async/stream.h"
#include "quarn/src/binary/quarn_key.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

struct BoxEvent {
  QuarnKey key;
  QuarnValue value;  // null for a removal
  friend bool operator==(const BoxEvent&, const BoxEvent&) = default;
};

class ChangeNotifier {
 public:
  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  void notify(const QuarnKey& key, const QuarnValue& value) {
    if (closed_ || stream_.listenerCount() == 0) return;
    stream_.add(BoxEvent{key, value});
  }
  void close() { closed_ = true; }

 private:
  Stream<BoxEvent> stream_;
  bool closed_ = false;
};

}  // namespace till
