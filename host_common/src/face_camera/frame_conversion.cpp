#include "host_common/face_camera/frame_conversion.h"

#include <algorithm>

namespace host {

void ConvertBgrxToRgba(const uint8_t* source, int width, int height, int stride, bool top_down, uint8_t* out) {
  const int64_t pitch = std::max<int64_t>(stride, int64_t{width} * 4);
  for (int r = 0; r < height; ++r) {
    const uint8_t* row = source + (top_down ? r : height - 1 - r) * pitch;
    uint8_t* target = out + int64_t{r} * width * 4;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + x * 4;
      uint8_t* q = target + x * 4;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = 255;
    }
  }
}

int MeasureAverageLuma(const std::vector<uint8_t>& rgba, int width, int height) {
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return 0;
  const int stepX = width > 32 ? width / 32 : 1;
  const int stepY = height > 32 ? height / 32 : 1;
  uint64_t sum = 0, count = 0;
  for (int y = 0; y < height; y += stepY) {
    for (int x = 0; x < width; x += stepX) {
      const uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
      sum += (299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u;
      ++count;
    }
  }
  return count ? static_cast<int>(sum / count) : 0;
}

}  // namespace host
