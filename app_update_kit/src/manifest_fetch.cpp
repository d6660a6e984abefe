/*
 * Fetches the manifest with a single GET and returns its body, or throws a TextError for a wrong
 * scheme, an oversized body, a transport error or a status other than 200.
 */
#include "manifest_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoronetworkreply.h>

#include "app_core_kit/text_exception.h"
#include "app_update_kit/update_info.h"

namespace app::update_detail {

QCoro::Task<QByteArray> fetchManifestOverHttps(QUrl url, QSslConfiguration ssl) {
  if (!httpsUrl(url.toString())) throw TextError(QStringLiteral("manifest address is not https"));
  // Freed from the event loop: the wait ends inside the reply's own signal.
  struct LaterDeleted {
    QNetworkAccessManager* network = new QNetworkAccessManager;
    ~LaterDeleted() { network->deleteLater(); }
  } owner;
  QNetworkRequest request(url);
  request.setSslConfiguration(ssl);
  request.setTransferTimeout(15'000);
  // Redirects stay on https.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* raw = owner.network->get(request);
  bool tooLarge = false;
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, &tooLarge](qint64 received, qint64 total) {
    // The total is -1 while the length is unknown, so the received count is tested as well.
    if (tooLarge || (received <= kMaxManifestBytes && total <= kMaxManifestBytes)) return;
    tooLarge = true;
    // Queued, so that the reply is not aborted from within its own signal.
    QMetaObject::invokeMethod(raw, [raw] { raw->abort(); }, Qt::QueuedConnection);
  });
  auto waiting = qCoro(raw).waitForFinished();
  co_await std::move(waiting);
  // The handler holds a reference to tooLarge in this coroutine, so it is cut off before the
  // coroutine can end.
  QObject::disconnect(raw, nullptr, nullptr, nullptr);
  // Tested first, because the abort would otherwise surface as a mere network error.
  if (tooLarge) throw TextError(QStringLiteral("manifest over %1 bytes").arg(kMaxManifestBytes));
  const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Status 0 means that no HTTP answer came at all.
  if (status == 0) throw TextError(raw->errorString());
  if (status != 200) throw TextError(QStringLiteral("HTTP %1").arg(status));
  if (raw->error() != QNetworkReply::NoError) throw TextError(raw->errorString());
  QByteArray body = raw->readAll();
  co_return body;
}

}  // namespace app::update_detail
