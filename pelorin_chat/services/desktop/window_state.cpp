/*
 * Restores the main window's bounds at start, stores them again as they change, and raises the
 * window on request. initDesktopWindowState reads the stored numbers, plans a placement against
 * the attached screens, applies it and leaves later changes to BoundsSaveListener. The listener
 * and the reset both end in saveWindowBounds, which writes the four preference keys that the next
 * start reads. Exceptions while saving, resetting or asking the host end in a log line, not in the
 * caller.
 */
#include "services/desktop/window_state.h"

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_log_kit/app_log.h"

namespace app::desktop {

namespace {

const QString kX = QStringLiteral("window_x");
const QString kY = QStringLiteral("window_y");
const QString kWidth = QStringLiteral("window_width");
const QString kHeight = QStringLiteral("window_height");

// Takes whatever QVariant converts to a double, so a stored 812.6 becomes 813. A missing,
// non-numeric, NaN or infinite value gives nothing.
std::optional<int> intValue(const PreferenceStore& preferences, const QString& key) {
  const std::optional<QVariant> value = preferences.value(key);
  if (!value) return std::nullopt;
  bool ok = false;
  const double number = value->toDouble(&ok);
  if (!ok || !std::isfinite(number)) return std::nullopt;
  return int(std::lround(number));
}

// Halves are integers: 1026x867 on a 1920x1040 area at the origin is centred on (959, 519), so its
// top left is (447, 86). A larger size hangs over both sides.
QRect centredRect(QSize size, const QRect& on) {
  QRect rect(QPoint(0, 0), size);
  rect.moveCenter(on.center());
  return rect;
}

QRect primaryAvailable() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
}

// Saves the bounds once a burst of moves and resizes has ended.
class BoundsSaveListener : public QObject {
 public:
  // The window is the parent and deletes the listener; preferences is held as a plain pointer and
  // has to outlive both.
  BoundsSaveListener(QWidget* window, PreferenceStore& preferences, Clock& clock)
      : QObject(window), _window(window), _preferences(&preferences), _timer(clock) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _window) {
      switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Close: schedule(); break;
        default: break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // The callback captures copies, not the listener. saveWindowBounds reads the geometry when the
  // timer fires, so the bounds written are those of that moment, not of the event.
  void schedule() {
    QPointer<QWidget> window = _window;
    PreferenceStore* preferences = _preferences;
    _timer.start(kBoundsSaveDelay, [window, preferences] {
      fireAndForget(saveWindowBounds(window, preferences), QStringLiteral("[WindowStateIo] scheduleSave"));
    });
  }

  QPointer<QWidget> _window;
  PreferenceStore* _preferences;
  ScopedTimer _timer;
};

}  // namespace

std::optional<SavedWindowBounds> readSavedWindowBounds(const PreferenceStore& preferences) {
  const std::optional<int> x = intValue(preferences, kX);
  const std::optional<int> y = intValue(preferences, kY);
  const std::optional<int> width = intValue(preferences, kWidth);
  const std::optional<int> height = intValue(preferences, kHeight);
  if (!x || !y || !width || !height) return std::nullopt;
  // A width of 199 discards all four values, position included. x and y may be negative, as on a
  // screen left of the primary one.
  if (*width < 200 || *height < 300) return std::nullopt;
  return SavedWindowBounds{*x, *y, *width, *height};
}

QSizeF defaultWindowSizeFor(std::optional<double> visibleHeight) {
  double height = kDefaultWindowHeight;
  // A visible height of 1040 leaves 866.67, 700 gives 700 and 480 is ignored. The test also keeps
  // std::clamp's lower bound from exceeding its upper one, which is undefined.
  if (visibleHeight && *visibleHeight >= 500) height = std::clamp(height, 500.0, *visibleHeight);
  return QSizeF(kDefaultWindowWidth, height);
}

QSizeF defaultWindowSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    qDebug().noquote() << "[WindowStateIo] defaultWindowSize display: no primary screen";
    return defaultWindowSizeFor(std::nullopt);
  }
  const int visible = screen->availableGeometry().height();
  return defaultWindowSizeFor(visible > 0 ? visible : screen->geometry().height());
}

WindowPlacement planWindowPlacement(const std::optional<SavedWindowBounds>& saved, const QList<QRect>& screens,
                                    QSizeF defaultSize, const QRect& centreOn) {
  if (saved) {
    const QRect rect = saved->rect();
    for (const QRect& screen : screens) {
      // One shared pixel is enough and the rectangle stays unchanged: saved at x 1900 on a 1920
      // wide screen, only 20 columns show.
      if (screen.intersects(rect)) return WindowPlacement{rect, false};
    }
  }
  const QSize size(int(std::lround(defaultSize.width())), int(std::lround(defaultSize.height())));
  return WindowPlacement{centredRect(size, centreOn), true};
}

QCoro::Task<> initDesktopWindowState(QWidget* window, PreferenceStore& preferences, Clock& clock) {
  if (!window) co_return;
  QList<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  const WindowPlacement placement =
      planWindowPlacement(readSavedWindowBounds(preferences), screens, defaultWindowSize(), primaryAvailable());
  // Set before the resize, so saved bounds of 250x400, which pass the read check, still open at
  // 360x500.
  window->setMinimumSize(kMinWindowWidth, kMinWindowHeight);
  window->move(placement.bounds.topLeft());
  window->resize(placement.bounds.size());
  new BoundsSaveListener(window, preferences, clock);
  co_return;
}

QCoro::Task<> saveWindowBounds(QPointer<QWidget> window, PreferenceStore* preferences) {
  if (!window || !preferences) co_return;
  // pos() includes the window frame and size() does not, matching move() and resize() at restore.
  // Taking the origin from geometry() would shift the window by its frame.
  const QPoint origin = window->pos();
  const QSize size = window->size();
  // Taken before the first wait, so the four numbers belong to one moment even if the window moves
  // or goes away meanwhile. A write that throws leaves the later keys unwritten.
  const std::pair<QString, int> writes[] = {
      {kX, origin.x()}, {kY, origin.y()}, {kWidth, size.width()}, {kHeight, size.height()}};
  try {
    for (const auto& [key, value] : writes) {
      QCoro::Task<> writing = preferences->setValue(key, value);
      co_await std::move(writing);
    }
  } catch (...) {
    qDebug().noquote() << "[WindowStateIo] scheduleSave bounds: " + describeException(std::current_exception());
  }
}

QCoro::Task<> resetDesktopWindowToDefaults(QWidget* window, PreferenceStore& preferences) {
  QPointer<QWidget> guard(window);
  try {
    if (!guard) throw std::runtime_error("no window");
    const QSizeF size = defaultWindowSize();
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect on = screen ? screen->availableGeometry() : primaryAvailable();
    // Leaves the maximised or full-screen state first, so that the new bounds apply to a normal
    // window.
    if (guard->isMaximized() || guard->isFullScreen()) guard->showNormal();
    const QRect rect = centredRect(QSize(int(std::lround(size.width())), int(std::lround(size.height()))), on);
    guard->resize(rect.size());
    guard->move(rect.topLeft());
  } catch (...) {
    qDebug().noquote() << "[WindowStateIo] resetDesktopWindowToDefaults: " + describeException(std::current_exception());
    co_return;
  }
  QCoro::Task<> saving = saveWindowBounds(guard, &preferences);
  co_await std::move(saving);
}

QCoro::Task<> bringWindowToFront(QWidget* window, std::function<QCoro::Task<bool>()> hostBringToFront) {
  if (window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
  }
  try {
    // An unset host function is logged like a failing one; by then Qt has already shown and raised
    // the window.
    if (!hostBringToFront) throw std::runtime_error("no host channel");
    QCoro::Task<bool> asking = hostBringToFront();
    const bool foreground = co_await std::move(asking);
    appLog(LogLabel::app, QStringLiteral("bringWindowToFront"),
           QStringLiteral("foreground=") + (foreground ? QStringLiteral("true") : QStringLiteral("false")));
  } catch (...) {
    appLog(LogLabel::app, QStringLiteral("bringWindowToFront"),
           QStringLiteral("failed: ") + describeException(std::current_exception()));
  }
}

}  // namespace app::desktop
