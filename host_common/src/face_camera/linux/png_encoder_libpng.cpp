// The PNG of a picture through libpng: 8-bit RGB, the alpha dropped row by
// row while writing. The image data is stored without compression and
// without row filters: zlib's fastest level still takes about 80 ms for a
// full-HD still here, stored about 10 ms. The file is only carried to the
// application, which makes the face photo from it.
#include <png.h>

#include <csetjmp>

#include "host_common/face_camera/png_encoder.h"

namespace host {
namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodeRgbaAsPng(const std::vector<uint8_t>& rgba, int width, int height) {
  std::vector<uint8_t> out;
  if (width <= 0 || height <= 0 || rgba.size() < size_t(width) * size_t(height) * 4) return out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  std::vector<uint8_t> row(size_t(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  out.reserve(size_t(width) * 3 * size_t(height) + size_t(height) * 8 + 4096);
  png_set_write_fn(png, &out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 0);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = rgba.data() + size_t(y) * size_t(width) * 4;
    for (int x = 0; x < width; ++x) {
      row[size_t(x) * 3] = source[x * 4];
      row[size_t(x) * 3 + 1] = source[x * 4 + 1];
      row[size_t(x) * 3 + 2] = source[x * 4 + 2];
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace host
