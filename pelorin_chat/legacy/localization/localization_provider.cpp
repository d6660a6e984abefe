/*
 * Picks the UI language from the code the user chose or, without one, from the platform's, and
 * turns either into a Language through languageFromLocaleCode.
 */
#include "localization/localization_provider.h"

#include <QLocale>

#include "registry_access.h"

namespace app {

namespace {
QString systemLanguageCode() {
  // A name such as fa_IR is cut at the underscore to fa; a name without one is kept whole.
  return QLocale::system().name().section(QLatin1Char('_'), 0, 0);
}
}  // namespace

// An empty function is replaced here, so language() can call the member without a check.
LocalizationProviderStub::LocalizationProviderStub(PlatformLanguageCode platformLanguageCode)
    : _platformLanguageCode(platformLanguageCode ? std::move(platformLanguageCode) : systemLanguageCode) {}

Language LocalizationProviderStub::language() const {
  // A chosen code that matches no language gives english; it does not fall back to the platform
  // code.
  if (languageCode) return languageFromLocaleCode(languageCode);
  return languageFromLocaleCode(_platformLanguageCode());
}

Language currentUiLanguage() {
  if (auto* provider = registry::find<LocalizationProvider>()) return provider->language();
  return Language::english;
}

}  // namespace app
