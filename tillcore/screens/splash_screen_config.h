#pragma once
// The store configuration fetch shared by the splash screen and the sign-in: "get-config"
// with the stored user id, and from a successful answer only the theme colours (stored and
// applied to the running theme), the currency data and the profile picture address.
// (The catalogue's full configuration fetch stores more; it is not this one.)

#include <optional>

#include "Models/configuration_model/configuration_model.h"
#include "platform/async/task.h"

namespace till {

// The colours of the answer: its "theme_colors", else those inside "apif_script".
std::optional<ThemeColors> configurationColors(const AppConfigurationModel& configuration);

// Keeps, in this order: the colours (stored under "theme_colors_storage" and applied with
// ZelmarTheme.setDynamicTheme, both only when there are any), the currency data, and
// "profilePic" (apif_script.logged_in.profile_pic, or "").
void applyStoreConfiguration(const AppConfigurationModel& configuration);

// Sends "get-config" with the stored "userId" (left out when it is no integer) and applies a
// successful answer. One guarded block: any failure ends it quietly, keeping what was written
// before. Never fails.
Task<void> refreshStoreConfiguration();

}  // namespace till
