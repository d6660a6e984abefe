#include "devserver_realtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QUuid>
#include <stdexcept>

namespace devrt {

Server Server::fromEnvironment() {
  Server s;
  QFile portFile(qEnvironmentVariable("PELORIN_DEVSERVER_PORT_FILE"));
  if (!portFile.open(QIODevice::ReadOnly)) return s;
  s.port = QString::fromUtf8(portFile.readAll()).trimmed().toInt();
  s.ssl = QSslConfiguration::defaultConfiguration();
  s.ssl.addCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("PELORIN_CA_FILE")));
  s.scope = QStringLiteral("rt-") + QUuid::createUuid().toString(QUuid::Id128);
  return s;
}

QString Server::baseUrl() const { return QStringLiteral("https://localhost:%1").arg(port); }

nlohmann::json Server::control(const QString& action, const QString& query, const nlohmann::json* body) const {
  static QNetworkAccessManager* nam = new QNetworkAccessManager(QCoreApplication::instance());
  QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/__control/%1?scope=%2%3").arg(action, scope, query.isEmpty() ? QString() : QLatin1Char('&') + query)));
  request.setSslConfiguration(ssl);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  QNetworkReply* reply = body ? nam->post(request, QByteArray::fromStdString(body->dump())) : nam->get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  const QByteArray bytes = reply->readAll();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  if (status != 200) throw std::runtime_error("control " + action.toStdString() + ": " + bytes.toStdString());
  return nlohmann::json::parse(bytes.toStdString());
}

QString Server::tokenFor(const QString& user) const {
  return QString::fromStdString(control(QStringLiteral("realtime-token"), QStringLiteral("user=") + user)["token"].get<std::string>());
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

void spinFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

}  // namespace devrt
