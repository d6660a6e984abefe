#pragma once
// Where the server client connects: the API host, the service namespaces and
// the extra certificate authority to trust. Values come from the environment
// with working defaults for the local devserver.
//
//   PELORIN_API_HOST   host[:port] of the API host (default "localhost:8443")
//   PELORIN_CA_FILE    a PEM file of certificate authorities trusted in
//                      addition to the system's (the devserver's test CA)
//   PELORIN_MAX_REPLY_BYTES  replies over this many bytes are refused
//                      (default 64 MiB)

#include <QSslConfiguration>
#include <QString>
#include <QStringView>

namespace app {

struct ServerSettings {
  QString apiHost;
  QString messengerNamespace;
  QString paymentApiNamespace;
  QString ssoAuthNamespace;
  QString caFile;
  qint64 maxReplyBytes = 64 * 1024 * 1024;

  // "https://" + the API host + the service path ("/VcAppApi.asmx").
  QString endpointUrl(QStringView path) const;
  // TLS for every connection to the server's hosts: trusts caFile.
  QSslConfiguration ssl() const;

  static ServerSettings defaults();
  // Fails with std::invalid_argument when PELORIN_API_HOST is not a host
  // name or address with an optional port (it is joined into every URL).
  static ServerSettings fromEnvironment();
  // A host name, an IPv4 address or a bracketed IPv6 address, then
  // optionally ":" and a port from 1 to 65535.
  static bool isValidApiHost(QStringView host);
};

// The system's certificate authorities plus those of the PEM file caFile (the
// devserver's test CA) when it is not empty; peers are always verified.
QSslConfiguration sslTrusting(const QString& caFile);

// The registered settings, else those of the environment (which may fail as
// fromEnvironment does).
const ServerSettings& serverSettings();

}  // namespace app
