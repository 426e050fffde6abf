#pragma once
// One reset of the process-wide state, for test fixtures: every fixture that touches a
// process-wide holder calls resetProcessState() when it starts and when it ends, so no test
// sees what an earlier one left behind. A new process-wide holder adds its reset to
// process_state.cpp.

namespace till::test {

// Back to a fresh process: the sale state and online flag (GlobalData), the theme's colours
// and text sizes, the connectivity service and probe hosts, the notification topics, the
// clock. The settings containers and the record store are the fixtures' own sandboxes.
void resetProcessState();

}  // namespace till::test
