/*
 * Translates between the Language enum, the server's numeric identifiers, English names and locale
 * codes through one constant table.
 */
#include "localization/language.h"

#include <array>

namespace app {

namespace {

struct LanguageRow {
  Language language;
  const char* name;
  const char* code;
  int lcid;
};

// The rows must stand in the order of the enum, because row() uses the enum value as the index
// without a check: turkish is value 2 and so reads the third row, 1055. A new language goes to the
// same place in both.
constexpr std::array<LanguageRow, 9> kLanguages = {{
    {Language::english, "english", "en", 1033},
    {Language::russian, "russian", "ru", 1049},
    {Language::turkish, "turkish", "tr", 1055},
    {Language::spanish, "spanish", "es", 1034},
    {Language::portuguese, "portuguese", "pt", 2070},
    {Language::french, "french", "fr", 1036},
    {Language::persian, "persian", "fa", 1065},
    {Language::arabic, "arabic", "ar", 1025},
    {Language::bengali, "bengali", "bn", 1093},
}};

const LanguageRow& row(Language language) {
  return kLanguages[static_cast<size_t>(language)];
}

}  // namespace

int lcid(Language language) {
  return row(language).lcid;
}

QString languageName(Language language) {
  return QString::fromLatin1(row(language).name);
}

Language languageFromLocaleCode(const std::optional<QString>& code) {
  if (!code) return Language::english;
  for (const auto& r : kLanguages) {
    if (*code == QLatin1String(r.code)) return r.language;
  }
  return Language::english;
}

}  // namespace app
