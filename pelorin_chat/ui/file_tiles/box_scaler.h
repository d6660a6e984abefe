#pragma once
// Pictures made smaller by averaging the area each output pixel covers, in
// 32-bit pixels with SSE2 where there is. A decoder may feed the source rows
// in order as it makes them, into a ring of rows, so the full-size picture is
// never kept; another thread may do the shrinking meanwhile (rowAt is safe to
// call from any thread, the rest from one).

#include <QImage>
#include <QSize>
#include <vector>

namespace app {

// The source pixels each output pixel of an axis covers, with their shares
// of it in 1/256 that sum to 256; `stride` taps per output pixel, the ones
// past the covered pixels weighing 0.
struct BoxAxisTaps {
  std::vector<int> first;
  std::vector<quint16> weights;
  int stride = 0;
};

class BoxScaler {
 public:
  // `format`: RGB32 or ARGB32_Premultiplied, of the rows given and of the
  // result. `to` is at most `from` on each side and at least 1/64 of it.
  // `spareRows`: source rows kept beyond the few one output row covers, so a
  // decoder on another thread can write ahead.
  BoxScaler(QSize from, QSize to, QImage::Format format, int spareRows = 0);
  // The result could not be allocated.
  bool isNull() const { return _out.isNull(); }
  int ringRows() const { return _ringRows; }

  // Where source row `row` goes (from.width() pixels); it may be written once
  // the rows ringRows() before it are no longer needed (firstNeeded).
  uchar* rowAt(int row);
  // Source rows [0, count) are written: the output rows they complete are made.
  void rowsWritten(int count);
  // The oldest source row an output row still to make reads.
  int firstNeeded() const;
  // The result, once every source row is written.
  QImage takeResult() { return std::move(_out); }

  // Every row of `source`, read in place.
  void scaleWhole(const QImage& source);

 private:
  template <typename LineAt>
  void makeRow(int y, LineAt lineAt);

  QSize _from, _to;
  BoxAxisTaps _xs, _ys;
  std::vector<int> _lastRow;       // per output row: the last source row it needs
  std::vector<quint16> _lanes;     // three-tap columns: each pixel's weights laid out for SSE2
  std::vector<quint16> _acc;       // one source row's weighted sums
  std::vector<quint32> _weighed;   // one source-width row after the row pass
  std::vector<uchar> _ring;        // the last `_ringRows` source rows
  qsizetype _rowBytes = 0;
  int _ringRows = 0, _rowsOut = 0;
  bool _same = false;  // same size: rows go straight to the result
  QImage _out;
};

// `image` made smaller to `size` on the calling thread; as RGB32, or
// premultiplied ARGB32 when it has alpha. Enlarging and shrinking over 64
// times go to Qt's smooth scaler.
QImage boxDownscale(const QImage& image, QSize size);

}  // namespace app
