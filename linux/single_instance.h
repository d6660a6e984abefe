#pragma once
// One running instance per user and program file name. A second start hands
// its share payload, or else its command line, to the first instance over a
// local socket and ends. The hand-off waits a bounded time, so a hung first
// instance cannot hang the second one.
//
// The socket lives in a folder only this user can enter, and both ends check
// the user of the process at the other end: a hand-off (an SSO callback with
// its token among the arguments) never goes to, or comes from, another user.

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <sys/types.h>

namespace host {

struct HandOff {
  std::optional<QByteArray> sharePayload;  // UTF-8 JSON share payload
  QStringList arguments;                   // the second start's command line (without the program)
};

// The single instance cannot be set up safely; what() says why.
class SingleInstanceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder of the instance socket: $XDG_RUNTIME_DIR when set, else
// "pelorin-chat-<uid>" in the temporary folder, created with mode 0700. Either
// must be a directory (not a link) owned by this user that no one else may
// enter; anything else fails with SingleInstanceError.
QString InstanceSocketFolder();

// The instance key as a socket path in InstanceSocketFolder(): the main
// window's class name together with the program's file name.
QString InstanceServerName(const QString& programFileName);

// The user of the process at the other end of a connected local socket; none
// when the system does not tell.
std::optional<uid_t> PeerUid(qintptr socketDescriptor);

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QString serverName, QObject* parent = nullptr);

  // Second start: true when a first instance of this user took the hand-off.
  // A listener of another user is left at once, before anything is sent.
  static bool HandToRunningInstance(const QString& serverName, const HandOff& handOff,
                                    std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

  // First start: listens for hand-offs; a stale socket file of a crashed
  // instance of this user is replaced. Fails with SingleInstanceError when the
  // name cannot be taken (a file of another user holds it, among others).
  void listen();

 signals:
  void handOffReceived(const host::HandOff& handOff);

 private:
  void readConnection(class QLocalSocket* socket);
  QString _serverName;
  QLocalServer _server;
};

}  // namespace host
