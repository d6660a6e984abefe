#pragma once
// Keyboard helpers that work with any layout: clipboard shortcuts matched by
// the key's position when the layout has no Latin letters, the numeric keypad
// as navigation keys in text fields while NumLock is off (with the Shift that
// Windows hides from keypad keys), and the focus questions the screens ask.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>
#include <set>

class QKeyEvent;

namespace kit {

// The NumLock toggle as the system reports it: GetKeyState on Windows, the
// keyboard's indicator on X11; tests install a fake.
class NumLockSource {
 public:
  virtual ~NumLockSource() = default;
  virtual bool numLockOn() const = 0;
  // The installed source, else the system's.
  static const NumLockSource& current();
  // Installs a source (nothing: back to the system's); not owned.
  static void install(const NumLockSource* source);
};
bool realNumLockOn();

enum class KeypadKey { none, k0, k1, k2, k3, k4, k5, k6, k7, k8, k9, decimal };

// A key event reduced to what the helpers read: the logical key (Qt::Key), the
// key's position as a USB HID usage of the keyboard page (0 when unknown), the
// keypad key at that position, the modifiers, the typed text and the time.
struct KeyPress {
  enum class Kind { down, repeat, up };
  Kind kind = Kind::down;
  int logicalKey = 0;
  quint32 physicalUsage = 0;
  KeypadKey keypad = KeypadKey::none;
  Qt::KeyboardModifiers modifiers;
  QString text;
  qint64 timestampMs = 0;

  static KeyPress from(const QKeyEvent& e);
  // The HID usage of the letter's key on the US layout ('a' is 0x04).
  static quint32 usageOfLetter(char letter) { return quint32(0x04 + (letter - 'a')); }
  // The key position of a native scan code (PC set 1, which X11 key codes carry
  // with an offset of 8), for the letters and the keypad.
  static void positionOfScanCode(quint32 setOneCode, quint32* usage, KeypadKey* keypad);
};

enum class ClipboardKeyAction { copy, cut, paste };

std::optional<ClipboardKeyAction> clipboardKeyAction(const KeyPress& key);
std::optional<ClipboardKeyAction> clipboardKeyAction(const QKeyEvent& e);

// Whether the event is that keypad key pressed as a navigation key (no digit
// typed, NumLock off unless Shift) with exactly these modifiers.
bool numpadNavKeyPressed(const KeyPress& key, KeypadKey keypad, bool control = false, bool shift = false);

// Windows releases Shift just before a keypad key pressed with Shift while
// NumLock is on; a key within 50 ms of that release counts as shifted.
class VirtualShift : public QObject {
 public:
  static VirtualShift& instance();
  void observe(const KeyPress& key);
  bool isHeldFor(const KeyPress& key);
  void reset();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  VirtualShift();
  std::optional<qint64> _lastShiftUp;
  std::set<int> _heldKeys;
};

enum class NumpadEdit {
  charBack, charForward, lineUp, lineDown, wordBack, wordForward, paragraphBack, paragraphForward,
  pageUp, pageDown, lineStart, lineEnd, textStart, textEnd, deleteForward, deleteWordForward,
  paste, copy, cut,
};
struct NumpadEditAction {
  NumpadEdit edit;
  bool extendSelection = false;
  friend bool operator==(const NumpadEditAction&, const NumpadEditAction&) = default;
};
// The keypad table: the editing action of a key press, or nothing.
std::optional<NumpadEditAction> numpadEditAction(const KeyPress& key);

// Applies the keypad table to the focused text field of the application (the
// shell installs it once).
class NumpadTextEditingShortcuts : public QObject {
 public:
  static void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
// Runs one editing action on a text field; false when the widget is none.
bool applyNumpadEdit(QWidget* editor, NumpadEditAction action);

// True when the keyboard focus is in a text field or inside one.
bool focusedInEditableText();
bool isEditableText(const QWidget* w);

// Keeps a focused input scrolled into view: on focus and on each change
// notification, after the next frame and again 350 ms later, the enclosing
// scroll area shows the widget's trailing edge at the end of its viewport.
class EnsureVisibleOnFocus : public QObject {
 public:
  explicit EnsureVisibleOnFocus(QWidget* target);
  void ensureVisible();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void scrollTo();
  QPointer<QWidget> _target;
};

// A ring around the widget that holds the keyboard focus, drawn over the
// window while the keyboard moves the focus (Tab, Shift+Tab, the arrows) and
// gone with the next pointer press: the kit's painted controls need no ring
// of their own. It follows the widget as it moves or resizes.
class FocusRing : public QWidget {
  Q_OBJECT
 public:
  // A ring for the window (owned by it); one per window.
  static FocusRing* install(QWidget* window);
  QWidget* target() const { return _target; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  explicit FocusRing(QWidget* window);
  void follow(QWidget* focused);
  void place();
  QPointer<QWidget> _target;
  bool _byKeyboard = false;
};

}  // namespace kit
