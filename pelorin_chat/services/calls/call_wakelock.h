#pragma once
// The screen wake lock of calls, shared by named holders ("video-room-…",
// "outgoing-…", "face-…"): on while any holder holds it. The platform lock
// sits behind a small seam: the desktop's screen saver inhibition over D-Bus
// on Linux, the thread execution state on Windows. Failures are printed,
// never raised. UI thread only.

#include <QSet>
#include <QString>
#include <memory>
#include <qcorotask.h>

namespace app {

// Switches the machine's screen wake lock; may throw.
class ScreenWakeLock {
 public:
  virtual ~ScreenWakeLock() = default;
  virtual QCoro::Task<> enable() = 0;
  virtual QCoro::Task<> disable() = 0;
};

// The platform's lock (linux/ or win32/).
std::unique_ptr<ScreenWakeLock> makePlatformScreenWakeLock();

class CallWakelock {
 public:
  static QCoro::Task<> acquire(QString tag);
  static QCoro::Task<> release(QString tag);
  static bool on() { return !holders().isEmpty(); }
  static const QSet<QString>& holders();
  // Replaces the platform lock (tests) and forgets the holders; none: the platform's.
  static void setPlatform(std::unique_ptr<ScreenWakeLock> lock);
};

}  // namespace app
