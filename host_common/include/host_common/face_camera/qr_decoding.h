#pragma once
// QR codes in a camera frame (zxing-cpp), Qt-free for the host.

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// The texts (UTF-8) of the QR codes in packed RGBA pixels (width x 4 bytes a
// row), in the reader's order. A frame without a code is read once more with
// its brightness inverted (light codes on dark). Empty without pixels, for a
// size of 0 and when the reader throws.
std::vector<std::string> DecodeQrCodes(const uint8_t* pixels, int width, int height);

}  // namespace host
