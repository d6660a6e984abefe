#pragma once
// Uploads and downloads against the devserver's file store: alice signed in
// on a scope of her own, the scope's scripts and call list, and local files.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"

#include "data/file_transfer/file_uploader_service.h"
#include "data/file_transfer/transfer_support.h"
#include "testing/fake_clock.h"
#include "vc_app_devserver_fixture.h"
#include "server_settings.h"

namespace app::test {

using vcapp::test::DevserverTest;
using devtest::await;

class FileStoreTest : public DevserverTest {
 protected:
  void SetUp() override {
    DevserverTest::SetUp();
    const QStringList hostAndScope = registry::get<ServerSettings>().apiHost.split(QStringLiteral("/__scope/"));
    controlHost = hostAndScope.value(0);
    scope = hostAndScope.value(1);
    ASSERT_TRUE(dir.isValid());
  }
  // No log entry of the test carries a ticket's header value or a whole
  // transfer URL (hosts and header names only).
  void TearDown() override {
    QStringList tokens;
    for (const QString& op : {QStringLiteral("FileUpload"), QStringLiteral("FileDownload")}) {
      for (const QJsonObject& call : calls(op)) {
        if (!call["token"].toString().isEmpty()) tokens << call["token"].toString();
      }
    }
    static const QRegularExpression url(QStringLiteral("https?://[^ ]*/files/"));
    for (const LogEntry& entry : appLogger().store().entries()) {
      const QString line = entry.formatLine();
      EXPECT_FALSE(url.match(line).hasMatch()) << line.toStdString();
      for (const QString& token : tokens) EXPECT_FALSE(line.contains(token)) << line.toStdString();
    }
    DevserverTest::TearDown();
  }

  QByteArray control(const QString& action, const QByteArray& body = {}) {
    QNetworkRequest request{QUrl(QStringLiteral("https://%1/__control/%2?scope=%3").arg(controlHost, action, scope))};
    request.setSslConfiguration(ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(body.isNull() ? nam.get(request) : nam.post(request, body));
    devtest::spinUntil([&reply] { return reply->isFinished(); });
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->readAll().toStdString();
    return reply->readAll();
  }
  void script(const QJsonObject& rule) { control(QStringLiteral("script"), QJsonDocument(rule).toJson()); }
  // The scope's calls of one operation ("FileUpload", "CreateUploadTicket", ...).
  QList<QJsonObject> calls(const QString& operation) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(control(QStringLiteral("calls"))).array()) {
      if (v[QStringLiteral("operation")].toString() == operation) out << v.toObject();
    }
    return out;
  }

  QString makeFile(const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
  }
  // A file of zeros of that size, written sparse.
  QString makeSized(const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.resize(size);
    return path;
  }

  // The failure of an upload; fails the test when the upload succeeds.
  FileTransferException uploadFailure(FileUploaderService& service, const QString& path) {
    try {
      await(service.uploadFile(path, std::nullopt, std::nullopt, {}));
    } catch (const FileTransferException& e) {
      return e;
    }
    ADD_FAILURE() << "the upload succeeded";
    return FileTransferException(0, {});
  }

  QSslConfiguration ssl = sslTrusting(qEnvironmentVariable("PELORIN_CA_FILE"));
  QNetworkAccessManager nam;
  QString controlHost, scope;
  QTemporaryDir dir;
  FileUploaderService uploader{api, *clock, ssl};
};

}  // namespace app::test
