#pragma once
// The answers a controller gives on completers a test handed it (a resync's requests), in
// the order they were asked. Holds the answers' tasks, not callbacks on them, so a request
// never answered keeps nothing alive.

#include <vector>

#include "platform/async/task.h"

namespace till::test {

class AnswerLog {
 public:
  // A completer for one request; its answer joins answers() once given.
  Completer<bool> ask() {
    Completer<bool> answer;
    asked_.push_back(answer.task());
    return answer;
  }
  std::vector<bool> answers() const {
    std::vector<bool> out;
    for (const Task<bool>& t : asked_) {
      if (t.done()) out.push_back(t.result());
    }
    return out;
  }
  void clear() { asked_.clear(); }

 private:
  std::vector<Task<bool>> asked_;
};

}  // namespace till::test
