#pragma once
// Deployment settings: an environment variable wins, then the settings file
// (JSON object; its path from PELORIN_SETTINGS_FILE, else "settings.json" in
// the application-support folder), then the built-in default.

#include <QString>

namespace app {

struct AppSetting {
  const char* fileKey;
  const char* envVar;
  const char* defaultValue;
};

QString appSetting(const AppSetting& setting);
// Forgets the cached settings file (tests).
void reloadAppSettings();

}  // namespace app
