// The format actions as tables (text and selection before -> exact text and
// selection after), the link text, and the layout conversion toggling back
// through a fake converter.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/chat/message_format_actions.h"

using app::KeyboardLayoutConversion;
using app::LinkInput;
using app::MentionEditingController;
using app::MessageFormatActions;
using app::TextEditValue;

namespace {

// The base may lie after the extent, which makes a backwards selection, and -1, -1 stands for no
// selection at all. Offsets count QString's UTF-16 units, not the bytes of the literal: the
// Cyrillic word used below is 12 bytes of UTF-8 but 6 units long.
TextEditValue v(const char* text, int base, int extent) { return {QString::fromUtf8(text), base, extent}; }
TextEditValue withCaret(const char* text, int caret) { return v(text, caret, caret); }

std::string show(const TextEditValue& x) {
  return "'" + x.text.toStdString() + "' " + std::to_string(x.selectionStart) + ".." + std::to_string(x.selectionEnd);
}

}  // namespace

// Every row runs on a fresh controller, so no row depends on the one before it. The comparison
// covers the text and both selection ends.
TEST(MessageFormatActions, Table) {
  using Action = std::function<void(MentionEditingController&)>;
  const Action bold = [](MentionEditingController& c) { MessageFormatActions::wrapSelection(c, "**", "**"); };
  const Action italic = [](MentionEditingController& c) { MessageFormatActions::wrapSelection(c, "_", "_"); };
  const Action quote = [](MentionEditingController& c) { MessageFormatActions::prependQuote(c); };
  const Action heading = [](MentionEditingController& c) { MessageFormatActions::prependHeading(c); };
  // The lambda keeps only the pointer, so the block text has to outlive the row; the string
  // literals used here do.
  const auto block = [](const char* b) {
    return Action([b](MentionEditingController& c) { MessageFormatActions::insertBlock(c, b); });
  };
  // Worked offsets: bold on "abc" 1..2 leaves the caret behind the closing marker, 1 + 2 + 1 + 2 =
  // 6, while italic at caret 1 leaves it between the markers, 1 + 1 = 2. A quoted or titled line
  // with text ends up selected with its prefix, so "> b" in "a\n\n> b\n\nc" is 3..6; an empty line
  // gets a caret behind the prefix instead. A block needs a blank line on each side that has text,
  // and a line feed already there counts towards it.
  struct Row {
    const char* what;
    Action action;
    TextEditValue before;
    TextEditValue after;
  } rows[] = {
      {"bold around a selection", bold, v("abc", 1, 2), withCaret("a**b**c", 6)},
      {"bold on a backwards selection", bold, v("abc", 2, 1), withCaret("a**b**c", 6)},
      {"italic at a caret", italic, withCaret("abc", 1), withCaret("a__bc", 2)},
      {"bold without a selection", bold, v("ab", -1, -1), withCaret("ab****", 4)},
      {"wrapping twice wraps twice", bold, v("a**b**c", 1, 6), withCaret("a****b****c", 10)},
      {"quote in an empty composer", quote, withCaret("", 0), withCaret("> ", 2)},
      {"quote the caret's line", quote, withCaret("a\nb\nc", 3), v("a\n\n> b\n\nc", 3, 6)},
      {"quote a selection inside a line splits it", quote, v("a b c d", 2, 5), v("a \n\n> b c\n\n d", 4, 9)},
      {"quote three lines with an empty one", quote, v("x\n\ny", 0, 4), v("> x\n>\n> y", 0, 9)},
      {"quote after a blank line adds nothing before", quote, withCaret("a\n\nb", 3), v("a\n\n> b", 3, 6)},
      {"quote without a selection takes the last line", quote, v("a\nb", -1, -1), v("a\n\n> b", 3, 6)},
      {"heading on the middle line", heading, withCaret("a\nb\nc", 2), v("a\n## b\nc", 2, 6)},
      {"heading on an empty line", heading, withCaret("", 0), withCaret("## ", 3)},
      {"heading on an empty middle line", heading, withCaret("a\n\nc", 2), withCaret("a\n## \nc", 5)},
      {"a block after text at the end", block("| A |"), withCaret("abc", 3), withCaret("abc\n\n| A |", 10)},
      {"a block before one line feed", block("B"), withCaret("abc\nz", 3), withCaret("abc\n\nB\n\nz", 6)},
      {"a block over a selection", block("B"), v("a xx b", 2, 4), withCaret("a \n\nB\n\n b", 5)},
      {"a block without a selection goes to the end", block("B"), v("a", -1, -1), withCaret("a\n\nB", 4)},
      {"an empty block changes nothing", block(""), withCaret("abc", 1), withCaret("abc", 1)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MentionEditingController c;
    c.setValue(r.before);
    // Attached after the starting value is set, so only the action's own changes are counted.
    QSignalSpy changes(&c, &MentionEditingController::changed);
    r.action(c);
    EXPECT_EQ(c.value(), r.after) << show(c.value());
    // At most one rather than exactly one, because the empty block may leave the controller
    // untouched. A second signal would mean that listeners saw a half-edited value.
    EXPECT_LE(changes.count(), 1) << "one assignment";
  }
}

// Both fields are trimmed before use. A blank label falls back to the address, but a blank address
// gives no link even when there is a label.
TEST(MessageFormatActions, LinkText) {
  EXPECT_EQ(app::markdownLinkFor({"site", " https://x.example/a  "}), "[site](https://x.example/a)");
  EXPECT_EQ(app::markdownLinkFor({"  ", "x.example"}), "[x.example](x.example)");  // no label: the address
  EXPECT_EQ(app::markdownLinkFor({" my site ", "x.example"}), "[my site](x.example)");
  EXPECT_EQ(app::markdownLinkFor({"site", "   "}), std::nullopt);
}

// The converter and the memory of the last conversion are static state of MessageFormatActions, so
// the fixture resets both before and after each test; otherwise one test's conversion could answer
// the next one's request.
class LayoutConversionTest : public ::testing::Test {
 protected:
  LayoutConversionTest() {
    MessageFormatActions::resetLayoutMemory();
    MessageFormatActions::setLayoutConversionSeam(
        {.autoConvert = [this](const QString& text) -> std::optional<KeyboardLayoutConversion> {
           // Recorded before the answer is chosen, so refused texts are listed too.
           asked << text;
           if (text == "ghbdtn") return KeyboardLayoutConversion{QString::fromUtf8("привет"), &app::englishUsLayout(), &app::russianPcLayout()};
           return std::nullopt;
         },
         .selectInputSource = [this](const app::KeyboardLayout& l) { selected << l.id; }});
  }
  ~LayoutConversionTest() override {
    // The installed lambdas capture this fixture, so they must be gone before its members are.
    MessageFormatActions::setLayoutConversionSeam({});
    MessageFormatActions::resetLayoutMemory();
  }
  // The texts handed to the converter, in order. A toggle answered from the memory adds nothing
  // here, which is how the tests tell the two apart.
  QStringList asked;
  QStringList selected;
};

TEST_F(LayoutConversionTest, ConvertingAgainTogglesBackAndSwitchesTheInputLanguage) {
  MentionEditingController c;
  c.setValue(withCaret("ghbdtn", 2));  // a caret: the whole text
  auto first = MessageFormatActions::convertSelectionLayout(c);
  ASSERT_TRUE(first);
  // The caret moves from 2 to the end of the converted text, 6.
  EXPECT_EQ(c.value(), TextEditValue::caretAt(QString::fromUtf8("привет"), 6));
  auto second = MessageFormatActions::convertSelectionLayout(c);
  ASSERT_TRUE(second);
  EXPECT_EQ(c.text(), "ghbdtn");
  // The toggle reports the first conversion with its two layouts swapped. They are compared by
  // address, so the result must point at the shared layout objects and not at copies.
  EXPECT_EQ(second->source, &app::russianPcLayout());
  EXPECT_EQ(second->target, &app::englishUsLayout());
  MessageFormatActions::convertSelectionLayout(c);
  EXPECT_EQ(c.text(), QString::fromUtf8("привет"));
  EXPECT_EQ(asked, QStringList{"ghbdtn"}) << "the repeats come from the memory";
  // Three conversions switch the input language three times although the converter was asked once.
  EXPECT_EQ(selected, (QStringList{"ru", "en", "ru"}));
}

TEST_F(LayoutConversionTest, ASelectionIsConvertedAndStaysSelected) {
  MentionEditingController c;
  // A backwards selection of the six letters between 3 and 9. It comes back as 3..9, start first,
  // and the same length because the converted word also has six units.
  c.setValue(v("ok ghbdtn!", 9, 3));
  ASSERT_TRUE(MessageFormatActions::convertSelectionLayout(c));
  EXPECT_EQ(c.value(), (TextEditValue{QString::fromUtf8("ok привет!"), 3, 9}));
  // A given selection wins over the controller's.
  c.setValue(v("ghbdtn ok", 0, 9));
  // Forgets the conversion above, so that the next one has to come from the converter.
  MessageFormatActions::resetLayoutMemory();
  // The fake knows only the bare word, so success shows that 0..6 was converted and not the
  // controller's own 0..9.
  ASSERT_TRUE(MessageFormatActions::convertSelectionLayout(c, app::TextSelection{0, 6}));
  EXPECT_EQ(c.value(), (TextEditValue{QString::fromUtf8("привет ok"), 0, 6}));
}

TEST_F(LayoutConversionTest, NothingToConvertChangesNothing) {
  MentionEditingController c;
  EXPECT_FALSE(MessageFormatActions::convertSelectionLayout(c));  // empty composer
  // Empty text is turned away before the converter is asked.
  EXPECT_TRUE(asked.isEmpty());
  c.setValue(withCaret("fine", 4));
  // The fake has no conversion for this word, so text and caret stay and the input language is not
  // switched.
  EXPECT_FALSE(MessageFormatActions::convertSelectionLayout(c));
  EXPECT_EQ(c.value(), withCaret("fine", 4));
  EXPECT_TRUE(selected.isEmpty());
}
