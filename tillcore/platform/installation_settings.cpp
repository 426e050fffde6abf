#include "platform/installation_settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/paths.h"

namespace till {
namespace {

std::string textMember(const nlohmann::json& j, const char* key, const std::string& path) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  if (!it->is_string())
    throw InstallationSettingsError(std::string("\"") + key + "\" in " + path + " is not a text.");
  return it->get<std::string>();
}

}  // namespace

InstallationSettings readInstallationSettings() {
  return readInstallationSettings(installationConfigDirectory() + "/installation.json");
}

InstallationSettings readInstallationSettings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    throw InstallationSettingsError("The installation settings in " + path + " are not a JSON object.");
  }
  InstallationSettings s;
  s.storeUrl = textMember(j, "storeUrl", path);
  s.userName = textMember(j, "userName", path);
  s.password = textMember(j, "password", path);
  if (!s.storeUrl.empty() && s.storeUrl.back() != '/') s.storeUrl += '/';
  return s;
}

}  // namespace till
