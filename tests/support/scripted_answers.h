#pragma once
// The loopback store's scripted answers as the suites write them (needs tools/fake_store on
// the include path).

#include <string>
#include <utility>

#include "fake_store.h"

namespace till::test {

// An answer of the status and body; `hold` keeps it until the test releases it.
inline fake_store::ScriptedAnswer answer(int status, std::string body, bool hold = false) {
  fake_store::ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  a.hold = hold;
  return a;
}

// The store carries the request out as it would, then the fault spoils its answer.
inline fake_store::ScriptedAnswer accepted(
    fake_store::ScriptedAnswer::Fault fault = fake_store::ScriptedAnswer::Fault::none) {
  fake_store::ScriptedAnswer a;
  a.accept = true;
  a.fault = fault;
  return a;
}

}  // namespace till::test
