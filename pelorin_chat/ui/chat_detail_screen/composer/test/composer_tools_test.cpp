// The composer's text tools in a real chat screen, offscreen: the formatting
// shortcuts, the plain and markdown paste keys, the context menu over a
// caret and a selection, the strip above the input (chips, table, paste
// bar) and which one wins, editing a table in place, copy and cut. Also the
// rules as tables: the key map, the strip order, the caret strip's place.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMenu>

#include "app_ui_kit/cards.h"
#include "testing/in_memory_preference_store.h"
#include "ui/chat/message_format_actions.h"
#include "ui/chat/table_editor_screen.h"
#include "ui/chat_detail_screen/attach/chat_attachments.h"
#include "ui/chat_detail_screen/attach/test/attach_stage.h"
#include "ui/chat_detail_screen/composer/composer_spell_overlay.h"
#include "ui/chat_detail_screen/composer/composer_tools.h"
#include "ui/chat_detail_screen/composer/glyphmend_app_promo.h"

namespace app::composer::test {
namespace {

using testing_support::runTask;

TEST(ComposerToolRules, TheShortcutsNeedExactlyTheirKeys) {
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, meta = Qt::MetaModifier, shift = Qt::ShiftModifier,
                              alt = Qt::AltModifier;
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    std::optional<FormatIntent> intent;
  };
  // One of Ctrl and Meta has to be held, not both, and Shift counts exactly: strike, quote and
  // plain paste need it, the others refuse it. Ctrl+X and Ctrl+V without Shift give no intent and
  // stay free for cut and the normal paste. The quote is listed under two keys because Shift and
  // the period key can arrive as Key_Greater, depending on the layout. The keypad flag is ignored.
  const Case cases[] = {
      {Qt::Key_B, ctrl, FormatIntent::bold},           {Qt::Key_B, meta, FormatIntent::bold},
      {Qt::Key_B, ctrl | shift, std::nullopt},         {Qt::Key_B, ctrl | alt, std::nullopt},
      {Qt::Key_B, ctrl | meta, std::nullopt},          {Qt::Key_B, Qt::NoModifier, std::nullopt},
      {Qt::Key_I, ctrl, FormatIntent::italic},         {Qt::Key_U, meta, FormatIntent::underline},
      {Qt::Key_X, ctrl | shift, FormatIntent::strike}, {Qt::Key_X, ctrl, std::nullopt},
      {Qt::Key_E, ctrl, FormatIntent::code},           {Qt::Key_E, ctrl | shift, std::nullopt},
      {Qt::Key_K, meta, FormatIntent::link},           {Qt::Key_Period, ctrl | shift, FormatIntent::quote},
      {Qt::Key_Greater, meta | shift, FormatIntent::quote}, {Qt::Key_Period, ctrl, std::nullopt},
      {Qt::Key_V, ctrl | shift, FormatIntent::pastePlain},  {Qt::Key_V, ctrl, std::nullopt},
      {Qt::Key_B, ctrl | Qt::KeypadModifier, FormatIntent::bold},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatIntentForKey(c.key, c.mods), c.intent) << "key " << c.key << " mods " << int(c.mods);
  }
}

TEST(ComposerToolRules, TheFirstStripThatAppliesWins) {
  // The facts under which the paste bar shows. The cases below change just what they are about, so
  // a different answer comes from that change.
  const ComposerStripFacts focusedEmpty{.inputFocus = true, .clipboardHasText = true, .pasteBarEnabled = true};
  struct Case {
    const char* name;
    ComposerStripFacts facts;
    ComposerStrip strip;
  };
  // Works on a copy, so no case sees the change of another.
  auto with = [&](auto change) {
    ComposerStripFacts f = focusedEmpty;
    change(f);
    return f;
  };
  // Read together, the cases give the order: no strip without focus or while voice is not idle,
  // then the mention picker or the emoji strip, then the chips over a selection, then the table
  // chip, and last the paste bar. The paste bar alone also needs an empty input and something on
  // the clipboard; the table chip shows with 30 characters in the input.
  const Case cases[] = {
      {"paste bar", focusedEmpty, ComposerStrip::pasteToolbar},
      {"paste bar off", with([](auto& f) { f.pasteBarEnabled = false; }), ComposerStrip::none},
      {"input holds text", with([](auto& f) { f.inputLength = 1; }), ComposerStrip::none},
      {"no focus", with([](auto& f) { f.inputFocus = false; }), ComposerStrip::none},
      {"empty clipboard", with([](auto& f) { f.clipboardHasText = false; }), ComposerStrip::none},
      {"an image alone", with([](auto& f) { f.clipboardHasText = false, f.clipboardHasImage = true; }),
       ComposerStrip::pasteToolbar},
      {"table", with([](auto& f) { f.tableAtCaret = true, f.inputLength = 30; }), ComposerStrip::tableToolbar},
      {"selection over table", with([](auto& f) { f.tableAtCaret = true, f.hasSelection = true; }),
       ComposerStrip::formatChips},
      {"picker over all", with([](auto& f) { f.hasSelection = true, f.mentionPickerShown = true; }),
       ComposerStrip::mentionPicker},
      {"emoji strip over chips", with([](auto& f) { f.hasSelection = true, f.emojiStripShown = true; }),
       ComposerStrip::emojiStrip},
      {"picker without focus", with([](auto& f) { f.mentionPickerShown = true, f.inputFocus = false; }),
       ComposerStrip::none},
      {"voice", with([](auto& f) { f.hasSelection = true, f.voiceIdle = false; }), ComposerStrip::none},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseComposerStrip(c.facts), c.strip) << c.name;
}

TEST(ComposerToolRules, TheCaretStripSitsJustAboveTheCaretInsideTheBox) {
  // The arguments are the box height and the caret's top, and the result is the distance from the
  // box's bottom: 600 - 500 - 4 = 96. With the caret at 20 the sum gives 576, which is cut to 600
  // - 56 = 544. With the caret at 700 it gives -104 and is raised to 0. In the 40 px box the upper
  // limit itself is -16, and there 0 wins as well.
  EXPECT_EQ(caretStripBottom(600, 500), 96) << "4 px below the caret's top";
  EXPECT_EQ(caretStripBottom(600, 20), 544) << "at least 56 px below the top";
  EXPECT_EQ(caretStripBottom(600, 700), 0) << "never below the bottom";
  EXPECT_EQ(caretStripBottom(40, 10), 0) << "a box lower than 56 px";
}

TEST(ComposerToolRules, OnlyACollapsedCaretInAPipeTableFindsIt) {
  const QString text = QStringLiteral("intro\n| a | b |\n| --- | --- |\n| 1 | 2 |\nafter");
  // The caret stands on the last table row, yet the range found has to start at the header. It
  // ends before the line break that follows the table, so replacing the range keeps "after" on its
  // own line.
  const int inTable = int(text.indexOf("| 1"));
  const auto range = tableRangeAtCaret(text, {inTable, inTable});
  ASSERT_TRUE(range);
  EXPECT_EQ(text.mid(range->first, range->second - range->first), "| a | b |\n| --- | --- |\n| 1 | 2 |");
  EXPECT_FALSE(tableRangeAtCaret(text, {2, 2})) << "a line outside the table";
  EXPECT_FALSE(tableRangeAtCaret(text, {inTable, inTable + 2})) << "a selection";
  // A row with pipes is no table until a separator row follows it.
  EXPECT_FALSE(tableRangeAtCaret(QStringLiteral("| a | b |\nno separator"), {1, 1}));
}

// The clipboard answers message markdown, or the plain text when asked for it.
class FormattedClipboard : public FakeClipboard {
 public:
  // One entry for each read, true when plain text was asked for. The paste test uses it to tell
  // the two keys apart by what they request, not just by what lands in the input.
  QList<bool> reads;
  // Finishes without suspending, so the answer is ready as soon as the task has run.
  QCoro::Task<std::optional<QString>> readTextForMessage(bool plain) override {
    reads << plain;
    const QString t = plain ? QStringLiteral("bold") : QStringLiteral("**bold**");
    co_return t;
  }
  bool hasText() override { return true; }
};

class ComposerToolsTest : public AttachStage {
 protected:
  // The base stage's services with the clipboard exchanged. The pointer goes to a member of the
  // fixture, which lives as long as the test.
  AttachServices services() override {
    AttachServices s = AttachStage::services();
    s.clipboard = &formatted;
    return s;
  }
  ComposerTools& tools() { return composer->tools(); }
  // The focus comes first because the chips and the table chip show only over a focused input.
  // pump() then lets the composer react before the test looks at the strip.
  void select(const QString& text, int from, int to) {
    input->setFocus();
    f()._inputController->setValue(text, from, to);
    pump();
  }
  QWidget* strip() const { return composer->tools().strip(); }
  // Gives an empty list when the tools show no strip, so it can be called in any state.
  QStringList stripTooltips() const {
    QStringList tips;
    if (!strip()) return tips;
    for (auto* chip : strip()->findChildren<kit::AppActionChip*>()) tips << chip->toolTip();
    return tips;
  }
  // Needs a strip on screen, because it searches inside it. Gives null when no chip has the
  // tooltip.
  kit::AppActionChip* chipWithTooltip(const QString& tip) const {
    for (auto* chip : strip()->findChildren<kit::AppActionChip*>()) {
      if (chip->toolTip() == tip) return chip;
    }
    return nullptr;
  }
  // Starts the stage again with changed app data. The tests call it before openScreen(), and after
  // closeScreen() when a screen was open, so that the new screen is built with the setting.
  void setPasteBar(bool on) {
    AppData d = controller->data();
    d.chatPasteBarEnabled = on;
    start(d);
  }
  TableEditorScreen* tableEditor() const {
    // Searches all widgets of the application, so it does not matter which parent the editor has.
    // A hidden editor that has not been deleted yet is passed over.
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* e = qobject_cast<TableEditorScreen*>(w); e && e->isVisible()) return e;
    }
    return nullptr;
  }

  FormattedClipboard formatted;
};

TEST_F(ComposerToolsTest, FormatKeysWrapTheSelectionAndOnlyTheirExactKeysDoIt) {
  openScreen();
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    const char* result;
  };
  const Case cases[] = {
      {Qt::Key_B, Qt::ControlModifier, "say **hello**"},    {Qt::Key_B, Qt::MetaModifier, "say **hello**"},
      {Qt::Key_I, Qt::ControlModifier, "say _hello_"},      {Qt::Key_U, Qt::ControlModifier, "say ++hello++"},
      {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, "say ~~hello~~"},
      {Qt::Key_E, Qt::ControlModifier, "say `hello`"},
      {Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, "say hello"},
      {Qt::Key_Greater, Qt::ControlModifier | Qt::ShiftModifier, nullptr},  // the quote action's own result
  };
  // The expected quote is made by running the action itself on a separate controller with the same
  // text and selection. The case thus checks that the key reaches the action, and does not fix the
  // format of a quote here.
  MentionEditingController quoted;
  quoted.setValue(QStringLiteral("say hello"), 4, 9);
  MessageFormatActions::prependQuote(quoted);
  for (const Case& c : cases) {
    const QString expected = c.result ? QString::fromUtf8(c.result) : quoted.text();
    select(QStringLiteral("say hello"), 4, 9);
    QTest::keyClick(input, Qt::Key(c.key), c.mods);
    pump();
    EXPECT_EQ(input->toPlainText().toStdString(), expected.toStdString()) << "key " << c.key;
  }
  // "say " is 4 characters, the two pairs of asterisks 4 and "hello" 5, so the caret belongs at 13
  // with no selection left.
  select(QStringLiteral("say hello"), 4, 9);
  QTest::keyClick(input, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(input->value().selectionStart, 13) << "the caret after the closing pair";
  EXPECT_EQ(input->value().selectionEnd, 13);
  EXPECT_TRUE(input->hasFocus());
}

TEST_F(ComposerToolsTest, ThePasteKeysPasteMarkdownAndCtrlShiftVPlainText) {
  openScreen();
  input->setFocus();
  pump();
  QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
  pump();
  EXPECT_EQ(input->toPlainText(), "**bold**");
  // Emptied between the two pastes, so that the second result stands alone and is not appended to
  // the first.
  input->setValue(TextEditValue::caretAt(QString(), 0));
  QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  pump();
  EXPECT_EQ(input->toPlainText(), "bold");
  EXPECT_EQ(formatted.reads, (QList<bool>{false, true}));
}

TEST_F(ComposerToolsTest, TheContextMenuIsNoneOverASelectionAndHasTheMarkdownPasteOverACaret) {
  openScreen();
  select(QStringLiteral("some words"), 0, 4);
  EXPECT_EQ(tools().buildContextMenu(QPoint(5, 5)), nullptr);
  // The position is given both in the viewport and on the screen, as a real right click would have
  // it. The same event is sent again at the end of the test, when a caret stands in the text.
  QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 5), input->viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(input->viewport(), &right);
  pump();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a right click on a selection shows no menu";

  select(QStringLiteral("some words"), 4, 4);
  // The caller owns the menu that is built here, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(tools().buildContextMenu(QPoint(5, 5)));
  ASSERT_TRUE(menu);
  QStringList names;
  // The items are told apart by object name, which does not depend on the label's language. The
  // composer's paste takes the place of Qt's own "edit-paste", which would not go through the
  // composer's clipboard.
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator()) names << a->objectName();
  }
  EXPECT_TRUE(names.contains("composer-paste")) << names.join(",").toStdString();
  EXPECT_FALSE(names.contains("edit-paste"));
  EXPECT_TRUE(names.contains("select-all")) << "the platform's other items stay";
  EXPECT_FALSE(names.contains("composer-paste-image")) << "no image on the clipboard";
  for (QAction* a : menu->actions()) {
    if (a->objectName() == "composer-paste") a->trigger();
  }
  pump();
  // The caret stood at 4, behind "some", so the markdown lands before the space.
  EXPECT_EQ(input->toPlainText(), "some**bold** words");

  formatted.image = ClipboardImage{realFile("shot.png"), "image/png"};
  // The paste state is refreshed by hand after the clipboard has changed, before the next menu is
  // built.
  runTask(attach()._refreshPasteAvailable());
  std::unique_ptr<QMenu> withImage(tools().buildContextMenu(QPoint(5, 5)));
  QStringList labels;
  for (QAction* a : withImage->actions()) labels << a->text();
  EXPECT_EQ(labels.last(), "Paste image");

  QApplication::sendEvent(input->viewport(), &right);
  pump();
  QWidget* popup = QApplication::activePopupWidget();
  EXPECT_TRUE(qobject_cast<QMenu*>(popup)) << "a right click on a caret shows the menu";
  // An open popup would stay active and take the input of the tests that follow.
  if (popup) popup->close();
}

TEST_F(ComposerToolsTest, TheSystemMenuOnRequestIsThePlatformsOwnOnce) {
  openScreen();
  select(QStringLiteral("some words"), 0, 4);
  // The request holds for one menu. Showing it uses the request up, so the same selection gives no
  // menu again at the end of the test.
  tools().showSystemContextMenu();
  pump();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu) << "even over a selection";
  QStringList names;
  for (QAction* a : menu->actions()) names << a->objectName();
  EXPECT_TRUE(names.contains("edit-paste"));
  EXPECT_FALSE(tools().systemMenuRequested());
  menu->close();
  pump();
  EXPECT_EQ(tools().buildContextMenu(QPoint(5, 5)), nullptr) << "the next menu follows the rules again";
}

TEST_F(ComposerToolsTest, ASelectionShowsTheChipsWhichKeepTheFocusAndActOnTheSelection) {
  openScreen();
  select(QStringLiteral("say hello"), 4, 9);
  ASSERT_EQ(tools().shownStrip(), ComposerStrip::formatChips);
  ASSERT_TRUE(strip() && strip()->isVisible());
  EXPECT_TRUE(stripTooltips().contains("Bold"));
  EXPECT_TRUE(stripTooltips().contains("Convert keyboard layout"));
  EXPECT_FALSE(stripTooltips().contains("System menu")) << "the debug chip is off";
  // A chip that took the focus on a click would take it from the input, and the strip hides when
  // the input has no focus.
  for (auto* chip : strip()->findChildren<kit::AppActionChip*>()) EXPECT_EQ(chip->focusPolicy(), Qt::NoFocus);
  EXPECT_LE(strip()->geometry().bottom(), composer->mapTo(screen, QPoint(0, 0)).y()) << "above the composer";

  QTest::mouseClick(chipWithTooltip("Bold"), Qt::LeftButton);
  pump();
  EXPECT_EQ(input->toPlainText(), "say **hello**");
  EXPECT_TRUE(input->hasFocus()) << "the chip took no focus";
  EXPECT_EQ(tools().shownStrip(), ComposerStrip::none) << "the caret collapsed after the wrap";

  // The text is selected again before the focus goes. The caret had already collapsed after the
  // wrap, which alone hides the chips, and the check would then say nothing about the focus.
  input->clearFocus();
  pump();
  select(QStringLiteral("say hello"), 4, 9);
  input->clearFocus();
  pump();
  EXPECT_EQ(tools().shownStrip(), ComposerStrip::none) << "losing the focus hides the chips";
}

TEST_F(ComposerToolsTest, AChipPutsTheSavedSelectionBackBeforeItActs) {
  openScreen();
  select(QStringLiteral("say hello"), 4, 9);
  QPointer<QWidget> chips = strip();
  ASSERT_TRUE(chips);
  // The input reports its selection collapsed before the tap reaches the chip.
  f()._inputController->setValue(QStringLiteral("say hello"), 9, 9);
  // runChip puts the saved selection 4 to 9 back before it calls the action. With the caret left
  // at 9 the two markers would not enclose the word.
  tools().runChip([this] { MessageFormatActions::wrapSelection(*f()._inputController, "_", "_"); });
  pump();
  EXPECT_EQ(input->toPlainText(), "say _hello_");
}

TEST_F(ComposerToolsTest, CutAndCopyTakeTheShownTextAndCutKeepsTheMentionsInStep) {
  openScreen("g1");
  input->setFocus();
  // The mention covers 4 characters from offset 3, so it begins right after "hi ". Cutting these 3
  // characters has to move it to offset 0; otherwise the API text would not turn "@Una" into
  // "@u1".
  f()._inputController->setTextWithEntities(QStringLiteral("hi @Una and more"),
                                            QList<MentionEntity>{{3, 4, QStringLiteral("u1"), QStringLiteral("Una")}});
  f()._inputController->setValue(QStringLiteral("hi @Una and more"), 0, 3);
  pump();
  // The copy leaves the selection in place, and the cut that follows works on the same three
  // characters.
  tools().composerCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "hi ");
  tools().composerCut();
  pump();
  EXPECT_EQ(input->toPlainText(), "@Una and more");
  EXPECT_EQ(input->value().selectionStart, 0);
  EXPECT_EQ(f()._inputController->toApiText(), "@u1 and more") << "the mention moved with the cut";
  f()._inputController->setValue(QStringLiteral("@Una and more"), 2, 2);
  tools().composerCut();
  EXPECT_EQ(input->toPlainText(), "@Una and more") << "nothing without a selection";
}

TEST_F(ComposerToolsTest, ThePasteBarShowsOnlyOverAnEmptyFocusedInputWithTheSettingOn) {
  setPasteBar(true);
  openScreen();
  input->setFocus();
  pump();
  // The bar depends on what is known about the clipboard, so that knowledge is refreshed before
  // the first check. The later checks change the text and the focus only, and the bar comes back
  // without another refresh.
  runTask(attach()._refreshPasteAvailable());
  pump();
  EXPECT_EQ(tools().shownStrip(), ComposerStrip::pasteToolbar);
  EXPECT_EQ(stripTooltips(), (QStringList{"Paste", "Clear clipboard"}));
  QTest::keyClicks(input, "x");
  pump();
  EXPECT_EQ(tools().shownStrip(), ComposerStrip::none) << "the input holds text";
  input->setValue(TextEditValue::caretAt(QString(), 0));
  pump();
  EXPECT_EQ(tools().shownStrip(), ComposerStrip::pasteToolbar);
  input->clearFocus();
  pump();
  EXPECT_EQ(tools().shownStrip(), ComposerStrip::none) << "no focus";
  closeScreen();

  // The setting is changed with no screen open, and the second screen starts with it.
  setPasteBar(false);
  openScreen();
  input->setFocus();
  pump();
  EXPECT_EQ(tools().shownStrip(), ComposerStrip::none) << "the setting is off";
}

TEST_F(ComposerToolsTest, NoToolStripWhileTheMentionPickerShows) {
  openScreen("g1");
  input->setFocus();
  f()._inputController->setValue(QStringLiteral("hello"), 0, 5);
  pump();
  ASSERT_EQ(tools().shownStrip(), ComposerStrip::formatChips);
  // The selection is gone and the caret stands right behind the "@", which opens the picker.
  f()._inputController->setValue(QStringLiteral("hello @"), 7, 7);
  pump();
  EXPECT_EQ(tools().shownStrip(), ComposerStrip::mentionPicker);
  // The picker counts as the shown strip, so that nothing else takes its place, but the tools hold
  // no widget for it.
  EXPECT_FALSE(strip()) << "the picker is the suggestions' own";
  // The composer has given the overlay this predicate. Calling it asks for the present state, so
  // the same call answers differently once the "@" is gone.
  ASSERT_TRUE(composer->spellOverlay() && composer->spellOverlay()->hidden);
  EXPECT_TRUE(composer->spellOverlay()->hidden()) << "no spell strip under the picker";
  f()._inputController->setValue(QStringLiteral("hello"), 5, 5);
  pump();
  EXPECT_FALSE(composer->spellOverlay()->hidden());
}

class ComposerTableTest : public ComposerToolsTest {
 protected:
  const QString text = QStringLiteral("intro\n| a | b |\n| --- | --- |\n| 1 | 2 |\nafter");
  // Two characters into the last row, just before the "1", with no selection, because a selection
  // would bring up the chips instead.
  void caretInTable() { select(text, int(text.indexOf("| 1")) + 2, int(text.indexOf("| 1")) + 2); }
  // Needs an open screen. It writes the original text again before it opens the editor, so a test
  // can call it a second time after changing the input.
  void startEditing() {
    caretInTable();
    ASSERT_EQ(tools().shownStrip(), ComposerStrip::tableToolbar);
    EXPECT_EQ(stripTooltips(), QStringList{"Edit table"});
    QTest::mouseClick(strip()->findChild<kit::AppActionChip*>(), Qt::LeftButton);
    pump();
    ASSERT_TRUE(tableEditor());
  }
};

TEST_F(ComposerTableTest, TheEditedTableIsWrittenBackInPlace) {
  openScreen();
  select(text, 2, 2);
  EXPECT_EQ(tools().shownStrip(), ComposerStrip::none) << "a line outside the table";
  startEditing();
  TableEditorScreen* editor = tableEditor();
  // The header and the "1 | 2" row are parsed; the separator line is no row of its own. The empty
  // last row is there for typing and does not appear in the text written back.
  ASSERT_EQ(editor->rowCount(), 3) << "two parsed rows and the growing empty one";
  EXPECT_EQ(editor->cell(1, 0)->text(), "1");
  // Row 0 is the header, so this is the cell that held "2". The new text is one character longer,
  // and "after" still follows on its own line.
  editor->cell(1, 1)->setText("22");
  editor->submit();
  pump();
  EXPECT_EQ(input->toPlainText(), "intro\n| a | b |\n| --- | --- |\n| 1 | 22 |\nafter");
}

TEST_F(ComposerTableTest, AResultAfterATextChangeIsDroppedAndAnEmptyResultRemovesTheTable) {
  openScreen();
  startEditing();
  // The new text has the same length, so the table's old range would still fit. The result has to
  // be dropped because the content differs, not because the positions do.
  f()._inputController->setValue(QStringLiteral("intro\n| a | X |\n| --- | --- |\n| 1 | 2 |\nafter"), 0, 0);
  tableEditor()->cell(1, 1)->setText("22");
  tableEditor()->submit();
  pump();
  EXPECT_EQ(input->toPlainText(), "intro\n| a | X |\n| --- | --- |\n| 1 | 2 |\nafter");

  startEditing();
  TableEditorScreen* editor = tableEditor();
  // An editor with nothing in any cell gives an empty result. The table's range is then replaced
  // by nothing, and the line breaks on both sides of it stay, which leaves one blank line.
  for (int r = 0; r < editor->rowCount(); ++r) {
    for (int c = 0; c < editor->columnCount(); ++c) editor->cell(r, c)->clear();
  }
  editor->submit();
  pump();
  EXPECT_EQ(input->toPlainText(), "intro\n\nafter");
}

}  // namespace
}  // namespace app::composer::test

namespace app::composer::test {
namespace {

// The chips over a selection, the table chip and the paste bar, light and dark,
// into $PELORIN_SCREENSHOT_DIR.
TEST_F(ComposerToolsTest, StripScreenshotsLightAndDark) {
  const QString out = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR");
  // Without a folder the test is skipped before it builds a screen, since the pictures are its
  // purpose.
  if (out.isEmpty()) GTEST_SKIP() << "no screenshot folder";
  QDir().mkpath(out);
  AppData d = controller->data();
  d.chatPasteBarEnabled = true;
  start(d);
  openScreen();
  // One screen serves both themes. The theme is installed again on the window, and each select()
  // replaces the text left by the picture before.
  for (const bool dark : {false, true}) {
    kit::ThemeData::install(&window, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    const QString theme = dark ? "dark" : "light";
    select(QStringLiteral("Formatting chips over a selection"), 0, 10);
    // Checked before the grab, so that a picture is not saved under the name of a strip that is
    // not showing. The two checks below do the same.
    ASSERT_EQ(tools().shownStrip(), ComposerStrip::formatChips);
    EXPECT_TRUE(window.grab().save(QStringLiteral("%1/composer_format_chips_%2.png").arg(out, theme)));
    select(QStringLiteral("| a | b |\n| --- | --- |\n| 1 | 2 |"), 3, 3);
    ASSERT_EQ(tools().shownStrip(), ComposerStrip::tableToolbar);
    EXPECT_TRUE(window.grab().save(QStringLiteral("%1/composer_table_chip_%2.png").arg(out, theme)));
    // The paste bar needs an empty input, and the clipboard state is refreshed again before it is
    // checked.
    select(QString(), 0, 0);
    runTask(attach()._refreshPasteAvailable());
    pump();
    ASSERT_EQ(tools().shownStrip(), ComposerStrip::pasteToolbar);
    EXPECT_TRUE(window.grab().save(QStringLiteral("%1/composer_paste_bar_%2.png").arg(out, theme)));
  }
}

}  // namespace
}  // namespace app::composer::test

namespace app::composer::test {
namespace {

// A definite no, which differs from an empty optional that gives no answer.
QCoro::Task<std::optional<bool>> notInstalled() { co_return false; }
// These are free functions, and the lambdas below are ordinary ones that return their tasks. The
// counter in showSheet therefore goes up at the call, and no coroutine depends on a lambda's
// captures.
QCoro::Task<bool> sheetClosed() { co_return false; }

// The layout chip converts the saved selection and then offers the sister
// tool; a selection with nothing to convert offers nothing.
TEST_F(ComposerToolsTest, TheLayoutChipConvertsTheSelectionThenOffersTheSisterTool) {
  // The layout memory and the seam are set through static calls and outlive a test, so the memory
  // is cleared at the start and again at the end.
  MessageFormatActions::resetLayoutMemory();
  // One word converts and any other text gives no conversion, which provides both outcomes without
  // real layout detection. Selecting an input source does nothing, so the machine's keyboard
  // layout stays as it is.
  MessageFormatActions::setLayoutConversionSeam(
      {.autoConvert = [](const QString& text) -> std::optional<KeyboardLayoutConversion> {
         if (text == "ghbdtn") return KeyboardLayoutConversion{QString::fromUtf8("привет"), &englishUsLayout(), &russianPcLayout()};
         return std::nullopt;
       },
       .selectInputSource = [](const KeyboardLayout&) {}});
  testing_support::InMemoryPreferenceStore promoPrefs;
  int sheets = 0;
  GlyphmendAppPromo::configure({.preferences = &promoPrefs,
                                .clock = clock.get(),
                                .askInstalled = [] { return notInstalled(); },
                                .showSheet = [&sheets](QWidget*) {
                                  ++sheets;
                                  return sheetClosed();
                                },
                                .openUrl = [](const QUrl&) {},
                                .console = [](const QString&) {}});
  openScreen();
  // The selection covers "nothing", which the seam does not convert. The click must still use up
  // the saved selection.
  select(QStringLiteral("nothing here"), 0, 7);
  QTest::mouseClick(chipWithTooltip("Convert keyboard layout"), Qt::LeftButton);
  pump();
  EXPECT_EQ(sheets, 0) << "no conversion, no offer";
  EXPECT_FALSE(tools().lastComposerSelection()) << "the saved selection is used once";

  // A new selection is needed here, because the first click left none saved.
  select(QStringLiteral("ghbdtn"), 0, 6);
  QTest::mouseClick(chipWithTooltip("Convert keyboard layout"), Qt::LeftButton);
  pump();
  EXPECT_EQ(input->toPlainText(), QString::fromUtf8("привет"));
  EXPECT_EQ(sheets, 1);

  // The promo holds pointers and references to this test's preferences, clock and counter. It is
  // set back to an empty configuration before they go out of scope.
  GlyphmendAppPromo::configure({});
  MessageFormatActions::setLayoutConversionSeam({});
  MessageFormatActions::resetLayoutMemory();
}

}  // namespace
}  // namespace app::composer::test
