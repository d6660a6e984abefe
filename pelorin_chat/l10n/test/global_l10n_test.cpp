// The texts for code without a screen. This process runs with a German system
// locale, a language outside the catalogue.

#include <QLocale>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>

#include "pelorin_chat/generated/app_localizations_en.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace {

TEST(GlobalL10nTest, FollowsTheRootContextElseTheSystemLocale) {
  ASSERT_EQ(app::AppLocale::system().languageCode, "de") << "the test expects LC_ALL=de_DE.UTF-8";

  // Before the root view exists: the system language is outside the catalogue.
  EXPECT_FALSE(app::globalL10n().has_value());

  auto root = std::make_unique<QObject>();
  app::setGlobalL10nContext(root.get());
  // A root without a scope gives nothing more than the system lookup.
  EXPECT_FALSE(app::globalL10n().has_value());

  new app::AppLocalizationsScope(root.get(), app::AppLocalizationsEn());
  const std::optional<app::AppLocalizations> texts = app::globalL10n();
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(texts->localeName(), "en");
  EXPECT_EQ(texts->userFallback(), "User");

  // When the root goes away, the system lookup answers again.
  root.reset();
  EXPECT_FALSE(app::globalL10n().has_value());
  app::setGlobalL10nContext(nullptr);
}

}  // namespace
