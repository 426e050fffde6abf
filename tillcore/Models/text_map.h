#pragma once
// A JSON object whose values are all texts, in the order its keys came (order-status labels,
// a variation's attribute values, an attribute's allowed values). Keys are unique.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace till {

struct TextMap {
  std::vector<std::pair<std::string, std::string>> entries;

  // The value under key, or nullptr.
  const std::string* find(std::string_view key) const {
    for (const auto& [k, v] : entries)
      if (k == key) return &v;
    return nullptr;
  }
  // Replaces the value in its place, or appends the key.
  void set(std::string key, std::string value) {
    for (auto& [k, v] : entries)
      if (k == key) {
        v = std::move(value);
        return;
      }
    entries.emplace_back(std::move(key), std::move(value));
  }
  bool operator==(const TextMap&) const = default;
};

}  // namespace till
