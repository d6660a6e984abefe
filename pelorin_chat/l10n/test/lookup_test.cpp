// Choosing the language class for a locale, the application language, and
// reading the texts of a screen through its scope.

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>

#include "pelorin_chat/generated/app_localizations_en.h"
#include "pelorin_chat/l10n/app_localizations.h"

using app::AppLocale;
using app::AppLocalizations;

namespace {

// The tests follow a locale name through its whole path: parsing into codes, replacing deprecated
// codes, finding the language class, settling the application language, and reading texts through
// the scopes on a QObject tree. Expectations for the compiled languages are derived from
// supportedLocales(), so they hold for a build with fewer languages, provided English is among
// them. This list fixes the order in which the compiled languages must be reported.
const QStringList kCatalogueOrder = {"ar", "bn", "en", "es", "fa", "fr", "pt", "ru", "tr"};

// Reduces the reported locales to their language codes, keeping the order and any duplicates so
// that the order test can notice them.
QStringList compiledCodes() {
  QStringList codes;
  for (const AppLocale& locale : AppLocalizations::supportedLocales()) codes << locale.languageCode;
  return codes;
}

TEST(AppLocaleTest, ParsesNamesIntoCodes) {
  struct Case {
    const char* name;
    AppLocale expected;
    const char* text;
  };
  // Both "_" and "-" separate the parts, and whatever follows "." or "@" is dropped. In
  // "zh_Hant_TW" the middle part is the script; in "es_419" the second part is a country although
  // it has digits.
  const Case cases[] = {
      {"en", {"en", "", ""}, "en"},
      {"pt_BR", {"pt", "", "BR"}, "pt_BR"},
      {"pt-BR", {"pt", "", "BR"}, "pt_BR"},
      {"zh_Hant_TW", {"zh", "Hant", "TW"}, "zh_Hant_TW"},
      {"de_DE.UTF-8", {"de", "", "DE"}, "de_DE"},
      {"sr_RS@latin", {"sr", "", "RS"}, "sr_RS"},
      {"es_419", {"es", "", "419"}, "es_419"},
      {"", {"", "", ""}, ""},
  };
  for (const Case& c : cases) {
    const AppLocale locale = AppLocale::fromName(QString::fromUtf8(c.name));
    EXPECT_EQ(locale, c.expected) << c.name;
    // The text form is built from the parsed codes: "pt-BR" comes back as "pt_BR", and
    // "de_DE.UTF-8" without its encoding.
    EXPECT_EQ(locale.toString(), QString::fromUtf8(c.text)) << c.name;
  }
}

TEST(LanguageCodeTest, ReplacesDeprecatedCodesOnly) {
  // Two old codes may share a replacement, as "drw" and "tnf" do. Current, unknown and empty codes
  // must come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"in", "id"},  {"iw", "he"},  {"ji", "yi"},  {"jw", "jv"},  {"mo", "ro"},  {"drw", "prs"},
      {"tnf", "prs"}, {"aam", "aas"}, {"yuu", "yug"}, {"en", "en"}, {"ru", "ru"}, {"he", "he"},
      {"de", "de"},  {"xyz", "xyz"}, {"", ""},
  };
  for (const auto& [code, expected] : cases) {
    EXPECT_EQ(app::normalizedLanguageCode(QString::fromUtf8(code)), QString::fromUtf8(expected)) << code;
  }
}

TEST(LookupTest, CompiledLanguagesFollowTheCatalogueOrder) {
  const QStringList codes = compiledCodes();
  // English has to be present because it is the fallback that the resolution tests expect.
  ASSERT_TRUE(codes.contains("en"));
  QStringList expected;
  for (const QString& code : kCatalogueOrder) {
    // Filtering the catalogue gives the right order for whichever languages are built in. A
    // compiled code outside the catalogue, or one listed twice, makes the two lists differ.
    if (codes.contains(code)) expected << code;
  }
  EXPECT_EQ(codes, expected);
}

TEST(LookupTest, EveryCompiledLanguageIsFoundWithOrWithoutCountry) {
  for (const QString& code : compiledCodes()) {
    // For "pt" this tries "pt", "pt_US", "pt-BR" and "pt_Latn_TR", which covers both separators
    // and a name with a script.
    for (const QString& name : {code, code + "_US", code + "-BR", code + "_Latn_TR"}) {
      const AppLocale locale = AppLocale::fromName(name);
      EXPECT_TRUE(AppLocalizations::isSupported(locale)) << name.toStdString();
      EXPECT_TRUE(AppLocalizations::delegate.isSupported(locale)) << name.toStdString();
      // Country and script are ignored: the class's locale name is the bare code.
      EXPECT_EQ(app::lookupAppLocalizations(locale).localeName(), code) << name.toStdString();
    }
  }
}

TEST(LookupTest, LanguagesOutsideTheCatalogueAreRefused) {
  // "iw" and "in" stand beside "he" and "id", the codes that replace them, since neither spelling
  // may be accepted.
  for (const char* name : {"de", "de_DE", "he", "iw", "in", "id", "C", ""}) {
    const AppLocale locale = AppLocale::fromName(QString::fromUtf8(name));
    EXPECT_FALSE(AppLocalizations::isSupported(locale)) << name;
    EXPECT_THROW(app::lookupAppLocalizations(locale), app::AppLocalizationsError) << name;
  }
}

TEST(LookupTest, RefusalNamesTheLocaleInItsTextForm) {
  // Returns the message of the refusal, or an empty string when nothing was thrown. The prefix
  // checks below then fail in the ordinary way.
  const auto messageFor = [](const char* name) {
    try {
      app::lookupAppLocalizations(AppLocale::fromName(QString::fromUtf8(name)));
    } catch (const app::AppLocalizationsError& e) {
      return e.message();
    }
    return QString();
  };
  EXPECT_TRUE(messageFor("de").startsWith("AppLocalizations.delegate failed to load unsupported locale \"de\". "));
  EXPECT_TRUE(messageFor("de-AT").startsWith("AppLocalizations.delegate failed to load unsupported locale \"de_AT\". "));
  // A second sentence follows the first.
  EXPECT_GT(messageFor("de").size(), QString("AppLocalizations.delegate failed to load unsupported locale \"de\". ").size());
}

TEST(LookupTest, DelegateLoadsAtOnceAndNeverReloads) {
  const AppLocalizations texts = AppLocalizations::delegate.load(AppLocale::fromName(u"en_GB"));
  EXPECT_EQ(texts.localeName(), "en");
  EXPECT_EQ(texts.cancel(), "Cancel");
  // The delegate is compared with itself, and even so it must answer that no reload is needed.
  EXPECT_FALSE(AppLocalizations::delegate.shouldReload(AppLocalizations::delegate));
}

TEST(ResolveAppLocaleTest, ChoosesTheApplicationLanguage) {
  struct Case {
    const char* saved;
    const char* system;
    const char* expected;
  };
  const Case cases[] = {
      {"en", "de_DE", "en"},
      {"de", "en_US", "en"},     // a saved code outside the catalogue gives English
      {"", "en_GB", "en"},       // no saved code: the system language
      {"", "de_DE", "en"},       // a system language outside the catalogue gives English
      {"", "iw_IL", "en"},       // "iw" becomes "he", which is not in the catalogue
      {"", "", "en"},
      {"EN", "en_US", "en"},     // saved codes are compared as they stand
  };
  for (const Case& c : cases) {
    const AppLocale resolved = app::resolveAppLocale(QString::fromUtf8(c.saved), AppLocale::fromName(QString::fromUtf8(c.system)));
    // The comparison covers script and country as well, so the country of a system locale such as
    // "en_GB" must be gone from the result.
    EXPECT_EQ(resolved, (AppLocale{c.expected, "", ""})) << c.saved << " / " << c.system;
  }
  // Every compiled language is kept, saved or from the system, as a bare code.
  for (const QString& code : compiledCodes()) {
    // The two lines test the two sources apart: a saved code must win over a German system, and
    // with nothing saved the system's code must be taken without its "_XX" country.
    EXPECT_EQ(app::resolveAppLocale(code, AppLocale::fromName(u"de_DE")), (AppLocale{code, "", ""}));
    EXPECT_EQ(app::resolveAppLocale("", AppLocale::fromName(code + "_XX")), (AppLocale{code, "", ""}));
  }
}

TEST(ScopeTest, ScreensReadTheNearestScope) {
  // The order of these locals matters. They are destroyed in reverse, so the children leave their
  // parent before it goes; a parent destroyed first would try to delete objects that live on the
  // stack.
  QObject root;
  auto* scope = new app::AppLocalizationsScope(&root, app::AppLocalizationsEn());
  QObject page(&root);
  QObject button(&page);
  EXPECT_EQ(AppLocalizations::of(&button).localeName(), "en");
  EXPECT_EQ(AppLocalizations::of(&root).cancel(), "Cancel");
  EXPECT_EQ(app::AppLocalizationsScope::nearest(&button), scope);

  // An inner scope wins over the outer one.
  QObject dialog(&page);
  // "en_AU" also resolves to "en", so the locale name could not tell the two scopes apart. The
  // test therefore compares the scope pointers.
  auto* inner = new app::AppLocalizationsScope(&dialog, app::lookupAppLocalizations(AppLocale::fromName(u"en_AU")));
  QObject field(&dialog);
  EXPECT_EQ(app::AppLocalizationsScope::nearest(&field), inner);

  int changes = 0;
  QObject::connect(scope, &app::AppLocalizationsScope::changed, [&changes] { ++changes; });
  // The new texts are English like the old ones, and still one signal is expected: setting the
  // texts announces a change without regard to whether the language differs.
  scope->setLocalizations(app::AppLocalizationsEn());
  EXPECT_EQ(changes, 1);
}

TEST(ScopeTest, ContextOutsideEveryScopeIsAProgrammingFault) {
  QObject lonely;
  QObject child(&lonely);
  EXPECT_THROW(AppLocalizations::of(&child), std::logic_error);
  // A null context must end in the same exception as an object without a scope above it.
  EXPECT_THROW(AppLocalizations::of(nullptr), std::logic_error);
}

}  // namespace
