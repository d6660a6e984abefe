// Call reports through the real HTTPS client to the devserver's endpoint:
// the bodies arrive with their keys in order, "userid" left out when empty,
// and with the client's headers.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTest>
#include <QNetworkReply>
#include <QUrlQuery>
#include <qcoronetworkreply.h>

#include "services/calls/call_diagnostics.h"
#include "test/devserver_test_support.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace {

using Json = nlohmann::ordered_json;

// Sends two call reports over real HTTPS and reads them back from the devserver's control
// endpoint, which returns what it received under the same scope. The session's clock and
// preferences are fakes, while the client and its TLS settings are real. The first report has to
// arrive before the user id is cleared and the session disposed, because the checks go by
// position. This reader takes its arguments by value, as it suspends until the reply has finished.
QCoro::Task<Json> readReports(QString port, QString scope, QSslConfiguration ssl) {
  QNetworkAccessManager network;
  QNetworkRequest request(QUrl(QStringLiteral("https://localhost:%1/__control/peerconnectionstats?scope=%2").arg(port, scope)));
  request.setSslConfiguration(ssl);
  QNetworkReply* reply = network.get(request);
  co_await qCoro(reply).waitForFinished();
  reply->deleteLater();
  co_return Json::parse(reply->readAll().toStdString());
}

TEST(CallDiagnosticsDevserver, ReportsArriveInKeyOrderWithTheirHeadersAndWithoutAnEmptyUser) {
  testing_support::ensureCoreApp();
  auto settings = app::devtest::devserverSettings(QStringLiteral("call-reports"));
  ASSERT_TRUE(settings) << "the devserver fixture wrote no port";
  // Cuts the host apart by position: "localhost:8443/x/abc" would give port "8443" and scope
  // "abc", the scope being all that follows the second slash.
  const QString port = settings->apiHost.section(QLatin1Char(':'), 1).section(QLatin1Char('/'), 0, 0);
  const QString scope = settings->apiHost.section(QLatin1Char('/'), 2);
  const QSslConfiguration ssl = settings->ssl();

  testing_support::FakeClock clock;
  testing_support::InMemoryPreferenceStore store;
  QString userId = QStringLiteral("u-31");
  app::CallDiagnostics::Deps deps;
  deps.clock = &clock;
  deps.store = [&store]() -> app::PreferenceStore& { return store; };
  // Captured by reference, so clearing userId later changes what the next report finds.
  deps.userId = [&userId] { return userId; };
  deps.installation = []() -> QCoro::Task<std::optional<app::CallReportInstallation>> {
    co_return app::CallReportInstallation{"dev-9", "1.2.94", "613", "Windows 11 Pro", "10.0.22631"};
  };
  deps.makeClient = [ssl](app::HttpHeaders headers) {
    return app::makeNetworkCallReportClient(std::move(headers), ssl, app::CallDiagnostics::kRequestTimeout);
  };
  deps.baseAddress = QStringLiteral("https://") + settings->apiHost;
  app::CallDiagnostics diagnostics(deps);
  diagnostics.enabled.set(true);

  auto session = diagnostics.startSession(5150);
  session->reportError("joinRoom", "room is full", Json{{"errorCode", 427}});
  // Only one report at a time, so that they arrive in this order.
  Json reports;
  // Each poll overwrites reports, leaving the successful read for later use. While the key is
  // absent, the lookup yields null with size 0 and the polling goes on.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    reports = app::devtest::await(readReports(port, scope, ssl));
    return reports["reports"].size() == 1;
  }, 20000));
  userId.clear();
  // The list is read once afterwards, without polling, so dispose must not finish before its
  // closing report has been delivered.
  app::devtest::await(session->dispose("hangup"));
  reports = app::devtest::await(readReports(port, scope, ssl));
  ASSERT_EQ(reports["reports"].size(), 2u);

  const Json first = reports["reports"][0];
  EXPECT_EQ(first["headers"]["user-agent"], "PelOrinApp/0.1");
  EXPECT_EQ(first["headers"]["x-pelorin-deviceid"], "dev-9");
  EXPECT_EQ(first["headers"]["content-type"], "application/json");
  // The body was kept as text, so parsing it into ordered JSON shows the key order as sent.
  const Json body = Json::parse(first["body"].get<std::string>());
  std::vector<std::string> keys;
  for (const auto& item : body.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"userid", "roomid", "level", "event", "timestamp", "message"}));
  // Comparing text pins the order inside the message too; msSinceStart is 0 because the fake clock
  // never moves.
  EXPECT_EQ(body["message"].dump(),
            R"({"error":"room is full","msSinceStart":0,"errorCode":427,"client":{"platform":"windows","appVer":"1.2.94","appBuild":"613","model":"Windows 11 Pro","osVer":"10.0.22631"}})");

  const Json end = Json::parse(reports["reports"][1]["body"].get<std::string>());
  // "userid" would come first, so "roomid" in front shows it was left out, not sent empty.
  EXPECT_EQ(end.begin().key(), "roomid");
  EXPECT_EQ(end["roomid"], "5150");
  EXPECT_EQ(end["event"], "call_end");
  EXPECT_EQ(end["message"]["reason"], "hangup");
}

}  // namespace
