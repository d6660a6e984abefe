#pragma once
// Pictures of the file tiles, decoded off the UI thread and kept: the first
// frame of a file or of bytes, read with QImageReader (JPEGs to be made
// smaller straight with libjpeg-turbo) at the size it is drawn (one side
// limited, EXIF orientation applied, never enlarged) under an allocation
// limit, so a picture that declares a huge size fails instead of taking the
// memory. Decoded pictures are kept process-wide by key (upload id
// or path, and size) within a byte budget, so a tile that scrolls away and
// comes back paints at once; the UI thread only paints them.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <list>

#include "ui/file_tiles/box_scaler.h"

namespace app {

struct ThumbDecodeRequest {
  QString path;      // a file, or
  QByteArray bytes;  // encoded bytes
  QSize limit;       // width or height in device pixels (the other 0); empty: none
  qreal devicePixelRatio = 1;
};

struct ThumbDecodeResult {
  QImage image;    // null on failure
  QString error;   // the reader's error text on failure
  QSize natural;   // the full size with the orientation applied (invalid when unreadable)
};

// The largest decode a picture may take; pictures over it fail.
constexpr int kThumbAllocationLimitMb = 256;

// The keys of the tiles' pictures at a decode limit: a local file's, an
// upload's (its downloaded bytes or file) and a video poster's.
QString thumbKeyOfFile(const QString& path, QSize limit);
QString thumbKeyOfUpload(qint64 uploadId, QSize limit);
QString thumbKeyOfPoster(const QString& posterFile, QSize limit);

// Decodes on the calling thread (workers call it).
ThumbDecodeResult decodeThumb(const ThumbDecodeRequest& request);
// The first frame's size with the orientation applied; invalid when unreadable.
QSize probeImageSize(const QString& path, const QByteArray& bytes);

// The decoded pictures of the process, least recently used out first.
class ThumbImageCache {
 public:
  static ThumbImageCache& instance();
  explicit ThumbImageCache(qint64 budgetBytes = 96LL * 1024 * 1024) : _budget(budgetBytes) {}

  // The picture of a key; null when absent. `failed` tells a decode that failed.
  const QImage* find(const QString& key) const;
  bool failed(const QString& key) const { return _failed.contains(key); }
  void put(const QString& key, QImage image);
  void putFailure(const QString& key) { _failed.insert(key, true); }
  // A picture the user sent: its bubble turns from the local file to the
  // upload once the server has it. The upload is given the file's pictures at
  // every limit they are kept at (the same pixels: nothing is read or decoded
  // again); returns how many.
  int keepFileAsUpload(const QString& path, qint64 uploadId);
  void clear();
  qint64 bytes() const { return _bytes; }

 private:
  struct Entry {
    QString key;
    QImage image;
  };
  qint64 _budget;
  qint64 _bytes = 0;
  mutable std::list<Entry> _order;  // most recent first
  mutable QHash<QString, std::list<Entry>::iterator> _index;
  QHash<QString, bool> _failed;
};

// Runs decodes on two worker threads, one job per key at a time, and hands
// each result to the UI thread (into the cache, then to the waiters).
class ThumbDecodeQueue : public QObject {
 public:
  static ThumbDecodeQueue& instance();
  explicit ThumbDecodeQueue(ThumbImageCache& cache, QObject* parent = nullptr);
  ~ThumbDecodeQueue() override;

  using Done = std::function<void(const ThumbDecodeResult& result)>;
  // Starts the decode of a key unless it is cached or running; `done` runs on
  // the UI thread when it ends (also for a key that was already running).
  void request(const QString& key, ThumbDecodeRequest request, QObject* receiver, Done done);
  // Reads the size of a picture on a worker; `done` gets an invalid size on failure.
  void probe(QString path, QByteArray bytes, QObject* receiver, std::function<void(QSize)> done);
  bool running(const QString& key) const { return _waiters.contains(key); }
  // Waits for every job (tests and benches).
  void waitForDone() { _pool.waitForDone(); }

 private:
  struct Waiter {
    QPointer<QObject> receiver;
    Done done;
  };
  void finished(const QString& key, const ThumbDecodeResult& result);
  ThumbImageCache& _cache;
  QThreadPool _pool;
  QHash<QString, QList<Waiter>> _waiters;
};

}  // namespace app
