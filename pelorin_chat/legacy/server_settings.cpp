/*
 * Supplies the server client's addresses, limits and TLS setup. serverSettings prefers a
 * registered instance and otherwise reads the environment over the built-in defaults. The host is
 * checked there, before endpointUrl joins it into any address, while the authority file is read
 * only when a TLS configuration is made.
 */
#include "server_settings.h"

#include <QHostAddress>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslSocket>
#include <stdexcept>

#include "registry_access.h"
#include "server_log.h"

namespace app {

QString ServerSettings::endpointUrl(QStringView path) const {
  // No slash is put between host and path, so the path must begin with one.
  return QStringLiteral("https://") + apiHost + path.toString();
}

QSslConfiguration ServerSettings::ssl() const { return sslTrusting(caFile); }

QSslConfiguration sslTrusting(const QString& caFile) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  if (!caFile.isEmpty()) {
    const auto extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
    // A file that yields no certificate is only a warning. The system's authorities still apply,
    // and a server certified by the extra authority will then fail verification.
    if (extra.isEmpty()) {
      serverClientLog().log(QStringLiteral("SoapClient"), ServerLogLevel::warning,
                            QStringLiteral("no certificate authority in ") + caFile, {}, {});
    }
    config.addCaCertificates(extra);
  }
  // Certificate checks stay on: the peer must present a certificate that verifies.
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return config;
}

ServerSettings ServerSettings::defaults() {
  ServerSettings s;
  s.apiHost = QStringLiteral("localhost:8443");
  s.messengerNamespace = QStringLiteral("https://pelorin.example/api/vcapp");
  s.paymentApiNamespace = QStringLiteral("https://florinex.example/api");
  s.ssoAuthNamespace = QStringLiteral("https://florinex.example/api/sso");
  return s;
}

bool ServerSettings::isValidApiHost(QStringView host) {
  // Group 1 is a bracketed address, group 2 a host name or IPv4 address, group 3 the port. A
  // name's label has 1 to 63 characters: a letter or digit, up to 61 more that may be hyphens, and
  // a letter or digit at the end.
  static const QRegularExpression form(QStringLiteral(
      "^(?:\\[([0-9A-Fa-f:.]+)\\]|([A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
      "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*))(?::([0-9]{1,5}))?$"));
  const QRegularExpressionMatch m = form.match(host.toString());
  if (!m.hasMatch()) return false;
  if (m.hasCaptured(1) && QHostAddress(m.captured(1)).protocol() != QAbstractSocket::IPv6Protocol) return false;
  if (m.hasCaptured(3)) {
    // At most five digits get here, so the conversion cannot overflow; 0 and 65536 are refused.
    const int port = m.captured(3).toInt();
    if (port < 1 || port > 65535) return false;
  }
  return true;
}

ServerSettings ServerSettings::fromEnvironment() {
  ServerSettings s = defaults();
  const auto env = QProcessEnvironment::systemEnvironment();
  if (const QString host = env.value(QStringLiteral("PELORIN_API_HOST")); !host.isEmpty()) {
    if (!isValidApiHost(host)) {
      throw std::invalid_argument("PELORIN_API_HOST must be a host name or address with an optional port "
                                  "(host[:port]), not \"" + host.toStdString() + "\"");
    }
    s.apiHost = host;
  }
  s.caFile = env.value(QStringLiteral("PELORIN_CA_FILE"));
  bool ok = false;
  const qint64 maxReply = env.value(QStringLiteral("PELORIN_MAX_REPLY_BYTES")).toLongLong(&ok);
  // An unset variable, text that is not a number, zero or a negative number leaves the default
  // limit.
  if (ok && maxReply > 0) s.maxReplyBytes = maxReply;
  return s;
}

const ServerSettings& serverSettings() {
  if (auto* registered = registry::find<ServerSettings>()) return *registered;
  // The environment is read once, at the first call that finds nothing registered. If that throws,
  // the static stays uninitialized and the next call tries again.
  static const ServerSettings fromEnv = ServerSettings::fromEnvironment();
  return fromEnv;
}

}  // namespace app
