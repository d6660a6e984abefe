/*
 * Turns key presses into save, print and delete calls for one viewer widget. The object watches
 * the viewer for Show and Hide and is an application-wide event filter in between, so keys reach
 * it whichever widget has the focus. Each key press asks the ports afresh for the current action
 * or file. Save and delete then run as coroutines handed to fireAndForget, each with a running
 * flag that is set before the start and cleared at the end, provided this object still exists.
 */
#include "ui/file_actions/desktop_viewer_shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app_core_kit/fire_and_forget.h"

namespace app {

namespace {

struct HidKey {
  quint32 usage;
  quint32 windowsScanCode;
  quint32 x11KeyCode;  // the evdev code + 8
};
// The X11 column follows from the evdev code: S is 31, so 31 + 8 = 39, and P is 25, so 25 + 8 =
// 33.
constexpr HidKey kHidKeys[] = {{kHidUsageS, 0x1F, 39}, {kHidUsageP, 0x19, 33}};

// Walks up the parents because the focus may sit on a child inside the text widget. The first text
// widget met decides, so a read-only one ends the walk with false; a null focus widget also gives
// false.
bool isEditableText(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return !line->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(w)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return !plain->isReadOnly();
    if (qobject_cast<QAbstractSpinBox*>(w)) return true;
  }
  return false;
}

bool isLetter(const QKeyEvent* e, quint32 usage, Qt::Key logical) {
  const quint32 native = nativeScanCodeForHidUsage(usage, QGuiApplication::platformName());
  // The test for 0 keeps an unknown key from matching an event that carries no scan code. On a
  // Cyrillic layout key() is not the Latin letter, so the position has to match instead.
  return (native != 0 && e->nativeScanCode() == native) || e->key() == logical;
}

}  // namespace

quint32 nativeScanCodeForHidUsage(quint32 usage, const QString& platformName) {
  for (const HidKey& k : kHidKeys) {
    if (k.usage == usage) return platformName == QLatin1String("windows") ? k.windowsScanCode : k.x11KeyCode;
  }
  return 0;
}

DesktopViewerShortcuts::DesktopViewerShortcuts(QWidget* viewer, DesktopViewerShortcutPorts ports)
    : QObject(viewer), _viewer(viewer), _ports(std::move(ports)) {
  viewer->installEventFilter(this);
  // A viewer that is already visible sends no Show event for it, so the starting state is read
  // here.
  setActive(viewer->isVisible());
}

DesktopViewerShortcuts::~DesktopViewerShortcuts() { setActive(false); }

void DesktopViewerShortcuts::setActive(bool active) {
  // Without an application object there is no filter to install or remove, which can happen when
  // the viewer is destroyed at shutdown.
  if (active == _active || !qApp) return;
  _active = active;
  if (active) {
    qApp->installEventFilter(this);
  } else {
    qApp->removeEventFilter(this);
  }
}

bool DesktopViewerShortcuts::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _viewer) {
    if (event->type() == QEvent::Show) setActive(true);
    if (event->type() == QEvent::Hide) setActive(false);
    return false;
  }
  if (_active && event->type() == QEvent::KeyPress) return handleKey(static_cast<QKeyEvent*>(event));
  return false;
}

bool DesktopViewerShortcuts::handleKey(QKeyEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  if (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) {
    std::function<QCoro::Task<>()> action = _ports.deleteAction ? _ports.deleteAction() : nullptr;
    // Returning false passes the key on, so an editable field still gets its Delete or Backspace.
    if (!action || isEditableText(QApplication::focusWidget())) return false;
    if (!_deleteRunning) {
      // Set before the call because the coroutine starts at once and may finish inside it; setting
      // the flag afterwards would leave it on for good.
      _deleteRunning = true;
      fireAndForget(runDelete(std::move(action)), QStringLiteral("DesktopViewerShortcuts/delete"));
    }
    return true;
  }
  // Only Ctrl is tested, so Ctrl+Shift+S counts as Ctrl+S.
  if (!(e->modifiers() & Qt::ControlModifier)) return false;
  if (isLetter(e, kHidUsageP, Qt::Key_P)) {
    std::function<void()> print = _ports.printAction ? _ports.printAction() : nullptr;
    if (!print) return false;
    print();
    return true;
  }
  if (isLetter(e, kHidUsageS, Qt::Key_S)) {
    if (_saveRunning) return true;
    const std::optional<ShownViewerFile> file = _ports.shownFile ? _ports.shownFile() : std::nullopt;
    // With nothing to save the key still counts as handled, whereas Ctrl+P without a print action
    // is passed on.
    if (!file || !_ports.saveAs) return true;
    _saveRunning = true;
    fireAndForget(runSave(*file), QStringLiteral("DesktopViewerShortcuts/save"));
    return true;
  }
  return false;
}

QCoro::Task<> DesktopViewerShortcuts::runSave(ShownViewerFile file) {
  QPointer<DesktopViewerShortcuts> self(this);
  std::exception_ptr failure;
  // The exception is held back until the flag is cleared, then rethrown for fireAndForget. The
  // flag is reached through a QPointer, since the viewer may be closed and take this object with
  // it during the save.
  try {
    QCoro::Task<> saving = _ports.saveAs(_viewer, file.meta, file.shownDecrypted);
    co_await saving;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->_saveRunning = false;
  if (failure) std::rethrow_exception(failure);
}

// Takes the action by value so that the callable lives in this coroutine's frame for as long as
// the task it returned is awaited. Flag and exception are treated as in runSave.
QCoro::Task<> DesktopViewerShortcuts::runDelete(std::function<QCoro::Task<>()> action) {
  QPointer<DesktopViewerShortcuts> self(this);
  std::exception_ptr failure;
  try {
    QCoro::Task<> deleting = action();
    co_await deleting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) self->_deleteRunning = false;
  if (failure) std::rethrow_exception(failure);
}

}  // namespace app
