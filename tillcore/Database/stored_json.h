#pragma once
// Internal to the record-store façade: reading the box's values as JSON texts.

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/async/task.h"
#include "quarn/src/binary/quarn_value.h"

namespace till {

class BoxImpl;

namespace stored {

// The open box; a QuarnError while start-up has not opened it.
std::shared_ptr<BoxImpl> requireAppBox();
// The value under the key, or nullptr when it is absent or null.
std::shared_ptr<const QuarnValue> read(std::string_view key);
// The same for a value that may be large (the catalogue): a copy out of its load block is made
// on a worker.
Task<std::shared_ptr<const QuarnValue>> readOffLoop(std::string_view key);
// True for the text "null": the JSON form of an absent value, which some writers store.
bool isNullText(const QuarnValue& value);
// The stored text decoded as JSON (StoredDataError when it is not a text; JsonTextError
// when it is not JSON).
nlohmann::ordered_json decodeText(const QuarnValue& value, std::string_view key);
// The decoded value as a JSON object (StoredDataError for any other kind).
const nlohmann::ordered_json& requireObject(const nlohmann::ordered_json& value, std::string_view what);

}  // namespace stored
}  // namespace till
