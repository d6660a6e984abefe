/*
 * Checks that the update settings derive both download addresses from the API host, that the
 * manifest address can be overridden by an environment variable, and that the store identifiers
 * have the right shape.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app/update_check_setup.h"
#include "app_update_kit/update_check.h"
#include "config/app_settings.h"
#include "legacy/server_settings.h"

namespace {

TEST(UpdateCheckSetup, TheDownloadSiteIsTheApiHostsUnlessASettingNamesOne) {
  // A variable left in the surrounding environment would hide the defaults, and the change counts
  // only once the settings are reloaded.
  qunsetenv("PELORIN_UPDATE_MANIFEST_URL");
  app::reloadAppSettings();
  const app::UpdateCheckConfig defaults = app::programUpdateCheckConfig();
  EXPECT_EQ(defaults.manifestUrl, QUrl(app::serverSettings().endpointUrl(u"/pelorin-downloads.json")));
  EXPECT_EQ(defaults.downloadPageUrl, QUrl(app::serverSettings().endpointUrl(u"/download")));
  EXPECT_EQ(defaults.sideloadIdentity.name, QStringLiteral("Pelorin.Chat"));
  // Only length and alphabet are checked, so a truncated or mistyped value is caught without
  // repeating it here.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{13}$")).match(defaults.sideloadIdentity.publisherId).hasMatch());
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{12}$"))
                  .match(defaults.storeIds.microsoftStoreProductId)
                  .hasMatch());
  EXPECT_EQ(defaults.fallbackBuild, 613);
  EXPECT_EQ(defaults.installerFilePrefix, QStringLiteral("PelorinChat-"));

  qputenv("PELORIN_UPDATE_MANIFEST_URL", "https://downloads.example/pelorin-downloads.json");
  app::reloadAppSettings();
  EXPECT_EQ(app::programUpdateCheckConfig().manifestUrl, QUrl(QStringLiteral("https://downloads.example/pelorin-downloads.json")));
  // The environment belongs to the whole process, so the defaults are restored for later tests.
  qunsetenv("PELORIN_UPDATE_MANIFEST_URL");
  app::reloadAppSettings();
}

}  // namespace
