#pragma once
// The main window's saved position and size: restored before the first
// frame (only when they still lie on an attached screen), saved 500 ms after
// the last move or resize, and reset to the defaults from the debug settings.
// Bringing the window to the front for the tray, banners and links.

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/preference_store.h"

namespace app::desktop {

inline constexpr int kMinWindowWidth = 360;
inline constexpr int kMinWindowHeight = 500;
inline constexpr double kDefaultWindowWidth = 1026;
inline constexpr double kDefaultWindowHeight = 1300.0 * 2 / 3;
inline constexpr std::chrono::milliseconds kBoundsSaveDelay{500};

struct SavedWindowBounds {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  QRect rect() const { return QRect(x, y, width, height); }
};

// The four keys, valid only when all exist with a width of at least 200 and
// a height of at least 300.
std::optional<SavedWindowBounds> readSavedWindowBounds(const PreferenceStore& preferences);

// 1026 wide; 866.67 high held to 500..the visible height (when one above 0
// is known and it is at least 500).
QSizeF defaultWindowSizeFor(std::optional<double> visibleHeight);
// The same for the primary screen (its available height, else its full one).
QSizeF defaultWindowSize();

struct WindowPlacement {
  QRect bounds;
  bool centred = false;  // the saved bounds are not used
};

// Saved bounds are used only when they intersect the available geometry of
// one of the screens; otherwise the default size, centred on `centreOn`.
WindowPlacement planWindowPlacement(const std::optional<SavedWindowBounds>& saved, const QList<QRect>& screens,
                                    QSizeF defaultSize, const QRect& centreOn);

// Applies the saved or default bounds to the top-level window and saves them
// after every burst of moves and resizes (and at close).
QCoro::Task<> initDesktopWindowState(QWidget* window, PreferenceStore& preferences, Clock& clock);
// Un-maximises the window, gives it the default size centred on the screen
// under the pointer (else the primary one) and saves the bounds.
QCoro::Task<> resetDesktopWindowToDefaults(QWidget* window, PreferenceStore& preferences);

// Restores a minimised window, shows and focuses it, then asks the host to
// raise it (the answer says whether it is the foreground window now).
QCoro::Task<> bringWindowToFront(QWidget* window, std::function<QCoro::Task<bool>()> hostBringToFront);

// Writes the window's bounds to the four keys, one after the other.
QCoro::Task<> saveWindowBounds(QPointer<QWidget> window, PreferenceStore* preferences);

}  // namespace app::desktop
