#pragma once
// An entry of a tile list (the More screen's menu, the home page's two tabs); in memory only.

#include <optional>
#include <string>

namespace till {

struct CustomModel {
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<std::string> iconPath;  // an asset path of the application's images

  bool operator==(const CustomModel&) const = default;
};

}  // namespace till
