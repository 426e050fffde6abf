#pragma once
// The installation settings: the store site's address and the user name and password that
// the sign-in form shows pre-filled. They live in installation.json in the installation
// configuration folder (keys "storeUrl", "userName", "password"); the application only reads
// them, and every value is empty when the file is absent.

#include <stdexcept>
#include <string>

namespace till {

struct InstallationSettings {
  std::string storeUrl;  // ends in "/" when set
  std::string userName;
  std::string password;  // never logged
};

struct InstallationSettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the file afresh. Fails with InstallationSettingsError when it exists but is not a
// JSON object of texts; the message never quotes the file's content.
InstallationSettings readInstallationSettings();

// The same, from a given file (absent: all empty).
InstallationSettings readInstallationSettings(const std::string& path);

}  // namespace till
