#pragma once
// The process-wide settings store (appStoragePref) over one documents sandbox that lasts for
// the whole suite, for the code that reads the settings through it (user ids, "autoSync").

#include "Database/app_storage.h"

namespace till::test {

// Opens the process-wide settings once; later calls give the same store.
AppStoragePref& sharedSettings();
// Removes every setting of the session container (a signed-out state).
void signOutShared();

}  // namespace till::test
