#include "ui/file_tiles/box_scaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define THUMB_SCALE_SSE2 1
#endif

namespace app {

namespace {

BoxAxisTaps axisTaps(int from, int to) {
  BoxAxisTaps t;
  t.stride = from / to + 2;
  t.first.resize(size_t(to));
  t.weights.assign(size_t(to) * size_t(t.stride), 0);
  // Output pixel i covers [i * from, (i + 1) * from) and source pixel j
  // covers [j * to, (j + 1) * to), both in 1/to of a source pixel.
  for (int i = 0; i < to; ++i) {
    const qint64 lo = qint64(i) * from, hi = qint64(i + 1) * from;
    const int j0 = int(lo / to), j1 = int((hi - 1) / to);
    quint16* w = &t.weights[size_t(i) * size_t(t.stride)];
    // Each weight is the rounded share covered so far less the one before
    // it: none is negative and they sum to 256 exactly, at any ratio.
    qint64 before = 0;
    for (int j = j0; j <= j1; ++j) {
      const qint64 covered = std::min(hi, qint64(j + 1) * to) - lo;
      const qint64 upTo = (covered * 256 + from / 2) / from;
      w[j - j0] = quint16(upTo - before);
      before = upTo;
    }
    t.first[size_t(i)] = j0;
  }
  return t;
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
void weighColumns(const quint32* row, const BoxAxisTaps& xs, const std::vector<quint16>& lanes, int width, quint32* out) {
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

BoxScaler::BoxScaler(QSize from, QSize to, QImage::Format format, int spareRows)
    : _from(from), _to(to), _rowBytes(qsizetype(from.width()) * 4), _same(from == to), _out(to, format) {
  if (_out.isNull() || _same) return;
  _xs = axisTaps(from.width(), to.width());
  _ys = axisTaps(from.height(), to.height());
  // An output row reads at most `stride` consecutive source rows.
  _ringRows = _ys.stride + std::max(spareRows, 0);
  _lastRow.resize(size_t(to.height()));
  for (int y = 0; y < to.height(); ++y) {
    int last = 0;
    for (int k = 0; k < _ys.stride; ++k)
      if (_ys.weights[size_t(y) * size_t(_ys.stride) + size_t(k)] != 0) last = k;
    _lastRow[size_t(y)] = std::min(_ys.first[size_t(y)] + last, from.height() - 1);
  }
  // Each output pixel's first two weights, each four times, then the third.
  if (_xs.stride == 3) {
    _lanes.resize(size_t(to.width()) * 16);
    for (int x = 0; x < to.width(); ++x)
      for (int lane = 0; lane < 16; ++lane)
        _lanes[size_t(x) * 16 + size_t(lane)] = lane < 12 ? _xs.weights[size_t(x) * 3 + size_t(lane / 4)] : 0;
  }
  _acc.resize(size_t(_rowBytes));
  _ring.resize(size_t(_rowBytes) * size_t(_ringRows));
  _weighed.assign(size_t(from.width()) + size_t(_xs.stride), 0);  // taps of weight 0 may read past the end
}

// The source rows output row `y` covers, weighed byte by byte into `_acc`
// (sums of byte times weight, at most 255 * 256), rounded, then weighed
// across into the result's row.
template <typename LineAt>
void BoxScaler::makeRow(int y, LineAt lineAt) {
  const int n = int(_rowBytes);
  quint16* acc = _acc.data();
  uchar* out = reinterpret_cast<uchar*>(_weighed.data());
  const quint16* wy = &_ys.weights[size_t(y) * size_t(_ys.stride)];
  for (int k = 0; k < _ys.stride; ++k) {
    const quint16 weight = wy[k];
    if (k > 0 && weight == 0) continue;
    const uchar* in = lineAt(std::min(_ys.first[size_t(y)] + k, _from.height() - 1));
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
  weighColumns(_weighed.data(), _xs, _lanes, _to.width(), reinterpret_cast<quint32*>(_out.scanLine(y)));
}

uchar* BoxScaler::rowAt(int row) {
  if (_same) return _out.scanLine(std::clamp(row, 0, _to.height() - 1));
  return _ring.data() + qsizetype(row % _ringRows) * _rowBytes;
}

void BoxScaler::rowsWritten(int count) {
  if (_same) return;
  const auto lineAt = [this](int line) { return rowAt(line); };
  while (_rowsOut < _to.height() && _lastRow[size_t(_rowsOut)] < count) makeRow(_rowsOut++, lineAt);
}

int BoxScaler::firstNeeded() const {
  if (_same || _rowsOut >= _to.height()) return _from.height();
  return _ys.first[size_t(_rowsOut)];
}

void BoxScaler::scaleWhole(const QImage& source) {
  if (_same) {
    for (int y = 0; y < _to.height(); ++y) std::memcpy(_out.scanLine(y), source.constScanLine(y), size_t(_rowBytes));
    return;
  }
  for (int y = 0; y < _to.height(); ++y) makeRow(y, [&source](int line) { return source.constScanLine(line); });
}

QImage boxDownscale(const QImage& source, QSize size) {
  const QSize from = source.size();
  if (size.isEmpty() || size.width() > from.width() || size.height() > from.height() ||
      from.width() / size.width() > 64 || from.height() / size.height() > 64)
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage::Format format = source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  BoxScaler scaler(from, size, format);
  if (scaler.isNull()) return {};
  scaler.scaleWhole(source.format() == format ? source : source.convertToFormat(format));
  QImage out = scaler.takeResult();
  out.setDevicePixelRatio(source.devicePixelRatio());
  return out;
}

}  // namespace app
