/*
 * Turns PNG bytes into raw pixel rows, or gives nothing so that the caller can fall back. Both
 * public readers first run scanHeader, which walks the chunks, accepts or refuses the layout and
 * adds up the IDAT sizes without inflating anything. readPngStill then walks the chunks again to
 * check and join the IDAT data, inflates it in one call and undoes the row filters from the top.
 * No state is kept between calls.
 */
#include "utils/png_still_reader.h"

#include <cstring>
#include <libdeflate.h>
#include <memory>

namespace app {

namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// As the general image reader: larger pictures are not decoded.
constexpr qint64 kMaxRawBytes = 256LL * 1024 * 1024;
// Deflate gives at most 1032 bytes for one of its input (a run of 258 bytes
// in two bits), so data that claims more is damaged: refused before the
// rows are allocated.
constexpr qint64 kMaxInflateRatio = 1032;

quint32 bigEndian32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

struct Chunk {
  const unsigned char* type;  // 4 bytes, then the data, then the CRC
  quint32 length;
  const unsigned char* data() const { return type + 4; }
  bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
  // The CRC covers the four type bytes and the data, not the length field. This reads past the
  // data, so it needs a chunk whose length forEachChunk has already checked.
  bool crcMatches() const { return libdeflate_crc32(0, type, 4 + size_t(length)) == bigEndian32(data() + length); }
};

// Walks the chunks; false when they do not reach IEND inside the bytes.
template <class Visit>
bool forEachChunk(const QByteArray& bytes, Visit visit) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qint64 size = bytes.size();
  if (size < 8 || std::memcmp(p, kPngSignature, 8) != 0) return false;
  qint64 at = 8;
  // A chunk takes 12 bytes besides its data: length, type and CRC. With IHDR at 8 and 13 data
  // bytes, the next chunk starts at 8 + 12 + 13 = 33.
  while (at + 12 <= size) {
    const Chunk chunk{p + at + 4, bigEndian32(p + at)};
    // The length is checked against what remains before the visitor sees the chunk, so visitors
    // may read all of its data.
    if (qint64(chunk.length) > size - at - 12) return false;
    if (!visit(chunk)) return false;
    if (chunk.is("IEND")) return true;
    at += 12 + qint64(chunk.length);
  }
  return false;
}

struct Header {
  PngStill still;
  qint64 idatBytes = 0;
  bool taken = false;
};

Header scanHeader(const QByteArray& bytes) {
  Header h;
  bool first = true, ok = true;
  const bool complete = forEachChunk(bytes, [&](const Chunk& c) {
    if (first) {
      first = false;
      if (!c.is("IHDR") || c.length != 13 || !c.crcMatches()) return ok = false;
      const unsigned char* d = c.data();
      const quint32 w = bigEndian32(d), ht = bigEndian32(d + 4);
      const int depth = d[8], colour = d[9], compression = d[10], filter = d[11], interlace = d[12];
      if (w == 0 || ht == 0 || w > 65535 || ht > 65535 || depth != 8 || (colour != 2 && colour != 6) ||
          compression != 0 || filter != 0 || interlace != 0) {
        return ok = false;
      }
      h.still.width = int(w);
      h.still.height = int(ht);
      h.still.channels = colour == 6 ? 4 : 3;
      return true;
    }
    // A stored orientation or a chunk this reader does not know to be harmless.
    const bool critical = (c.type[0] & 0x20) == 0;
    if (c.is("eXIf") || (critical && !c.is("IDAT") && !c.is("IEND"))) return ok = false;
    if (c.is("IDAT")) h.idatBytes += c.length;
    return true;
  });
  const qint64 rawBytes = qint64(h.still.stride()) * h.still.height;
  // For 1000 x 1000 RGB the rows take 3001 x 1000 = 3,001,000 bytes, so fewer than 2,907 IDAT
  // bytes are refused; the extra 1024 gives slack to tiny pictures.
  h.taken = complete && ok && h.idatBytes > 0 && rawBytes <= kMaxRawBytes && rawBytes <= h.idatBytes * kMaxInflateRatio + 1024;
  return h;
}

// Predicts a byte from left (a), above (b) and upper left (c): whichever is nearest to a + b - c,
// ties going to a, then b. For 10, 20 and 15 the estimate is 15, so c is taken.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the row's filter in place; prior is the row above (unfiltered) or null.
template <int Bpp>
bool unfilterRow(unsigned char* row, const unsigned char* prior, qsizetype n) {
  unsigned char* x = row + 1;
  const unsigned char* up = prior ? prior + 1 : nullptr;
  switch (row[0]) {
    case 0:
      return true;
    case 1:
      // The first Bpp bytes have no left neighbour and are stored as they are. The loop must run
      // forward, because x[i - Bpp] has to be restored already.
      for (qsizetype i = Bpp; i < n; ++i) x[i] = static_cast<unsigned char>(x[i] + x[i - Bpp]);
      return true;
    case 2:
      if (up) {
        for (qsizetype i = 0; i < n; ++i) x[i] = static_cast<unsigned char>(x[i] + up[i]);
      }
      return true;
    case 3:
      for (qsizetype i = 0; i < n; ++i) {
        const int left = i >= Bpp ? x[i - Bpp] : 0;
        // Summed as int to keep the ninth bit: 200 and 100 average to 150, where byte arithmetic
        // would give 22.
        x[i] = static_cast<unsigned char>(x[i] + ((left + (up ? up[i] : 0)) >> 1));
      }
      return true;
    case 4:
      for (qsizetype i = 0; i < n; ++i) {
        const int left = i >= Bpp ? x[i - Bpp] : 0;
        const int above = up ? up[i] : 0;
        const int corner = up && i >= Bpp ? up[i - Bpp] : 0;
        x[i] = static_cast<unsigned char>(x[i] + paeth(left, above, corner));
      }
      return true;
    default:
      return false;
  }
}

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

std::optional<PngStill> readPngStillHeader(const QByteArray& bytes) {
  Header h = scanHeader(bytes);
  if (!h.taken) return std::nullopt;
  return std::move(h.still);
}

std::optional<PngStill> readPngStill(const QByteArray& bytes, int rowsNeeded) {
  Header h = scanHeader(bytes);
  if (!h.taken) return std::nullopt;
  PngStill still = std::move(h.still);
  std::vector<unsigned char> zlib;
  zlib.reserve(size_t(h.idatBytes));
  bool intact = true;
  forEachChunk(bytes, [&](const Chunk& c) {
    if (c.is("IDAT")) {
      if (!c.crcMatches()) return intact = false;
      zlib.insert(zlib.end(), c.data(), c.data() + c.length);
    }
    return true;
  });
  if (!intact) return std::nullopt;
  const size_t rawSize = size_t(still.stride()) * size_t(still.height);
  still.raw.resize(rawSize);
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(libdeflate_alloc_decompressor());
  if (!inflater) return std::nullopt;
  size_t produced = 0;
  // Output shorter than the header promises counts as damage; longer output does not fit the
  // buffer and fails too.
  if (libdeflate_zlib_decompress(inflater.get(), zlib.data(), zlib.size(), still.raw.data(), rawSize, &produced) !=
          LIBDEFLATE_SUCCESS ||
      produced != rawSize) {
    return std::nullopt;
  }
  const int rows = std::min(std::max(rowsNeeded, 0), still.height);
  const qsizetype n = qsizetype(still.width) * still.channels;
  // Top to bottom, because a filter may refer to the restored row above. The filter bytes of rows
  // past the last one needed go unchecked.
  for (int y = 0; y < rows; ++y) {
    unsigned char* row = still.raw.data() + y * still.stride();
    const unsigned char* prior = y > 0 ? row - still.stride() : nullptr;
    const bool ok = still.channels == 4 ? unfilterRow<4>(row, prior, n) : unfilterRow<3>(row, prior, n);
    if (!ok) return std::nullopt;
  }
  still.rowsReady = rows;
  return still;
}

}  // namespace app
