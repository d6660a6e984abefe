// Keyboard helpers as tables: clipboard keys on Latin and Cyrillic layouts,
// the keypad with NumLock on and off through a fake, the Shift that Windows
// hides from keypad keys; the keypad editing a text field; Enter acting in
// the topmost sheet only.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include "app_ui_kit/keyboard.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;

namespace {

// Checks how raw key presses turn into clipboard and keypad editing actions, and how those actions
// reach widgets. The table tests build KeyPress values by hand and ask the mapping functions
// directly, with NumLock read from this fake, which the fixture installs. The remembered Shift
// lives in a process-wide VirtualShift, so order and timestamps matter wherever a test feeds it
// events. The last two tests open a window and send Qt key events, so focus decides who gets them.
struct FakeNumLock : NumLockSource {
  bool on = false;
  bool numLockOn() const override { return on; }
};

// Main-block keys with a keypad twin carry an extra 0x100: Insert is 0x152 below and keypad 0 is
// 0x52. Both arrive as Qt::Key_Insert, so only the scan code tells them apart.
constexpr quint32 kScanC = 0x2E, kScanX = 0x2D, kScanV = 0x2F, kScanKp0 = 0x52, kScanKpDecimal = 0x53, kScanKp4 = 0x4B;

// The scan code fills both physicalUsage and the keypad key, so the logical key can disagree with
// the position, as on another layout. The kind keeps its default; tests that need a release or a
// repeat set it afterwards.
KeyPress press(int logical, quint32 scan, Qt::KeyboardModifiers mods = {}, QString text = {}, qint64 t = 1000) {
  KeyPress k;
  k.logicalKey = logical;
  k.modifiers = mods;
  k.text = text;
  k.timestampMs = t;
  KeyPress::positionOfScanCode(scan, &k.physicalUsage, &k.keypad);
  return k;
}

// The fixture's destructor body runs before its members are destroyed, so the fake is uninstalled
// while it still exists.
class Keyboard : public ::testing::Test {
 protected:
  KitEnvironment env;
  FakeNumLock numLock;
  Keyboard() {
    NumLockSource::install(&numLock);
    // The singleton outlives each test. Without the reset, a Shift release seen at 1000 in one
    // test could affect presses stamped near 1000 in the next.
    VirtualShift::instance().reset();
  }
  ~Keyboard() override { NumLockSource::install(nullptr); }
};

}  // namespace

TEST_F(Keyboard, ClipboardKeysOnLatinAndCyrillicLayouts) {
  using A = ClipboardKeyAction;
  const auto ctrl = Qt::ControlModifier;
  const auto shift = Qt::ShiftModifier;
  struct Case {
    const char* name;
    KeyPress key;
    bool numLock;
    // An empty value means the press is no clipboard key. With NumLock on, Shift turns keypad 0
    // into Insert, so Ctrl+Shift+keypad 0 is expected to copy, while Ctrl+Shift with the separate
    // Insert key gives nothing.
    std::optional<A> expected;
  } cases[] = {
      {"ctrl+c latin", press(Qt::Key_C, kScanC, ctrl), false, A::copy},
      {"ctrl+x latin", press(Qt::Key_X, kScanX, ctrl), false, A::cut},
      {"ctrl+v latin", press(Qt::Key_V, kScanV, ctrl), false, A::paste},
      // Cyrillic layout: С, Ч and М sit on the keys of C, X and V.
      {"ctrl+es cyrillic", press(0x0441, kScanC, ctrl), false, A::copy},
      {"ctrl+che cyrillic", press(0x0447, kScanX, ctrl), false, A::cut},
      {"ctrl+em cyrillic", press(0x043C, kScanV, ctrl), false, A::paste},
      // A Latin layout where another letter sits on that key (Dvorak's J on C's place).
      {"ctrl+j on c's key", press(Qt::Key_J, kScanC, ctrl), false, std::nullopt},
      {"ctrl+shift+c", press(Qt::Key_C, kScanC, ctrl | shift), false, std::nullopt},
      {"alt+ctrl+c", press(Qt::Key_C, kScanC, ctrl | Qt::AltModifier), false, std::nullopt},
      {"ctrl+insert", press(Qt::Key_Insert, 0x152, ctrl), false, A::copy},
      {"shift+insert", press(Qt::Key_Insert, 0x152, shift), false, A::paste},
      {"ctrl+shift+insert", press(Qt::Key_Insert, 0x152, ctrl | shift), false, std::nullopt},
      {"shift+delete", press(Qt::Key_Delete, 0x153, shift), false, A::cut},
      {"delete", press(Qt::Key_Delete, 0x153), false, std::nullopt},
      {"shift+kp0 numlock off", press(Qt::Key_Insert, kScanKp0, shift), false, A::paste},
      {"shift+kp0 numlock on", press(Qt::Key_Insert, kScanKp0, shift), true, A::paste},
      {"ctrl+kp0 numlock off", press(Qt::Key_Insert, kScanKp0, ctrl), false, A::copy},
      {"ctrl+kp0 numlock on", press(Qt::Key_0, kScanKp0, ctrl), true, std::nullopt},
      {"ctrl+shift+kp0", press(Qt::Key_Insert, kScanKp0, ctrl | shift), true, A::copy},
      {"shift+kp decimal", press(Qt::Key_Delete, kScanKpDecimal, shift), false, A::cut},
      {"kp0 alone", press(Qt::Key_Insert, kScanKp0), false, std::nullopt},
      {"kp0 typing a digit", press(Qt::Key_0, kScanKp0, shift, "0"), false, std::nullopt},
  };
  for (const Case& c : cases) {
    // A KeyPress carries no NumLock state, so the fake must be set before the call.
    numLock.on = c.numLock;
    EXPECT_EQ(clipboardKeyAction(c.key), c.expected) << c.name;
  }
}

// Keypad 4 moves the cursor with NumLock off, types with NumLock on, and moves again when Shift is
// added. The true in an expected action marks a move that extends the selection; the delete row
// with Shift expects none.
TEST_F(Keyboard, KeypadTableWithNumLockOffAndOn) {
  using E = NumpadEdit;
  struct Case {
    const char* name;
    KeyPress key;
    bool numLock;
    std::optional<NumpadEditAction> expected;
  } cases[] = {
      {"kp4", press(Qt::Key_Left, kScanKp4), false, NumpadEditAction{E::charBack}},
      {"kp4 numlock on", press(Qt::Key_Left, kScanKp4), true, std::nullopt},
      {"shift+kp4", press(Qt::Key_Left, kScanKp4, Qt::ShiftModifier), true, NumpadEditAction{E::charBack, true}},
      {"ctrl+kp4", press(Qt::Key_Left, kScanKp4, Qt::ControlModifier), false, NumpadEditAction{E::wordBack}},
      {"ctrl+shift+kp8", press(Qt::Key_Up, 0x48, Qt::ControlModifier | Qt::ShiftModifier), false, NumpadEditAction{E::paragraphBack, true}},
      {"kp7", press(Qt::Key_Home, 0x47), false, NumpadEditAction{E::lineStart}},
      {"ctrl+kp1", press(Qt::Key_End, 0x4F, Qt::ControlModifier), false, NumpadEditAction{E::textEnd}},
      {"kp decimal", press(Qt::Key_Delete, kScanKpDecimal), false, NumpadEditAction{E::deleteForward}},
      {"ctrl+shift+kp decimal", press(Qt::Key_Delete, kScanKpDecimal, Qt::ControlModifier | Qt::ShiftModifier), false, NumpadEditAction{E::deleteWordForward}},
      {"kp5", press(Qt::Key_Clear, 0x4C), false, std::nullopt},
      {"ctrl+kp9", press(Qt::Key_PageUp, 0x49, Qt::ControlModifier), false, std::nullopt},
      {"kp0 alone", press(Qt::Key_Insert, kScanKp0), false, std::nullopt},
      {"arrow key, not the keypad", press(Qt::Key_Left, 0x14B), false, std::nullopt},
      {"alt+kp4", press(Qt::Key_Left, kScanKp4, Qt::AltModifier), false, std::nullopt},
  };
  for (const Case& c : cases) {
    numLock.on = c.numLock;
    EXPECT_EQ(numpadEditAction(c.key), c.expected) << c.name;
  }
}

// With NumLock on, a keypad 4 without Shift gives no action, so any result here comes from the
// remembered Shift release.
TEST_F(Keyboard, ShiftReleasedJustBeforeAKeypadKeyStillCounts) {
  numLock.on = true;
  auto& shift = VirtualShift::instance();
  KeyPress shiftUp = press(Qt::Key_Shift, 0x2A, {}, {}, 1000);
  shiftUp.kind = KeyPress::Kind::up;
  // The release has to be observed before the keypad press is judged, because the press is
  // measured from its timestamp.
  shift.observe(shiftUp);
  // Windows sends the keypad key without Shift 10 ms after hiding the Shift.
  EXPECT_EQ(numpadEditAction(press(Qt::Key_Left, kScanKp4, {}, {}, 1010)), (NumpadEditAction{NumpadEdit::charBack, true}));
  // This repeat comes 500 ms after the release, too late for a new press, yet it counts because
  // the key has been held since 1010.
  KeyPress repeat = press(Qt::Key_Left, kScanKp4, {}, {}, 1500);
  repeat.kind = KeyPress::Kind::repeat;
  EXPECT_TRUE(numpadNavKeyPressed(repeat, KeypadKey::k4, false, true));  // repeats stay shifted
  KeyPress up = press(Qt::Key_Left, kScanKp4, {}, {}, 1600);
  up.kind = KeyPress::Kind::up;
  // Observing the key's release ends the hold, so the next press is judged by time alone.
  shift.observe(up);
  EXPECT_FALSE(numpadNavKeyPressed(press(Qt::Key_Left, kScanKp4, {}, {}, 1700), KeypadKey::k4, false, true));  // 700 ms later: no
  // Feeding the same release again restarts the measurement from 1000. A gap of 10 ms counted
  // above and 51 ms must not; a press stamped 999 gives a negative gap, which must not pass as a
  // small one.
  shift.observe(shiftUp);
  EXPECT_FALSE(numpadNavKeyPressed(press(Qt::Key_Left, kScanKp4, {}, {}, 1051), KeypadKey::k4, false, true));  // 51 ms: no
  EXPECT_FALSE(numpadNavKeyPressed(press(Qt::Key_Left, kScanKp4, {}, {}, 999), KeypadKey::k4, false, true));   // before it: no
}

TEST_F(Keyboard, KeypadEditsTheFocusedTextField) {
  TestWindow win;
  NumpadTextEditingShortcuts::install();
  // The parent widget owns the field, so the test does not delete it.
  auto* edit = new QLineEdit("hello world", win.home);
  edit->show();
  edit->setFocus();
  edit->setCursorPosition(11);
  EXPECT_TRUE(focusedInEditableText());
#ifdef Q_OS_WIN
  const quint32 offset = 0;
#else
  // Native scan codes under X11 are 8 above the kernel's, so keypad 4 is sent as 0x4B + 8 = 0x53.
  // Without the offset it would be read as a different key.
  const quint32 offset = 8;
#endif
  auto send = [&](int key, quint32 scan, Qt::KeyboardModifiers mods, QString text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, mods, scan + offset, 0, 0, text);
    // sendEvent delivers synchronously and takes no ownership, so an event on the stack is fine
    // and each result can be checked right after the call.
    QApplication::sendEvent(edit, &e);
  };
  // From position 11, the end of the text, a word back lands at 6, just before "world".
  send(Qt::Key_Left, kScanKp4, Qt::ControlModifier);  // a word back
  EXPECT_EQ(edit->cursorPosition(), 6);
  send(Qt::Key_End, 0x4F, Qt::ShiftModifier);  // to the end, selecting
  EXPECT_EQ(edit->selectedText(), "world");
  // The selection from the previous step is what gets deleted, so the space after "hello" stays.
  send(Qt::Key_Delete, kScanKpDecimal, {});
  EXPECT_EQ(edit->text(), "hello ");
  numLock.on = true;  // NumLock on: the keypad types, the table stays out
  send(Qt::Key_4, kScanKp4, Qt::KeypadModifier, "4");
  EXPECT_EQ(edit->text(), "hello 4");
  win.home->setFocus();
  EXPECT_FALSE(focusedInEditableText());
}

TEST_F(Keyboard, EnterActsInTheTopmostSheetOnly) {
  TestWindow win;
  int lowerPrimary = 0, upperPrimary = 0, upperEscape = 0;
  auto lower = showAppBottomSheet<int>(win.home, [&](QWidget*) -> QWidget* {
    return new PrimaryActionShortcuts(new QWidget, [&] { ++lowerPrimary; }, nullptr);
  });
  // Lets the lower sheet finish opening before another is stacked on it.
  QApplication::processEvents();
  QLineEdit* field = nullptr;
  auto upper = showAppBottomSheet<int>(win.home, [&](QWidget*) -> QWidget* {
    auto* body = new QWidget;
    // The builder sets this pointer, so it can be used only once the upper sheet has been built.
    field = new QLineEdit(body);
    return new PrimaryActionShortcuts(body, [&] { ++upperPrimary; }, [&] { ++upperEscape; });
  });
  QApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  // The key goes to whatever holds focus after the upper sheet opens. That must not be the text
  // field, or the primary action would not run.
  QTest::keyClick(focus, Qt::Key_Return);
  EXPECT_EQ(upperPrimary, 1);
  EXPECT_EQ(lowerPrimary, 0);
  field->setFocus();  // a text field has focus: Enter is the field's
  QTest::keyClick(field, Qt::Key_Return);
  // Escape is left to the field just like Enter, so neither counter moves.
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(upperPrimary, 1);
  EXPECT_EQ(upperEscape, 0);
}
