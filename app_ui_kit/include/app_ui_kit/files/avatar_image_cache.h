#pragma once
// The disk image cache of the avatars: one file per cache key, named by a
// hash of the key, in a folder of the application-support folder, kept across
// runs and written atomically. Pictures are decoded at the width they are
// shown at, off the UI thread, masked to a circle and kept in a small memory
// cache; one network request per URL is in flight at a time. UI thread only.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QStringList>
#include <qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;

namespace kit {

class AvatarImageCache : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QString folder;                    // where the files live; created on the first write
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    qint64 memoryBytes = 16 << 20;     // decoded pictures kept in memory
    QStringList ownFolders;            // the only folders local pictures are read from
  };
  enum class State { missing, loading, ready, failed };

  explicit AvatarImageCache(Options options, QObject* parent = nullptr);
  ~AvatarImageCache() override;

  // The cache every avatar uses; its options come from configureShared
  // (the application-support folder's "avatar-cache" until then).
  static AvatarImageCache& shared();
  static void configureShared(Options options);
  static Options defaultOptions();

  const Options& options() const { return _options; }
  // The decoded picture of the key at that width (a width × width square,
  // transparent outside the circle), or null.
  const QImage* picture(const QString& key, int width) const;
  State state(const QString& key, int width) const;
  // Starts loading the network picture unless it is in memory, loading or failed.
  void request(const QString& url, const QString& key, int width);
  // The same for a local file; the worker checks again that it is a regular
  // file inside the own folders before it opens it.
  void requestFile(const QString& path, int width);
  static QString fileKey(const QString& path) { return QStringLiteral("file:") + path; }
  // Removes the file stored under the key; throws std::runtime_error when it
  // is there and cannot be removed.
  void removeFile(const QString& key);
  QString fileFor(const QString& key) const;

  // For tests and the benchmarks.
  int networkRequests() const { return _networkRequests; }
  int localFileOpens() const { return _localOpens->load(); }
  void clearMemory();

  // Decoding (worker threads): the picture at width pixels wide, its aspect
  // kept, cropped to cover a width × width circle; null when it is no picture.
  static QImage decodeCircle(const QByteArray& bytes, int width);
  static QImage decodeCircleFile(const QString& path, int width);

 signals:
  // A picture of the key became ready, or failed.
  void pictureChanged(const QString& key);

 private:
  struct Fetch {
    QString key;
    QNetworkReply* reply = nullptr;
  };
  static QString memoryKey(const QString& key, int width) { return key + QLatin1Char('@') + QString::number(width); }
  QCoro::Task<> loadFromDisk(QString url, QString key, int width);
  QCoro::Task<> loadLocal(QString path, QString key, int width);
  QCoro::Task<> decodeFetched(QString key, QByteArray bytes, QList<int> widths);
  void needNetwork(const QString& url, const QString& key, int width);
  void startFetch(const QString& url, const QString& key);
  void onFetched(const QString& url);
  void finish(const QString& key, int width, const QImage& image);
  void fail(const QString& key, const QList<int>& widths);

  Options _options;
  QNetworkAccessManager* _network;
  QCache<QString, QImage> _memory;
  QSet<QString> _loading;                 // memory keys
  QSet<QString> _failed;                  // cache keys
  QHash<QString, QList<int>> _waitingNet; // cache key -> widths waiting for its download
  QHash<QString, Fetch> _fetching;        // URL -> its download
  QHash<QString, QString> _queuedKey;     // URL -> a newer key to fetch once the running one ends
  QCache<QString, QByteArray> _recent;    // cache key -> bytes just downloaded (their file may still be on its way)
  QSet<QString> _removedKeys;             // keys whose file was removed this run
  int _networkRequests = 0;
  std::shared_ptr<std::atomic<int>> _localOpens;
};

}  // namespace kit
