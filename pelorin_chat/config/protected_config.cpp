/*
 * Reads the application identifier and the SSO secret from the settings and keeps them in static
 * fields, registering each value for redaction before it is handed on. Until one of the initFor
 * functions has run, appId() and ssoSecret() are none; each of those functions sets the secret
 * along with the identifier. The fallback getters work without them, reading the setting at each
 * call and storing nothing.
 */
#include "config/protected_config.h"

#include "app_log_kit/log_redaction.h"
#include "config/app_settings.h"

namespace app {
namespace {

// Placeholder defaults; a deployment sets its own through the environment or
// the settings file (the devserver reads its values from devserver/settings.json).
constexpr AppSetting kWindowsAppId{"appIdWindows", "PELORIN_APP_ID_WINDOWS", "D0D0D0D0-0000-4000-8000-000000000001"};
constexpr AppSetting kMacOsAppId{"appIdMacOs", "PELORIN_APP_ID_MACOS", "D0D0D0D0-0000-4000-8000-000000000002"};
constexpr AppSetting kHuaweiAppId{"appIdAndroidHuawei", "PELORIN_APP_ID_HUAWEI", "D0D0D0D0-0000-4000-8000-000000000003"};
constexpr AppSetting kSharedAppId{"appIdShared", "PELORIN_APP_ID_SHARED", "D0D0D0D0-0000-4000-8000-000000000004"};
constexpr AppSetting kSsoSecret{"ssoSigningSecret", "PELORIN_SSO_SECRET", "D0D0D0D0-0000-4000-8000-0000000000FF"};

QString protect(const AppSetting& setting) {
  const QString value = appSetting(setting);
  addLogSecretValue(value);
  return value;
}

}  // namespace

void ProtectedConfig::set(std::optional<QString> appId) {
  _appId = std::move(appId);
  _ssoSecret = protect(kSsoSecret);
}

void ProtectedConfig::initForWindows() { set(protect(kWindowsAppId)); }

void ProtectedConfig::initForEcosystem(Ecosystem ecosystem) {
  // windows and other reach the default branch, which clears the identifier but still sets the
  // secret; appIdOrFallback() then gives the shared identifier.
  switch (ecosystem) {
    case Ecosystem::macOs:
      set(protect(kMacOsAppId));
      return;
    case Ecosystem::androidHuawei:
      set(protect(kHuaweiAppId));
      return;
    case Ecosystem::androidGoogle:
    case Ecosystem::iOS:
      set(protect(kSharedAppId));
      return;
    default:
      set(std::nullopt);
  }
}

QString ProtectedConfig::appIdOrFallback() { return _appId ? *_appId : protect(kSharedAppId); }
QString ProtectedConfig::ssoSecretOrFallback() { return _ssoSecret ? *_ssoSecret : protect(kSsoSecret); }

void ProtectedConfig::resetForTests() {
  _appId.reset();
  _ssoSecret.reset();
  // Drops the cached settings file too, so the next lookup reads it afresh.
  reloadAppSettings();
}

}  // namespace app
