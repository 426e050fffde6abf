/*
 * Splits a range into near-equal slices, runs the first on the calling thread and the others on
 * new threads, and joins them all before passing an exception on.
 */
#include "platform/parallel_parts.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace till {

void inParallelParts(std::size_t count, std::size_t minPart, std::size_t maxThreads,
                     const std::function<void(std::size_t begin, std::size_t end)>& work) {
  const std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  // Rounding down keeps each part at minPart items or more: 11 items with minPart 4 give 2 parts,
  // cores and maxThreads permitting.
  const std::size_t parts = std::clamp<std::size_t>(count / std::max<std::size_t>(1, minPart), 1,
                                                    std::min(cores, std::max<std::size_t>(1, maxThreads)));
  if (parts == 1) {
    if (count > 0) work(0, count);
    return;
  }
  std::vector<std::exception_ptr> errors(parts);
  auto run = [&](std::size_t part) {
    try {
      // Neighbours compute their shared bound alike, leaving no gap: 10 items in 3 parts become
      // [0,3), [3,6) and [6,10).
      work(count * part / parts, count * (part + 1) / parts);
    } catch (...) {
      // An exception leaving a thread's function would end the program; each part has its own
      // slot, so no lock is needed.
      errors[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  for (std::size_t part = 1; part < parts; ++part) {
    try {
      threads.emplace_back(run, part);
    } catch (const std::system_error&) {
      run(part);  // no thread to be had: this one does the part, and the started ones are joined
    }
  }
  run(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace till
