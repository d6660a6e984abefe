/*
 * Runs one check and one suggest request through the channel with the real Windows backend. It
 * first probes whether the spell checker factory can be made, then expects either exact ranges or
 * empty lists. Both calls must succeed in either case. COM is initialised before any backend
 * exists and released after the last one is gone.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "channel_testing/channel_harness.h"
#include "spellwick/spellwick.h"

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace app_spell_kit;

namespace {

// The Windows Spell Checking interface behind the real channel. Wine has no
// spell checker factory: there the channel must answer empty lists, every time.
TEST(WindowsSpellBackend, ChecksThroughTheSystemOrAnswersEmptyListsWithoutIt) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    // Probes with a separate backend that dies at the end of the statement, so the plug-in under
    // test still makes its own first attempt.
    const bool available = CreatePlatformSpellBackend()->CreateFactory();
    channel_testing::ChannelHarness harness;
    Spellwick plugin(harness.engine.messenger(), CreatePlatformSpellBackend());
    const std::string text = "\xf0\x9f\x98\x80 This sentense is wrng";
    auto check = harness.Call(kSpellCheckChannel, "check", EncodableMap{{"text", text}, {"language", "en-US"}});
    EXPECT_EQ(check.kind, "success");
    // The emoji counts as two units, which puts "sentense" at 8-16 and "wrng" at 20-24.
    auto suggest = harness.Call(kSpellCheckChannel, "suggest",
                                EncodableMap{{"text", text}, {"language", "en-US"}, {"start", int32_t(8)},
                                             {"end", int32_t(16)}});
    EXPECT_EQ(suggest.kind, "success");
    if (!available) {
      EXPECT_EQ(check.value, EncodableValue(EncodableList{}));
      EXPECT_EQ(suggest.value, EncodableValue(EncodableList{}));
      std::cout << "[ note ] no spell checker factory on this system (Wine)" << std::endl;
    } else {
      EXPECT_EQ(check.value, EncodableValue(EncodableList{EncodableMap{{"start", 8}, {"end", 16}},
                                                          EncodableMap{{"start", 20}, {"end", 24}}}));
      EXPECT_FALSE(suggest.value.Get<EncodableList>()->empty());
    }
  }
  // The inner block has ended, so the plug-in has released its COM references before COM shuts
  // down on this thread.
  CoUninitialize();
}

}  // namespace
