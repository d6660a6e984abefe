// Emoji suggestions per mode: what the colon and the bare word open, the
// ranking and the cut at 16, the misspelled-word overlap, closed codes in
// every mode, the commit and the recent list, the ":" chord and the strip.

#include <QApplication>
#include <QTest>

#include "suggestions_fixture.h"
#include "testing/fake_clock.h"
#include "ui/chat_detail_screen/composer/suggestions/emoji_suggestions.h"
#include "ui/chat_detail_screen/composer/suggestions/suggestion_views.h"

namespace app::composer::test {
namespace {

const QString kFire = QStringLiteral("🔥"), kEngine = QStringLiteral("🚒"), kExt = QStringLiteral("🧯"),
              kGrin = QStringLiteral("😀"), kDog = QStringLiteral("🐶");

using EmojiSuggestions = SuggestionsFixture;

TEST_F(EmojiSuggestions, AfterColonRanksEqualThenPrefixThenContained) {
  struct Case {
    const char* text;
    QStringList shown;
  };
  const QList<Case> cases = {
      {":fire", {kFire, kEngine, kExt}},  // "fire" equals, "firetruck" starts with, "bonfire" contains
      {"hi :fa", {kGrin, kDog}},          // dataset order among equals
      {"fire", {}},                       // no colon: nothing in this mode
      {"12:fi", {}},                      // a colon after a digit (a clock time) opens nothing
      {"a:fi", {}},                       // nor after a letter
      {"😀:fi", {kFire, kEngine, kExt}},  // an emoji may stand before it
      {":zzz", {}},                       // no suggestion: no trigger
      {":", {}},
  };
  for (const Case& c : cases) {
    setText(QString::fromUtf8(c.text));
    EXPECT_EQ(suggested(), c.shown) << c.text;
    EXPECT_EQ(suggestions->_emojiTrigger.has_value(), !c.shown.isEmpty()) << c.text;
  }
}

TEST_F(EmojiSuggestions, AtMost16SuggestionsAreKept) {
  std::string table;
  for (int i = 0; i < 30; ++i) {
    const char32_t point = U'\U0001F600' + char32_t(i);
    const std::string glyph = QString::fromUcs4(&point, 1).toStdString();
    table += "smileys\t" + glyph + "\tCat " + std::to_string(i) + "\t0\tcat" + std::to_string(i) + "\t\t\t\t\n";
  }
  std::unique_ptr<EmojiDataset> many = EmojiDataset::fromTable(QByteArrayView(table.data(), qsizetype(table.size())));
  many->loadNow();
  EXPECT_EQ(many->search("cat", "en").size(), 30);
  EXPECT_EQ(collectEmojiSuggestions(*many, "cat", false, "en").size(), kMaxEmojiSuggestions);
  EXPECT_TRUE(collectEmojiSuggestions(*many, "", false, "en").isEmpty());
}

TEST_F(EmojiSuggestions, AlwaysModeTakesBareWordsOfTwoLettersWithStrictMatches) {
  data.emojiSuggestMode = "always";
  struct Case {
    const char* text;
    int caret;
    QStringList shown;
  };
  const QList<Case> cases = {
      {"my fire", -1, {kFire, kEngine}},  // strict: "bonfire" only contains it
      {"f", -1, {}},                      // one letter
      {"firex", 4, {}},                   // a letter right after the caret
      {"dog", -1, {kDog}},
      {":fire", -1, {kFire, kEngine, kExt}},  // the colon form is not strict
  };
  for (const Case& c : cases) {
    setText(QString::fromUtf8(c.text), c.caret);
    EXPECT_EQ(suggested(), c.shown) << c.text;
  }
  // A misspelled word under the bare word shows the spell suggestions, not emoji.
  spans = {SpellSpan{3, 7, {}}};
  setText("my fire");
  EXPECT_FALSE(suggestions->_emojiTrigger);
  spans = {SpellSpan{0, 2, {}}};  // ends where the word starts: no overlap
  setText("my fire");
  EXPECT_TRUE(suggestions->_emojiTrigger);
  EXPECT_TRUE(emojiTriggerOverlapsSpellSpans(EmojiTrigger{3, "fire", true}, {SpellSpan{7, 9, {}}}))
      << "the colon counts in the colon form";
  EXPECT_FALSE(emojiTriggerOverlapsSpellSpans(EmojiTrigger{3, "fire", false}, {SpellSpan{7, 9, {}}}));
}

TEST_F(EmojiSuggestions, ClosedCodesBecomeTheirEmojiInEveryMode) {
  for (const char* mode : {"after_colon", "always", "never"}) {
    data.emojiSuggestMode = mode;
    recent.clear();
    setText("");
    type(":fire");
    if (QString(mode) == u"never") {
      EXPECT_FALSE(suggestions->_emojiTrigger) << "no strip in never mode";
    }
    type(":");
    EXPECT_EQ(holder.text(), kFire) << mode;
    EXPECT_EQ(holder.value().selectionEnd, kFire.size()) << mode;
    EXPECT_EQ(recent, QStringList{kFire}) << mode;
    EXPECT_FALSE(suggestions->_emojiTrigger);
  }
  setText(":nothing:");
  EXPECT_EQ(holder.text(), ":nothing:") << "a code that names no emoji stays as typed";
}

TEST_F(EmojiSuggestions, APickReplacesTheQueryWithNoSpaceAndLeadsTheRecentList) {
  recent = {kDog};
  setText("hot :fir");
  suggestions->_moveEmojiSuggestSelection(-1);
  EXPECT_EQ(suggestions->_emojiSuggestIndex, 2) << "Left on the first wraps to the last";
  suggestions->_moveEmojiSuggestSelection(+1);
  EXPECT_EQ(suggestions->_emojiSuggestIndex, 0);
  suggestions->_moveEmojiSuggestSelection(+1);
  suggestions->_commitSelectedEmojiSuggestion();
  EXPECT_EQ(holder.text(), "hot " + kEngine);
  EXPECT_EQ(holder.value().selectionEnd, holder.text().size());
  EXPECT_EQ(recent, (QStringList{kEngine, kDog}));
  EXPECT_FALSE(suggestions->_emojiTrigger);
  // A bare word is replaced as a whole.
  data.emojiSuggestMode = "always";
  setText("a dog");
  suggestions->pickEmojiSuggestion(0);
  EXPECT_EQ(holder.text(), "a " + kDog);
  // A trigger that no longer fits the text changes nothing.
  setText(":fire");
  holder.setValue(TextEditValue::caretAt(":f", 2));
  suggestions->_commitEmojiSuggestion(kFire);
  EXPECT_EQ(holder.text(), ":f");
}

TEST_F(EmojiSuggestions, TheChordTypesAColonThatCanStartATrigger) {
  struct Case {
    const char* text;
    const char* result;
  };
  for (const Case& c : QList<Case>{{"", ":"}, {"a", "a :"}, {"5", "5 :"}, {"a.", "a. :"}, {"a ", "a :"},
                                   {"(", "(:"}, {"я", "я :"}, {"😀", "😀:"}}) {
    holder.setValue(TextEditValue::caretAt(QString::fromUtf8(c.text), int(QString::fromUtf8(c.text).size())));
    suggestions->_insertEmojiTriggerAtCaret();
    EXPECT_EQ(holder.text(), QString::fromUtf8(c.result)) << c.text;
    EXPECT_EQ(holder.value().selectionEnd, holder.text().size()) << c.text;
  }
  // After a letter, the chord and a name open the strip.
  setText("hot");
  suggestions->_insertEmojiTriggerAtCaret();
  type("fi");
  EXPECT_EQ(suggested(), (QStringList{kFire, kEngine, kExt}));
}

TEST_F(EmojiSuggestions, TheMentionTriggerHasPriority) {
  setText("@fire");
  EXPECT_TRUE(suggestions->_mentionTrigger);
  EXPECT_FALSE(suggestions->_emojiTrigger);
}

TEST(EmojiStrip, CellsAre44PxAndFlowOntoFurtherLines) {
  testing_support::FakeClock clock;
  ComposerEmojiSuggestStrip strip(clock);
  std::unique_ptr<EmojiDataset> emoji = EmojiDataset::fromTable(QByteArrayView(kEmojiTable, sizeof kEmojiTable - 1));
  emoji->loadNow();
  QList<const EmojiData*> list;
  for (int i = 0; i < 16; ++i) list << &emoji->records()[i % emoji->records().size()];
  strip.setSuggestions(list, 20);
  EXPECT_EQ(strip.selectedCell(), 15) << "the selection is clamped";
  const int width = 2 * 8 + 2 * 12 + 44 * 10;  // the box's insets, its padding, ten cells
  strip.resize(width, strip.heightForWidth(width));
  EXPECT_EQ(strip.cellRect(0), QRect(20, 1, 44, 44));
  EXPECT_EQ(strip.cellRect(10), QRect(20, 45, 44, 44)) << "the eleventh goes onto the second line";
  EXPECT_EQ(strip.heightForWidth(width), 2 * 44 + 2);
  strip.setTextScale(1.5);
  EXPECT_EQ(strip.cellSide(), 66);
  strip.setTextScale(1);
  int tapped = -1;
  QObject::connect(&strip, &ComposerEmojiSuggestStrip::cellTapped, [&](int i) { tapped = i; });
  strip.show();
  QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.cellRect(3).center());
  EXPECT_EQ(tapped, 3);
}

}  // namespace
}  // namespace app::composer::test
