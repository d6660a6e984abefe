#pragma once
// The current UI language as the server client sees it.

#include <QString>
#include <functional>
#include <optional>

#include "localization/language.h"

namespace app {

class LocalizationProvider {
 public:
  virtual ~LocalizationProvider() = default;
  virtual Language language() const = 0;
};

// Holds the language the user chose; without one, follows the platform locale.
// Read anew at every call, so a change applies to the next request.
class LocalizationProviderStub : public LocalizationProvider {
 public:
  using PlatformLanguageCode = std::function<QString()>;
  // platformLanguageCode gives the language part of the platform locale
  // ("fa" for fa_IR); the default asks the system locale.
  explicit LocalizationProviderStub(PlatformLanguageCode platformLanguageCode = {});

  Language language() const override;

  std::optional<QString> languageCode;

 private:
  PlatformLanguageCode _platformLanguageCode;
};

// The language of the registered LocalizationProvider; english when none is registered.
Language currentUiLanguage();

}  // namespace app
