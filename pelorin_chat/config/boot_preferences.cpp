/*
 * Keeps the boot theme and the UI language each in an observable and in the preference store. The
 * savers set the observable first, so listeners react before the write is done. A failed theme
 * read or write is printed and goes no further, whereas a failed language write reaches whoever
 * awaits setLocale(). Locale resolution only computes: it turns a saved code or the platform
 * language into a supported code.
 */
#include "config/boot_preferences.h"

#include <QLocale>
#include <QStringList>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {
namespace {


PreferenceStore& prefs() { return LegacyServiceLocator::get<PreferenceStore>(); }

// Deprecated ISO 639 codes and their current ones (IANA language subtag registry).
QString currentLanguageCode(const QString& code) {
  static const QHash<QString, QString> renamed{
      {"iw", "he"}, {"in", "id"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"}};
  return renamed.value(code, code);
}

}  // namespace

QCoro::Task<> ThemeBoot::load() {
  try {
    value.set(prefs().getString(kKey).value_or(QStringLiteral("system")));
  } catch (...) {
    printConsoleLine(QStringLiteral("[ThemeBoot] load error: ") + describeException(std::current_exception()));
  }
  co_return;
}

QCoro::Task<> ThemeBoot::save(QString themeKey) {
  if (themeKey == value.value()) co_return;
  value.set(themeKey);
  std::exception_ptr failure;
  try {
    co_await prefs().setString(kKey, themeKey);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printConsoleLine(QStringLiteral("[ThemeBoot] save error: ") + describeException(failure));
}

const QStringList& supportedAppLocales() {
  static const QStringList codes{"en", "ru", "tr", "es", "pt", "fr", "fa", "ar", "bn"};
  return codes;
}

// A saved code is taken as it stands, so an unsupported "de" gives "en" even on a Russian
// platform. The platform language is lower-cased and renamed first: "IW" becomes "he", which is
// not supported, and ends as "en".
QString resolveAppLocale(const std::optional<QString>& saved, const QString& platformLanguage) {
  const QString code =
      saved && !saved->isEmpty() ? *saved : currentLanguageCode(platformLanguage.toLower());
  return supportedAppLocales().contains(code) ? code : QStringLiteral("en");
}

QString resolveAppLocale(const std::optional<QString>& saved) {
  // Keeps the part before the first underscore: "pt_BR" gives "pt".
  return resolveAppLocale(saved, QLocale::system().name().section(u'_', 0, 0));
}

std::optional<QString> LocaleNotifier::loadSavedLocale() { return prefs().getString(kKey); }

QCoro::Task<> LocaleNotifier::setLocale(std::optional<QString> code) {
  // Gives listeners and the store a single form for following the system.
  if (code && code->isEmpty()) code.reset();
  value.set(code);
  if (code) {
    co_await prefs().setString(kKey, *code);
  } else {
    co_await prefs().remove(kKey);
  }
}

}  // namespace app
