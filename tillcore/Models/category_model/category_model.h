#pragma once
// One node of the category tree ("get-all-categories", cached per user). The tree is as deep
// as the server sends it, up to the JSON nesting limit.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace till {

struct CategoryData {
  std::optional<std::int64_t> catId;  // a number, cut toward zero
  std::optional<std::string> name;
  std::optional<std::vector<CategoryData>> child;  // null when the key is missing, not empty

  static CategoryData fromJson(const nlohmann::ordered_json& json);  // DecodingError
  nlohmann::ordered_json toJson() const;
  bool operator==(const CategoryData&) const = default;
};

}  // namespace till
