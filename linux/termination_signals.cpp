#include "termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

namespace host {
namespace {

// The handler writes the signal's number here; the event loop reads it.
int gSignalSockets[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onTerminationSignal(int number) {
  const unsigned char byte = static_cast<unsigned char>(number);
  // Only async-signal-safe calls here; a full pipe means a quit is already on its way.
  [[maybe_unused]] const ssize_t written = ::write(gSignalSockets[0], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalSockets) != 0) {
    std::cerr << "[Host] no quit on termination signals: socketpair failed" << std::endl;
    return;
  }
  ::fcntl(gSignalSockets[0], F_SETFL, O_NONBLOCK);
  _notifier = new QSocketNotifier(gSignalSockets[1], QSocketNotifier::Read, this);
  connect(_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onSignalled);

  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  // The first signal asks for the quit; the handler then goes, so a second one
  // ends a program whose quit does not come.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (int number : kSignals) ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int number : kSignals) ::sigaction(number, &fallback, nullptr);
  delete _notifier;
  for (int& socket : gSignalSockets) {
    if (socket >= 0) ::close(socket);
    socket = -1;
  }
}

void TerminationSignals::onSignalled() {
  unsigned char number = 0;
  if (::read(gSignalSockets[1], &number, 1) != 1) return;
  std::cout << "[Host] signal " << int(number) << ": quitting" << std::endl;
  QCoreApplication::quit();
}

}  // namespace host
