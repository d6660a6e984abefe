#pragma once
// The spell-check plug-in: "app_spell_kit/spell_check" with "check" (the
// misspelled ranges of a text) and "suggest" (up to five replacements for one
// range). Russian and English are always checked besides the requested
// language; a reported word is kept only when its script fits the checker's
// language. Offsets are UTF-16 code units.

#include <map>
#include <memory>
#include <string>

#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "plugin_common/utf8.h"
#include "spellwick/spell_backend.h"

namespace app_spell_kit {

inline constexpr char kSpellCheckChannel[] = "app_spell_kit/spell_check";

// "ru" for any Cyrillic code unit, else "en" for any ASCII letter, else empty.
std::string ScriptOfWord(std::u16string_view word);
using plugin_common::Utf8ToWide;
using plugin_common::WideToUtf8;

class Spellwick : public engine::Plugin {
 public:
  static void RegisterWithRegistrar(engine::PluginRegistrar* registrar, std::unique_ptr<SpellBackend> backend);

  Spellwick(engine::BinaryMessenger& messenger, std::unique_ptr<SpellBackend> backend);
  ~Spellwick() override;

  void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

 private:
  struct LanguageCandidate {
    std::u16string tag;
    std::string script;
  };
  using WorkingResult = std::map<uint32_t, engine::EncodableValue>;

  bool EnsureFactory();
  SpellChecker* GetChecker(const std::u16string& tag);
  engine::EncodableList CheckText(const std::string& text, const std::string& language);
  engine::EncodableList SuggestWord(const std::string& text, const std::string& language, int32_t start, int32_t end);
  void CollectErrors(SpellChecker& checker, const std::string& script, const std::u16string& text,
                     WorkingResult& result);
  void CollectSuggestions(SpellChecker& checker, const std::u16string& word, engine::EncodableList& reply);

  std::unique_ptr<SpellBackend> _backend;
  bool _factory = false;
  bool _factoryTried = false;
  std::map<std::u16string, std::unique_ptr<SpellChecker>> _checkers;  // null: unsupported or failed
  engine::MethodChannel _channel;
};

}  // namespace app_spell_kit
