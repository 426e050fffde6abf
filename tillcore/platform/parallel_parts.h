#pragma once
// Work over a large range split into contiguous parts, each run on a thread of its own (the
// first on the calling thread), for the few decodings big enough to be worth it. It returns
// when every part is done; the first exception thrown by a part is thrown again here.

#include <cstddef>
#include <functional>

namespace till {

// Calls work(begin, end) over [0, count) in parts of at least minPart items, on at most
// maxThreads threads (the machine's cores when fewer).
void inParallelParts(std::size_t count, std::size_t minPart, std::size_t maxThreads,
                     const std::function<void(std::size_t begin, std::size_t end)>& work);

}  // namespace till
