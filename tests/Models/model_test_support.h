#pragma once
// What the record suites share: fixtures as JSON, the exact write-back check, a table of
// refused inputs, and the console lines a record wrote.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Models/decoding_error.h"
#include "platform/json_text.h"
#include "support/console_capture.h"
#include "support/test_env.h"

namespace till::test {

using Json = nlohmann::ordered_json;

inline Json modelFixture(const std::string& name) {
  return parseJsonText(readFile(fixture("models/" + name)));
}

inline Json json(const std::string& text) { return parseJsonText(text); }

// Read, then written back: the same JSON text byte for byte (keys, order, number forms), and
// reading that again gives an equal record.
template <class R>
void expectWritesBackExactly(const Json& input) {
  const R record = R::fromJson(input);
  EXPECT_EQ(toJsonText(record.toJson()), toJsonText(input));
  EXPECT_EQ(R::fromJson(record.toJson()), record);
}

// Inputs the reader must refuse as a whole; path is where the error points inside the record.
struct Refusal {
  const char* name;
  std::string input;
  std::string path;
};

template <class R>
void expectRefusals(const std::vector<Refusal>& cases) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)R::fromJson(json(c.input));
      ADD_FAILURE() << "read without an error: " << c.input;
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.path(), c.path) << e.what();
      EXPECT_NE(std::string(e.what()).find("Type error reading "), std::string::npos) << e.what();
    }
  }
}

}  // namespace till::test
