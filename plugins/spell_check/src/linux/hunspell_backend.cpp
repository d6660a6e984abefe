// Spell checking with Hunspell and the installed dictionaries (Debian's
// hunspell-* packages in /usr/share/hunspell, or PELORIN_HUNSPELL_DIR).
#include <hunspell/hunspell.hxx>

#include <cstdlib>
#include <filesystem>

#include "spellwick/spell_backend.h"
#include "spellwick/spellwick.h"

namespace app_spell_kit {
namespace {

namespace fs = std::filesystem;

bool IsWordLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7) ||
         (c >= 0x0400 && c <= 0x052F);
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsApostrophe(char16_t c) { return c == u'\'' || c == 0x2019; }

// "ru-RU" -> "ru_RU"; a bare language ("ru") picks the first dictionary of it.
std::optional<fs::path> FindDictionary(const fs::path& folder, const std::string& tag) {
  std::string language, region;
  size_t dash = tag.find_first_of("-_");
  language = tag.substr(0, dash);
  if (dash != std::string::npos) region = tag.substr(dash + 1);
  if (language.empty()) return std::nullopt;
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::error_code error;
  if (!region.empty()) {
    fs::path dic = folder / (language + "_" + region + ".dic");
    if (fs::is_regular_file(dic, error) && fs::is_regular_file(fs::path(dic).replace_extension(".aff"), error)) return dic;
    return std::nullopt;
  }
  std::optional<fs::path> best;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->path().extension() == ".dic" && name.rfind(language + "_", 0) == 0 && (!best || it->path() < *best)) {
      best = it->path();
    }
  }
  return best;
}

class HunspellChecker : public SpellChecker {
 public:
  explicit HunspellChecker(const fs::path& dic)
      : _hunspell(fs::path(dic).replace_extension(".aff").c_str(), dic.c_str()) {}

  std::optional<std::vector<SpellingError>> Check(const std::u16string& text) override {
    std::vector<SpellingError> errors;
    for (size_t i = 0; i < text.size();) {
      if (!IsWordLetter(text[i]) && !IsDigit(text[i])) {
        ++i;
        continue;
      }
      size_t start = i;
      bool digits = false;
      while (i < text.size() && (IsWordLetter(text[i]) || IsDigit(text[i]) ||
                                 (IsApostrophe(text[i]) && i + 1 < text.size() && IsWordLetter(text[i + 1])))) {
        digits |= IsDigit(text[i]);
        ++i;
      }
      if (digits) continue;  // numbers and codes are not words
      if (!_hunspell.spell(WideToUtf8(std::u16string_view(text).substr(start, i - start)))) {
        errors.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(i - start),
                          kCorrectiveActionGetSuggestions, {}});
      }
    }
    return errors;
  }

  bool Suggest(const std::u16string& word, const std::function<bool(const std::u16string&)>& each) override {
    for (const std::string& suggestion : _hunspell.suggest(WideToUtf8(word))) {
      if (!each(Utf8ToWide(suggestion))) break;
    }
    return true;
  }

 private:
  Hunspell _hunspell;
};

class HunspellBackend : public SpellBackend {
 public:
  bool CreateFactory() override {
    const char* configured = std::getenv("PELORIN_HUNSPELL_DIR");
    _folder = configured && *configured ? fs::path(configured) : fs::path("/usr/share/hunspell");
    std::error_code error;
    return fs::is_directory(_folder, error);
  }

  std::optional<bool> IsSupported(const std::u16string& tag) override {
    return FindDictionary(_folder, WideToUtf8(tag)).has_value();
  }

  std::unique_ptr<SpellChecker> CreateChecker(const std::u16string& tag) override {
    auto dic = FindDictionary(_folder, WideToUtf8(tag));
    if (!dic) return nullptr;
    auto checker = std::make_unique<HunspellChecker>(*dic);
    return checker;
  }

 private:
  fs::path _folder;
};

}  // namespace

std::unique_ptr<SpellBackend> CreatePlatformSpellBackend() { return std::make_unique<HunspellBackend>(); }

}  // namespace app_spell_kit
