/*
 * Sends check and suggest calls through the channel to the plug-in with a real Hunspell backend
 * and compares the encoded answers. The fixture builds a new plug-in on its own harness for each
 * test, and Call reduces an answer to its value after expecting success. The expected values
 * depend on the installed dictionaries, so the suggestion tests look for one known word instead of
 * comparing whole lists.
 */
#include <gtest/gtest.h>

#include "channel_testing/channel_harness.h"
#include "spellwick/spellwick.h"

using channel_testing::Args;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace app_spell_kit;

namespace {

// Hunspell with Debian's Russian and English dictionaries behind the real channel.
class HunspellChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plugin = std::make_unique<Spellwick>(harness.engine.messenger(), CreatePlatformSpellBackend());
  }
  EncodableValue Call(const char* method, EncodableMap arguments) {
    auto answer = harness.Call(kSpellCheckChannel, method, arguments);
    // EXPECT only records a failure, so the value is still returned and the test goes on to its
    // own comparison.
    EXPECT_EQ(answer.kind, "success");
    return answer.value;
  }
  static EncodableValue Range(int32_t start, int32_t end) { return EncodableMap{{"start", start}, {"end", end}}; }

  channel_testing::ChannelHarness harness;
  std::unique_ptr<Spellwick> plugin;
};

TEST_F(HunspellChannelTest, RussianAndEnglishMisspellingsInOneTextAscending) {
  // "Превет, this sentense 😀 has an эррор."
  const std::string text =
      "\xd0\x9f\xd1\x80\xd0\xb5\xd0\xb2\xd0\xb5\xd1\x82, this sentense \xf0\x9f\x98\x80 has an "
      "\xd1\x8d\xd1\x80\xd1\x80\xd0\xbe\xd1\x80.";
  // Only en-US is requested, yet the Russian words must be reported too: the request's language
  // does not limit the check to one dictionary.
  EncodableValue ranges = Call("check", {{"text", text}, {"language", "en-US"}});
  // Превет 0-6; sentense 13-21; the emoji takes 22-23; эррор starts at 32.
  EXPECT_EQ(ranges, EncodableValue(EncodableList{Range(0, 6), Range(13, 21), Range(32, 37)}));
}

TEST_F(HunspellChannelTest, SuggestionsComeFromTheWordsLanguage) {
  const std::string text = "\xd0\xbf\xd1\x80\xd0\xb5\xd0\xb2\xd0\xb5\xd1\x82 wrld";  // "превет wrld"
  // Units 0 to 6 cover the Cyrillic word, although the request names English. The second call
  // turns this round: 7 to 11 covers "wrld" under ru-RU and must still give "world".
  auto russian = Call("suggest", {{"text", text}, {"language", "en-US"}, {"start", int32_t(0)}, {"end", int32_t(6)}});
  const auto& list = *russian.Get<EncodableList>();
  // ASSERT stops the test here, so the search below runs on a list with entries.
  ASSERT_FALSE(list.empty());
  EXPECT_LE(list.size(), 5u);
  EXPECT_NE(std::find(list.begin(), list.end(), EncodableValue("\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82")),
            list.end());  // "привет"
  auto english = Call("suggest", {{"text", text}, {"language", "ru-RU"}, {"start", int32_t(7)}, {"end", int32_t(11)}});
  const auto& words = *english.Get<EncodableList>();
  ASSERT_FALSE(words.empty());
  EXPECT_NE(std::find(words.begin(), words.end(), EncodableValue("world")), words.end());
}

TEST_F(HunspellChannelTest, CorrectTextAndUnknownLanguagesGiveNoRanges) {
  // An unknown tag must not turn into an error: the call still succeeds, and correct words of both
  // scripts stay unreported.
  EXPECT_EQ(Call("check", {{"text", "The weather is fine today. Погода хорошая."}, {"language", "xx-YY"}}),
            EncodableValue(EncodableList{}));
  EXPECT_EQ(Call("check", {{"text", "Order 66 at 10:30, don't wait"}, {"language", ""}}),
            EncodableValue(EncodableList{}));
}

}  // namespace
