#pragma once
// Online or offline: the internet probe and the connectivity listener.
//
// The probe asks the store first: online when the installation's store address (its host
// and port) accepts a connection within 3 s; else it resolves two public host names (the
// first within 5 s, then the second within 4 s). The listener turns the current network state and every later
// change into one yes/no answer for a callback. One listener at a time: a new call replaces the earlier one.
//
// Probes are not ordered by themselves: a slow probe of an old state could end after the
// probe of a newer one. Only the newest probe decides, so an answer whose check was overtaken
// by a newer check (a later change, or a newer listener) is dropped.

#include <functional>

#include "platform/async/stream.h"
#include "platform/async/task.h"

namespace till {

inline constexpr Millis kStoreProbeLimit{3000};
inline constexpr Millis kFirstProbeLimit{5000};
inline constexpr Millis kSecondProbeLimit{4000};

// True when the store accepts a connection or a name look-up succeeds. Never fails.
Task<bool> hasInternetConnection();

// Calls back once for the current state and once for every later change, until the next
// call replaces the subscription. Returns at once.
void listenToNetworkChanges(std::function<void(bool)> callback);

// Asks again now, as a change of the network would, and gives the answer to the listener
// (else to the flag): the network's changes alone never show a store that came back on a
// network that stayed as it was. Never fails.
Task<bool> checkConnectionAgain();

// Decides online or offline for the sale state's flag (GlobalData::internetAvailable): the
// network state, then the internet probe; then keeps the flag up to date through the
// listener. Start-up awaits it first; a failure of the connectivity service reaches it.
Task<void> initiateNetworkTracking();

// The one subscription to the connectivity changes (empty before the first listener).
Subscription& connectivitySubscription();
// Ends the listener: neither a change nor checkConnectionAgain calls it afterwards (tests).
void stopListeningToNetworkChanges();

}  // namespace till
