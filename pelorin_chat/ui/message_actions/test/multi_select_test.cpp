// Multi-select: the mode rules of the selection set, and the selection keys
// offered to the newest owner that is selecting and in front.
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "app_ui_kit/keyboard.h"
#include "ui/message_actions/multi_select_hotkeys.h"
#include "ui/message_actions/multi_select_set.h"
#include "widgets_app.h"

namespace app {
namespace {

// Tests MultiSelectSet, an ordered set of ids with a mode that is switched apart from its
// contents, and MultiSelectHotkeys, which offers delete, copy and print keys to a stack of
// attached owners. Two of the hotkey tests hand built key presses straight to the static handle;
// the last sends Qt key events, so they travel through the application filter. The stack is shared
// by all owners in the process, so the hotkey tests detach what they attached; an owner left
// behind would answer keys in a later test.
TEST(MultiSelectSet, ModeRules) {
  MultiSelectSet s;
  EXPECT_FALSE(s.active());
  s.toggle("a");  // toggling on while not selecting adds and leaves the mode off
  EXPECT_EQ(s.ids(), QStringList{"a"});
  EXPECT_FALSE(s.active());

  s.enterWith("b");
  EXPECT_TRUE(s.active());
  EXPECT_EQ(s.ids(), QStringList{"b"});
  s.addAll({"c", "b", "d"});
  EXPECT_EQ(s.ids(), (QStringList{"b", "c", "d"}));  // insertion order, no repeats
  s.removeAll({"b", "c", "d"});
  EXPECT_TRUE(s.isEmpty());
  EXPECT_TRUE(s.active());  // removing all keeps the mode

  // The mode is still on here, with an empty set. Taking x off leaves y, so the mode stays; taking
  // y off empties the set and ends it, unlike removeAll above.
  s.toggle("x");
  s.toggle("y");
  s.toggle("x");
  EXPECT_TRUE(s.active());
  s.toggle("y");  // the last one off leaves the mode
  EXPECT_FALSE(s.active());
  EXPECT_TRUE(s.isEmpty());

  s.enterEmpty();
  EXPECT_TRUE(s.active());
  EXPECT_TRUE(s.isEmpty());
  s.addAll({"q"});
  // Ends the mode and drops the ids with it, so "q" does not turn up in the next selection.
  s.exit();
  EXPECT_FALSE(s.active());
  EXPECT_FALSE(s.contains("q"));
}

// The kind keeps its default, which counts as a first press; the repeat and release cases set it
// themselves. The usage stays 0 where the physical key plays no part.
kit::KeyPress key(int logical, Qt::KeyboardModifiers mods = {}, quint32 usage = 0) {
  kit::KeyPress k;
  k.logicalKey = logical;
  k.modifiers = mods;
  k.physicalUsage = usage;
  return k;
}

// The callbacks capture this and read the flags when a key comes in, so a test can change them
// after attaching. For the same reason an Owner must not be copied or moved.
struct Owner {
  QString name;
  QStringList* log;
  bool selecting = true;
  bool topmost = true;
  bool printable = true;
  MultiSelectHotkeys hotkeys{{
      .isSelecting = [this] { return selecting; },
      .isTopmost = [this] { return topmost; },
      .onDelete = [this] { *log << name + " delete"; return true; },
      .onCopy = [this] { *log << name + " copy"; return true; },
      .onPrint = [this] { *log << name + " print"; return printable; },
  }};
  Owner(QString n, QStringList* l) : name(std::move(n)), log(l) {}
};

TEST(MultiSelectHotkeys, TheNewestSelectingOwnerInFrontAnswers) {
  test::ensureWidgetsApp();
  QStringList log;
  Owner chat("chat", &log), home("home", &log);
  chat.hotkeys.attach();
  home.hotkeys.attach();
  EXPECT_TRUE(MultiSelectHotkeys::filterInstalled());

  EXPECT_TRUE(MultiSelectHotkeys::handle(key(Qt::Key_Delete)));
  // Moves the chat above home, which was attached later and had answered the first Delete.
  chat.hotkeys.touch();  // a selection started in the chat
  EXPECT_TRUE(MultiSelectHotkeys::handle(key(Qt::Key_Backspace)));
  chat.topmost = false;  // a dialog over the chat: the key passes on
  EXPECT_TRUE(MultiSelectHotkeys::handle(key(Qt::Key_Delete)));
  home.selecting = false;
  // The chat is covered and home is not selecting, so the key is left unconsumed and adds no
  // entry: four keys, three entries.
  EXPECT_FALSE(MultiSelectHotkeys::handle(key(Qt::Key_Delete)));
  EXPECT_EQ(log, (QStringList{"home delete", "chat delete", "home delete"}));

  home.hotkeys.detach();
  chat.hotkeys.detach();
  EXPECT_FALSE(MultiSelectHotkeys::filterInstalled());
  chat.hotkeys.touch();  // not attached: stays off the stack
  EXPECT_EQ(MultiSelectHotkeys::attachedCount(), 0);
}

TEST(MultiSelectHotkeys, WhichKeysAreConsumed) {
  test::ensureWidgetsApp();
  QStringList log;
  Owner chat("chat", &log);
  chat.hotkeys.attach();
  const quint32 usageP = kit::KeyPress::usageOfLetter('p');
  struct Row {
    const char* name;
    kit::KeyPress key;
    bool consumed;
    const char* ran;
  };
  kit::KeyPress repeat = key(Qt::Key_Delete);
  repeat.kind = kit::KeyPress::Kind::repeat;
  kit::KeyPress up = key(Qt::Key_Delete);
  up.kind = kit::KeyPress::Kind::up;
  // Modifiers must match exactly: one more, or one missing, leaves the key alone. In the
  // other-layout row the logical key is not P, so the physical usage is what makes it print.
  const Row rows[] = {
      {"Delete", key(Qt::Key_Delete), true, "chat delete"},
      {"Shift+Delete", key(Qt::Key_Delete, Qt::ShiftModifier), false, nullptr},
      {"Ctrl+Backspace", key(Qt::Key_Backspace, Qt::ControlModifier), false, nullptr},
      {"Alt+Delete", key(Qt::Key_Delete, Qt::AltModifier), false, nullptr},
      {"a held Delete repeats", repeat, false, nullptr},
      {"a key release", up, false, nullptr},
      {"Ctrl+C", key(Qt::Key_C, Qt::ControlModifier), true, "chat copy"},
      {"Ctrl+Insert", key(Qt::Key_Insert, Qt::ControlModifier), true, "chat copy"},
      {"Ctrl+P", key(Qt::Key_P, Qt::ControlModifier), true, "chat print"},
      {"Ctrl+P in another layout", key(0x0417, Qt::ControlModifier, usageP), true, "chat print"},
      {"Ctrl+Shift+P", key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier), false, nullptr},
      {"P alone", key(Qt::Key_P), false, nullptr},
      {"Ctrl+Meta+P", key(Qt::Key_P, Qt::ControlModifier | Qt::MetaModifier), false, nullptr},
      {"another key", key(Qt::Key_A, Qt::ControlModifier), false, nullptr},
  };
  for (const Row& r : rows) {
    log.clear();
    EXPECT_EQ(MultiSelectHotkeys::handle(r.key), r.consumed) << r.name;
    // A null ran stands for an empty log, so keys that are not consumed are also shown to run
    // nothing.
    EXPECT_EQ(log, r.ran ? QStringList{r.ran} : QStringList{}) << r.name;
  }
  chat.printable = false;  // nothing printable selected: the callback says no
  // handle passes the callback's own answer on, so a matching key can still go unconsumed.
  EXPECT_FALSE(MultiSelectHotkeys::handle(key(Qt::Key_P, Qt::ControlModifier)));
  chat.hotkeys.detach();
}

TEST(MultiSelectHotkeys, ATextFieldKeepsItsKeys) {
  test::ensureWidgetsApp();
  QStringList log;
  Owner chat("chat", &log);
  chat.hotkeys.attach();
  QWidget window;
  auto* field = new QLineEdit(&window);
  field->setText("abc");
  auto* plain = new QWidget(&window);
  plain->setFocusPolicy(Qt::StrongFocus);
  window.show();
  // Focus needs an active window; without this setFocus might not move the keyboard to the field.
  QApplication::setActiveWindow(&window);

  field->setFocus();
  // setText leaves the cursor at the end, where Delete has nothing to remove; from 0 it turns
  // "abc" into "bc".
  field->setCursorPosition(0);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  // sendEvent goes through the application's event filters first, so the hotkeys see this Delete
  // too and have to let it pass to the field.
  QApplication::sendEvent(field, &del);
  EXPECT_EQ(field->text(), "bc");  // the field deleted a character
  EXPECT_TRUE(log.isEmpty());

  // The same key with the same owner attached; the focus on a widget that takes no text is what
  // changes the outcome.
  plain->setFocus();
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(plain, &again);
  EXPECT_EQ(log, QStringList{"chat delete"});  // once, through the application filter
  chat.hotkeys.detach();
}

}  // namespace
}  // namespace app
