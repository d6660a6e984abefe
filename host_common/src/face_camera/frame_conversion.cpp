/*
 * Converts BGRX camera images to tightly packed, opaque RGBA and estimates the brightness of such
 * an image from a sparse grid of pixels.
 */
#include "host_common/face_camera/frame_conversion.h"

#include <algorithm>
#include <cstring>

namespace host {
namespace {

// Swaps red and blue and sets alpha to 255: 0x00112233 becomes 0xFF332211.
inline uint32_t Swizzle(uint32_t bgrx) {
  return ((bgrx >> 16) & 0xFFu) | (bgrx & 0xFF00u) | ((bgrx & 0xFFu) << 16) | 0xFF000000u;
}

}  // namespace

void ConvertBgrxToRgba(const uint8_t* source, int width, int height, int stride, bool top_down, uint8_t* out) {
  // A stride below width * 4 counts as unpadded rows: width 640 with stride 0 gives 2560.
  const int64_t pitch = std::max<int64_t>(stride, int64_t{width} * 4);
  for (int r = 0; r < height; ++r) {
    // Bottom-up images are flipped: with height 480, output row 0 reads source row 479.
    const uint8_t* row = source + (top_down ? r : height - 1 - r) * pitch;
    uint8_t* target = out + int64_t{r} * width * 4;
    // 32-bit words in little-endian order (x86-64 here and on Windows): B G R X
    // -> R G B 255. Blocks of eight let the compiler use vector instructions.
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      uint32_t pixels[8];
      std::memcpy(pixels, row + x * 4, sizeof pixels);
      for (uint32_t& p : pixels) p = Swizzle(p);
      std::memcpy(target + x * 4, pixels, sizeof pixels);
    }
    // Handles what the blocks leave: for width 10, pixels 8 and 9.
    for (; x < width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + x * 4, 4);
      pixel = Swizzle(pixel);
      std::memcpy(target + x * 4, &pixel, 4);
    }
  }
}

int MeasureAverageLuma(const std::vector<uint8_t>& rgba, int width, int height) {
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return 0;
  // At 640x480 the steps are 20 and 15, which gives 32 x 32 samples.
  const int stepX = width > 32 ? width / 32 : 1;
  const int stepY = height > 32 ? height / 32 : 1;
  uint64_t sum = 0, count = 0;
  for (int y = 0; y < height; y += stepY) {
    for (int x = 0; x < width; x += stepX) {
      const uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
      // The weights add up to 1000, so the result stays within 0 to 255; pure red gives 76.
      sum += (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u;
      ++count;
    }
  }
  return count ? static_cast<int>(sum / count) : 0;
}

}  // namespace host
