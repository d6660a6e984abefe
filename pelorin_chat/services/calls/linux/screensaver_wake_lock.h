#pragma once
// The screen wake lock of a Linux desktop: org.freedesktop.ScreenSaver's
// Inhibit on the session bus, its cookie given back with UnInhibit. Calls are
// asynchronous and kept in order (a release waits for the inhibit it undoes).

#include <QDBusConnection>
#include <optional>

#include "services/calls/call_wakelock.h"
#include "services/calls/done_signal.h"

namespace app {

class ScreenSaverWakeLock : public ScreenWakeLock {
 public:
  explicit ScreenSaverWakeLock(QDBusConnection bus = QDBusConnection::sessionBus());
  QCoro::Task<> enable() override;
  QCoro::Task<> disable() override;

 private:
  QDBusConnection _bus;
  std::optional<uint> _cookie;
  std::shared_ptr<DoneSignal> _inhibiting;
};

}  // namespace app
