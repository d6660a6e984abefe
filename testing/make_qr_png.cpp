// Draws a text as a QR code (libqrencode) in the middle of a white picture of
// the given size and writes it as a PNG: the picture a virtual camera shows.
//   make_qr_png TEXT WIDTH HEIGHT OUT.png [SHARE]
// SHARE: the percent of the shorter side the code takes with its quiet zone (80).
#include <png.h>
#include <qrencode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: make_qr_png TEXT WIDTH HEIGHT OUT.png [SHARE]\n");
    return 2;
  }
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  const int share = argc == 6 ? std::atoi(argv[5]) : 80;
  QRcode* code = QRcode_encodeString(argv[1], 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code || width <= 0 || height <= 0 || share <= 0 || share > 100) {
    std::fprintf(stderr, "make_qr_png: cannot draw the code\n");
    return 1;
  }
  // Modules of whole pixels with a quiet zone of four modules, as large as fits.
  const int modules = code->width + 8;
  const int scale = std::max(1, std::min(width, height) * share / 100 / modules);
  const int left = (width - modules * scale) / 2, top = (height - modules * scale) / 2;
  std::vector<unsigned char> gray(size_t(width) * height, 255);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      if (!(code->data[y * code->width + x] & 1)) continue;
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          const int px = left + (x + 4) * scale + dx, py = top + (y + 4) * scale + dy;
          if (px >= 0 && px < width && py >= 0 && py < height) gray[size_t(py) * width + px] = 0;
        }
      }
    }
  }
  QRcode_free(code);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GRAY;
  if (!png_image_write_to_file(&image, argv[4], 0, gray.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_qr_png: cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
