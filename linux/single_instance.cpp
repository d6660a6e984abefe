#include "single_instance.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sys/socket.h>
#include <sys/stat.h>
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

namespace {

std::string systemError() { return std::strerror(errno); }

// A directory, not a link, owned by this user, without any access for group
// or others.
void CheckPrivateFolder(const QString& folder) {
  struct stat info {};
  const QByteArray path = QFile::encodeName(folder);
  if (lstat(path.constData(), &info) != 0) {
    throw SingleInstanceError("the single-instance folder " + path.toStdString() + " cannot be read: " + systemError());
  }
  if (!S_ISDIR(info.st_mode)) {
    throw SingleInstanceError("the single-instance folder " + path.toStdString() + " is not a directory");
  }
  if (info.st_uid != geteuid()) {
    throw SingleInstanceError("the single-instance folder " + path.toStdString() + " belongs to another user (uid " +
                              std::to_string(info.st_uid) + ")");
  }
  if ((info.st_mode & 077) != 0) {
    throw SingleInstanceError("the single-instance folder " + path.toStdString() +
                              " may be entered by other users (mode " + QString::number(info.st_mode & 0777, 8).toStdString() +
                              ")");
  }
}

}  // namespace

QString InstanceSocketFolder() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) {
    // The temporary folder is shared: the name is predictable, so what is
    // found there is checked before use (another user may have made it first).
    folder = QDir::tempPath() + QStringLiteral("/pelorin-chat-%1").arg(geteuid());
    if (mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
      throw SingleInstanceError("the single-instance folder " + folder.toStdString() + " cannot be made: " + systemError());
    }
  }
  CheckPrivateFolder(folder);
  return folder;
}

QString InstanceServerName(const QString& programFileName) {
  return InstanceSocketFolder() + QLatin1Char('/') + QString::fromLatin1(kWindowClassName) + QLatin1Char('-') +
         programFileName;
}

std::optional<uid_t> PeerUid(qintptr socketDescriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (socketDescriptor < 0 ||
      getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), _serverName(std::move(serverName)) {
  _server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
      const std::optional<uid_t> peer = PeerUid(socket->socketDescriptor());
      if (peer != geteuid()) {
        std::cerr << "[Host] hand-off from another user (uid "
                  << (peer ? std::to_string(*peer) : std::string("unknown")) << ") dropped" << std::endl;
        socket->abort();
        socket->deleteLater();
        continue;
      }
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
  const std::optional<uid_t> peer = PeerUid(socket.socketDescriptor());
  if (peer != geteuid()) {
    std::cerr << "[Host] the single-instance listener belongs to another user (uid "
              << (peer ? std::to_string(*peer) : std::string("unknown")) << "): nothing handed over" << std::endl;
    socket.abort();
    return false;
  }
  socket.write(Encode(handOff));
  if (!socket.waitForBytesWritten(ms)) return true;  // it is running, but not listening: hand-off lost
  // The first instance confirms once it has taken the message; without an
  // answer in time the second start ends anyway.
  socket.waitForReadyRead(ms);
  return true;
}

void SingleInstance::listen() {
  const std::string name = _serverName.toStdString();
  // A file that holds the name is looked at first (the server with access
  // options would put its socket over it): a stale socket of a crashed
  // instance of this user is replaced (a live one would have taken the
  // hand-off); anyone else's file is left alone, and the start fails rather
  // than run without the hand-off.
  struct stat info {};
  if (lstat(QFile::encodeName(_serverName).constData(), &info) == 0) {
    if (info.st_uid != geteuid()) {
      throw SingleInstanceError("the single-instance name " + name + " is held by a file of another user (uid " +
                                std::to_string(info.st_uid) + ")");
    }
    if (!S_ISSOCK(info.st_mode)) {
      throw SingleInstanceError("the single-instance name " + name + " is held by a file that is not a socket");
    }
    QLocalServer::removeServer(_serverName);
  }
  if (!_server.listen(_serverName)) {
    throw SingleInstanceError("the single-instance name " + name + " cannot be taken: " +
                              _server.errorString().toStdString());
  }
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
