#pragma once
// The pictures of push banners, fetched once per URL into
// "notification_thumbs" of the application-support folder (banners show only
// local files). Only https URLs are fetched; a reply must be 200 with an image
// content type and at most kMaxBytes; files older than maxAge are evicted,
// then the oldest until the folder holds at most maxTotalBytes. Logs carry the
// URL without its query.

#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QString>
#include <chrono>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/atomic_file_writer.h"

namespace app {

class NotificationPictureCache {
 public:
  static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
  struct Options {
    QString folder;  // <application support>/notification_thumbs
    std::chrono::hours maxAge{24 * 7};
    qint64 maxTotalBytes = 50 * 1024 * 1024;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    int transferTimeoutMs = 10000;
  };

  NotificationPictureCache(Options options, AtomicFileWriter& writer);

  // The local file of the picture, or none (nothing raised to the caller).
  QCoro::Task<std::optional<QString>> downloadNotificationImage(QString url);

  static QString fileNameFor(const QUrl& url);
  static QString guessImageExtension(const QUrl& url);
  // The URL as logs show it: scheme, host and path.
  static QString logForm(const QUrl& url);
  // Evicts by age, then by total size (oldest first).
  void evict() const;

 private:
  Options _options;
  AtomicFileWriter& _writer;
  QNetworkAccessManager _network;
};

// The application-icon badge of the phone platforms; the desktop's badge
// belongs to the tray, so this does nothing here.
void updateAppBadge(int unreadCount);

}  // namespace app
