// The link prompt, the table editor and the formatting help offscreen: what
// they open with, what they refuse, what they close with.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/forms.h"
#include "app_ui_kit/markdown/markdown_table_codec.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/qt_test_support.h"
#include "ui/chat/link_prompt_sheet.h"
#include "ui/chat/markdown_help_screen.h"
#include "ui/chat/message_format_actions.h"
#include "ui/chat/table_editor_screen.h"
#include "utils/message_markdown.h"

namespace app {
namespace {

// Drives the link prompt, the table editor and the help screen through real widgets in one window.
// The fixture pushes a plain base page on a navigator; a test opens a sheet or screen from that
// page, pumps the event loop, finds the widget with shown, then types and clicks as a user would.
// Results are read from the controller or from the finished task. After an action that opens or
// closes something, pump must run before the check.
class ComposerTextScreensTest : public ::testing::Test {
 protected:
  // The theme and the English texts are put on the window before the navigator, so the pages built
  // below it find them. base is set when the route's builder runs; the window is activated because
  // tests check which field has the focus.
  ComposerTextScreensTest() {
    kit::Motion::setReduced(true);
    window.resize(900, 700);
    kit::ThemeData::install(&window, kit::ThemeData::light());
    new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(u"en")));
    navigator = new kit::Navigator(&window);
    navigator->resize(window.size());
    navigator->push(new kit::PageRoute([this](QWidget* c) { return base = new QWidget(c); }));
    window.show();
    window.activateWindow();
    pump();
  }
  // Thirty rounds with a 5 ms wait each, so about 150 ms for queued calls, timers and focus
  // changes to come through.
  void pump() {
    for (int i = 0; i < 30; ++i) {
      QApplication::processEvents();
      QTest::qWait(5);
    }
  }
  // Gives the first visible widget of the type, or null. Hidden ones are passed over, so null also
  // means that a closed sheet is no longer on screen.
  template <class T>
  T* shown() const {
    for (T* w : window.findChildren<T*>()) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }

  QWidget window;
  kit::Navigator* navigator = nullptr;
  QWidget* base = nullptr;
};

// The selection 3 to 7 is "site", which fills the label. An empty address and one with a blank
// inside each leave the sheet open with an error on field 1, the address, and the message
// untouched. The third address is trimmed and accepted; the caret lands at 30, right after the
// closing bracket: 3 + 6 for "[site]" + 21 for the address in its brackets.
TEST_F(ComposerTextScreensTest, TheLinkPromptTakesTheSelectionAndRefusesWhatIsNoLink) {
  MentionEditingController c;
  c.setValue(TextEditValue{"my site here", 3, 7});
  QCoro::Task<> prompting = MessageFormatActions::promptInsertLink(base, &c);
  pump();
  LinkPromptSheet* sheet = shown<LinkPromptSheet>();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->labelEdit()->text(), "site");
  EXPECT_EQ(QApplication::focusWidget(), sheet->urlEdit()) << "the address takes the focus";
  QAbstractButton* submit = sheet->form()->submitButton();
  QTest::mouseClick(submit, Qt::LeftButton);
  pump();
  EXPECT_EQ(sheet->form()->storedError(1), QString("Fill in this field"));
  sheet->urlEdit()->setText("two words");
  QTest::mouseClick(submit, Qt::LeftButton);
  pump();
  ASSERT_TRUE(shown<LinkPromptSheet>());
  EXPECT_EQ(sheet->form()->storedError(1), QString("Doesn't look like a link"));
  EXPECT_EQ(c.text(), "my site here");
  sheet->urlEdit()->setText("  https://x.example/a  ");
  QTest::mouseClick(submit, Qt::LeftButton);
  pump();
  EXPECT_FALSE(shown<LinkPromptSheet>());
  EXPECT_EQ(c.value(), TextEditValue::caretAt("my [site](https://x.example/a) here", 30));
}

// With nothing selected the label starts empty and takes the focus. Left empty, it is replaced by
// the address, so 4 + 22 characters put the caret at 26. An address without a scheme is accepted.
TEST_F(ComposerTextScreensTest, AnEmptyLabelFocusesTheLabelAndGivesTheAddress) {
  MentionEditingController c;
  c.setValue(TextEditValue::caretAt("see ", 4));
  QCoro::Task<> prompting = MessageFormatActions::promptInsertLink(base, &c);
  pump();
  LinkPromptSheet* sheet = shown<LinkPromptSheet>();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(QApplication::focusWidget(), sheet->labelEdit());
  sheet->urlEdit()->setText("x.example");
  QTest::mouseClick(sheet->form()->submitButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(c.value(), TextEditValue::caretAt("see [x.example](x.example)", 26));
}

// Popping the route stands for closing the sheet without confirming: text and caret must both stay
// as they were.
TEST_F(ComposerTextScreensTest, ADismissedLinkPromptChangesNothing) {
  MentionEditingController c;
  c.setValue(TextEditValue::caretAt("see", 3));
  QCoro::Task<> prompting = MessageFormatActions::promptInsertLink(base, &c);
  pump();
  ASSERT_TRUE(shown<LinkPromptSheet>());
  navigator->pop();
  pump();
  EXPECT_EQ(c.value(), TextEditValue::caretAt("see", 3));
}

using Rows = TableEditorScreen::Rows;

QStringList rowOf(const TableEditorScreen& s, int r) {
  QStringList out;
  for (int c = 0; c < s.columnCount(); ++c) out << s.cell(r, c)->text();
  return out;
}

TEST_F(ComposerTextScreensTest, ANewTableHasThreeColumnsAndRowsAndFocusesTheFirstHeader) {
  QCoro::Task<std::optional<QString>> editing = openTableEditor(base, std::nullopt);
  pump();
  auto* screen = shown<TableEditorScreen>();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->columnCount(), 3);
  EXPECT_EQ(screen->rowCount(), 3);
  EXPECT_EQ(QApplication::focusWidget(), screen->cell(0, 0));
  EXPECT_EQ(screen->cell(0, 0)->placeholderText(), "Header");
  EXPECT_TRUE(screen->cell(1, 0)->placeholderText().isEmpty());
  EXPECT_EQ(screen->findChild<QLabel*>("table_column_count")->text(), "3");
  // Typing in the last row grows one; typing in an earlier row does not.
  QTest::keyClicks(screen->cell(1, 1), "x");
  EXPECT_EQ(screen->rowCount(), 3);
  // A space counts as text when it is typed, so row 2 grows the grid to 4 rows. After that row 2
  // is no longer the last, and the "y" typed there adds none.
  QTest::keyClicks(screen->cell(2, 2), " ");
  EXPECT_EQ(screen->rowCount(), 4);
  QTest::keyClicks(screen->cell(2, 0), "y");
  EXPECT_EQ(screen->rowCount(), 4);
  navigator->pop();
  pump();
}

TEST_F(ComposerTextScreensTest, InitialRowsAreCutToEightColumnsAndPadded) {
  QStringList ten;
  for (int i = 0; i < 10; ++i) ten << QString::number(i);
  // Three rows are given. The first sets the width, 10 cut to 8; the second is filled up with six
  // blank fields; the third holds text, so a fourth, empty row follows.
  TableEditorScreen wide(Rows{ten, {"a", "b"}, ten});
  EXPECT_EQ(wide.columnCount(), 8);
  EXPECT_EQ(rowOf(wide, 0), ten.mid(0, 8));
  EXPECT_EQ(rowOf(wide, 1), (QStringList{"a", "b", "", "", "", "", "", ""}));
  EXPECT_EQ(wide.rowCount(), 4) << "the last row had text: an empty row to type into";
  EXPECT_FALSE(wide.addColumnButton()->isEnabled());
  EXPECT_TRUE(wide.removeColumnButton()->isEnabled());

  TableEditorScreen header(Rows{{"A", "B"}});
  EXPECT_EQ(header.rowCount(), 2);
  EXPECT_EQ(rowOf(header, 1), (QStringList{"", ""}));
  // Removing column B throws its text away, which is why the column added later comes back blank.
  // The second removal, at one column, must do nothing.
  header.removeColumn();
  EXPECT_EQ(header.columnCount(), 1);
  EXPECT_FALSE(header.removeColumnButton()->isEnabled());
  header.removeColumn();
  EXPECT_EQ(header.columnCount(), 1);
  header.addColumn();
  EXPECT_EQ(rowOf(header, 0), (QStringList{"A", ""}));
}

TEST_F(ComposerTextScreensTest, ConfirmingDropsTrailingEmptyRowsAndABlankGridGivesNothing) {
  // The two blank rows at the end go, while the blank one between filled rows stays. The widths
  // are 284 for three columns, and for eight (300 - 32 - 56) / 8 = 26, raised to the minimum of
  // 110.
  EXPECT_EQ(TableEditorScreen::tableTextFor({{"A", "B"}, {"", ""}, {"1", "2"}, {" ", ""}, {"", ""}}),
            kit::MarkdownTableCodec::serialize({{"A", "B"}, {"", ""}, {"1", "2"}}));
  EXPECT_EQ(TableEditorScreen::tableTextFor({{" ", ""}, {"", "  "}}), "");
  EXPECT_EQ(TableEditorScreen::cellWidth(900, 3), (900 - 32 - 16) / 3);
  EXPECT_EQ(TableEditorScreen::cellWidth(300, 8), 110);

  // The last row has text, so the editor adds an empty third one. Confirming unchanged must drop
  // it again and give the table text of the rows passed in.
  QCoro::Task<std::optional<QString>> editing = openTableEditor(base, Rows{{"A", "B"}, {"1", "2"}});
  pump();
  auto* screen = shown<TableEditorScreen>();
  ASSERT_TRUE(screen);
  QTest::mouseClick(screen->confirmButton(), Qt::LeftButton);
  pump();
  const std::optional<QString> text = testing_support::runTask(std::move(editing));
  EXPECT_EQ(text, kit::MarkdownTableCodec::serialize({{"A", "B"}, {"1", "2"}}));
}

// Searches the span and its children to any depth and stops at the first box.
bool hasBox(const kit::TextSpan& span) {
  if (span.box) return true;
  return std::any_of(span.children.begin(), span.children.end(), hasBox);
}

TEST_F(ComposerTextScreensTest, TheHelpShowsFourteenExamplesInTheLanguageWithSelectableSources) {
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  const AppLocalizations ru = lookupAppLocalizations(AppLocale::fromName(u"ru"));
  const QList<FormatExample> english = markdownHelpExamples(en);
  const QList<FormatExample> russian = markdownHelpExamples(ru);
  ASSERT_EQ(english.size(), 14);
  EXPECT_EQ(english[0].source, "**Bold**");
  EXPECT_EQ(russian[0].source, "**" + ru.formatBold() + "**");
  EXPECT_NE(russian[0].source, english[0].source);
  EXPECT_EQ(russian[11].source, "- [ ] " + ru.formatTaskListTodo() + "\n- [x] " + ru.formatTaskListDone());
  // These examples read the same in both languages, so their sources must not change with the
  // texts passed in.
  for (int i : {4, 5, 9, 10, 12, 13}) EXPECT_EQ(russian[i].source, english[i].source) << i;
  EXPECT_TRUE(english[7].source.contains("](https://"));
  // The table and the rule render as boxes of the span tree.
  const kit::SpanStyle style;
  const auto span = [&](int i) {
    return MessageMarkdown::toTextSpan(english[i].source, style, Qt::gray, Qt::black, Qt::blue, Qt::gray, Qt::white, Qt::black);
  };
  EXPECT_TRUE(hasBox(span(13)));
  EXPECT_TRUE(hasBox(span(12)));

  // Built under the base page, so it takes the window's English texts; the first source is
  // therefore "**Bold**".
  MarkdownHelpScreen screen(base);
  ASSERT_EQ(screen.sourceViews().size(), 14);
  auto* first = qobject_cast<QLabel*>(screen.sourceViews()[0]);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(first->property("source").toString(), "**Bold**");
  EXPECT_EQ(screen.previewViews().size(), 14);
}

}  // namespace
}  // namespace app
