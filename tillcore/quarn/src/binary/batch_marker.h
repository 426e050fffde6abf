#pragma once
// The batch marker: a write of several frames is one pwrite, but a kill or a power cut can
// keep a leading run of it (the kernel copies a write page by page), so a batch would load
// half-applied. A marker frame before the batch names how many bytes follow it; a load that
// finds fewer, or a damaged frame among them, cuts the data at the marker: the whole batch
// or none of it.
//
// On disk the marker is a deletion frame of the text key "\0batch:" + 20 decimal digits. A
// reader that does not know it deletes a key that is never there, so the layout stays what
// other builds read; the box refuses such keys.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quarn/src/binary/quarn_key.h"

namespace till {

class Frame;

namespace batch_marker {

inline constexpr std::string_view kKeyPrefix{"\0batch:", 7};
inline constexpr std::size_t kDigits = 20;
// length, key kind, key length, the key, CRC.
inline constexpr std::size_t kFrameBytes = 4 + 1 + 1 + kKeyPrefix.size() + kDigits + 4;

// The key of the marker of a batch of `batchBytes` bytes; its deletion frame is kFrameBytes long.
QuarnKey keyFor(uint64_t batchBytes);

// The bytes of the batch a marker frame opens; nothing for any other frame.
std::optional<uint64_t> batchBytes(const Frame& frame);

// A key in the markers' name space, which no value may use.
bool isReserved(const QuarnKey& key);

}  // namespace batch_marker
}  // namespace till
