#pragma once
// Values the start-up reads before the first screen: the boot theme and the
// UI language.

#include <QString>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"

namespace app {

class ThemeBoot {
 public:
  static inline const QString kKey = QStringLiteral("bootThemeMode");
  // "system", "light" or "dark".
  static inline Observable<QString> value{QStringLiteral("system")};

  static QCoro::Task<> load();
  static QCoro::Task<> save(QString themeKey);
};

// The nine UI languages.
const QStringList& supportedAppLocales();

// The language code for a saved code: the saved code when supported, else
// English; without a saved code the platform language (deprecated codes
// mapped to their current ones) when supported, else English.
QString resolveAppLocale(const std::optional<QString>& savedCode, const QString& platformLanguage);
// The same with the system locale's language.
QString resolveAppLocale(const std::optional<QString>& savedCode);

class LocaleNotifier {
 public:
  static inline const QString kKey = QStringLiteral("app_locale");
  // None: follow the system language.
  static inline Observable<std::optional<QString>> value{std::nullopt};

  static std::optional<QString> loadSavedLocale();
  // Empty or none removes the key.
  static QCoro::Task<> setLocale(std::optional<QString> code);
};

}  // namespace app
