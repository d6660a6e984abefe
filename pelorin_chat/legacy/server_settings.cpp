#include "server_settings.h"

#include <QProcessEnvironment>

#include "registry_access.h"

namespace app {

QString ServerSettings::endpointUrl(QStringView path) const {
  return QStringLiteral("https://") + apiHost + path.toString();
}

ServerSettings ServerSettings::defaults() {
  ServerSettings s;
  s.apiHost = QStringLiteral("localhost:8443");
  s.messengerNamespace = QStringLiteral("https://pelorin.example/api/vcapp");
  s.paymentApiNamespace = QStringLiteral("https://florinex.example/api");
  s.ssoAuthNamespace = QStringLiteral("https://florinex.example/api/sso");
  return s;
}

ServerSettings ServerSettings::fromEnvironment() {
  ServerSettings s = defaults();
  const auto env = QProcessEnvironment::systemEnvironment();
  if (const QString host = env.value(QStringLiteral("PELORIN_API_HOST")); !host.isEmpty()) s.apiHost = host;
  s.caFile = env.value(QStringLiteral("PELORIN_CA_FILE"));
  return s;
}

const ServerSettings& serverSettings() {
  if (auto* registered = registry::find<ServerSettings>()) return *registered;
  static const ServerSettings fromEnv = ServerSettings::fromEnvironment();
  return fromEnv;
}

}  // namespace app
