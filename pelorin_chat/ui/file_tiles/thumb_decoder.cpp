#include "ui/file_tiles/thumb_decoder.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define THUMB_SCALE_SSE2 1
#endif

namespace app {

namespace {

// The reader of a file or of bytes; `buffer` holds the bytes while it reads.
void openReader(QImageReader& reader, QBuffer& buffer, const QString& path, const QByteArray& bytes) {
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  reader.setAllocationLimit(kThumbAllocationLimitMb);
  if (!bytes.isEmpty()) {
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
  } else {
    reader.setFileName(path);
  }
}

bool turnsQuarter(const QImageReader& reader) {
  return reader.transformation() & QImageIOHandler::TransformationRotate90;
}

// The JPEG decoder scales by 1/2, 1/4 or 1/8 in its inverse transform; a
// size between those it resamples with Qt's scaler, which spreads the work
// over the shared GUI thread pool and leaves the worker waiting for it.
// The largest of those divisors that keeps the picture at least `target`
// (in stored orientation), 1 when none does; 0 when it does not divide both
// sides, as the decoder's size would then differ from the one asked for.
int jpegDivisor(QSize stored, QSize target) {
  for (int d : {8, 4, 2})
    if (stored.width() / d >= target.width() && stored.height() / d >= target.height())
      return stored.width() % d == 0 && stored.height() % d == 0 ? d : 0;
  return 1;
}

// The source pixels each output pixel of an axis covers, with their shares
// of it in 1/256 that sum to 256; `stride` taps per output pixel, the ones
// past the covered pixels weighing 0.
struct AxisTaps {
  std::vector<int> first;
  std::vector<quint16> weights;
  int stride = 0;
};

AxisTaps axisTaps(int from, int to) {
  AxisTaps t;
  t.stride = from / to + 2;
  t.first.resize(size_t(to));
  t.weights.assign(size_t(to) * size_t(t.stride), 0);
  // Output pixel i covers [i * from, (i + 1) * from) and source pixel j
  // covers [j * to, (j + 1) * to), both in 1/to of a source pixel.
  for (int i = 0; i < to; ++i) {
    const qint64 lo = qint64(i) * from, hi = qint64(i + 1) * from;
    const int j0 = int(lo / to), j1 = int((hi - 1) / to);
    quint16* w = &t.weights[size_t(i) * size_t(t.stride)];
    int sum = 0, largest = 0;
    for (int j = j0; j <= j1; ++j) {
      const qint64 overlap = std::min(hi, qint64(j + 1) * to) - std::max(lo, qint64(j) * to);
      w[j - j0] = quint16((overlap * 256 + from / 2) / from);
      sum += w[j - j0];
      if (w[j - j0] > w[largest]) largest = j - j0;
    }
    w[largest] = quint16(w[largest] + 256 - sum);
    t.first[size_t(i)] = j0;
  }
  return t;
}

// The rows a pixel row of the output covers, weighed byte by byte into `acc`
// (sums of byte times weight, at most 255 * 256), then rounded into `out`.
void weighRows(const QImage& src, const AxisTaps& ys, int y, quint16* acc, uchar* out) {
  const int n = src.width() * 4;
  const quint16* wy = &ys.weights[size_t(y) * size_t(ys.stride)];
  for (int k = 0; k < ys.stride; ++k) {
    const quint16 weight = wy[k];
    if (k > 0 && weight == 0) continue;
    const int line = std::min(ys.first[size_t(y)] + k, src.height() - 1);
    const uchar* in = src.constScanLine(line);
    int b = 0;
#ifdef THUMB_SCALE_SSE2
    const __m128i wv = _mm_set1_epi16(short(weight)), zero = _mm_setzero_si128();
    for (; b + 16 <= n; b += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + b));
      __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), wv);
      __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), wv);
      if (k > 0) {
        lo = _mm_add_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + b)));
        hi = _mm_add_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + b + 8)));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + b), lo);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + b + 8), hi);
    }
#endif
    for (; b < n; ++b) acc[b] = quint16((k > 0 ? acc[b] : 0) + in[b] * weight);
  }
  int b = 0;
#ifdef THUMB_SCALE_SSE2
  const __m128i round = _mm_set1_epi16(128);
  for (; b + 16 <= n; b += 16) {
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + b)), round), 8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + b + 8)), round), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; b < n; ++b) out[b] = uchar((acc[b] + 128) >> 8);
}

// The four 8-bit channels of a pixel spread into 16-bit lanes, and back.
inline quint64 spread(quint32 p) {
  const quint64 v = p;
  return (v & 0xffu) | ((v & 0xff00u) << 8) | ((v & 0xff0000u) << 16) | ((v & 0xff000000u) << 24);
}
inline quint32 pack(quint64 v) {
  return quint32((v & 0xffu) | ((v >> 8) & 0xff00u) | ((v >> 16) & 0xff0000u) | ((v >> 24) & 0xff000000u));
}

// The covered pixels of a row weighed into each output pixel.
void weighColumns(const quint32* row, const AxisTaps& xs, const std::vector<quint16>& lanes, int width, quint32* out) {
#ifdef THUMB_SCALE_SSE2
  if (xs.stride == 3) {
    // Two taps in one register, the third beside it.
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
    for (int x = 0; x < width; ++x) {
      const quint32* p = row + xs.first[size_t(x)];
      const quint16* w = &lanes[size_t(x) * 16];
      const __m128i two = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
      const __m128i third = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[2])), zero),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8)));
      const __m128i sum = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(two, _mm_srli_si128(two, 8)), _mm_add_epi16(third, round)), 8);
      out[x] = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(sum, zero)));
    }
    return;
  }
#else
  (void)lanes;
#endif
  for (int x = 0; x < width; ++x) {
    const quint32* p = row + xs.first[size_t(x)];
    const quint16* w = &xs.weights[size_t(x) * size_t(xs.stride)];
    quint64 sum = 0x0080008000800080ull;
    for (int k = 0; k < xs.stride; ++k) sum += spread(p[k]) * w[k];
    out[x] = pack(sum >> 8);
  }
}

}  // namespace

QImage boxDownscale(const QImage& source, QSize size) {
  const QSize from = source.size();
  if (size.isEmpty() || size.width() > from.width() || size.height() > from.height() ||
      from.width() / size.width() > 64 || from.height() / size.height() > 64)
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage::Format format = source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  const QImage src = source.format() == format ? source : source.convertToFormat(format);
  QImage out(size, format);
  if (out.isNull()) return out;
  out.setDevicePixelRatio(source.devicePixelRatio());
  const AxisTaps xs = axisTaps(from.width(), size.width());
  const AxisTaps ys = axisTaps(from.height(), size.height());
  // Each output pixel's first two weights, each four times, then the third.
  std::vector<quint16> lanes;
  if (xs.stride == 3) {
    lanes.resize(size_t(size.width()) * 16);
    for (int x = 0; x < size.width(); ++x)
      for (int lane = 0; lane < 16; ++lane)
        lanes[size_t(x) * 16 + size_t(lane)] = lane < 12 ? xs.weights[size_t(x) * 3 + size_t(lane / 4)] : 0;
  }
  std::vector<quint16> acc(size_t(from.width()) * 4);
  std::vector<quint32> row(size_t(from.width()) + size_t(xs.stride), 0);  // taps of weight 0 may read past the end
  for (int y = 0; y < size.height(); ++y) {
    weighRows(src, ys, y, acc.data(), reinterpret_cast<uchar*>(row.data()));
    weighColumns(row.data(), xs, lanes, size.width(), reinterpret_cast<quint32*>(out.scanLine(y)));
  }
  return out;
}

QSize probeImageSize(const QString& path, const QByteArray& bytes) {
  QImageReader reader;
  QBuffer buffer;
  openReader(reader, buffer, path, bytes);
  const QSize size = reader.size();
  if (!size.isValid()) return {};
  return turnsQuarter(reader) ? size.transposed() : size;
}

ThumbDecodeResult decodeThumb(const ThumbDecodeRequest& request) {
  ThumbDecodeResult out;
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
  out.natural = shown;
  // A reader that cannot scale while decoding builds the full picture first:
  // refuse what the limit would refuse before anything is allocated.
  if (!reader.supportsOption(QImageIOHandler::ScaledSize) &&
      qint64(stored.width()) * stored.height() * 4 > qint64(kThumbAllocationLimitMb) * 1024 * 1024) {
    out.error = QStringLiteral("picture too large: %1x%2").arg(stored.width()).arg(stored.height());
    return out;
  }
  QSize target = shown;
  const QSize& l = request.limit;
  if (l.width() > 0 && shown.width() > l.width())
    target = QSize(l.width(), std::max(1, int(std::lround(qreal(shown.height()) * l.width() / shown.width()))));
  else if (l.height() > 0 && shown.height() > l.height())
    target = QSize(std::max(1, int(std::lround(qreal(shown.width()) * l.height() / shown.height()))), l.height());
  const QSize storedTarget = quarter ? target.transposed() : target;
  // JPEG: decode at the transform's scale and resample here, on the worker.
  const int divisor = target != shown && reader.format() == "jpeg" ? jpegDivisor(stored, storedTarget) : 0;
  if (divisor > 1) reader.setScaledSize(stored / divisor);
  else if (divisor == 0 && target != shown) reader.setScaledSize(storedTarget);
  QImage image = reader.read();
  if (image.isNull()) {
    out.error = reader.errorString();
    return out;
  }
  // Formats the raster painter blits without converting.
  image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (divisor > 0 && image.size() != target) image = boxDownscale(image, target);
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
  _order.splice(_order.begin(), _order, *it);
  return &(*it)->image;
}

void ThumbImageCache::put(const QString& key, QImage image) {
  _failed.remove(key);
  if (const auto it = _index.find(key); it != _index.end()) {
    _bytes -= (*it)->image.sizeInBytes();
    _order.erase(*it);
    _index.erase(it);
  }
  _bytes += image.sizeInBytes();
  _order.push_front({key, std::move(image)});
  _index.insert(key, _order.begin());
  while (_bytes > _budget && _order.size() > 1) {
    _bytes -= _order.back().image.sizeInBytes();
    _index.remove(_order.back().key);
    _order.pop_back();
  }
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

ThumbDecodeQueue::~ThumbDecodeQueue() { _pool.waitForDone(); }

void ThumbDecodeQueue::request(const QString& key, ThumbDecodeRequest request, QObject* receiver, Done done) {
  if (const QImage* cached = _cache.find(key)) {
    ThumbDecodeResult hit;
    hit.image = *cached;
    if (done) done(hit);
    return;
  }
  const bool running = _waiters.contains(key);
  _waiters[key].append({receiver, std::move(done)});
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
  const QList<Waiter> waiters = _waiters.take(key);
  for (const Waiter& w : waiters)
    if (w.receiver && w.done) w.done(result);
}

}  // namespace app
