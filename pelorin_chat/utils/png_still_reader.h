#pragma once
// A fast reader for the PNG stills of the face camera: 8-bit RGB or RGBA, not
// interlaced, without an orientation chunk. The image data is inflated in one
// pass (libdeflate) and unfiltered only down to the last row that is needed.
// Any other or damaged PNG gives nothing, and the caller decodes it with the
// general image reader instead.

#include <QByteArray>
#include <optional>
#include <vector>

namespace app {

struct PngStill {
  int width = 0;
  int height = 0;
  int channels = 3;  // 3: R, G, B; 4: R, G, B, A
  // The inflated rows, each a filter byte and width x channels bytes; rows
  // below rowsReady are still filtered.
  std::vector<unsigned char> raw;
  int rowsReady = 0;
  qsizetype stride() const { return 1 + qsizetype(width) * channels; }
  const unsigned char* row(int y) const { return raw.data() + y * stride() + 1; }
};

// The header's size when the bytes are a PNG this reader takes, else nothing.
std::optional<PngStill> readPngStillHeader(const QByteArray& bytes);

// The still with rows 0 .. rowsNeeded - 1 unfiltered (all rows when
// rowsNeeded is at least the height); nothing when readPngStillHeader gives
// nothing or the data is damaged (checksums, sizes, filter types).
std::optional<PngStill> readPngStill(const QByteArray& bytes, int rowsNeeded);

}  // namespace app
