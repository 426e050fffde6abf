#pragma once
// TailRepair: what an open cut off the end of a box's data file, for whoever must tell the
// user (the storage prints its own console lines).

#include <cstdint>
#include <string>

namespace till {

// What an open cut off the end of the data file.
struct TailRepair {
  uint64_t offset = 0;  // where the file was cut
  uint64_t bytes = 0;   // how many bytes were cut off
  // Only a last frame cut short: what a write stopped half-way leaves. Otherwise bytes were
  // damaged in place and whole frames may have been cut with them.
  bool tornLastFrame = false;
  std::string keptIn;  // the file that keeps the cut bytes; empty when they could not be kept
};

}  // namespace till
