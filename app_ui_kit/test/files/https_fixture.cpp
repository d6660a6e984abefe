/*
 * Runs an HTTPS server inside the test process and gives tests helpers for PNG data and for
 * waiting. Constructing the fixture loads the certificate and key, prepares the client's TLS
 * settings and starts listening. A request then comes in through the event loop, is gathered until
 * its header ends, counted, and answered from the table that serve() fills. Server and test share
 * the event loop, so a reply needs the loop to turn, which waitUntil() does between checks of its
 * condition.
 */
#include "https_fixture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSslKey>
#include <QSslSocket>

namespace kit_test {

HttpsFixture::HttpsFixture() {
  const QString dir = qEnvironmentVariable("PELORIN_TEST_CA_DIR");
  QFile certFile(dir + QStringLiteral("/server.pem")), keyFile(dir + QStringLiteral("/server.key"));
  // Leaves _ready false and never listens, so tests check ready() before they count on a reply.
  if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return;
  QSslConfiguration server = QSslConfiguration::defaultConfiguration();
  server.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
  server.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
  server.setPeerVerifyMode(QSslSocket::VerifyNone);
  _server.setSslConfiguration(server);
  _client = QSslConfiguration::defaultConfiguration();
  _client.addCaCertificates(QSslCertificate::fromPath(dir + QStringLiteral("/ca.pem"), QSsl::Pem));
  connect(&_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
      connect(socket, &QIODevice::readyRead, this, [this, socket] { answer(socket); });
      connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  // Port 0 lets the system pick a free port; base() reads the chosen one back.
  _ready = _server.listen(QHostAddress::LocalHost, 0);
}

void HttpsFixture::serve(const QString& path, QByteArray body, int status, QByteArray type) {
  _bodies.insert(path, Body{std::move(body), status, std::move(type)});
}

void HttpsFixture::answer(QTcpSocket* socket) {
  // A header can come in several pieces, so what has been read so far stays on the socket until
  // the blank line arrives.
  QByteArray request = socket->property("request").toByteArray() + socket->readAll();
  socket->setProperty("request", request);
  const qsizetype end = request.indexOf("\r\n\r\n");
  if (end < 0) return;
  const QList<QByteArray> lines = request.left(end).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  const QString path = QString::fromLatin1(first.value(1));
  for (const QByteArray& line : lines) {
    // "user-agent:" is 11 characters long, so mid(11) starts right after the colon.
    if (line.toLower().startsWith("user-agent:")) _agents << QString::fromLatin1(line.mid(11).trimmed());
  }
  ++_total;
  _counts[path] += 1;
  // Checked after the counting, so a held request still shows in requests() while its client
  // waits.
  if (_held.contains(path)) return;
  const auto found = _bodies.constFind(path);
  const Body body = found != _bodies.constEnd() ? *found : Body{QByteArrayLiteral("no such path"), _fallback, "text/plain"};
  QByteArray reply = "HTTP/1.1 " + QByteArray::number(body.status) + " X\r\nContent-Type: " + body.type +
                     "\r\nContent-Length: " + QByteArray::number(body.bytes.size()) + "\r\nConnection: close\r\n\r\n" +
                     body.bytes;
  socket->write(reply);
  // Closes only once the queued reply is written; the disconnected signal then deletes the socket.
  socket->disconnectFromHost();
}

QApplication& filesApp() {
  // QApplication keeps references to argc and argv, so both must live as long as it does.
  static int argc = 1;
  static char name[] = "app_ui_kit_files_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

bool waitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray solidPng(QColor color, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  return pngBytes(image);
}

}  // namespace kit_test
