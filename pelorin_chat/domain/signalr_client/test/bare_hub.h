#pragma once
// A bare SignalR hub of the test's own on loopback: it answers the
// negotiation, accepts the handshake and then sends the records it was given,
// as they stand (each followed by the record separator).

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace testing_support {

// One port for both steps: a POST is the negotiation, anything else goes to
// the WebSocket server.
class BareHub {
 public:
  explicit BareHub(std::vector<std::string> records) : _records(std::move(records)) {
    QObject::connect(&_tcp, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = _tcp.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { route(socket); });
      }
    });
    QObject::connect(&_ws, &QWebSocketServer::newConnection, [this] {
      while (QWebSocket* socket = _ws.nextPendingConnection()) {
        socket->setParent(&_ws);
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket](const QString&) {
          socket->sendTextMessage(QStringLiteral("{}\x1e"));
          for (const std::string& record : _records) socket->sendTextMessage(QString::fromStdString(record + '\x1e'));
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    EXPECT_TRUE(_tcp.listen(QHostAddress::LocalHost));
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/hub").arg(_tcp.serverPort())); }

 private:
  void route(QTcpSocket* socket) {
    const QByteArray head = socket->peek(4096);
    if (!head.contains("\r\n\r\n")) return;
    QObject::disconnect(socket, &QTcpSocket::readyRead, socket, nullptr);
    if (!head.startsWith("POST")) {
      _ws.handleConnection(socket);
      return;
    }
    socket->readAll();
    const QByteArray body =
        R"({"negotiateVersion":1,"connectionId":"c1","connectionToken":"t1",)"
        R"("availableTransports":[{"transport":"WebSockets","transferFormats":["Text"]}]})";
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  std::vector<std::string> _records;
  QTcpServer _tcp;
  QWebSocketServer _ws{QStringLiteral("bare hub"), QWebSocketServer::NonSecureMode};
};

}  // namespace testing_support
