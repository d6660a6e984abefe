/*
 * Sets up UpdateCheck against a running devserver, over real HTTPS and with a real clock. SetUp
 * reads the server's port and the test CA from the environment, takes a fresh scope and points the
 * configuration at addresses inside it. A test then scripts the server's answers with script(),
 * runs the update and counts the requests made with callsOf(). Both UpdateCheck and the installer
 * log hold references into the fixture, so TearDown detaches them before the members go.
 */
#pragma once
// The self-update against the devserver's download site: a scope of its own,
// the scope's scripts and calls, the test CA, and UpdateCheck configured with
// the scope's manifest and a private download folder.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUuid>

#include "app_update_kit/update_check.h"
#include "app_update_kit/update_installer_log.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "testing/test_real_clock.h"

namespace app::update_test {

// The devserver's default installer pattern: byte i is (i * 7 + 3) mod 251.
inline QByteArray installerBytes(int size) {
  QByteArray out(size, Qt::Uninitialized);
  // Byte 0 is 3 and byte 35 is 248; byte 36 would be 255 and wraps to 4. The formula must match
  // the server's, or content and hash comparisons fail.
  for (int i = 0; i < size; ++i) out[i] = char((i * 7 + 3) % 251);
  return out;
}

inline QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class UpdateDevserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    QFile portFile(qEnvironmentVariable("PELORIN_DEVSERVER_PORT_FILE"));
    // A fatal failure in SetUp skips the test body, so a missing server is reported here and not
    // as a network error later.
    ASSERT_TRUE(portFile.open(QIODevice::ReadOnly)) << "no devserver port file";
    host = QStringLiteral("127.0.0.1:") + QString::fromLatin1(portFile.readAll().trimmed());
    // A random name keeps scripts and recorded calls apart from those of other tests and earlier
    // runs on the same server.
    scope = QStringLiteral("update-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ssl = QSslConfiguration::defaultConfiguration();
    // Replaces the default list, so these connections accept certificates from the test CA alone.
    // A wrong path gives an empty list, which the next line catches.
    ssl.setCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("PELORIN_CA_FILE")));
    ASSERT_FALSE(ssl.caCertificates().isEmpty());
    ASSERT_TRUE(downloads.isValid());
    // The callback captures this fixture, so TearDown has to replace it with an empty one.
    setUpdateInstallerLog([this](const QString& line) { lines << line; });

    UpdateCheck::resetForTests();
    UpdateCheckConfig config;
    config.manifestUrl = QUrl(base() + QStringLiteral("/pelorin-downloads.json"));
    config.downloadPageUrl = QUrl(base() + QStringLiteral("/download"));
    config.onLog = [this](const QString& text, const std::optional<QString>& error) {
      lines << (error ? text + QStringLiteral(": ") + *error : text);
    };
    UpdateCheckServices services;
    services.clock = &clock;
    services.prefs = &prefs;
    services.executablePath = QStringLiteral("C:\\Program Files\\Pelorin Chat\\pelorin_chat.exe");
    services.packageBuildNumber = [] { return QStringLiteral("650"); };
    services.ssl = ssl;
    services.downloadFolder = downloads.path();
    // Keeps changes of the application's state from starting checks that would add to the counted
    // calls.
    services.observeLifecycle = false;
    UpdateCheck::configure(config, services);
  }
  void TearDown() override {
    UpdateCheck::resetForTests();
    setUpdateInstallerLog({});
  }

  QString base() const { return QStringLiteral("https://%1/__scope/%2").arg(host, scope); }

  QByteArray control(const QString& action, const QByteArray& body = {}) {
    QNetworkRequest request{QUrl(QStringLiteral("https://%1/__control/%2?scope=%3").arg(host, action, scope))};
    request.setSslConfiguration(ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A null body means GET. An empty body that is not null is still sent as POST.
    std::unique_ptr<QNetworkReply> reply(body.isNull() ? nam.get(request) : nam.post(request, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The signal of a reply that has already finished would not come again, and exec() would wait
    // forever.
    if (!reply->isFinished()) loop.exec();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    return reply->readAll();
  }
  void script(const QJsonObject& rule) { control(QStringLiteral("script"), QJsonDocument(rule).toJson()); }
  int callsOf(const QString& operation) {
    int n = 0;
    // The server records calls by scope, so requests of other tests are not in this list.
    for (const QJsonValue& call : QJsonDocument::fromJson(control(QStringLiteral("calls"))).array())
      n += call[QStringLiteral("operation")].toString() == operation;
    return n;
  }
  bool logged(const QString& text) const {
    for (const QString& line : lines)
      if (line.contains(text)) return true;
    return false;
  }

  QString host;
  QString scope;
  QSslConfiguration ssl;
  QNetworkAccessManager nam;
  QTemporaryDir downloads;
  // Real time, because the replies come over real connections and a fake clock would not move
  // while waiting for them.
  testing_support::TestRealClock clock;
  testing_support::InMemoryPreferenceStore prefs;
  QStringList lines;
};

}  // namespace app::update_test
