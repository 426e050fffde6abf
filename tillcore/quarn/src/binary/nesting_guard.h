#pragma once
// NestingGuard: counts how deep the reader or the writer is inside lists and maps, so a value
// nested beyond format::kMaxNesting is refused (on write) or fails (on read) before it can
// exhaust the stack. The reader and the writer fail with their own error kinds.

#include "quarn/src/binary/box_format.h"

namespace till {

class NestingGuard {
 public:
  // Called when one level more would be too deep; must throw.
  using Refuse = void (*)();

  NestingGuard(int& depth, Refuse refuse) : depth_(depth) {
    if (depth_ >= format::kMaxNesting) refuse();
    ++depth_;
  }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace till
