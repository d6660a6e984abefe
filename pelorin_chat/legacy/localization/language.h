#pragma once
// The UI languages as the server knows them, each with its Windows language
// identifier (LCID), which requests carry wherever they name a language.

#include <QString>
#include <optional>

namespace app {

enum class Language { english, russian, turkish, spanish, portuguese, french, persian, arabic, bengali };

int lcid(Language language);
QString languageName(Language language);

// "ru", "tr", "es", "pt", "fr", "fa", "ar", "bn" give their language; anything
// else (none, "en", "RU", "pt-BR") gives english. Exact and case-sensitive.
Language languageFromLocaleCode(const std::optional<QString>& code);

}  // namespace app
