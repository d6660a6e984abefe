// The saved document reader (AppData): a refusal is a JSON syntax error or a
// JsonReadError. A document it reads is written again; that text must read
// back to a document that writes the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "models/app_data.h"

using namespace app;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json json;
  try {
    json = Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const Json::exception&) {
    return 0;
  }
  AppData document;
  try {
    document = AppData::fromJson(json);
  } catch (const JsonReadError&) {
    return 0;
  }
  const Json written = document.toJson();
  const AppData again = AppData::fromJson(Json::parse(written.dump()));
  FUZZ_CHECK(again.toJson() == written);
  return 0;
}
