// The viewer keys: Delete in a text field edits the text and deletes no
// message, a second Delete while one runs does nothing more, held Ctrl+S
// starts one save (of the decrypted copy when that is shown), S by its key
// position on another layout, Ctrl+P only with a print action, nothing once
// the viewer is hidden.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "testing/fake_clock.h"
#include "ui/file_actions/desktop_viewer_shortcuts.h"

namespace app {
namespace {

using namespace std::chrono_literals;

struct Recorder {
  testing_support::FakeClock clock;
  int deletes = 0, prints = 0;
  QList<bool> saves;  // shownDecrypted of each started save
  QCoro::Task<> slowDelete() {
    ++deletes;
    co_await clock.sleep(1s);
  }
  QCoro::Task<> slowSave(bool shownDecrypted) {
    saves << shownDecrypted;
    co_await clock.sleep(1s);
  }
};

class ViewerKeys : public ::testing::Test {
 protected:
  ViewerKeys() {
    viewer.resize(400, 300);
    field = new QLineEdit(&viewer);
    other = new QWidget(&viewer);
    other->setFocusPolicy(Qt::StrongFocus);
    DesktopViewerShortcutPorts ports;
    ports.shownFile = [this]() -> std::optional<ShownViewerFile> {
      FileMessageMeta meta;
      meta.uploadId = 5;
      meta.filename = "plan.pdf";
      return ShownViewerFile{meta, decrypted};
    };
    ports.deleteAction = [this]() -> std::function<QCoro::Task<>()> {
      if (!canDelete) return {};
      return [this] { return rec.slowDelete(); };
    };
    ports.printAction = [this]() -> std::function<void()> {
      if (!canPrint) return {};
      return [this] { ++rec.prints; };
    };
    ports.saveAs = [this](QWidget*, FileMessageMeta, bool shownDecrypted) { return rec.slowSave(shownDecrypted); };
    keys = new DesktopViewerShortcuts(&viewer, std::move(ports));
    viewer.show();
    QApplication::setActiveWindow(&viewer);
    QApplication::processEvents();
  }
  void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
    target->setFocus();
    QApplication::processEvents();
    QKeyEvent event(QEvent::KeyPress, key, mods, QString(), repeat);
    QApplication::sendEvent(target, &event);
  }

  Recorder rec;
  QWidget viewer;
  QLineEdit* field = nullptr;
  QWidget* other = nullptr;
  DesktopViewerShortcuts* keys = nullptr;
  bool canDelete = true, canPrint = false, decrypted = false;
};

TEST_F(ViewerKeys, DeleteInATextFieldEditsTheTextAndASecondDeleteWaits) {
  field->setText("abc");
  field->setCursorPosition(3);
  press(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(rec.deletes, 0);

  press(other, Qt::Key_Delete);
  press(other, Qt::Key_Delete);
  EXPECT_EQ(rec.deletes, 1);
  EXPECT_TRUE(keys->deleteRunning());
  rec.clock.advance(1s);
  EXPECT_FALSE(keys->deleteRunning());
  press(other, Qt::Key_Delete);
  EXPECT_EQ(rec.deletes, 2);

  // Without a delete action the key passes on.
  canDelete = false;
  QKeyEvent event(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  EXPECT_FALSE(keys->handleKey(&event));
}

TEST_F(ViewerKeys, HeldCtrlSStartsOneSaveOfTheShownCopy) {
  decrypted = true;
  press(other, Qt::Key_S, Qt::ControlModifier);
  for (int i = 0; i < 5; ++i) press(other, Qt::Key_S, Qt::ControlModifier, true);
  EXPECT_EQ(rec.saves, QList<bool>{true});
  rec.clock.advance(1s);
  // In a text field too: Ctrl+S is the viewer's.
  press(field, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(rec.saves.size(), 2);
  rec.clock.advance(1s);

  // Another layout: the logical key is no S, the key position is.
  const quint32 sPosition = nativeScanCodeForHidUsage(kHidUsageS, QGuiApplication::platformName());
  QKeyEvent moved(QEvent::KeyPress, Qt::Key_Odiaeresis, Qt::ControlModifier, sPosition, 0, 0);
  EXPECT_TRUE(keys->handleKey(&moved));
  EXPECT_EQ(rec.saves.size(), 3);
  rec.clock.advance(1s);
  // S without Control is no shortcut.
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier);
  EXPECT_FALSE(keys->handleKey(&plain));
}

TEST_F(ViewerKeys, CtrlPOnlyWithAPrintActionAndNothingOnceHidden) {
  QKeyEvent ctrlP(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(keys->handleKey(&ctrlP));
  canPrint = true;
  EXPECT_TRUE(keys->handleKey(&ctrlP));
  EXPECT_EQ(rec.prints, 1);

  viewer.hide();
  QApplication::processEvents();
  auto* elsewhere = new QWidget;
  elsewhere->setFocusPolicy(Qt::StrongFocus);
  elsewhere->show();
  press(elsewhere, Qt::Key_Delete);
  press(elsewhere, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(rec.deletes, 0);
  EXPECT_TRUE(rec.saves.isEmpty());
  delete elsewhere;
}

TEST(ViewerKeyPositions, HidUsagesAsNativeScanCodes) {
  EXPECT_EQ(nativeScanCodeForHidUsage(kHidUsageS, "windows"), 0x1Fu);
  EXPECT_EQ(nativeScanCodeForHidUsage(kHidUsageP, "windows"), 0x19u);
  EXPECT_EQ(nativeScanCodeForHidUsage(kHidUsageS, "xcb"), 39u);
  EXPECT_EQ(nativeScanCodeForHidUsage(kHidUsageP, "xcb"), 33u);
  EXPECT_EQ(nativeScanCodeForHidUsage(0x04, "xcb"), 0u);
}

}  // namespace
}  // namespace app
