#include "keyboard_layout_converter/keyboard_layout_converter.h"

#include <gtest/gtest.h>

namespace app {
namespace {

struct AutoCase {
  const char* input;
  const char* text;  // nullptr: nothing to convert
  const char* source;
  const char* target;
};

TEST(KeyboardLayoutConverterTest, AutoConvertTable) {
  const AutoCase cases[] = {
      {"Ghbdtn", "Привет", "en", "ru-mac"},
      {"ghbdtn", "привет", "en", "ru-mac"},
      {"руддщ", "hello", "ru-mac", "en"},
      // Mixed: the Latin run keeps the comma and space after it.
      {"Ghbdtn, мир", "Приветб vbh", "ru-mac", "en"},
      // "?" is on the Shift row of "ru" only.
      {"ghbdtn? vbh", "привет, мир", "en", "ru"},
      // No distinctive symbol: the Apple variant wins the tie.
      {"Rfr ltkf&", "Как дела.", "en", "ru-mac"},
      {"Црфе,", "What^", "ru-mac", "en"},
      // "*" too lies on the Shift row of "ru" only.
      {"Ghbdtn*", "Привет*", "en", "ru"},
      {"123 456", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
      // Scores for "en" but maps onto itself.
      {"1!", nullptr, nullptr, nullptr},
      // Surrogate pairs are one character each and come back whole.
      {"Ghbdtn 👋🏽", "Привет 👋🏽", "en", "ru-mac"},
      {"👋 Ghbdtn, мир", "👋 Приветб vbh", "ru-mac", "en"},
      {"руддщ😀", "hello😀", "ru-mac", "en"},
  };
  const KeyboardLayoutConverter converter;
  for (const AutoCase& c : cases) {
    SCOPED_TRACE(c.input);
    const auto got = converter.autoConvert(QString::fromUtf8(c.input));
    if (!c.text) {
      EXPECT_FALSE(got.has_value()) << got->text.toStdString();
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->text, QString::fromUtf8(c.text));
    EXPECT_EQ(got->source->id, QString::fromUtf8(c.source));
    EXPECT_EQ(got->target->id, QString::fromUtf8(c.target));
  }
}

TEST(KeyboardLayoutConverterTest, KeyPositionMapping) {
  const KeyboardLayoutConverter converter;
  const auto& en = englishUsLayout();
  const auto& mac = russianAppleLayout();
  const auto& pc = russianPcLayout();
  struct Case {
    const char* in;
    const KeyboardLayout* to;
    const char* out;
  } cases[] = {
      {"Ghbdtn", &mac, "Привет"}, {",", &mac, "б"}, {"/", &mac, "/"},   {"&", &mac, "."},
      {"&", &pc, "?"},            {"?", &mac, ","}, {"1-=\\", &mac, "1-=\\"}, {"#", &pc, "№"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(converter.convert(QString::fromUtf8(c.in), en, *c.to), QString::fromUtf8(c.out));
  }
  EXPECT_EQ(converter.convert(QStringLiteral("№;"), pc, en), QStringLiteral("#$"));
  // The same layout object, or a lone surrogate, passes through unchanged.
  EXPECT_EQ(converter.convert(QStringLiteral("qwerty"), en, en), QStringLiteral("qwerty"));
  const QString lone = QStringLiteral("q") + QChar(0xD83D) + QStringLiteral("w");
  EXPECT_EQ(converter.convert(lone, en, mac), QStringLiteral("й") + QChar(0xD83D) + QStringLiteral("ц"));
}

TEST(KeyboardLayoutConverterTest, FewerThanTwoLayoutsConvertNothing) {
  const KeyboardLayoutConverter converter({&englishUsLayout()});
  EXPECT_FALSE(converter.autoConvert(QStringLiteral("ghbdtn")).has_value());
}

}  // namespace
}  // namespace app
