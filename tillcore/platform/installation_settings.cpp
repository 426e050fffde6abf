/*
 * Loads a JSON file of deployment texts afresh on each call and turns malformed content into one
 * exception type whose message names the file. The problem check runs the same reader and hands
 * back its message, so both agree on which contents are acceptable.
 */
#include "platform/installation_settings.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/json_text.h"
#include "platform/paths.h"

namespace till {
namespace {

// An absent key and an explicit null both read as empty, while a number such as 5 is refused, not
// converted.
std::string textMember(const nlohmann::ordered_json& j, const char* key, const std::string& path) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return "";
  if (!it->is_string())
    throw InstallationSettingsError(std::string("\"") + key + "\" in " + path + " is not a text.");
  return it->get<std::string>();
}

}  // namespace

std::string installationSettingsPath() { return installationConfigDirectory() + "/installation.json"; }

InstallationSettings readInstallationSettings() {
  return readInstallationSettings(installationSettingsPath());
}

InstallationSettings readInstallationSettings(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::ordered_json j;
  try {
    j = parseJsonText(text.str());
  } catch (const JsonTextError&) {
    // An existing but empty file ends here too, since empty text is not JSON.
    throw InstallationSettingsError("The installation settings in " + path + " are not JSON.");
  }
  if (!j.is_object()) {
    throw InstallationSettingsError("The installation settings in " + path + " are not a JSON object.");
  }
  InstallationSettings s;
  s.storeUrl = textMember(j, "storeUrl", path);
  s.userName = textMember(j, "userName", path);
  s.password = textMember(j, "password", path);
  s.sampleProductImage = textMember(j, "sampleProductImage", path);
  // "a/b" becomes "a/b/"; an empty value stays empty, and testing that first keeps back() off an
  // empty string.
  if (!s.storeUrl.empty() && s.storeUrl.back() != '/') s.storeUrl += '/';
  return s;
}

std::optional<std::string> installationSettingsProblem(const std::string& path) {
  // Tested separately because the reader takes an unopenable file for empty settings and would
  // report nothing.
  if (!std::ifstream(path, std::ios::binary)) {
    return "The installation settings file " + path + " is missing, so the store's address is not set.";
  }
  try {
    readInstallationSettings(path);
  } catch (const InstallationSettingsError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace till
