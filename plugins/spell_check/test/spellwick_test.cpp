/*
 * Tests the channel plug-in's own rules against a scripted backend, so no dictionary affects the
 * results. A test fills the fixture's Script, and the fake backend and its checkers read their
 * answers from it by language tag and write back what was asked of them. The Check and Suggest
 * helpers send requests through the harness and return the answer's value. Tests then compare both
 * that value and the recorded factory calls and created checkers.
 */
#include <gtest/gtest.h>

#include <map>

#include "channel_testing/channel_harness.h"
#include "spellwick/spellwick.h"

using channel_testing::Args;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace app_spell_kit;

namespace {

// Shared by reference between the test, the backend and its checkers, so a test may change it
// after SetUp and later calls see the change.
struct Script {
  bool factory = true;
  int factoryCalls = 0;
  std::map<std::u16string, std::vector<SpellingError>> errors;              // per tag, for "check"
  std::map<std::u16string, std::vector<std::u16string>> suggestions;         // per tag
  std::map<std::u16string, SpellingError> wordError;                         // per tag, Check of a single word
  std::vector<std::u16string> supported = {u"ru-RU", u"en-US"};
  std::vector<std::u16string> created;
};

class FakeChecker : public SpellChecker {
 public:
  FakeChecker(Script& s, std::u16string tag) : _s(s), _tag(std::move(tag)) {}
  std::optional<std::vector<SpellingError>> Check(const std::u16string& text) override {
    // Length tells a single word from running text: a text under 20 UTF-16 units gets the tag's
    // wordError if one is set. "teh" has 3 units and so gets it.
    if (_s.wordError.count(_tag) && text.size() < 20) return std::vector<SpellingError>{_s.wordError[_tag]};
    // The map's operator[] adds an empty list for an unscripted tag, which reads as a text without
    // errors.
    return _s.errors[_tag];
  }
  bool Suggest(const std::u16string&, const std::function<bool(const std::u16string&)>& each) override {
    for (const auto& s : _s.suggestions[_tag]) {
      if (!each(s)) break;
    }
    return true;
  }

 private:
  Script& _s;
  std::u16string _tag;
};

class FakeBackend : public SpellBackend {
 public:
  explicit FakeBackend(Script& s) : _s(s) {}
  // Counts the attempt before answering, so failed attempts are counted as well.
  bool CreateFactory() override { return ++_s.factoryCalls, _s.factory; }
  std::optional<bool> IsSupported(const std::u16string& tag) override {
    return std::find(_s.supported.begin(), _s.supported.end(), tag) != _s.supported.end();
  }
  std::unique_ptr<SpellChecker> CreateChecker(const std::u16string& tag) override {
    // Records the order of creation, which the tests use to see which checkers were made and that
    // none was made twice.
    _s.created.push_back(tag);
    return std::make_unique<FakeChecker>(_s, tag);
  }

 private:
  Script& _s;
};

// A reported error with the get-suggestions action.
SpellingError Err(uint32_t start, uint32_t length) { return {start, length, kCorrectiveActionGetSuggestions, {}}; }

EncodableValue Range(int32_t start, int32_t end) { return EncodableMap{{"start", start}, {"end", end}}; }

class SpellwickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The plug-in's backend refers to script. Members are destroyed in reverse order of
    // declaration, so plugin, declared last, goes before script and harness.
    plugin = std::make_unique<Spellwick>(harness.engine.messenger(), std::make_unique<FakeBackend>(script));
  }
  EncodableValue Check(const std::string& text, const std::string& language) {
    auto answer = harness.Call(kSpellCheckChannel, "check", Args({{"text", text}, {"language", language}}));
    EXPECT_EQ(answer.kind, "success");
    return answer.value;
  }
  EncodableValue Suggest(const std::string& text, EncodableValue start, EncodableValue end,
                         const std::string& language = "en-US") {
    EncodableMap arguments{{"text", text}, {"language", language}};
    // A null value leaves the key out of the request, which is how a test sends a missing bound.
    if (!start.IsNull()) arguments["start"] = start;
    if (!end.IsNull()) arguments["end"] = end;
    auto answer = harness.Call(kSpellCheckChannel, "suggest", arguments);
    EXPECT_EQ(answer.kind, "success");
    return answer.value;
  }
  channel_testing::ChannelHarness harness;
  Script script;
  std::unique_ptr<Spellwick> plugin;
};

TEST_F(SpellwickTest, EmptyOrShapelessInputGivesAnEmptyListWithoutTheFactory) {
  EXPECT_EQ(Check("", "en-US"), EncodableValue(EncodableList{}));
  // The argument here is a bare string where a map is expected; the answer is an empty list, not
  // an error.
  EXPECT_EQ(harness.Call(kSpellCheckChannel, "check", EncodableValue("text")).value, EncodableValue(EncodableList{}));
  // Input without usable text must be answered before the backend is touched.
  EXPECT_EQ(script.factoryCalls, 0);
  EXPECT_EQ(harness.Call(kSpellCheckChannel, "spell", Args({{"text", "abc"}})).kind, "notImplemented");
}

TEST_F(SpellwickTest, RangesOfAllCheckersAreFilteredByScriptAndMergedByStart) {
  // "Прывет wrld 123 Hallo": Russian, English, digits, German.
  const std::string text = "\xd0\x9f\xd1\x80\xd1\x8b\xd0\xb2\xd0\xb5\xd1\x82 wrld 123 Hallo";
  script.supported.push_back(u"de-DE");
  script.errors[u"ru-RU"] = {Err(0, 6), Err(7, 4), Err(12, 3)};  // wrld is Latin: not the Russian checker's
  // The words lie at 0-6, 7-11, 12-15 and 16-21 of a text of 21 units. The error at 30 is dropped
  // as out of range, and so is the empty one at 20 in the German list. 16-21 is reported by two
  // checkers but comes out once, and the English 12-14 does not appear beside 12-15.
  script.errors[u"en-US"] = {Err(7, 4), Err(12, 2), Err(16, 5), Err(30, 2)};  // 30 lies outside the text
  script.errors[u"de-DE"] = {Err(16, 5), Err(0, 6), Err(12, 3), Err(20, 0)};
  EXPECT_EQ(Check(text, "de-DE"),
            EncodableValue(EncodableList{Range(0, 6), Range(7, 11), Range(12, 15), Range(16, 21)}));
  // The two standard languages come first and the requested one last, whatever the request names.
  EXPECT_EQ(script.created, (std::vector<std::u16string>{u"ru-RU", u"en-US", u"de-DE"}));
}

TEST_F(SpellwickTest, TheRequestedTagIsUsedAsGivenAndOnlyOnce) {
  script.supported.push_back(u"ru");
  Check("abc", "ru-RU");
  // ru-RU is requested and also a standard language, but gets a single checker.
  EXPECT_EQ(script.created, (std::vector<std::u16string>{u"ru-RU", u"en-US"}));
  Check("abc", "ru");
  Check("abc", "xx-YY");  // unsupported: remembered, never asked again
  Check("abc", "xx-YY");
  // "ru" is not folded into ru-RU: it gets a checker of its own, added after the existing two. The
  // unsupported tag gets none.
  EXPECT_EQ(script.created, (std::vector<std::u16string>{u"ru-RU", u"en-US", u"ru"}));
}

TEST_F(SpellwickTest, OffsetsCountUtf16UnitsAfterAnEmoji) {
  // U+1F600 is two UTF-16 units; "teh" starts at 3.
  script.errors[u"en-US"] = {Err(3, 3)};
  // The emoji takes 0-2 and the space 2-3, so the word spans 3-6. Counting code points would give
  // 2-5, and UTF-8 bytes 5-8.
  EXPECT_EQ(Check("\xf0\x9f\x98\x80 teh", ""), EncodableValue(EncodableList{Range(3, 6)}));
  // An invalid byte becomes U+FFFD. The literal is split because a hex escape would otherwise take
  // the following b as another digit.
  EXPECT_EQ(Utf8ToWide("a\xff" "b"), u"a\ufffd" "b");
}

TEST_F(SpellwickTest, AFailedFactoryIsNeverTriedAgain) {
  script.factory = false;
  EXPECT_EQ(Check("abc", "en-US"), EncodableValue(EncodableList{}));
  EXPECT_EQ(Suggest("abc", int32_t(0), int32_t(3)), EncodableValue(EncodableList{}));
  // The count stays at 1 across a check and a suggest, so both share the memory of the failed
  // attempt.
  EXPECT_EQ(script.factoryCalls, 1);
}

TEST_F(SpellwickTest, SuggestRangeRulesGiveEmptyLists) {
  script.suggestions[u"en-US"] = {u"the"};
  // In order: an empty range, a negative start, an end past the 3 units of "teh", a missing start,
  // a missing end, and a start of the wrong type.
  for (auto [start, end] : std::vector<std::pair<EncodableValue, EncodableValue>>{
           {int32_t(1), int32_t(1)}, {int32_t(-1), int32_t(2)}, {int32_t(0), int32_t(4)},
           {EncodableValue(), int32_t(2)}, {int32_t(0), EncodableValue()}, {EncodableValue("0"), int32_t(2)}}) {
    EXPECT_EQ(Suggest("teh", start, end), EncodableValue(EncodableList{}));
  }
  // Bounds encoded as 64-bit integers are accepted like 32-bit ones, and an end equal to the
  // text's length is valid.
  EXPECT_EQ(Suggest("teh", int64_t(0), int64_t(3)), EncodableValue(EncodableList{"the"}));
}

TEST_F(SpellwickTest, SuggestAsksTheWordsScriptFirstAndNeverMixesLanguages) {
  script.supported.push_back(u"de-DE");
  script.suggestions[u"ru-RU"] = {u"\u043f\u0440\u0438\u0432\u0435\u0442"};
  script.suggestions[u"en-US"] = {u"hello"};
  script.suggestions[u"de-DE"] = {u"eins"};
  const std::string cyrillic = "\xd0\xbf\xd1\x80\xd1\x8b\xd0\xb2\xd0\xb5\xd1\x82";
  // The Cyrillic word gets the Russian suggestion although en-US is requested, and "hello" is not
  // added to it.
  EXPECT_EQ(Suggest(cyrillic, int32_t(0), int32_t(6), "en-US"),
            EncodableValue(EncodableList{"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}));
  // Digits belong to neither script, so the requested language answers.
  EXPECT_EQ(Suggest("1234", int32_t(0), int32_t(4), "de-DE"), EncodableValue(EncodableList{"eins"}));
}

TEST_F(SpellwickTest, SuggestionsAreAtMostFiveDistinctWithTheReplacementFirst) {
  script.wordError[u"en-US"] = {0, 3, kCorrectiveActionReplace, u"the"};
  script.suggestions[u"en-US"] = {u"tea", u"the", u"", u"ten", u"tea", u"toe", u"tee", u"tie"};
  // The checker's replacement "the" leads. From the suggestions, the second "the", the empty
  // string and the second "tea" are skipped; "tee" is the fifth entry, so "tie" no longer fits.
  EXPECT_EQ(Suggest("teh", int32_t(0), int32_t(3)), EncodableValue(EncodableList{"the", "tea", "ten", "toe", "tee"}));
}

}  // namespace
