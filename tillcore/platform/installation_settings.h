#pragma once
// The installation settings: the store site's address, the user name and password that the
// sign-in form shows pre-filled, and the address of the sample picture that custom cart lines
// carry. They live in installation.json in the installation configuration folder (keys
// "storeUrl", "userName", "password", "sampleProductImage"); the application only reads them,
// and every value is empty when the file is absent.

#include <optional>
#include <stdexcept>
#include <string>

namespace till {

struct InstallationSettings {
  std::string storeUrl;  // ends in "/" when set
  std::string userName;
  std::string password;  // never logged
  std::string sampleProductImage;
};

struct InstallationSettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The file in the installation configuration folder.
std::string installationSettingsPath();

// Reads the file afresh. Fails with InstallationSettingsError when it exists but is not a
// JSON object of texts; the message names the file and never quotes its content.
InstallationSettings readInstallationSettings();

// The same, from a given file (absent: all empty).
InstallationSettings readInstallationSettings(const std::string& path);

// What is wrong with the file, for the cashier: missing, not JSON, or a member that is not a
// text (the message of readInstallationSettings). Nothing when it can be used.
std::optional<std::string> installationSettingsProblem(const std::string& path);

}  // namespace till
