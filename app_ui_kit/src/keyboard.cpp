/*
 * Turns Qt key events into editing decisions and keeps the keyboard focus visible. A QKeyEvent
 * becomes a KeyPress, whose scan code is resolved to a letter position or a keypad key;
 * clipboardKeyAction and numpadEditAction match that value against key combinations, and
 * applyNumpadEdit carries a keypad result out on a text editor. Keypad matching also depends on
 * two process-wide states: the installed NumLock source, and VirtualShift, which has to see a
 * Shift release before the keypad key that follows it. Separately, one helper scrolls a focused
 * input into view and another draws a ring round the focused widget while keys drive the focus.
 */
#include "app_ui_kit/keyboard.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLibrary>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <array>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"

namespace kit {

// ---- NumLock ----

namespace {

class SystemNumLock : public NumLockSource {
 public:
  bool numLockOn() const override {
#ifdef Q_OS_WIN
    using GetKeyStateFn = short (*)(int);
    // Resolved at run time and kept for the process, so there is no link dependency on user32; a
    // failed lookup gives null and reads as NumLock off.
    static const auto getKeyState = reinterpret_cast<GetKeyStateFn>(QLibrary::resolve("user32", "GetKeyState"));
    constexpr int kVkNumLock = 144;
    // The low bit of GetKeyState is the toggle state; the high bit would only say whether the key
    // is held down right now.
    return getKeyState && (getKeyState(kVkNumLock) & 1);
#else
    // The "Num Lock" indicator of the X keyboard; without an X display it is off.
    struct X11 {
      void* display = nullptr;
      unsigned long atom = 0;
      int (*getNamedIndicator)(void*, unsigned long, int*, int*, void*, int*) = nullptr;
    };
    // Runs once. The display connection stays open for later queries, and the function pointers
    // outlive the local QLibrary because its destructor does not unload the library.
    static const X11 x = [] {
      X11 r;
      if (qEnvironmentVariableIsEmpty("DISPLAY")) return r;
      QLibrary lib("X11", 6);
      auto open = reinterpret_cast<void* (*)(const char*)>(lib.resolve("XOpenDisplay"));
      auto intern = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(lib.resolve("XInternAtom"));
      r.getNamedIndicator = reinterpret_cast<decltype(r.getNamedIndicator)>(lib.resolve("XkbGetNamedIndicator"));
      // With any symbol missing, the empty struct is returned, so its null display makes each
      // later call answer false.
      if (!open || !intern || !r.getNamedIndicator) return X11{};
      r.display = open(nullptr);
      if (r.display) r.atom = intern(r.display, "Num Lock", 0);
      return r;
    }();
    if (!x.display || !x.atom) return false;
    int index = 0;
    int on = 0;
    // The call's own result tells whether the indicator was found; only then does `on` hold its
    // state. The two null arguments decline outputs that are not needed here.
    return x.getNamedIndicator(x.display, x.atom, &index, &on, nullptr, nullptr) && on;
#endif
  }
};

// The pointer sits in a function-local static, so it is initialised on first use, whatever the
// order of static initialisation elsewhere. It is not owned: an installed source must outlive its
// use.
const NumLockSource*& installedNumLock() {
  static const NumLockSource* source = nullptr;
  return source;
}

}  // namespace

const NumLockSource& NumLockSource::current() {
  static SystemNumLock system;
  // Installing null brings the system source back.
  return installedNumLock() ? *installedNumLock() : system;
}
void NumLockSource::install(const NumLockSource* source) { installedNumLock() = source; }
bool realNumLockOn() { return NumLockSource::current().numLockOn(); }

// ---- key positions ----

void KeyPress::positionOfScanCode(quint32 code, quint32* usage, KeypadKey* keypad) {
  *usage = 0;
  *keypad = KeypadKey::none;
  // PC set 1 codes of the letter keys, in the order of the US layout's rows.
  static constexpr std::array<std::pair<quint32, char>, 26> letters{{
      {0x10, 'q'}, {0x11, 'w'}, {0x12, 'e'}, {0x13, 'r'}, {0x14, 't'}, {0x15, 'y'}, {0x16, 'u'},
      {0x17, 'i'}, {0x18, 'o'}, {0x19, 'p'}, {0x1E, 'a'}, {0x1F, 's'}, {0x20, 'd'}, {0x21, 'f'},
      {0x22, 'g'}, {0x23, 'h'}, {0x24, 'j'}, {0x25, 'k'}, {0x26, 'l'}, {0x2C, 'z'}, {0x2D, 'x'},
      {0x2E, 'c'}, {0x2F, 'v'}, {0x30, 'b'}, {0x31, 'n'}, {0x32, 'm'},
  }};
  // A code found in neither table leaves usage 0 and keypad none, as set at the top. Code 0x2E
  // gives the position of 'c', whatever letter the active layout prints there.
  for (const auto& [c, letter] : letters) {
    if (c == code) {
      *usage = usageOfLetter(letter);
      return;
    }
  }
  // The keypad block (codes without the extended flag; the arrows and the
  // Insert/Delete block share them with it).
  static constexpr std::array<std::pair<quint32, KeypadKey>, 11> pad{{
      {0x47, KeypadKey::k7}, {0x48, KeypadKey::k8}, {0x49, KeypadKey::k9}, {0x4B, KeypadKey::k4},
      {0x4C, KeypadKey::k5}, {0x4D, KeypadKey::k6}, {0x4F, KeypadKey::k1}, {0x50, KeypadKey::k2},
      {0x51, KeypadKey::k3}, {0x52, KeypadKey::k0}, {0x53, KeypadKey::decimal},
  }};
  // Parallel to `pad`: the same index must describe the same key. Code 0x52 is found at index 9,
  // which gives k0 and usage 0x62. Reordering one table without the other would mix up the
  // positions.
  static constexpr std::array<quint32, 11> padUsage{0x5F, 0x60, 0x61, 0x5C, 0x5D, 0x5E, 0x59, 0x5A, 0x5B, 0x62, 0x63};
  for (size_t i = 0; i < pad.size(); ++i) {
    if (pad[i].first == code) {
      *keypad = pad[i].second;
      *usage = padUsage[i];
      return;
    }
  }
}

KeyPress KeyPress::from(const QKeyEvent& e) {
  KeyPress k;
  // Release is tested first, so an auto-repeated release still counts as up and not as a repeat.
  k.kind = e.type() == QEvent::KeyRelease ? Kind::up : e.isAutoRepeat() ? Kind::repeat : Kind::down;
  k.logicalKey = e.key();
  k.modifiers = e.modifiers();
  k.text = e.text();
  k.timestampMs = qint64(e.timestamp());
#ifdef Q_OS_WIN
  const quint32 setOne = e.nativeScanCode();  // the extended flag keeps arrows apart from the keypad
#else
  // X11 key codes lie 8 above the set 1 codes for these keys: 54 becomes 46, which is 0x2E, the
  // 'c' position. Values below 8 would wrap round in unsigned arithmetic, so they become 0, which
  // matches no table entry.
  const quint32 setOne = e.nativeScanCode() >= 8 ? e.nativeScanCode() - 8 : 0;  // X11 key codes
#endif
  positionOfScanCode(setOne, &k.physicalUsage, &k.keypad);
  return k;
}

// ---- Shift that Windows hides ----

namespace {

// A key event reaches an application filter once per receiver (the window,
// the focused widget, then its parents while ignored); the focused widget, or
// the window when nothing has focus, is the one that counts.
bool isFirstReceiver(QObject* watched) {
  // The application filter also sees objects that are not widgets, such as the native window
  // object; rejecting them here is what permits the static_cast below.
  if (!watched->isWidgetType()) return false;
  QWidget* focus = QApplication::focusWidget();
  return focus ? watched == focus : static_cast<QWidget*>(watched)->isWindow();
}

}  // namespace

// The application object must exist before the first instance() call; otherwise no filter is
// installed and later calls do not retry.
VirtualShift::VirtualShift() {
  if (qApp) qApp->installEventFilter(this);
}

VirtualShift& VirtualShift::instance() {
  static VirtualShift* shift = new VirtualShift;
  return *shift;
}

void VirtualShift::reset() {
  _lastShiftUp.reset();
  _heldKeys.clear();
}

// With NumLock on, Windows reports Shift as released just before a shifted keypad key. The time of
// that release is kept for isHeldFor; a new Shift press makes it obsolete and clears everything,
// and releasing another key ends that key's remembered Shift.
void VirtualShift::observe(const KeyPress& key) {
  if (key.logicalKey == Qt::Key_Shift) {
    if (key.kind == KeyPress::Kind::up) {
      _lastShiftUp = key.timestampMs;
    } else if (key.kind == KeyPress::Kind::down) {
      reset();
    }
  } else if (key.kind == KeyPress::Kind::up) {
    _heldKeys.erase(key.logicalKey);
  }
}

// Decides whether Shift belongs to this key even when the event lacks the modifier. If Shift went
// up at 1000 ms, a key down at 1030 ms counts as shifted and is remembered, so its repeat at 1500
// ms still counts although the 50 ms window is long over.
bool VirtualShift::isHeldFor(const KeyPress& key) {
  if (key.modifiers & Qt::ShiftModifier) return true;
  if (_heldKeys.count(key.logicalKey)) return true;
  if (!_lastShiftUp) return false;
  // An event older than the release is rejected before the subtraction is used, so a negative
  // difference cannot pass as a short one.
  if (key.timestampMs < *_lastShiftUp || key.timestampMs - *_lastShiftUp > 50) return false;
  // Only an initial press is remembered; the entry goes when that key is released or Shift is
  // pressed anew.
  if (key.kind == KeyPress::Kind::down) _heldKeys.insert(key.logicalKey);
  return true;
}

bool VirtualShift::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    // Counting one receiver only keeps an event that travels up the parents from being observed
    // several times. The filter watches and does not consume.
    if (isFirstReceiver(watched)) observe(KeyPress::from(*static_cast<QKeyEvent*>(event)));
  }
  return QObject::eventFilter(watched, event);
}

// ---- clipboard keys and the keypad ----

bool numpadNavKeyPressed(const KeyPress& key, KeypadKey keypad, bool control, bool shift) {
  // Repeats pass, so holding a keypad arrow keeps moving the cursor.
  if (key.kind == KeyPress::Kind::up) return false;
  if (key.keypad != keypad || keypad == KeypadKey::none) return false;
  if (!key.text.isEmpty() && key.text.at(0).isPrint()) return false;  // the keypad types digits
  if (key.modifiers & (Qt::AltModifier | Qt::MetaModifier)) return false;
  // Control must match exactly, as Shift must below. This lets callers test several combinations
  // in turn without an earlier one swallowing a later one.
  if (bool(key.modifiers & Qt::ControlModifier) != control) return false;
  // isHeldFor may record the key as held, so it is asked only after the cheaper tests have passed.
  // Asking again for the same press gives the same answer.
  const bool shifted = (key.modifiers & Qt::ShiftModifier) || VirtualShift::instance().isHeldFor(key);
  if (shifted != shift) return false;
  // Catches a case the text test misses: Control with a keypad digit may carry no printable text
  // while NumLock is on. With Shift the NumLock state is not consulted, since Shift reverses it
  // for the keypad.
  if (!shifted && realNumLockOn()) return false;
  return true;
}

std::optional<ClipboardKeyAction> clipboardKeyAction(const KeyPress& key) {
  // Repeats are refused, so holding Ctrl+V pastes once.
  if (key.kind != KeyPress::Kind::down) return std::nullopt;
  // Creates the observer on the first key press checked here, even an unrelated one, so that it is
  // already listening when a Shift release comes.
  VirtualShift::instance();
  const Qt::KeyboardModifiers m = key.modifiers;
  const bool ctrl = m & Qt::ControlModifier;
  const bool shift = m & Qt::ShiftModifier;
  if (m & Qt::AltModifier) return std::nullopt;
  if (ctrl && !(m & Qt::MetaModifier) && !shift) {
    // Guards the position fallback below. On a Dvorak layout the key at the US 'c' position types
    // J; as J is Latin, the position is ignored and Ctrl+J does not copy.
    const bool latin = key.logicalKey >= Qt::Key_A && key.logicalKey <= Qt::Key_Z;
    const std::pair<char, ClipboardKeyAction> letters[] = {
        {'c', ClipboardKeyAction::copy}, {'x', ClipboardKeyAction::cut}, {'v', ClipboardKeyAction::paste}};
    for (const auto& [letter, action] : letters) {
      // Qt's letter keys are consecutive: 'v' is 21 after 'a', giving Key_A + 21, which is Key_V.
      const int qtKey = Qt::Key_A + (letter - 'a');
      if (key.logicalKey == qtKey) return action;
      // A layout without Latin letters (Cyrillic): the key where the US layout has the letter.
      if (!latin && key.physicalUsage == KeyPress::usageOfLetter(letter)) return action;
    }
  }
  if (m & Qt::MetaModifier) return std::nullopt;
  // Insert and Delete outside the keypad can rely on the modifiers as reported. Keypad keys go
  // through numpadNavKeyPressed instead, which also weighs NumLock and the hidden Shift.
  if (key.keypad == KeypadKey::none) {
    if (key.logicalKey == Qt::Key_Insert) {
      if (ctrl && !shift) return ClipboardKeyAction::copy;
      if (shift && !ctrl) return ClipboardKeyAction::paste;
      return std::nullopt;
    }
    if (key.logicalKey == Qt::Key_Delete) {
      if (shift && !ctrl) return ClipboardKeyAction::cut;
      return std::nullopt;
    }
    return std::nullopt;
  }
  if (numpadNavKeyPressed(key, KeypadKey::k0, false, true)) return ClipboardKeyAction::paste;
  if (numpadNavKeyPressed(key, KeypadKey::k0, true, false)) return ClipboardKeyAction::copy;
  // Control with Shift copies on keypad 0, whereas the separate Insert key does nothing with both
  // held.
  if (numpadNavKeyPressed(key, KeypadKey::k0, true, true)) return ClipboardKeyAction::copy;
  if (numpadNavKeyPressed(key, KeypadKey::decimal, false, true)) return ClipboardKeyAction::cut;
  return std::nullopt;
}

std::optional<ClipboardKeyAction> clipboardKeyAction(const QKeyEvent& e) { return clipboardKeyAction(KeyPress::from(e)); }

namespace {

// One key combination and its edit; both modifier flags are exact requirements, so false means the
// modifier must be absent.
struct PadEntry {
  KeypadKey key;
  bool control;
  bool shift;
  NumpadEdit edit;
};

// The 35 keypad entries. With Shift a movement extends the selection.
const std::vector<PadEntry>& padTable() {
  // No two rows share key, control and shift, so at most one can match a press and the row order
  // does not affect the result. Combinations without a row, such as keypad 5 or Control with
  // keypad 9, are left to normal handling.
  static const std::vector<PadEntry> table = [] {
    using K = KeypadKey;
    using E = NumpadEdit;
    const std::vector<std::pair<K, E>> plainMoves = {{K::k4, E::charBack},  {K::k6, E::charForward}, {K::k8, E::lineUp},
                                                     {K::k2, E::lineDown},  {K::k9, E::pageUp},      {K::k3, E::pageDown},
                                                     {K::k7, E::lineStart}, {K::k1, E::lineEnd}};
    const std::vector<std::pair<K, E>> ctrlMoves = {{K::k4, E::wordBack},      {K::k6, E::wordForward},
                                                    {K::k8, E::paragraphBack}, {K::k2, E::paragraphForward},
                                                    {K::k7, E::textStart},     {K::k1, E::textEnd}};
    std::vector<PadEntry> t;
    for (const auto& [k, e] : plainMoves) t.push_back({k, false, false, e});
    for (const auto& [k, e] : ctrlMoves) t.push_back({k, true, false, e});
    t.push_back({K::decimal, false, false, E::deleteForward});
    t.push_back({K::decimal, true, false, E::deleteWordForward});
    for (const auto& [k, e] : plainMoves) t.push_back({k, false, true, e});
    for (const auto& [k, e] : ctrlMoves) t.push_back({k, true, true, e});
    t.push_back({K::k0, false, true, E::paste});
    t.push_back({K::k0, true, false, E::copy});
    t.push_back({K::k0, true, true, E::copy});
    t.push_back({K::decimal, false, true, E::cut});
    t.push_back({K::decimal, true, true, E::deleteWordForward});
    return t;
  }();
  return table;
}

// Relies on the declaration order of NumpadEdit: movements come first and textEnd is the last of
// them. An edit inserted before textEnd would be treated as a movement.
bool isMovement(NumpadEdit e) { return e <= NumpadEdit::textEnd; }

}  // namespace

std::optional<NumpadEditAction> numpadEditAction(const KeyPress& key) {
  if (key.keypad == KeypadKey::none) return std::nullopt;
  for (const PadEntry& e : padTable()) {
    // Shift is part of the combination for paste, cut and delete too, but there it must not ask
    // for a selection; hence the isMovement test.
    if (numpadNavKeyPressed(key, e.key, e.control, e.shift)) return NumpadEditAction{e.edit, e.shift && isMovement(e.edit)};
  }
  return std::nullopt;
}

bool isEditableText(const QWidget* w) {
  // The walk up the parents also accepts a child of an editor, such as a text edit's viewport. A
  // null widget skips the loop and gives false.
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(p) || qobject_cast<const QTextEdit*>(p) || qobject_cast<const QPlainTextEdit*>(p)) return true;
  }
  return false;
}

bool focusedInEditableText() { return isEditableText(QApplication::focusWidget()); }

bool applyNumpadEdit(QWidget* editor, NumpadEditAction action) {
  if (!editor) return false;
  // Climbs to the editor itself, by the same three types as isEditableText, because the slots and
  // keys below must reach it and not an inner child.
  while (editor && !qobject_cast<QLineEdit*>(editor) && !qobject_cast<QTextEdit*>(editor) && !qobject_cast<QPlainTextEdit*>(editor)) {
    editor = editor->parentWidget();
  }
  if (!editor) return false;
  using E = NumpadEdit;
  switch (action.edit) {
    // Called by name because the three editor classes each have these slots but share no base
    // class that declares them.
    case E::paste: return QMetaObject::invokeMethod(editor, "paste");
    case E::copy: return QMetaObject::invokeMethod(editor, "copy");
    case E::cut: return QMetaObject::invokeMethod(editor, "cut");
    case E::paragraphBack:
    case E::paragraphForward: {
      auto* text = qobject_cast<QTextEdit*>(editor);
      auto* plain = qobject_cast<QPlainTextEdit*>(editor);
      if (text || plain) {
        QTextCursor c = text ? text->textCursor() : plain->textCursor();
        const auto mode = action.extendSelection ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        if (action.edit == E::paragraphBack) {
          // From the middle of a paragraph the cursor goes to its start; already at the start, it
          // first steps to the previous one. Without this step, repeated presses would stay in
          // place.
          if (c.atBlockStart()) c.movePosition(QTextCursor::PreviousBlock, mode);
          c.movePosition(QTextCursor::StartOfBlock, mode);
        } else {
          // Mirror case: at a paragraph's end, step into the next one, then go to that one's end.
          if (c.atBlockEnd()) c.movePosition(QTextCursor::NextBlock, mode);
          c.movePosition(QTextCursor::EndOfBlock, mode);
        }
        // textCursor() returns a copy, so the move shows only once the cursor is set back.
        if (text) text->setTextCursor(c);
        if (plain) plain->setTextCursor(c);
        return true;
      }
      // Reached by a QLineEdit, which has no paragraphs; the key mapping below handles it with
      // Home or End.
      break;
    }
    default:
      break;
  }
  // The other actions are the editor's own keys without the keypad.
  struct Mapped {
    int key;
    Qt::KeyboardModifiers mods;
  };
  Mapped m{0, {}};
  switch (action.edit) {
    case E::charBack: m = {Qt::Key_Left, {}}; break;
    case E::charForward: m = {Qt::Key_Right, {}}; break;
    case E::lineUp: m = {Qt::Key_Up, {}}; break;
    case E::lineDown: m = {Qt::Key_Down, {}}; break;
    case E::wordBack: m = {Qt::Key_Left, Qt::ControlModifier}; break;
    case E::wordForward: m = {Qt::Key_Right, Qt::ControlModifier}; break;
    case E::paragraphBack: m = {Qt::Key_Home, {}}; break;  // a one-line field: its start
    case E::paragraphForward: m = {Qt::Key_End, {}}; break;
    case E::pageUp: m = {Qt::Key_PageUp, {}}; break;
    case E::pageDown: m = {Qt::Key_PageDown, {}}; break;
    case E::lineStart: m = {Qt::Key_Home, {}}; break;
    case E::lineEnd: m = {Qt::Key_End, {}}; break;
    case E::textStart: m = {Qt::Key_Home, Qt::ControlModifier}; break;
    case E::textEnd: m = {Qt::Key_End, Qt::ControlModifier}; break;
    case E::deleteForward: m = {Qt::Key_Delete, {}}; break;
    case E::deleteWordForward: m = {Qt::Key_Delete, Qt::ControlModifier}; break;
    default: return false;
  }
  // Shift with a movement key is how the editors themselves extend a selection.
  if (action.extendSelection) m.mods |= Qt::ShiftModifier;
  // This event passes the application filters again, but it carries no native scan code. It
  // therefore resolves to keypad none, and NumpadTextEditingShortcuts lets it through instead of
  // translating it endlessly.
  QKeyEvent press(QEvent::KeyPress, m.key, m.mods);
  QApplication::sendEvent(editor, &press);
  return true;
}

void NumpadTextEditingShortcuts::install() {
  static NumpadTextEditingShortcuts* shortcuts = nullptr;
  // Repeated calls install nothing more. A call made before the application exists does nothing,
  // and a later one can still succeed.
  if (shortcuts || !qApp) return;
  // Qt runs the latest installed filter first, so presses consumed by the shortcuts do not reach
  // VirtualShift. It loses nothing by that: it observes Shift itself and the releases of other
  // keys, which this filter passes on.
  VirtualShift::instance();
  shortcuts = new NumpadTextEditingShortcuts;
  qApp->installEventFilter(shortcuts);
}

bool NumpadTextEditingShortcuts::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !focusedInEditableText() || !isFirstReceiver(watched)) {
    return QObject::eventFilter(watched, event);
  }
  const KeyPress key = KeyPress::from(*static_cast<QKeyEvent*>(event));
  const auto action = numpadEditAction(key);
  if (!action) return QObject::eventFilter(watched, event);
  applyNumpadEdit(QApplication::focusWidget(), *action);
  // Consumes the press, so the editor does not also act on the original keypad key.
  return true;
}

// ---- keeping a focused input in view ----

EnsureVisibleOnFocus::EnsureVisibleOnFocus(QWidget* target) : QObject(target), _target(target) {
  target->installEventFilter(this);
}

bool EnsureVisibleOnFocus::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _target && event->type() == QEvent::FocusIn) ensureVisible();
  return QObject::eventFilter(watched, event);
}

void EnsureVisibleOnFocus::ensureVisible() {
  if (!_target || !_target->hasFocus()) return;
  // The clock's timer is not tied to this object's lifetime, unlike the singleShot below, which
  // takes `this` as context. The guarded pointer covers deletion during the wait.
  QPointer<EnsureVisibleOnFocus> self(this);
  // Once after the next frame, and again when an on-screen keyboard has opened.
  QTimer::singleShot(0, this, [this] { scrollTo(); });
  kitClock().startTimer(std::chrono::milliseconds(350), [self] {
    // Focus may have moved on within the 350 ms; scrolling then would pull the view away from the
    // new input.
    if (self && self->_target && self->_target->hasFocus()) self->scrollTo();
  });
}

void EnsureVisibleOnFocus::scrollTo() {
  if (!_target) return;
  // Only the nearest enclosing scroll area with a content widget is scrolled; the loop returns
  // after it.
  for (QWidget* p = _target->parentWidget(); p; p = p->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(p);
    if (!area || !area->widget()) continue;
    // The trailing edge at the end of the viewport.
    const int bottom = _target->mapTo(area->widget(), QPoint(0, _target->height())).y();
    QScrollBar* bar = area->verticalScrollBar();
    // The position is measured in the content widget, so it does not depend on the current scroll.
    // With the input's bottom at 900 and a viewport 400 high the bar goes to 500; a bottom at 300
    // gives -100, which is clamped to the bar's minimum.
    bar->setValue(std::clamp(bottom - area->viewport()->height(), bar->minimum(), bar->maximum()));
    return;
  }
}

// ---- the focus ring ----

FocusRing* FocusRing::install(QWidget* window) {
  // Keeps one ring per window: a second call returns the first ring. The window owns it as its
  // parent.
  if (auto* existing = window->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new FocusRing(window);
}

FocusRing::FocusRing(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("FocusRing"));
  // The ring lies above the focused widget, so clicks have to pass through to what is underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  // Watches the whole application, because keys, clicks and geometry changes arrive at other
  // widgets, not at the ring.
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      const bool moves = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down ||
                         key == Qt::Key_Left || key == Qt::Key_Right;
      if (moves && !_byKeyboard) {
        _byKeyboard = true;
        // The focus may stay where it is (an arrow inside a list): the ring shows there.
        QMetaObject::invokeMethod(this, [self = QPointer<FocusRing>(this)] {
          if (self) self->follow(QApplication::focusWidget());
        }, Qt::QueuedConnection);
      }
      break;
    }
    // A focus that arrives with a Tab reason is not taken as the keyboard's:
    // Qt gives that reason too when a focused widget hides and the focus moves
    // on. A key that moved it was seen above.
    case QEvent::MouseButtonPress:
      // A click ends keyboard mode: the ring stays hidden, even as focus changes, until the next
      // Tab or arrow key.
      if (_byKeyboard) {
        _byKeyboard = false;
        hide();
      }
      break;
    case QEvent::Move:
    case QEvent::Resize:
      // Placing the ring moves the ring itself, but it is neither the target nor the parent, so
      // this does not loop.
      if (watched == _target || watched == parentWidget()) place();
      break;
    case QEvent::Hide:
      if (watched == _target) hide();
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::follow(QWidget* focused) {
  if (_target) _target->removeEventFilter(this);
  // A widget in another window, such as a dialog, leaves no target, and place() then hides the
  // ring.
  _target = focused && focused->window() == parentWidget() && focused != this ? focused : nullptr;
  place();
}

void FocusRing::place() {
  if (!_target || !_byKeyboard || !_target->isVisible()) {
    hide();
    return;
  }
  const QRect shown(_target->mapTo(parentWidget(), QPoint(0, 0)), _target->size());
  // Three pixels of margin on each side: a 100 x 30 widget at (10, 20) gets a 106 x 36 ring at (7,
  // 17), cut off at the window's edge.
  setGeometry(shown.adjusted(-3, -3, 3, 3).intersected(parentWidget()->rect()));
  // Siblings created or raised later would otherwise cover the ring.
  raise();
  show();
  update();
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(kBrandBlue), 2));
  p.setBrush(Qt::NoBrush);
  // The 2 pixel pen is centred on its path, so an inset of 1 keeps the whole stroke inside the
  // ring. With the margin of 3, one pixel stays free between stroke and widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

}  // namespace kit
