/*
 * Loads avatar pictures, cuts them to circles and keeps the results in memory by key and width. A
 * network avatar is looked for on disk, then among the bytes of recent downloads, then fetched; a
 * local file is only read from its path. Each load first marks its key and width as loading and
 * ends in finish or fail, which clear the mark and emit pictureChanged, so callers ask again
 * instead of waiting. Files are read and pictures decoded on worker threads, while the bookkeeping
 * is done outside the worker functions and holds no lock.
 */
#include "app_ui_kit/files/avatar_image_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>
#include <atomic>
#include <cstdio>
#include <qcorofuture.h>
#include <stdexcept>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/files/app_folders.h"
#include "app_ui_kit/files/avatar_source.h"
#include "app_ui_kit/files/picture_guard.h"

namespace kit {

namespace {

// The shared cache lives as long as the application object (its network
// manager must not outlive it).
QPointer<AvatarImageCache>& sharedSlot() {
  static QPointer<AvatarImageCache> cache;
  return cache;
}

// Pictures larger than this are not avatars; the download is refused.
constexpr qint64 kMaxPictureBytes = 8 << 20;

// The largest avatar drawn, in device pixels.
constexpr int kMaxAvatarWidth = 2048;

// Returns a null image for a width outside 1 to 2048 or when the reader can't tell the size before
// decoding. A 400 x 300 picture at width 96 gives side 300, a clip starting at (50, 0), and a 96 x
// 96 result.
QImage coverCircle(QImageReader& reader, int width) {
  if (width < 1 || width > kMaxAvatarWidth) return {};
  reader.setAutoTransform(true);
  const QSize natural = reader.size();
  if (!natural.isValid() || natural.isEmpty()) return {};
  // Only the middle square shows: it is cut out before scaling, so the
  // decoded size is width x width whatever the picture's sides are.
  const int side = std::min(natural.width(), natural.height());
  // The size is read before the orientation stored in the picture is applied. The centred square
  // stays in the middle under a quarter turn, so the clip holds for rotated photos too.
  reader.setClipRect(QRect((natural.width() - side) / 2, (natural.height() - side) / 2, side, side));
  reader.setScaledSize(QSize(width, width));
  QImage decoded = reader.read();
  if (decoded.isNull()) return {};
  if (decoded.size() != QSize(width, width)) decoded = decoded.scaled(width, width, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Cover: the shorter side fills the square.
  const qreal scale = std::max(qreal(width) / decoded.width(), qreal(width) / decoded.height());
  QImage out(width, width, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath circle;
  circle.addEllipse(QRectF(0, 0, width, width));
  // Pixels outside the circle keep the transparent fill, so painters can draw the result without a
  // clip of their own.
  p.setClipPath(circle);
  const QSizeF drawn(decoded.width() * scale, decoded.height() * scale);
  p.drawImage(QRectF((width - drawn.width()) / 2, (width - drawn.height()) / 2, drawn.width(), drawn.height()), decoded);
  return out;
}

// Runs on a worker thread, since the folder check touches the file system. Arguments come by value
// and the counter is shared, so the job can finish after the cache is destroyed. Refused paths are
// not counted as opened.
QImage decodeLocal(QString path, int width, QStringList ownFolders, std::shared_ptr<std::atomic<int>> opens) {
  if (!localAvatarFileAllowed(path, ownFolders)) return {};
  opens->fetch_add(1);
  return AvatarImageCache::decodeCircleFile(path, width);
}

}  // namespace

AvatarImageCache::AvatarImageCache(Options options, QObject* parent)
    : QObject(parent),
      _options(std::move(options)),
      _network(new QNetworkAccessManager(this)),
      _localOpens(std::make_shared<std::atomic<int>>(0)) {
  // Costs in this cache are bytes of decoded pixels; the lower bound of 1 keeps the limit
  // positive.
  _memory.setMaxCost(std::max<qint64>(1, _options.memoryBytes));
  // Holds encoded downloads, up to 4 MiB together.
  _recent.setMaxCost(4 << 20);
}

AvatarImageCache::~AvatarImageCache() = default;

AvatarImageCache::Options AvatarImageCache::defaultOptions() {
  Options o;
  const QString support = appSupportDir();
  o.folder = support + QStringLiteral("/avatar-cache");
  o.ownFolders = {support, appTempDir()};
  return o;
}

AvatarImageCache& AvatarImageCache::shared() {
  auto& slot = sharedSlot();
  // The slot reads null on first use and again once the application object has deleted its child,
  // so a new cache is made in both cases.
  if (!slot) slot = new AvatarImageCache(defaultOptions(), QCoreApplication::instance());
  return *slot;
}

// The previous cache is deleted at once. References taken from shared() end here, and signal
// connections to the old object are gone, so this belongs before any widget connects.
void AvatarImageCache::configureShared(Options options) {
  delete sharedSlot().data();
  sharedSlot() = new AvatarImageCache(std::move(options), QCoreApplication::instance());
}

// Hashing turns any key into a valid file name of fixed length: 40 of the 64 hex digits. A changed
// key therefore means a different file.
QString AvatarImageCache::fileFor(const QString& key) const {
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
  return _options.folder + QLatin1Char('/') + QString::fromLatin1(hash.left(40)) + QStringLiteral(".img");
}

// The memory cache owns the image. A later insertion or clearMemory may delete it, so the caller
// copies it before doing anything else with the cache.
const QImage* AvatarImageCache::picture(const QString& key, int width) const {
  return _memory.object(memoryKey(key, width));
}

// Ready and loading are tracked per key and width, failure per key alone: one failed width stops
// new requests at every width that is not already in memory. Ready is tested first, so a decoded
// width stays usable.
AvatarImageCache::State AvatarImageCache::state(const QString& key, int width) const {
  const QString mk = memoryKey(key, width);
  if (_memory.contains(mk)) return State::ready;
  if (_failed.contains(key)) return State::failed;
  if (_loading.contains(mk)) return State::loading;
  return State::missing;
}

// Forgetting the failures lets those keys be requested again. Loading marks stay, so work already
// running is not started twice.
void AvatarImageCache::clearMemory() {
  _memory.clear();
  _failed.clear();
}

QImage AvatarImageCache::decodeCircle(const QByteArray& bytes, int width) {
  if (!pictureRefusal(bytes).isEmpty()) return {};
  // QBuffer needs a non-const array. The copy shares its data with the original, as it is only
  // read.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return coverCircle(reader, width);
}

QImage AvatarImageCache::decodeCircleFile(const QString& path, int width) {
  if (!pictureFileRefusal(path).isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&file);
  return coverCircle(reader, width);
}

// Cheap enough to call on each paint: anything but missing returns at once. The mark is set before
// the load starts, so a second call for the same width finds it loading.
void AvatarImageCache::request(const QString& url, const QString& key, int width) {
  if (state(key, width) != State::missing) return;
  _loading.insert(memoryKey(key, width));
  app::fireAndForget(loadFromDisk(url, key, width), QStringLiteral("AvatarImageCache/load"));
}

void AvatarImageCache::requestFile(const QString& path, int width) {
  const QString key = fileKey(path);
  if (state(key, width) != State::missing) return;
  _loading.insert(memoryKey(key, width));
  app::fireAndForget(loadLocal(path, key, width), QStringLiteral("AvatarImageCache/local"));
}

// Parameters are copies because the coroutine outlives the caller's references.
QCoro::Task<> AvatarImageCache::loadFromDisk(QString url, QString key, int width) {
  QPointer<AvatarImageCache> self(this);
  const QString path = fileFor(key);
  QFuture<QImage> reading = QtConcurrent::run([path, width] {
    return QFile::exists(path) ? decodeCircleFile(path, width) : QImage();
  });
  QImage image = co_await reading;
  // The cache may have been destroyed during the wait; no member may be touched before this check.
  if (!self) co_return;
  if (!image.isNull()) {
    finish(key, width, image);
    co_return;
  }
  // An absent file, a refused one and one that doesn't decode all arrive here as a null image, and
  // the download replaces the file.
  needNetwork(url, key, width);
}

// There is no second source for a local file, so a null image marks the key as failed.
QCoro::Task<> AvatarImageCache::loadLocal(QString path, QString key, int width) {
  QPointer<AvatarImageCache> self(this);
  QFuture<QImage> reading = QtConcurrent::run(&decodeLocal, path, width, _options.ownFolders, _localOpens);
  QImage image = co_await reading;
  if (!self) co_return;
  if (image.isNull()) {
    fail(key, {width});
    co_return;
  }
  finish(key, width, image);
}

void AvatarImageCache::needNetwork(const QString& url, const QString& key, int width) {
  // Serves a further width while the file is still being written, or when writing it failed,
  // without a second download.
  if (const QByteArray* bytes = _recent.object(key)) {
    app::fireAndForget(decodeFetched(key, *bytes, {width}), QStringLiteral("AvatarImageCache/decode"));
    return;
  }
  // Widths wait together under the key, so requests for 96 and 160 during one download are both
  // answered by it.
  QList<int>& widths = _waitingNet[key];
  if (!widths.contains(width)) widths.append(width);
  const auto running = _fetching.constFind(url);
  if (running != _fetching.constEnd()) {
    // The URL is on its way already: under this key it is shared, under a
    // newer key (after an eviction) it is fetched again once it ends.
    if (running->key != key) _queuedKey.insert(url, key);
    return;
  }
  startFetch(url, key);
}

void AvatarImageCache::startFetch(const QString& url, const QString& key) {
  QNetworkRequest request{QUrl(url)};
  request.setSslConfiguration(_options.ssl);
  // Redirects are followed, but not from https to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(30000);
  QNetworkReply* reply = _network->get(request);
  ++_networkRequests;
  _fetching.insert(url, Fetch{key, reply});
  // Aborting past 8 MiB ends the reply with an error, so onFetched handles it like any other
  // failed download.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > kMaxPictureBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, url] { onFetched(url); });
}

void AvatarImageCache::onFetched(const QString& url) {
  // Taking the entry out frees the URL, so the queued key below can start its own fetch.
  const Fetch fetch = _fetching.take(url);
  QNetworkReply* reply = fetch.reply;
  reply->deleteLater();
  // A reply without an HTTP status gives 0 and falls outside the accepted 200 to 299.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QList<int> widths = _waitingNet.take(fetch.key);
  if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
    fail(fetch.key, widths);
  } else {
    app::fireAndForget(decodeFetched(fetch.key, reply->readAll(), widths), QStringLiteral("AvatarImageCache/decode"));
  }
  const QString queued = _queuedKey.take(url);
  // The queued key is fetched only if some width still waits for it.
  if (!queued.isEmpty() && _waitingNet.contains(queued)) startFetch(url, queued);
}

QCoro::Task<> AvatarImageCache::decodeFetched(QString key, QByteArray bytes, QList<int> widths) {
  QPointer<AvatarImageCache> self(this);
  QFuture<QList<QImage>> decoding = QtConcurrent::run([bytes, widths] {
    QList<QImage> out;
    for (int w : widths) out.append(decodeCircle(bytes, w));
    return out;
  });
  const QList<QImage> images = co_await decoding;
  if (!self) co_return;
  if (images.isEmpty() || images.first().isNull()) {
    fail(key, widths);
    co_return;
  }
  // Pictures are published before the file is written, so painting doesn't wait for the disk.
  for (int i = 0; i < widths.size(); ++i) finish(key, widths.at(i), images.at(i));
  // Only pictures that decode are kept on disk, once per download.
  if (_recent.contains(key)) co_return;
  // A download whose size exceeds the 4 MiB limit is dropped by the insertion itself.
  _recent.insert(key, new QByteArray(bytes), std::max<qsizetype>(1, bytes.size()));
  const QString path = fileFor(key);
  QDir().mkpath(_options.folder);
  // A failed write is only logged: the decoded pictures are already in memory.
  try {
    QCoro::Task<> writing = app::AtomicFileWriter::shared().write(path, bytes);
    co_await writing;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[AvatarImageCache] write failed: %s\n", e.what());
  }
  // Evicted while the file was on its way: it must not come back next run.
  if (self && self->_removedKeys.contains(key)) QFile::remove(path);
}

void AvatarImageCache::finish(const QString& key, int width, const QImage& image) {
  const QString mk = memoryKey(key, width);
  // The mark goes and the image is stored before the signal, so a listener that calls state() sees
  // ready.
  _loading.remove(mk);
  // The cache takes ownership. A 96 x 96 picture at four bytes a pixel costs 36,864.
  _memory.insert(mk, new QImage(image), std::max<qint64>(1, image.sizeInBytes()));
  emit pictureChanged(key);
}

void AvatarImageCache::fail(const QString& key, const QList<int>& widths) {
  for (int w : widths) _loading.remove(memoryKey(key, w));
  _failed.insert(key);
  emit pictureChanged(key);
}

// The key is recorded first, so a write still under way for it is undone when it ends. A missing
// file counts as success; one that can't be removed throws. Decoded pictures under the key stay in
// memory.
void AvatarImageCache::removeFile(const QString& key) {
  _removedKeys.insert(key);
  _recent.remove(key);
  const QString path = fileFor(key);
  QFile file(path);
  if (!file.exists()) return;
  if (!file.remove()) throw std::runtime_error(("cannot remove " + path + ": " + file.errorString()).toStdString());
}

}  // namespace kit
