#pragma once
// The spell checking service behind the plug-in: a factory of checkers by
// language tag. On Windows it is the system's Spell Checking interface; on
// Linux it is Hunspell with the installed dictionaries. All offsets count
// UTF-16 code units of the text given.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app_spell_kit {

inline constexpr int kCorrectiveActionGetSuggestions = 1;
inline constexpr int kCorrectiveActionReplace = 2;

struct SpellingError {
  uint32_t start = 0;
  uint32_t length = 0;
  int action = kCorrectiveActionGetSuggestions;
  std::u16string replacement;  // for the replace action
};

class SpellChecker {
 public:
  virtual ~SpellChecker() = default;
  // The errors in text order; nothing when the check itself failed.
  virtual std::optional<std::vector<SpellingError>> Check(const std::u16string& text) = 0;
  // Hands each suggestion to `each` until it returns false; false when the call failed.
  virtual bool Suggest(const std::u16string& word, const std::function<bool(const std::u16string&)>& each) = 0;
};

class SpellBackend {
 public:
  virtual ~SpellBackend() = default;
  // Creates the checker factory; false when it cannot be had.
  virtual bool CreateFactory() = 0;
  // Nothing when the query failed.
  virtual std::optional<bool> IsSupported(const std::u16string& tag) = 0;
  virtual std::unique_ptr<SpellChecker> CreateChecker(const std::u16string& tag) = 0;
};

// The platform's backend (src/win32 or src/linux, chosen by the build).
std::unique_ptr<SpellBackend> CreatePlatformSpellBackend();

}  // namespace app_spell_kit
