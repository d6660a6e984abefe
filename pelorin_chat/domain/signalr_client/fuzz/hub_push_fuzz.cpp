// Fuzzes what arrives over the SignalR hub: the input is the text of one
// WebSocket frame. Its records go through the hub message reader and, for a
// "message" invocation, the payload through PushIngest as the application
// runs them; the contracts are that nothing crashes, a record read nests
// within the limit of outside JSON and every result keeps its invariants
// (types and tags never empty, data always an object).
#include <cstddef>
#include <cstdint>
#include <string>

#include "app_core_kit/limited_json.h"
#include "fuzz_check.h"
#include "models/push_ingest.h"
#include "signalr_protocol.h"

namespace {

void checkResult(const app::PushIngestResult& r) {
  FUZZ_CHECK(!r.type || (!r.type->isEmpty() && *r.type == r.type->trimmed()));
  FUZZ_CHECK(!r.tag || !r.tag->isEmpty());
  FUZZ_CHECK(!r.data || r.data->is_object());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string buffer(reinterpret_cast<const char*>(data), size);
  QString error;
  (void)signalr::readNegotiateReply(buffer, &error);
  for (const std::string& record : signalr::takeRecords(buffer)) {
    const auto message = signalr::readHubMessage(record, &error);
    // A record read nests within the limit (nothing deeper reaches a recursive copy).
    FUZZ_CHECK(!message || app::jsonTextDepthWithin(record, app::kMaxOutsideJsonDepth));
    if (!message || message->type != 1 || message->arguments.empty()) continue;
    FUZZ_CHECK(message->arguments.is_array());
    nlohmann::json payload = message->arguments.front();
    if (payload.is_string()) {
      // As SignalRService reads a payload text: with the nesting limit of outside JSON.
      auto parsed = app::parseLimitedJson(payload.get_ref<const std::string&>());
      if (!parsed) continue;
      payload = std::move(*parsed);
    }
    if (!payload.is_object()) continue;
    checkResult(app::PushIngest::fromDataMap(payload));
    checkResult(app::PushIngest::mergeDeclaredType(QStringLiteral(" pel-message "), payload));
    const auto meta = app::PushIngest::metaValue(payload, QStringLiteral("msg-id"));
    FUZZ_CHECK(!meta || !meta->isEmpty());
  }
  return 0;
}
