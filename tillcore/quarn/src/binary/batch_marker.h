#pragma once
// The batch marker: a write of several frames is one pwrite, but a kill or a power cut can
// keep a leading run of it (the kernel copies a write page by page), so a batch would load
// half-applied. A marker frame before the batch names how many bytes follow it and commits
// to each frame's checksum; a load that finds the file ending inside the batch, or a damaged
// frame in it, cuts the data at the marker: the whole batch or none of it.
//
// On disk the marker is a deletion frame of the text key "\0batch:" + 20 decimal digits (the
// batch's bytes), then one digit w (1..8) and w hex digits of the low bits of each frame's
// CRC, for as many frames as the key has room for. A reader that does not know it deletes a
// key that is never there, so the layout stays what other builds read; the box refuses such
// keys. Such a build may have taken a stopped batch's leading frames as written and appended
// after them: its first frame then differs from the one the marker commits to, and the load
// takes every whole frame as that build did. Markers of earlier builds carry no checksums
// (the key ends after the digits).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quarn/src/binary/quarn_key.h"

namespace till {

class Frame;

namespace batch_marker {

inline constexpr std::string_view kKeyPrefix{"\0batch:", 7};
inline constexpr std::size_t kDigits = 20;
// The longest text key the format carries.
inline constexpr std::size_t kMaxKeyBytes = 255;

// What a marker says of the batch after it.
struct Batch {
  uint64_t bytes = 0;  // of the batch's frames, after the marker
  // The low 4 × width bits of the CRC of each of the batch's first frames (all of them when
  // the key had room); none in an earlier build's marker.
  std::vector<uint32_t> checksums;
  unsigned width = 0;  // hex digits per checksum

  // Whether the batch's index-th frame, whose CRC is crc, is the one the marker was written for
  // (true past the committed frames).
  bool commits(std::size_t index, uint32_t crc) const;
};

// The length of the marker frame of a batch of `frames` frames: length, key kind, key length,
// the key, CRC.
std::size_t frameBytesFor(std::size_t frames);

// The key of the marker of a batch of `batchBytes` bytes whose frames have these CRCs, in order.
QuarnKey keyFor(uint64_t batchBytes, const std::vector<uint32_t>& frameCrcs);

// The batch a marker frame opens; nothing for any other frame.
std::optional<Batch> batchOf(const Frame& frame);

// A key in the markers' name space, which no value may use.
bool isReserved(const QuarnKey& key);

}  // namespace batch_marker
}  // namespace till
