#include "manifest_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>
#include <qcoronetworkreply.h>

#include "app_core_kit/text_exception.h"
#include "app_update_kit/update_info.h"

namespace app::update_detail {

QCoro::Task<QByteArray> fetchManifestOverHttps(QUrl url, QSslConfiguration ssl) {
  if (!httpsUrl(url.toString())) throw TextError(QStringLiteral("manifest address is not https"));
  QNetworkAccessManager network;
  QNetworkRequest request(url);
  request.setSslConfiguration(ssl);
  request.setTransferTimeout(15'000);
  // Redirects stay on https.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(network.get(request));
  bool tooLarge = false;
  QNetworkReply* raw = reply.get();
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, &tooLarge](qint64 received, qint64 total) {
    if (received > kMaxManifestBytes || total > kMaxManifestBytes) {
      tooLarge = true;
      raw->abort();
    }
  });
  auto waiting = qCoro(raw).waitForFinished();
  co_await std::move(waiting);
  if (tooLarge) throw TextError(QStringLiteral("manifest over %1 bytes").arg(kMaxManifestBytes));
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 0) throw TextError(reply->errorString());
  if (status != 200) throw TextError(QStringLiteral("HTTP %1").arg(status));
  if (reply->error() != QNetworkReply::NoError) throw TextError(reply->errorString());
  QByteArray body = reply->readAll();
  co_return body;
}

}  // namespace app::update_detail
