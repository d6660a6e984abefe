#pragma once
// Encodes packed RGBA pixels (alpha dropped) as an 8-bit RGB PNG file with
// the encoder's default options; empty on failure. One implementation per
// platform: libpng (linux/), the Windows Imaging Component (win32/).

#include <cstdint>
#include <vector>

namespace host {

std::vector<uint8_t> EncodeRgbaAsPng(const std::vector<uint8_t>& rgba, int width, int height);

}  // namespace host
