#include "spellwick/spellwick.h"

#include <set>

#include "plugin_common/channel_arguments.h"
#include "plugin_common/utf8.h"

namespace app_spell_kit {
namespace {

constexpr size_t kMaxSuggestions = 5;

using plugin_common::StringArgument;

int32_t GetIntArgument(const engine::EncodableMap* map, const char* key) {
  return plugin_common::Int32Argument(map, key).value_or(-1);
}

std::string ScriptOfTag(const std::string& tag) {
  if (tag.rfind("ru", 0) == 0) return "ru";
  if (tag.rfind("en", 0) == 0) return "en";
  return {};
}

void AppendSuggestion(engine::EncodableList& list, std::u16string_view text) {
  if (text.empty() || list.size() >= kMaxSuggestions) return;
  std::string utf8 = WideToUtf8(text);
  if (utf8.empty()) return;
  for (const auto& existing : list) {
    if (*existing.Get<std::string>() == utf8) return;
  }
  list.emplace_back(std::move(utf8));
}

}  // namespace

std::string ScriptOfWord(std::u16string_view word) {
  bool latin = false;
  for (char16_t c : word) {
    if (c >= 0x0400 && c <= 0x052F) return "ru";
    latin |= (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  }
  return latin ? "en" : std::string();
}

void Spellwick::RegisterWithRegistrar(engine::PluginRegistrar* registrar, std::unique_ptr<SpellBackend> backend) {
  registrar->AddPlugin(std::make_unique<Spellwick>(*registrar->messenger(), std::move(backend)));
}

Spellwick::Spellwick(engine::BinaryMessenger& messenger, std::unique_ptr<SpellBackend> backend)
    : _backend(std::move(backend)), _channel(messenger, kSpellCheckChannel) {
  _channel.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    HandleMethodCall(call, std::move(result));
  });
}

Spellwick::~Spellwick() {
  _checkers.clear();  // checkers go before the backend that made them
}

void Spellwick::HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
  const auto* map = call.arguments.Get<engine::EncodableMap>();
  if (call.method == "check") {
    result->Success(CheckText(StringArgument(map, "text"), StringArgument(map, "language")));
  } else if (call.method == "suggest") {
    result->Success(SuggestWord(StringArgument(map, "text"), StringArgument(map, "language"),
                                GetIntArgument(map, "start"), GetIntArgument(map, "end")));
  } else {
    result->NotImplemented();
  }
}

bool Spellwick::EnsureFactory() {
  if (_factory) return true;
  if (_factoryTried) return false;
  _factoryTried = true;
  _factory = _backend->CreateFactory();
  return _factory;
}

SpellChecker* Spellwick::GetChecker(const std::u16string& tag) {
  auto it = _checkers.find(tag);
  if (it != _checkers.end()) return it->second.get();
  std::unique_ptr<SpellChecker> checker;
  if (_backend->IsSupported(tag).value_or(false)) checker = _backend->CreateChecker(tag);
  return _checkers.emplace(tag, std::move(checker)).first->second.get();
}

engine::EncodableList Spellwick::CheckText(const std::string& text, const std::string& language) {
  if (text.empty() || !EnsureFactory()) return {};
  const std::u16string wide = Utf8ToWide(text);
  if (wide.empty()) return {};
  std::vector<LanguageCandidate> candidates = {{u"ru-RU", "ru"}, {u"en-US", "en"}};
  if (!language.empty()) candidates.push_back({Utf8ToWide(language), ScriptOfTag(language)});

  WorkingResult working;
  std::set<std::u16string> processed;
  for (const LanguageCandidate& candidate : candidates) {
    if (candidate.tag.empty() || !processed.insert(candidate.tag).second) continue;
    if (SpellChecker* checker = GetChecker(candidate.tag)) CollectErrors(*checker, candidate.script, wide, working);
  }
  engine::EncodableList reply;
  reply.reserve(working.size());
  for (auto& [start, range] : working) reply.push_back(std::move(range));
  return reply;
}

void Spellwick::CollectErrors(SpellChecker& checker, const std::string& script, const std::u16string& text,
                              WorkingResult& result) {
  auto errors = checker.Check(text);
  if (!errors) return;
  for (const SpellingError& error : *errors) {
    if (error.length == 0 || uint64_t(error.start) + error.length > text.size()) continue;
    const std::string wordScript = ScriptOfWord(std::u16string_view(text).substr(error.start, error.length));
    if (!script.empty() && !wordScript.empty() && script != wordScript) continue;
    if (result.count(error.start)) continue;  // the first checker for a start wins
    result.emplace(error.start,
                   engine::EncodableMap{{"start", static_cast<int32_t>(error.start)},
                                        {"end", static_cast<int32_t>(error.start + error.length)}});
  }
}

engine::EncodableList Spellwick::SuggestWord(const std::string& text, const std::string& language, int32_t start,
                                             int32_t end) {
  if (text.empty() || start < 0 || end <= start || !EnsureFactory()) return {};
  const std::u16string wide = Utf8ToWide(text);
  if (wide.size() < static_cast<size_t>(end)) return {};
  const std::u16string word = wide.substr(start, end - start);

  std::vector<std::u16string> candidates;
  const std::string wordScript = ScriptOfWord(word);
  if (wordScript == "ru") candidates.push_back(u"ru-RU");
  if (wordScript == "en") candidates.push_back(u"en-US");
  if (!language.empty()) candidates.push_back(Utf8ToWide(language));
  candidates.push_back(u"ru-RU");
  candidates.push_back(u"en-US");

  engine::EncodableList reply;
  std::set<std::u16string> tried;
  for (const std::u16string& tag : candidates) {
    if (!reply.empty()) break;
    if (!tried.insert(tag).second) continue;
    if (SpellChecker* checker = GetChecker(tag)) CollectSuggestions(*checker, word, reply);
  }
  return reply;
}

void Spellwick::CollectSuggestions(SpellChecker& checker, const std::u16string& word, engine::EncodableList& reply) {
  if (auto errors = checker.Check(word); errors && !errors->empty()) {
    const SpellingError& first = errors->front();
    if (first.action == kCorrectiveActionReplace) AppendSuggestion(reply, first.replacement);
  }
  checker.Suggest(word, [&reply](const std::u16string& suggestion) {
    AppendSuggestion(reply, suggestion);
    return reply.size() < kMaxSuggestions;
  });
}

}  // namespace app_spell_kit
