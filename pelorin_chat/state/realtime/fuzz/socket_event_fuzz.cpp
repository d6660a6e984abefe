// Fuzzes what arrives over the socket: the input is one Engine.IO frame.
// An event packet's payload goes through the socket service's conversion and
// the message pipeline as the application runs them; the contracts are that
// nothing crashes, a refused payload gives the empty result, and a result
// never carries ids or texts past their caps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domain/realtime/socket_io_service.h"
#include "domain/socket_io_client/sio_packet.h"
#include "fuzz_check.h"
#include "state/realtime/socket_chat_message_pipeline.h"

namespace {

void checkResult(const app::SocketChatMessageResult& r) {
  for (const auto& e : r.events) {
    std::visit(
        [](const auto& ev) {
          if constexpr (requires { ev.chatId; }) FUZZ_CHECK(ev.chatId.size() <= app::kMaxIdLength && !ev.chatId.isEmpty());
        },
        e);
  }
  if (r.optimistic) {
    FUZZ_CHECK((*r.optimistic)->text.size() <= app::kMaxTextLength);
    FUZZ_CHECK(!(*r.optimistic)->id.isEmpty() && (*r.optimistic)->id.size() <= app::kMaxIdLength);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view frame(reinterpret_cast<const char*>(data), size);
  const auto eio = sio::readEioPacket(frame);
  if (!eio) return 0;
  if (eio->type == sio::EioType::open) {
    (void)sio::readHandshake(eio->data);
    return 0;
  }
  if (eio->type != sio::EioType::message) return 0;
  const auto packet = sio::readSioPacket(eio->data);
  if (!packet || packet->type != sio::SioType::event) return 0;
  FUZZ_CHECK(packet->data.is_array() && !packet->data.empty() && packet->data.front().is_string());
  const nlohmann::json arg = packet->data.size() > 1 ? packet->data[1] : nlohmann::json();
  const auto payload = app::SocketIoService::toPayload(arg);
  (void)app::SocketIoService::describe(arg);
  if (!payload) return 0;
  FUZZ_CHECK(payload->is_object());

  QList<app::PelorinContact> contacts{app::PelorinContact{"ann", "Ann", {}, {}, {}}};
  app::SocketPayloadContext ctx;
  ctx.accountInternalId = 1001;
  ctx.accountQrId = "alice";
  ctx.contacts = &contacts;
  ctx.socketUserId = "alice";
  ctx.cachedPublicId = [](qint64 n) -> std::optional<QString> {
    if (n == 1002) return QString("bob");
    return std::nullopt;
  };
  ctx.startResolve = [](qint64) {};
  const app::SocketChatMessagePipeline pipeline(
      [&ctx]() -> const app::SocketPayloadContext& { return ctx; },
      [&ctx](const app::Payload& p) { return app::tryReactionsFromSocketPayload(p, ctx, app::DateTime::utc(0)); },
      [](const QString&) {});
  const bool acceptable = app::payloadAcceptable(*payload);
  for (const auto& r : {pipeline.applyChatMessageAction(*payload), pipeline.applySystemNotification(*payload),
                        pipeline.applyTrivial(*payload, app::SocketChatMessagePipeline::Trivial::updated)}) {
    FUZZ_CHECK(acceptable || r.isNoop());
    checkResult(r);
  }
  (void)app::pickChatIdFromPayload(*payload);
  return 0;
}
