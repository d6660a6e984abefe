// Which texts show as large emoji, and the emoji font the theme falls back to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>

#include "app_ui_kit/theme.h"
#include "utils/emoji_font.h"
#include "utils/jumbo_emoji.h"

using namespace app;

// A text is jumbo when it holds one to three emoji and otherwise only white space. Emoji are
// counted by grapheme, not by code point: a family is seven code points, yet three families in a
// row still pass. Keycaps, © and ‼ do not count, while ™ and ▶️ do.
TEST(JumboEmoji, Texts) {
  struct Case {
    const char* name;
    QString text;
    bool jumbo;
  };
  const Case cases[] = {
      {"one", QStringLiteral("👍"), true},
      {"three with blanks", QStringLiteral("  😀 🎉\t❤️ \n"), true},
      {"four", QStringLiteral("😀 🎉 ❤️ 👍"), false},
      {"four without blanks", QStringLiteral("😀🎉❤️👍"), false},
      {"emoji and a letter", QStringLiteral("👍a"), false},
      {"emoji, blank, letter", QStringLiteral("👍 a"), false},
      {"family joined by ZWJ is one", QStringLiteral("👨‍👩‍👧‍👦👨‍👩‍👧‍👦👨‍👩‍👧‍👦"), true},
      {"flag is one", QStringLiteral("🇩🇪🇫🇷🇯🇵"), true},
      {"subdivision flag (tags) is one", QStringLiteral("🏴󠁧󠁢󠁳󠁣󠁴󠁿"), true},
      {"toned is one", QStringLiteral("👋🏽👋🏽👋🏽"), true},
      {"keycap", QStringLiteral("1️⃣"), false},
      {"copyright", QStringLiteral("©"), false},
      {"registered", QStringLiteral("®️"), false},
      {"double exclamation", QStringLiteral("‼"), false},
      {"trade mark (a single symbol)", QStringLiteral("™"), true},
      {"geometric shape", QStringLiteral("▶️"), true},
      {"mahjong tile", QStringLiteral("🀄"), true},
      {"blanks only", QStringLiteral("  \n\t "), false},
      {"empty", QString(), false},
      {"a letter", QStringLiteral("a"), false},
      {"a lone selector", QStringLiteral("\uFE0F"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isJumboEmojiText(c.text), c.jumbo) << c.name;
}

TEST(JumboEmoji, AnUnpairedSurrogateIsNoEmoji) {
  // 0xD83D is only the first half of a UTF-16 pair, so this one-unit string encodes no character.
  EXPECT_FALSE(isEmojiGrapheme(QString(QChar(0xD83D))));
  EXPECT_FALSE(isEmojiGrapheme(QString()));
  EXPECT_TRUE(isEmojiGrapheme(QStringLiteral("❤️")));
}

TEST(EmojiFont, TheThemeTextFallsBackToThePlatformEmojiFont) {
  int argc = 0;
  // Qt allows one application object per process, so it is made only when none exists yet; the
  // font database needs it.
  if (!qApp) new QApplication(argc, nullptr);
  EXPECT_EQ(emojiFontFallback(), QStringList{QStringLiteral("Noto Color Emoji")});
  kit::setEmojiFontFamilies(emojiFontFallback());
  for (const kit::ThemeData& theme : {kit::ThemeData::light(), kit::ThemeData::dark()}) {
    const QStringList families = theme.text.bodyMedium.font().families();
    // An assertion that stops the test, since first() and last() must not be called on an empty
    // list.
    ASSERT_EQ(families.size(), 2);
    // The text's own face first (a real family, not the emoji font), the emoji font after it.
    EXPECT_NE(families.first(), QStringLiteral("Noto Color Emoji"));
    // Qt quietly substitutes a font for a missing family, so the database is asked whether the
    // name exists.
    EXPECT_TRUE(QFontDatabase::hasFamily(families.first())) << families.first().toStdString();
    EXPECT_EQ(families.last(), QStringLiteral("Noto Color Emoji"));
  }
  // Here the order is reversed: the emoji font leads instead of backing up a text face.
  EXPECT_EQ(kit::emojiFont(20).families().first(), QStringLiteral("Noto Color Emoji"));
}
