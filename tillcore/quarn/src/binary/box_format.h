#pragma once
// The constants of the box-file format, shared by the writer, the reader, the storage and
// compaction. The format itself is described in quarn/FORMAT.md.

#include <cstddef>
#include <cstdint>

namespace till::format {

// Frame: u32 length | key kind | key | [typed value] | u32 CRC-32 of everything before it.
inline constexpr std::size_t kLengthBytes = 4;
inline constexpr std::size_t kCrcBytes = 4;
inline constexpr uint32_t kMinFrameLength = 8;

// A little-endian u32 (a frame's length, its CRC) at p.
inline uint32_t u32At(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Key kinds.
inline constexpr uint8_t kIntKey = 0;
inline constexpr uint8_t kTextKey = 1;
inline constexpr int64_t kMaxIntKey = 0xFFFFFFFFLL;
inline constexpr std::size_t kMaxTextKeyBytes = 255;

// Type ids of the value codec; 16 to 18 belong to the built-in adapters.
enum TypeId : uint8_t {
  kNull = 0,
  kInt = 1,
  kDouble = 2,
  kBool = 3,
  kString = 4,
  kByteList = 5,
  kIntList = 6,
  kDoubleList = 7,
  kBoolList = 8,
  kStringList = 9,
  kList = 10,
  kMap = 11,
  kQuarnList = 12,
  kDateTimeWithoutTZ = 16,
  kBigInt = 17,
  kDateTimeWithTimezone = 18,
};
inline constexpr int kFirstAdapterTypeId = 13;
inline constexpr int kLastTypeId = 255;

// Counts are u32; big-integer texts and object-list box names have a one-byte count.
inline constexpr uint64_t kMaxCount = 0xFFFFFFFFULL;
inline constexpr std::size_t kMaxShortCount = 255;

// Values deeper than this are refused on write and fail on read, so a crafted file cannot
// exhaust the stack.
inline constexpr int kMaxNesting = 1000;

// Date-time milliseconds must lie within this distance of the epoch.
inline constexpr int64_t kMaxDateTimeMillis = 8640000000000000LL;

// File names: <name>.quarn (data), <name>.quarnc (compaction), <name>.lock, and one
// <name>.quarn.damaged-<offset>-<epoch ms> per tail repair.
inline constexpr const char* kDataExtension = ".quarn";
inline constexpr const char* kCompactionExtension = ".quarnc";
inline constexpr const char* kLockExtension = ".lock";
inline constexpr const char* kDamagedSuffix = ".damaged";
// A set-aside copy while it is written; renamed to its final name once synced.
inline constexpr const char* kDamagedTempSuffix = ".damaged.tmp";

// Compaction copies through buffers of this size; a larger frame streams through in pieces.
inline constexpr std::size_t kCompactionBufferBytes = 64000;

}  // namespace till::format
