// The upload host's JSON reply, read as outside input: the first byte picks
// the reply mapping (none, or the camel-case names), the rest is the body. A
// refusal is a FileTransferException with the code -1, never another
// exception or a crash; a reply read has a non-empty upload id.
#include <cstddef>
#include <cstdint>

#include "data/file_transfer/file_uploader_service.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::optional<app::vcapp::FileUploadResponseMapping> mapping;
  if (data[0] & 1) {
    mapping = app::vcapp::FileUploadResponseMapping{QStringLiteral("fileId"), QStringLiteral("uploadId"), QStringLiteral("url"),
                                               QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("size")};
  }
  const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  try {
    const app::UploadedFile file = app::FileUploaderService::parseUploadResponse(body, mapping, 100, QStringLiteral("local.bin"));
    FUZZ_CHECK(!file.uploadId.isEmpty());
    FUZZ_CHECK(!file.fileName.isEmpty() || body.contains(mapping ? "\"name\"" : "\"original_filename\""));
  } catch (const app::FileTransferException& e) {
    FUZZ_CHECK(e.code() == -1);
  }
  return 0;
}
