// The share payload reader: a refusal is no value (it never throws); a
// payload it reads is written again and must read back the same items.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "host_common/share_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto items = host::ParseSharePayload(text);
  if (!items) return 0;
  FUZZ_CHECK(!items->empty());
  const auto again = host::ParseSharePayload(host::BuildSharePayloadJson(*items));
  FUZZ_CHECK(again && again->size() == items->size());
  for (size_t i = 0; i < items->size(); ++i) {
    FUZZ_CHECK((*again)[i].path == (*items)[i].path);
    FUZZ_CHECK((*again)[i].type == (*items)[i].type);
    FUZZ_CHECK((*again)[i].mimeType == (*items)[i].mimeType);
  }
  // Only stats the named files: never creates, opens or removes one.
  const auto received = host::ValidateReceivedPayload(text);
  FUZZ_CHECK(!received || received->size() <= items->size());
  return 0;
}
