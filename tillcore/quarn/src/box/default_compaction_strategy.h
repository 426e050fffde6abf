#pragma once
// When a box compacts: more than 60 dead frames and more than 15 % of the live keys.

#include <cstdint>

namespace till {

using CompactionStrategy = bool (*)(int64_t entries, int64_t deletedEntries);

inline bool defaultCompactionStrategy(int64_t entries, int64_t deletedEntries) {
  // With no live keys the ratio is infinite.
  return deletedEntries > 60 && static_cast<double>(deletedEntries) / static_cast<double>(entries) > 0.15;
}

}  // namespace till
