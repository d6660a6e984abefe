/*
 * Runs the services for remembered emoji choices against an in-memory store whose write counter
 * shows whether a call really stored something. Each test hands the fixture's store accessor to
 * the services it makes, and a second service over the same store plays the part of a restart. Two
 * tables check the pure text functions, which need no store: the repair of mis-decoded UTF-8, with
 * damaged input made by a helper, and the placing of skin-tone modifiers.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "data/emoji/emoji_preferences.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using testing_support::runTask;

const QString kRecentKey = QStringLiteral("emoji.recent.v1");

// The UTF-8 bytes of a text read as Windows-1252.
QString misdecoded(const QString& text) {
  // Windows-1252 for the bytes 0x80 to 0x9F, indexed by the byte minus 0x80. The five bytes it
  // leaves undefined (81, 8D, 8F, 90, 9D) become the control characters of the same value, so that
  // no byte is lost.
  static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  QString out;
  // The loop variable must be unsigned, since a plain char may be negative for bytes from 0x80 on
  // and would miss the table. Example: the grinning face F0 9F 98 80 becomes U+00F0 U+0178 U+02DC
  // U+20AC.
  for (unsigned char b : text.toUtf8()) out.append(QChar(b >= 0x80 && b <= 0x9F ? high[b - 0x80] : char16_t(b)));
  return out;
}

class EmojiPreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ensureCoreApp(); }
  testing_support::InMemoryPreferenceStore store;
  // Returns a reference, so all services of a test share this one store; they must not outlive the
  // fixture.
  PreferenceStoreAccess access = [this]() -> PreferenceStore& { return store; };
  // The marker tells a key that was never written from a stored empty list.
  QStringList stored() { return store.getStringList(kRecentKey).value_or(QStringList{"<absent>"}); }
};

TEST_F(EmojiPreferencesTest, PushPutsFirstWithoutDuplicatesAndKeeps28) {
  RecentEmojisService recent(access);
  runTask(recent.push(QString()));
  EXPECT_FALSE(store.contains(kRecentKey));
  QStringList pushed;
  // One push more than the limit of 28, with distinct code points U+1F600 to U+1F61C; pushed
  // mirrors the expected order, newest first.
  for (int i = 0; i < 29; ++i) {
    const char32_t cp = 0x1F600 + i;
    pushed.prepend(QString::fromUcs4(&cp, 1));
    runTask(recent.push(pushed.front()));
  }
  EXPECT_EQ(stored(), pushed.mid(0, 28));  // the oldest dropped
  // An emoji that is already listed moves to the front: the five before it shift down by one and
  // the length stays 28.
  runTask(recent.push(pushed[5]));
  QStringList expected = pushed.mid(0, 28);
  expected.move(5, 0);
  EXPECT_EQ(stored(), expected);
  const int writes = store.writes;
  runTask(recent.push(QString()));
  EXPECT_EQ(store.writes, writes);
}

TEST_F(EmojiPreferencesTest, LoadRepairsMisdecodedEntriesOnce) {
  const QString grin = QStringLiteral("😀"), fire = QStringLiteral("🔥");
  // If the helper left the text unchanged, the repair below would have nothing to do and the test
  // would prove nothing.
  ASSERT_NE(misdecoded(grin), grin);
  runTask(store.setStringList(kRecentKey, {fire, grin, misdecoded(grin), misdecoded(QStringLiteral("👍"))}));
  RecentEmojisService recent(access);
  // Read after the list was set up, so that only writes made by load are counted.
  const int before = store.writes;
  EXPECT_EQ(runTask(recent.load()), QStringList({fire, grin, QStringLiteral("👍")}));
  EXPECT_EQ(stored(), QStringList({fire, grin, QStringLiteral("👍")}));
  // One entry is dropped as a duplicate after its repair and another is replaced, yet the list is
  // written once.
  EXPECT_EQ(store.writes, before + 1);
  // A clean list is not written again.
  EXPECT_EQ(runTask(recent.load()), QStringList({fire, grin, QStringLiteral("👍")}));
  EXPECT_EQ(store.writes, before + 1);
  // The mis-decoded form first: the repaired entry takes its place.
  runTask(store.setStringList(kRecentKey, {misdecoded(grin), fire, grin}));
  EXPECT_EQ(runTask(recent.load()), QStringList({grin, fire}));
  store.writes = 0;
  runTask(store.setStringList(kRecentKey, {}));
  EXPECT_TRUE(runTask(recent.load()).isEmpty());
  // The single write is the setStringList above; loading an empty list adds none.
  EXPECT_EQ(store.writes, 1);
}

TEST(RepairMojibake, OnlyWindows1252ReadingsOfUtf8) {
  struct Case {
    QString in;
    std::optional<QString> out;
  };
  // Plain ASCII would decode to itself and so needs no repair. The heart holds the bytes 9D and
  // 8F, undefined in Windows-1252, so their control characters must be accepted as bytes too.
  const Case cases[] = {
      {QString(), std::nullopt},
      {QStringLiteral("plain ascii :)"), std::nullopt},
      {QStringLiteral("😀"), std::nullopt},               // a correct emoji: units above U+00FF, none of cp1252
      {QStringLiteral("é"), std::nullopt},                 // one byte 0xE9 is no valid UTF-8
      {misdecoded(QStringLiteral("😀")), QStringLiteral("😀")},
      {misdecoded(QStringLiteral("❤️")), QStringLiteral("❤️")},  // E2 9D A4 EF B8 8F
      {misdecoded(QStringLiteral("café")), QStringLiteral("café")},
      {QStringLiteral("ðŸ"), std::nullopt},               // cut short
      {QStringLiteral("Ð€"), QStringLiteral("Ѐ")},         // U+20AC stands for the byte 0x80: D0 80
      {QStringLiteral("Ã("), std::nullopt},                // C3 28 is no valid UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(RecentEmojisService::repairMojibake(c.in), c.out) << c.in.toStdString();
}

TEST(ApplySkinTone, ModifierAfterTheFirstCodePointAndEachPerson) {
  struct Case {
    QString emoji;
    SkinTone tone;
    QString out;
  };
  // In the runner sequence the U+FE0F after the toned U+26F9 goes, but the one after U+2640 stays,
  // because that part takes no tone. Likewise the handshake U+1F91D between two persons stays
  // bare.
  const Case cases[] = {
      {QStringLiteral("👍"), SkinTone::none, QStringLiteral("👍")},
      {QStringLiteral("👍"), SkinTone::light, QStringLiteral("👍🏻")},
      {QStringLiteral("👍🏽"), SkinTone::dark, QStringLiteral("👍🏽")},
      {QString(), SkinTone::dark, QString()},
      {QStringLiteral("👨‍🦰"), SkinTone::medium, QString::fromUcs4(U"\U0001F468\U0001F3FD\u200D\U0001F9B0")},
      // A base in one UTF-16 unit takes the tone too, and its U+FE0F goes.
      {QStringLiteral("✋"), SkinTone::mediumDark, QString::fromUcs4(U"\u270B\U0001F3FE")},
      {QString::fromUcs4(U"\u261D\uFE0F"), SkinTone::light, QString::fromUcs4(U"\u261D\U0001F3FB")},
      {QString::fromUcs4(U"\u26F9\uFE0F\u200D\u2640\uFE0F"), SkinTone::mediumLight,
       QString::fromUcs4(U"\u26F9\U0001F3FC\u200D\u2640\uFE0F")},
      // Each person of a joined sequence takes the tone; other parts do not.
      {QString::fromUcs4(U"\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1"), SkinTone::dark,
       QString::fromUcs4(U"\U0001F9D1\U0001F3FF\u200D\U0001F91D\u200D\U0001F9D1\U0001F3FF")},
      {QString::fromUcs4(U"\U0001F469\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468"), SkinTone::light,
       QString::fromUcs4(U"\U0001F469\U0001F3FB\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468\U0001F3FB")},
      {QString::fromUcs4(U"\U0001F469\u200D\U0001F4BB"), SkinTone::medium,
       QString::fromUcs4(U"\U0001F469\U0001F3FD\u200D\U0001F4BB")},
  };
  for (const Case& c : cases) EXPECT_EQ(applySkinTone(c.emoji, c.tone), c.out) << c.emoji.toStdString();
}

TEST_F(EmojiPreferencesTest, SkinToneLoadsSetsAndNotifiesOnChangeOnly) {
  // No known tone name: load falls back to none and leaves the stored text alone.
  runTask(store.setString("emoji.skinTone.v1", "purple"));
  SkinToneService tones(access);
  QSignalSpy changed(&tones, &SkinToneService::changed);
  EXPECT_EQ(runTask(tones.load()), SkinTone::none);
  EXPECT_EQ(store.getString("emoji.skinTone.v1"), "purple");  // not rewritten
  const int writes = store.writes;
  // None is already the cached tone, so nothing is written and no signal is sent.
  runTask(tones.set(SkinTone::none));
  EXPECT_EQ(store.writes, writes);
  EXPECT_EQ(changed.count(), 0);
  runTask(tones.set(SkinTone::mediumDark));
  EXPECT_EQ(store.getString("emoji.skinTone.v1"), "mediumDark");
  EXPECT_EQ(changed.count(), 1);
  runTask(tones.set(SkinTone::mediumDark));
  EXPECT_EQ(changed.count(), 1);
  // A new service starts at none, so mediumDark can only come from the store.
  SkinToneService again(access);
  EXPECT_EQ(runTask(again.load()), SkinTone::mediumDark);
}

TEST_F(EmojiPreferencesTest, PickerModesStartUnsetAndRemember) {
  PickerModeService modes(access);
  EXPECT_EQ(modes.emojiAllowMultiple(), std::nullopt);
  // An unset mode stays empty instead of turning into false, and reading it stores no default.
  EXPECT_EQ(runTask(modes.loadEmojiAllowMultiple()), std::nullopt);
  EXPECT_FALSE(store.contains("picker.emojiAllowMultiple.v1"));
  runTask(modes.setEmojiAllowMultiple(true));
  runTask(modes.setRecipientAllowMultiple(false));
  const int writes = store.writes;
  runTask(modes.setEmojiAllowMultiple(true));
  EXPECT_EQ(store.writes, writes);
  PickerModeService restarted(access);
  EXPECT_EQ(runTask(restarted.loadEmojiAllowMultiple()), true);
  // A stored false differs from an empty optional, so this shows that the choice itself was
  // remembered.
  EXPECT_EQ(runTask(restarted.loadRecipientAllowMultiple()), false);
}

}  // namespace
}  // namespace app
