#pragma once
// The media tests' support. A small HTTPS server in the test process on the test CA's localhost
// certificate: it serves the bodies set per path, counts the requests per path
// and keeps their User-Agent headers.

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QSslConfiguration>
#include <QSslServer>
#include <QStringList>
#include <functional>

namespace kit_test {

class HttpsFixture : public QObject {
 public:
  HttpsFixture();
  bool ready() const { return _ready; }
  QString base() const { return QStringLiteral("https://localhost:%1").arg(_server.serverPort()); }
  QString url(const QString& path) const { return base() + path; }
  // The client's TLS settings: the test CA trusted.
  QSslConfiguration clientSsl() const { return _client; }
  void serve(const QString& path, QByteArray body, int status = 200, QByteArray type = "image/png");
  // Requests to the path are taken and never answered.
  void hold(const QString& path) { _held.insert(path); }
  // Paths without a body answer with this status (404 by default).
  void setFallbackStatus(int status) { _fallback = status; }
  int requests(const QString& path) const { return _counts.value(path); }
  int totalRequests() const { return _total; }
  const QStringList& userAgents() const { return _agents; }

 private:
  struct Body {
    QByteArray bytes;
    int status = 200;
    QByteArray type;
  };
  void answer(QTcpSocket* socket);
  QSslServer _server;
  QSslConfiguration _client;
  QHash<QString, Body> _bodies;
  QHash<QString, int> _counts;
  QSet<QString> _held;
  QStringList _agents;
  int _total = 0;
  int _fallback = 404;
  bool _ready = false;
};

// A picture as PNG bytes, and a PNG of one colour.
QByteArray pngBytes(const QImage& image);
QByteArray solidPng(QColor color, QSize size = QSize(64, 64));

// The tests' application (made before any network object), and a wait that
// keeps the event loop turning until done or the time is up.
QApplication& filesApp();
bool waitUntil(const std::function<bool()>& done, int ms = 5000);
struct WithApp {
  WithApp() { filesApp(); }
};

}  // namespace kit_test
