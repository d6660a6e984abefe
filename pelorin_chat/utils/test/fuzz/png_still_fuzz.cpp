// The fast PNG reader of camera stills on any bytes: it refuses or gives a
// still whose rows are all there, never reads or writes past the bytes, and
// agrees with its header reader.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "utils/png_still_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto header = app::readPngStillHeader(bytes);
  const auto still = app::readPngStill(bytes, 1 << 16);
  FUZZ_CHECK(!still || header);
  if (still) {
    FUZZ_CHECK(still->width == header->width && still->height == header->height);
    FUZZ_CHECK(still->raw.size() == size_t(still->stride()) * size_t(still->height));
    FUZZ_CHECK(still->rowsReady == still->height);
  }
  return 0;
}
