/*
 * Fetches the store configuration and writes parts of it into the app's settings.
 * refreshStoreConfiguration awaits the answer and passes a successful one to
 * applyStoreConfiguration, which gets its colours from configurationColors.
 */
#include "screens/splash_screen_config.h"

#include "Database/app_storage.h"
#include "NetworkManger/api_client.h"
#include "helper/ZelmarTheme.h"

namespace till {

std::optional<ThemeColors> configurationColors(const AppConfigurationModel& configuration) {
  if (configuration.themeColors) return configuration.themeColors;
  if (configuration.apifScript && configuration.apifScript->themeColors)
    return configuration.apifScript->themeColors;
  return std::nullopt;
}

void applyStoreConfiguration(const AppConfigurationModel& configuration) {
  auto& settings = appStoragePref();
  if (std::optional<ThemeColors> colors = configurationColors(configuration)) {
    settings.setThemeColors(colors);
    ZelmarTheme::setDynamicTheme(*colors);
  }
  settings.setCurrencyData(configuration);
  std::string picture;
  if (configuration.apifScript && configuration.apifScript->loggedIn &&
      configuration.apifScript->loggedIn->profilePic) {
    picture = *configuration.apifScript->loggedIn->profilePic;
  }
  // Written even when the answer names no picture, so that an empty text replaces the address
  // stored before.
  settings.setProfilePic(picture);
}

Task<void> refreshStoreConfiguration() {
  // Quiet on purpose: the configuration is refreshed again later, and a sign-in or a start
  // must not fail because of it.
  try {
    // Read inside the try, so that a failure to read or convert the stored id also ends quietly
    // instead of stopping the caller.
    UserId id = lenientUserId(appStoragePref().getUserId());
    ApiClient client;
    std::optional<AppConfigurationModel> answer = co_await client.getProductConfiguration(id);
    if (answer && answer->success == true) applyStoreConfiguration(*answer);
  } catch (const std::exception&) {
  }
}

}  // namespace till
