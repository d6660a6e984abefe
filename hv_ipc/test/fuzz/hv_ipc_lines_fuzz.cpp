// The companion's bytes: framed in chunks of any size they give the same
// lines and the same end as framed at once; every line is strict UTF-8
// without terminators; classifying and decoding a line never fails other
// than with a decoding error, and a decoded record reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "hv_ipc/line_stream.h"
#include "hv_ipc/protocol.h"

namespace {

struct Framed {
  std::vector<std::string> lines;
  int outcome = 0;  // 0 open, 1 done, 2 malformed, 3 too long
};

Framed frame(std::string_view bytes, std::size_t chunk) {
  Framed out;
  app::LinesFromBytes lines = app::linesFromBytes({
      .line = [&](std::string line) { out.lines.push_back(std::move(line)); },
      .error = [&](app::HvLineError e) { out.outcome = e == app::HvLineError::malformedUtf8 ? 2 : 3; },
      .done = [&] { out.outcome = 1; },
  });
  for (std::size_t at = 0; at < bytes.size(); at += chunk) lines.add(bytes.substr(at, chunk));
  lines.close();
  return out;
}

template <typename Record>
void readsBack(const app::HvJson& result) {
  try {
    const Record record = Record::fromJson(result);
    FUZZ_CHECK(Record::fromJson(record.toJson()).toJson() == record.toJson());
  } catch (const app::HvIpcDecodeError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 17;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Framed whole = frame(bytes, bytes.size() + 1);
  const Framed pieces = frame(bytes, chunk);
  FUZZ_CHECK(whole.lines == pieces.lines && whole.outcome == pieces.outcome);
  for (const std::string& line : whole.lines) {
    FUZZ_CHECK(app::hvIsStrictUtf8(line) && line.find_first_of("\r\n") == std::string::npos);
    const app::HvIpcIncoming incoming = app::classifyHvIpcLine(line);
    if (const auto* response = std::get_if<app::HvIpcResponse>(&incoming)) {
      FUZZ_CHECK(response->code.has_value() == response->message.has_value());
      FUZZ_CHECK(response->result.is_object());
      readsBack<app::HvHelloResult>(response->result);
      readsBack<app::HvProfile>(response->result);
      readsBack<app::HvDecryptResult>(response->result);
      readsBack<app::HvEncryptFileResult>(response->result);
      readsBack<app::HvDecryptFileResult>(response->result);
      readsBack<app::HvPeerInfoResult>(response->result);
    } else if (const auto* event = std::get_if<app::HvIpcEvent>(&incoming)) {
      FUZZ_CHECK(!event->event.isEmpty() && event->params.is_object());
    }
  }
  return 0;
}
