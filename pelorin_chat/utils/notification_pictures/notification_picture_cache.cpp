/*
 * Turns a picture URL into a local file path, or into an empty optional when a step fails. A
 * download runs in a fixed order: check the URL, look for a stored file, request, check the reply,
 * write, evict. The file name comes from the URL alone, so the folder itself is the index and no
 * list of entries is held in memory. Eviction finds its files by the name prefix that fileNameFor
 * sets, so the two must change together.
 */
#include "utils/notification_pictures/notification_picture_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QUrl>
#include <qcoronetworkreply.h>

namespace app {

namespace {
void console(const QString& line) { qDebug().noquote() << line; }
}  // namespace

NotificationPictureCache::NotificationPictureCache(Options options, AtomicFileWriter& writer)
    : _options(std::move(options)), _writer(writer) {}

// Looks at the lower-cased path only, so a query cannot supply the ending; a path with none of the
// five endings gets .jpg.
QString NotificationPictureCache::guessImageExtension(const QUrl& url) {
  const QString path = url.path().toLower();
  for (const char* ext : {".jpg", ".jpeg", ".png", ".gif", ".webp"}) {
    if (path.endsWith(QLatin1String(ext))) return QString::fromLatin1(ext);
  }
  return QStringLiteral(".jpg");
}

// Hashes the full URL, query included, so ?v=1 and ?v=2 are stored as separate files. The hex
// digest also keeps URL characters out of the file name.
QString NotificationPictureCache::fileNameFor(const QUrl& url) {
  const QByteArray digest = QCryptographicHash::hash(url.toString().toUtf8(), QCryptographicHash::Sha1).toHex();
  return QStringLiteral("pelorin_push_") + QString::fromLatin1(digest) + guessImageExtension(url);
}

QString NotificationPictureCache::logForm(const QUrl& url) {
  return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QCoro::Task<std::optional<QString>> NotificationPictureCache::downloadNotificationImage(QString text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  // A bare path such as /a.png parses as a valid URL, so the host needs its own check.
  if (text.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty()) co_return std::nullopt;
  if (url.scheme() != QLatin1String("https")) {
    console(QStringLiteral("[notification_image_cache] refused (not https) ") + logForm(url));
    co_return std::nullopt;
  }
  if (!QDir().mkpath(_options.folder)) co_return std::nullopt;
  const QString path = _options.folder + QLatin1Char('/') + fileNameFor(url);
  const QFileInfo existing(path);
  // A hit leaves the file's modification time alone, so its age counts from the download and not
  // from the last use.
  if (existing.exists() && existing.size() > 0) {
    console(QStringLiteral("[notification_image_cache] hit %1 %2").arg(path).arg(existing.size()));
    co_return path;
  }
  if (existing.exists()) QFile::remove(path);

  QNetworkRequest request(url);
  request.setSslConfiguration(_options.ssl);
  request.setTransferTimeout(_options.transferTimeoutMs);
  // Redirects from https to http are not followed, so the scheme check above also holds for the
  // final address.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = _network.get(request);
  bool tooLarge = false;
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64 total) {
    // The total is -1 while the length is unknown, so the received count must be tested too.
    if (received > kMaxBytes || total > kMaxBytes) {
      tooLarge = true;
      reply->abort();
    }
  });
  auto waiting = qCoro(reply).waitForFinished();
  co_await std::move(waiting);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().trimmed().toLower();
  // One byte past the limit is enough to tell a body of exactly 5,242,880 bytes, which is
  // accepted, from a larger one.
  const QByteArray body = tooLarge ? QByteArray() : reply->read(kMaxBytes + 1);
  const auto error = reply->error();
  const QString errorText = reply->errorString();
  reply->deleteLater();
  if (tooLarge || body.size() > kMaxBytes) {
    console(QStringLiteral("[notification_image_cache] body over %1 bytes for %2").arg(kMaxBytes).arg(logForm(url)));
    co_return std::nullopt;
  }
  // An HTTP error such as 404 sets the error as well; status 0 singles out requests that got no
  // HTTP response, where only the error text explains the failure.
  if (error != QNetworkReply::NoError && status == 0) {
    console(QStringLiteral("[notification_image_cache] download %1 failed: %2").arg(logForm(url), errorText));
    co_return std::nullopt;
  }
  if (status != 200) {
    console(QStringLiteral("[notification_image_cache] HTTP %1 %2").arg(status).arg(logForm(url)));
    co_return std::nullopt;
  }
  if (!type.startsWith(QLatin1String("image/"))) {
    console(QStringLiteral("[notification_image_cache] not an image (%1) %2").arg(type.left(64), logForm(url)));
    co_return std::nullopt;
  }
  if (body.isEmpty()) {
    console(QStringLiteral("[notification_image_cache] empty body for ") + logForm(url));
    co_return std::nullopt;
  }
  try {
    auto writing = _writer.write(path, body);
    co_await std::move(writing);
  } catch (const std::exception& e) {
    console(QStringLiteral("[notification_image_cache] download %1 failed: %2").arg(logForm(url), QString::fromUtf8(e.what())));
    co_return std::nullopt;
  }
  console(QStringLiteral("[notification_image_cache] saved %1 %2").arg(path).arg(body.size()));
  // Runs after the write, so the new file counts towards the total.
  evict();
  co_return path;
}

void NotificationPictureCache::evict() const {
  QDir dir(_options.folder);
  // QDir::Time alone lists the newest first; Reversed puts the oldest first, which the size pass
  // relies on.
  QFileInfoList files = dir.entryInfoList({QStringLiteral("pelorin_push_*")}, QDir::Files, QDir::Time | QDir::Reversed);
  const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-qint64(_options.maxAge.count()) * 3600);
  qint64 total = 0;
  QFileInfoList kept;
  for (const QFileInfo& f : files) {
    if (f.lastModified().toUTC() < cutoff) QFile::remove(f.absoluteFilePath());
    else {
      kept << f;
      // Files removed for their age are left out of the total, so they do not push younger ones
      // out.
      total += f.size();
    }
  }
  // Oldest first (the list is sorted oldest to newest).
  for (const QFileInfo& f : kept) {
    if (total <= _options.maxTotalBytes) break;
    total -= f.size();
    QFile::remove(f.absoluteFilePath());
  }
}

void updateAppBadge(int) {}

}  // namespace app
