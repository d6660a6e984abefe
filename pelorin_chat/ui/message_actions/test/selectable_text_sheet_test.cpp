// The selectable text sheet: the copy button's rules, backwards selections,
// copying the whole text (clipboard, toast, closed), and drags on the text
// that never move the sheet.
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "ui/message_actions/selectable_text_sheet.h"
#include "widgets_app.h"

namespace app {
namespace {

// The window, page and open sheet each test works on. The flag closed turns true only when the
// sheet's task has completed, so it tells a finished sheet from one whose widget is merely gone.
struct SheetStage {
  QWidget window;
  kit::Navigator* nav;
  QWidget* page = nullptr;
  bool closed = false;
  QCoro::Task<> running;
  // The coroutine keeps its own text and writes through the closed pointer after the sheet ends,
  // so the flag must outlive the wait.
  static QCoro::Task<> open(QWidget* page, QString text, bool* closed) {
    auto showing = showSelectableTextSheet(page, std::move(text));
    co_await showing;
    *closed = true;
  }
  explicit SheetStage(const QString& text) {
    window.resize(700, 600);
    nav = new kit::Navigator(&window);
    nav->setGeometry(window.rect());
    // page is set only when the route's builder runs, which must have happened before the sheet is
    // opened on it.
    nav->push(new kit::PageRoute([this](QWidget*) { return page = new QWidget; }));
    window.show();
    QCoreApplication::processEvents();
    running = open(page, text, &closed);
    QCoreApplication::processEvents();
  }
  // Null when the window holds no sheet, which the tests use as a check of its presence.
  SelectableTextSheet* sheet() const { return window.findChild<SelectableTextSheet*>(); }
};

TEST(SelectableTextSheet, CopyButtonAndBackwardsSelections) {
  test::ensureWidgetsApp();
  SheetStage stage("Hello **world**, again");
  SelectableTextSheet* sheet = stage.sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(sheet->copyButton()->isEnabled());  // opens with nothing selected
  EXPECT_EQ(sheet->textBox()->contextMenuPolicy(), Qt::NoContextMenu);
  sheet->select(4, 4);  // a caret
  EXPECT_FALSE(sheet->copyButton()->isEnabled());
  EXPECT_EQ(sheet->selectedText(), std::nullopt);
  // Positions 6 to 15 cover the nine characters from the first asterisk up to, not including, the
  // comma.
  sheet->select(6, 15);
  EXPECT_TRUE(sheet->copyButton()->isEnabled());
  const std::optional<QString> forwards = sheet->selectedText();
  // The anchor stays at 15, so the direction is kept while the text comes out in reading order.
  sheet->select(15, 6);
  EXPECT_EQ(sheet->selection()->anchor, 15);
  EXPECT_EQ(sheet->selectedText(), forwards);
  EXPECT_EQ(forwards, "**world**");  // the raw text, markers included

  // A vertical drag over the text selects; the sheet stays.
  QWidget* viewport = sheet->textBox()->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(20, 12));
  for (int y = 20; y < 200; y += 20) {
    // Built by hand so that the event carries the left button as held; without it the text box
    // would see a hover, not a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, y), viewport->mapToGlobal(QPointF(20, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
  }
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, 200));
  QCoreApplication::processEvents();
  EXPECT_FALSE(stage.closed);
  EXPECT_NE(stage.sheet(), nullptr);
}

TEST(SelectableTextSheet, CopyingTheWholeTextClosesTheSheet) {
  test::ensureWidgetsApp();
  // The line break and the backticks must both reach the clipboard unchanged.
  const QString text = "Line one\nLine two with `code`";
  SheetStage stage(text);
  SelectableTextSheet* sheet = stage.sheet();
  ASSERT_NE(sheet, nullptr);
  sheet->textBox()->selectAll();
  ASSERT_TRUE(sheet->copyButton()->isEnabled());
  QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
  // Closing finishes through the event loop, so up to 50 rounds are given and the loop stops at
  // the first one that sees it closed.
  for (int i = 0; i < 50 && !stage.closed; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(stage.closed);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  QStringList toasts;
  // Comparing the whole list also fails on a second toast.
  for (const kit::AppToastPill* pill : stage.window.findChildren<kit::AppToastPill*>()) toasts << pill->text();
  EXPECT_EQ(toasts, QStringList{"Copied to clipboard"});
}

}  // namespace
}  // namespace app
