// The cross-build has no zxing-cpp for mingw-w64 yet: frames find no codes.
#include "host_common/face_camera/qr_decoding.h"

namespace host {

std::vector<std::string> DecodeQrCodes(const uint8_t*, int, int) { return {}; }

}  // namespace host
