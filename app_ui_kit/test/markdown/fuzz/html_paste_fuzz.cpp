// Pasted HTML from other programs: the "HTML Format" fragment always lies
// inside the payload; the converter never throws or crashes on the payload or
// its fragment, and what it gives is never empty.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app_ui_kit/markdown/html_to_markdown.h"
#include "fuzz_check.h"
#include "host_common/html_clipboard_format.h"

namespace {

void convert(std::string_view bytes) {
  const std::optional<QString> markdown = kit::htmlToMarkdown(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
  FUZZ_CHECK(!markdown || !markdown->isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const auto fragment = host::HtmlFormatFragment(payload);
  if (fragment) {
    FUZZ_CHECK(fragment->data() >= payload.data() && fragment->data() + fragment->size() <= payload.data() + payload.size());
    convert(*fragment);
  }
  convert(payload);
  return 0;
}
