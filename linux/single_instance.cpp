#include "single_instance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <unistd.h>

#include "host_window.h"

namespace host {
namespace {

constexpr int kMaxHandOffBytes = 16 * 1024 * 1024;

QByteArray Encode(const HandOff& handOff) {
  QJsonObject object;
  if (handOff.sharePayload) object["share"] = QString::fromUtf8(*handOff.sharePayload);
  object["arguments"] = QJsonArray::fromStringList(handOff.arguments);
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<HandOff> Decode(const QByteArray& line) {
  QJsonParseError error;
  QJsonDocument document = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  QJsonObject object = document.object();
  HandOff handOff;
  if (object.contains("share")) handOff.sharePayload = object["share"].toString().toUtf8();
  for (const auto& value : object["arguments"].toArray()) handOff.arguments << value.toString();
  return handOff;
}

}  // namespace

QString InstanceServerName(const QString& programFileName) {
  return QStringLiteral("%1-%2-%3").arg(QString::fromLatin1(kWindowClassName)).arg(getuid()).arg(programFileName);
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), _serverName(std::move(serverName)) {
  _server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readConnection(socket); });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

bool SingleInstance::HandToRunningInstance(const QString& serverName, const HandOff& handOff,
                                           std::chrono::milliseconds timeout) {
  QLocalSocket socket;
  socket.connectToServer(serverName);
  const int ms = static_cast<int>(timeout.count());
  if (!socket.waitForConnected(ms)) return false;
  socket.write(Encode(handOff));
  if (!socket.waitForBytesWritten(ms)) return true;  // it is running, but not listening: hand-off lost
  // The first instance confirms once it has taken the message; without an
  // answer in time the second start ends anyway.
  socket.waitForReadyRead(ms);
  return true;
}

bool SingleInstance::listen() {
  if (_server.listen(_serverName)) return true;
  // The name is taken: either a live instance (we would have reached it) or a stale file.
  QLocalServer::removeServer(_serverName);
  return _server.listen(_serverName);
}

void SingleInstance::readConnection(QLocalSocket* socket) {
  if (socket->bytesAvailable() > kMaxHandOffBytes) {
    socket->abort();
    return;
  }
  if (!socket->canReadLine()) return;
  auto handOff = Decode(socket->readLine());
  socket->write("ok\n");
  socket->flush();
  socket->disconnectFromServer();
  if (handOff) emit handOffReceived(*handOff);
}

}  // namespace host
