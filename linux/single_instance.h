#pragma once
// One running instance per user and program file name. A second start hands
// its share payload, or else its command line, to the first instance over a
// local socket and ends. The hand-off waits a bounded time, so a hung first
// instance cannot hang the second one.

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <optional>

namespace host {

struct HandOff {
  std::optional<QByteArray> sharePayload;  // UTF-8 JSON share payload
  QStringList arguments;                   // the second start's command line (without the program)
};

// The instance key: the main window's class name together with the program's file name.
QString InstanceServerName(const QString& programFileName);

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(QString serverName, QObject* parent = nullptr);

  // Second start: true when a first instance took the hand-off.
  static bool HandToRunningInstance(const QString& serverName, const HandOff& handOff,
                                    std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

  // First start: listens for hand-offs; a stale server file of a crashed instance is replaced.
  bool listen();

 signals:
  void handOffReceived(const host::HandOff& handOff);

 private:
  void readConnection(class QLocalSocket* socket);
  QString _serverName;
  QLocalServer _server;
};

}  // namespace host
