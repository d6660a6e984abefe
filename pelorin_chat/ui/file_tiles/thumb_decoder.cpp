/*
 * Turns picture files or bytes into small images off the calling thread and keeps them in a memory
 * cache bounded by bytes. A request is answered from the cache at once, or joins the decode
 * already running for its key, or starts one on a small pool. The worker decodes and posts the
 * result back; the queue's own thread then fills the cache and calls the waiters. The cache and
 * the waiter table have no locks here, so they belong to that one thread. Keys carry the size
 * limit, so one picture can be held at several sizes.
 */
#include "ui/file_tiles/thumb_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QPointer>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "app_ui_kit/files/picture_guard.h"
#include "ui/file_tiles/jpeg_thumb_reader.h"

namespace app {

namespace {

// The reader of a file or of bytes; `buffer` holds the bytes while it reads.
void openReader(QImageReader& reader, QBuffer& buffer, const QString& path, const QByteArray& bytes) {
  // The content decides the format, so a PNG named .jpg still opens.
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  reader.setAllocationLimit(kThumbAllocationLimitMb);
  if (!bytes.isEmpty()) {
    // The reader does not own its device and reads from it later, so the caller keeps the buffer
    // beside the reader until decoding is over.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
  } else {
    reader.setFileName(path);
  }
}

bool turnsQuarter(const QImageReader& reader) {
  // This bit is also part of the 270 degree and the mirrored quarter turns, so it covers every
  // orientation that swaps width and height. A half turn does not have it.
  return reader.transformation() & QImageIOHandler::TransformationRotate90;
}

// A picture as the reader's automatic transform would turn it (the EXIF orientation).
QImage oriented(QImage image, QImageIOHandler::Transformations t) {
  if (t == QImageIOHandler::TransformationNone) return image;
  if (t == QImageIOHandler::TransformationRotate270) return image.transformed(QTransform().rotate(270));
  // Mirroring comes before the turn; the other order would give a different picture for the
  // orientations that combine both.
  image = std::move(image).mirrored(t & QImageIOHandler::TransformationMirror, t & QImageIOHandler::TransformationFlip);
  return t & QImageIOHandler::TransformationRotate90 ? image.transformed(QTransform().rotate(90)) : image;
}

// The bytes of a JPEG to decode ourselves: the request's, else the file's
// unless it is larger than any decode may take.
QByteArray jpegBytes(const ThumbDecodeRequest& request) {
  if (!request.bytes.isEmpty()) return request.bytes;
  QFile file(request.path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > qint64(kThumbAllocationLimitMb) * 1024 * 1024) return {};
  return file.readAll();
}

}  // namespace

namespace {
// A limit of 320x240 gives "|320x240". keepFileAsUpload() depends on this being the last part of a
// key and holding the only "|" of the suffix.
QString limitSuffix(QSize limit) { return QStringLiteral("|%1x%2").arg(limit.width()).arg(limit.height()); }
const QString kFilePrefix = QStringLiteral("path:");
const QString kUploadPrefix = QStringLiteral("up:");
}  // namespace

QString thumbKeyOfFile(const QString& path, QSize limit) { return kFilePrefix + path + limitSuffix(limit); }
QString thumbKeyOfUpload(qint64 uploadId, QSize limit) {
  return kUploadPrefix + QString::number(uploadId) + limitSuffix(limit);
}
QString thumbKeyOfPoster(const QString& posterFile, QSize limit) {
  return QStringLiteral("poster:") + posterFile + limitSuffix(limit);
}

QSize probeImageSize(const QString& path, const QByteArray& bytes) {
  QImageReader reader;
  QBuffer buffer;
  openReader(reader, buffer, path, bytes);
  // The size in the header is the stored one, before the EXIF turn: a 40x20 picture with
  // orientation 6 is reported as 20x40.
  const QSize size = reader.size();
  if (!size.isValid()) return {};
  return turnsQuarter(reader) ? size.transposed() : size;
}

ThumbDecodeResult decodeThumb(const ThumbDecodeRequest& request) {
  ThumbDecodeResult out;
  // The header first: nothing is decoded of a picture past the fixed limits.
  const QString refusal = request.bytes.isEmpty() ? kit::pictureFileRefusal(request.path) : kit::pictureRefusal(request.bytes);
  if (!refusal.isEmpty()) {
    out.error = refusal;
    return out;
  }
  QImageReader reader;
  QBuffer buffer;
  openReader(reader, buffer, request.path, request.bytes);
  const QSize stored = reader.size();
  if (!stored.isValid()) {
    out.error = reader.errorString();
    return out;
  }
  const bool quarter = turnsQuarter(reader);
  const QSize shown = quarter ? stored.transposed() : stored;
  // Set before the remaining checks, so a later failure can still report the picture's dimensions.
  out.natural = shown;
  // A reader that cannot scale while decoding builds the full picture first:
  // refuse what the limit would refuse before anything is allocated.
  if (!reader.supportsOption(QImageIOHandler::ScaledSize) &&
      qint64(stored.width()) * stored.height() * 4 > qint64(kThumbAllocationLimitMb) * 1024 * 1024) {
    out.error = QStringLiteral("picture too large: %1x%2").arg(stored.width()).arg(stored.height());
    return out;
  }
  // A limit side of 0 or less does not count, and height is looked at when width did not already
  // cause scaling. A 4000x3000 picture with width limit 300 becomes 300x225. The lower bound of 1
  // matters for thin pictures: 4000x2 would round to a height of 0. Pictures are never enlarged.
  QSize target = shown;
  const QSize& l = request.limit;
  if (l.width() > 0 && shown.width() > l.width())
    target = QSize(l.width(), std::max(1, int(std::lround(qreal(shown.height()) * l.width() / shown.width()))));
  else if (l.height() > 0 && shown.height() > l.height())
    target = QSize(std::max(1, int(std::lround(qreal(shown.width()) * l.height() / shown.height()))), l.height());
  // Both decoders scale before the EXIF turn, so they need the target in stored orientation.
  const QSize storedTarget = quarter ? target.transposed() : target;
  // JPEG: scaled while decoding and shrunk row by row, on this worker.
  if (target != shown && reader.format() == "jpeg") {
    // Empty bytes, from an unreadable or too large file, count as unsupported and leave the
    // picture to the reader below.
    const QByteArray bytes = jpegBytes(request);
    JpegThumbResult jpeg = bytes.isEmpty() ? JpegThumbResult{{}, {}, true}
                                           : decodeJpegToSize(bytes, storedTarget, qint64(kThumbAllocationLimitMb) * 1024 * 1024);
    // Unsupported falls through to the general reader; any other failure is final and its error is
    // returned.
    if (!jpeg.unsupported) {
      if (jpeg.image.isNull()) {
        out.error = jpeg.error;
        return out;
      }
      // This path bypasses the reader's automatic transform, so the turn is applied here. The path
      // through read() must not do it again.
      out.image = oriented(std::move(jpeg.image), reader.transformation());
      out.image.setDevicePixelRatio(request.devicePixelRatio > 0 ? request.devicePixelRatio : 1);
      return out;
    }
  }
  if (target != shown) reader.setScaledSize(storedTarget);
  QImage image = reader.read();
  if (image.isNull()) {
    out.error = reader.errorString();
    return out;
  }
  // Formats the raster painter blits without converting.
  image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  image.setDevicePixelRatio(request.devicePixelRatio > 0 ? request.devicePixelRatio : 1);
  out.image = std::move(image);
  return out;
}

ThumbImageCache& ThumbImageCache::instance() {
  static ThumbImageCache cache;
  return cache;
}

const QImage* ThumbImageCache::find(const QString& key) const {
  const auto it = _index.constFind(key);
  if (it == _index.constEnd()) return nullptr;
  // Moves the entry to the front as the most recently used. Splicing keeps list iterators valid,
  // so the index needs no update.
  _order.splice(_order.begin(), _order, *it);
  // The pointer lasts until the entry is replaced, evicted or cleared; copy the image to keep it
  // past a put().
  return &(*it)->image;
}

void ThumbImageCache::put(const QString& key, QImage image) {
  // A success wipes an earlier failure mark for the key.
  _failed.remove(key);
  if (const auto it = _index.find(key); it != _index.end()) {
    _bytes -= (*it)->image.sizeInBytes();
    _order.erase(*it);
    _index.erase(it);
  }
  // Counted before the move below, which leaves `image` empty.
  _bytes += image.sizeInBytes();
  _order.push_front({key, std::move(image)});
  _index.insert(key, _order.begin());
  // Evicts from the least recently used end, but keeps the newest entry even when it alone exceeds
  // the budget.
  while (_bytes > _budget && _order.size() > 1) {
    _bytes -= _order.back().image.sizeInBytes();
    _index.remove(_order.back().key);
    _order.pop_back();
  }
}

int ThumbImageCache::keepFileAsUpload(const QString& path, qint64 uploadId) {
  if (path.isEmpty() || uploadId <= 0) return 0;
  const QString file = kFilePrefix + path;
  const QString upload = kUploadPrefix + QString::number(uploadId);
  // Collected first, because put() reorders and evicts entries of the list being walked.
  QList<std::pair<QString, QImage>> adopted;
  for (const Entry& e : _order) {
    // The rest of a key of this file is its limit suffix alone ("|WxH").
    if (!e.key.startsWith(file) || e.key.lastIndexOf(u'|') != file.size()) continue;
    // With upload 5, "path:/a/b.jpg|320x240" becomes "up:5|320x240". The check above compares the
    // last "|", so a longer path that merely begins with this one, or has a "|" of its own, is not
    // taken. Sizes already held for the upload are left alone.
    const QString key = upload + e.key.mid(file.size());
    if (!_index.contains(key)) adopted.append({key, e.image});
  }
  for (auto& [key, image] : adopted) put(key, std::move(image));
  return int(adopted.size());
}

void ThumbImageCache::clear() {
  _order.clear();
  _index.clear();
  _failed.clear();
  _bytes = 0;
}

ThumbDecodeQueue& ThumbDecodeQueue::instance() {
  static ThumbDecodeQueue* queue = new ThumbDecodeQueue(ThumbImageCache::instance());  // lives with the process
  return *queue;
}

ThumbDecodeQueue::ThumbDecodeQueue(ThumbImageCache& cache, QObject* parent) : QObject(parent), _cache(cache) {
  _pool.setMaxThreadCount(2);
}

// Running workers still use this object to post their results, so it has to stay until they are
// done.
ThumbDecodeQueue::~ThumbDecodeQueue() { _pool.waitForDone(); }

// Call on the queue's thread. A cache hit calls `done` before this returns, with the image alone
// and no natural size; otherwise `done` comes later. A key that failed before is decoded again,
// since failure marks are not consulted here.
void ThumbDecodeQueue::request(const QString& key, ThumbDecodeRequest request, QObject* receiver, Done done) {
  if (const QImage* cached = _cache.find(key)) {
    ThumbDecodeResult hit;
    hit.image = *cached;
    if (done) done(hit);
    return;
  }
  const bool running = _waiters.contains(key);
  _waiters[key].append({receiver, std::move(done)});
  // The first request for a key decides what is decoded; later ones just wait for its result.
  if (running) return;
  QPointer<ThumbDecodeQueue> self(this);
  _pool.start([self, key, request = std::move(request)] {
    ThumbDecodeResult result = decodeThumb(request);
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(), [self, key, result = std::move(result)] {
          if (self) self->finished(key, result);
        },
        Qt::QueuedConnection);
  });
}

// Reads the header on the pool and answers in the receiver's thread. Nothing is cached or merged,
// and an unreadable picture gives an invalid size.
void ThumbDecodeQueue::probe(QString path, QByteArray bytes, QObject* receiver, std::function<void(QSize)> done) {
  QPointer<QObject> target(receiver);
  _pool.start([target, path = std::move(path), bytes = std::move(bytes), done = std::move(done)] {
    const QSize size = probeImageSize(path, bytes);
    if (!target) return;
    QMetaObject::invokeMethod(
        target.data(), [target, size, done] {
          if (target && done) done(size);
        },
        Qt::QueuedConnection);
  });
}

void ThumbDecodeQueue::finished(const QString& key, const ThumbDecodeResult& result) {
  if (result.image.isNull())
    _cache.putFailure(key);
  else
    _cache.put(key, result.image);
  // Taken out after the cache is filled and before any callback runs. A callback that asks for the
  // same key then gets a hit, or after a failure a new decode, without touching the list being
  // walked.
  const QList<Waiter> waiters = _waiters.take(key);
  for (const Waiter& w : waiters)
    if (w.receiver && w.done) w.done(result);
}

}  // namespace app
