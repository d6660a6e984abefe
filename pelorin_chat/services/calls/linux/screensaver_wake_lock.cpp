/*
 * Keeps the desktop from starting its screen saver during a call by talking to the screen saver
 * service over D-Bus. enable() keeps the cookie of the reply and disable() spends it. The bus
 * calls suspend, so the two can overlap: _inhibiting is set while an inhibit is under way, a
 * second enable() then returns at once, and a disable() waits for the outcome before it looks at
 * the cookie.
 */
#include "services/calls/linux/screensaver_wake_lock.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <qcorosignal.h>
#include <stdexcept>

namespace app {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Sends the call and waits for its reply without blocking the event loop.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage message) {
  QDBusPendingCallWatcher watcher(bus.asyncCall(message));
  if (!watcher.isFinished()) {
    auto finished = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_await std::move(finished);
  }
  if (watcher.isError()) throw std::runtime_error(watcher.error().message().toStdString());
  const QDBusMessage reply = watcher.reply();
  co_return reply;
}

}  // namespace

std::unique_ptr<ScreenWakeLock> makePlatformScreenWakeLock() { return std::make_unique<ScreenSaverWakeLock>(); }

ScreenSaverWakeLock::ScreenSaverWakeLock(QDBusConnection bus) : _bus(std::move(bus)) {}

QCoro::Task<> ScreenSaverWakeLock::enable() {
  if (_cookie || _inhibiting) co_return;
  auto inhibiting = std::make_shared<DoneSignal>();
  _inhibiting = inhibiting;
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
  message.setArguments({QStringLiteral("Pelorin Chat"), QStringLiteral("Call in progress")});
  try {
    QCoro::Task<QDBusMessage> calling = callAsync(_bus, message);
    const QDBusMessage reply = co_await std::move(calling);
    if (reply.arguments().isEmpty()) throw std::runtime_error("Inhibit gave no cookie");
    _cookie = reply.arguments().first().toUInt();
  } catch (...) {
    // The marker goes before the signal, so a disable() that resumes finds nothing pending. No
    // cookie was stored on this path, so it then returns without a bus call.
    _inhibiting.reset();
    inhibiting->signal();
    throw;
  }
  _inhibiting.reset();
  inhibiting->signal();
}

QCoro::Task<> ScreenSaverWakeLock::disable() {
  if (std::shared_ptr<DoneSignal> pending = _inhibiting) {
    DoneSignal::Awaiter inhibited{pending};
    co_await inhibited;
  }
  if (!_cookie) co_return;
  // Emptied before the call suspends: a second disable() that starts meanwhile finds no cookie and
  // does not release it twice.
  const uint cookie = *std::exchange(_cookie, std::nullopt);
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
  message.setArguments({cookie});
  QCoro::Task<QDBusMessage> calling = callAsync(_bus, message);
  co_await std::move(calling);
}

}  // namespace app
