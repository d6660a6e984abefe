#include "sharewell/sharewell.h"

#include <iostream>
#include <mutex>

#include "host_common/share_payload.h"

namespace sharewell {
namespace {

struct Slot {
  std::mutex mutex;
  std::optional<std::string> text;
};

Slot& InitialSlot() {
  static Slot slot;
  return slot;
}

// A share that arrives while an earlier one is still unread joins it: the slot
// then holds the items of both, oldest first, so neither is lost.
void KeepShare(const std::vector<host::SharedItem>& incoming) {
  Slot& slot = InitialSlot();
  std::lock_guard lock(slot.mutex);
  std::vector<host::SharedItem> items;
  if (slot.text) {
    if (auto earlier = host::ParseSharePayload(*slot.text)) items = std::move(*earlier);
  }
  items.insert(items.end(), incoming.begin(), incoming.end());
  slot.text = host::BuildSharePayloadJson(items);
}

}  // namespace

void SetInitialMedia(const char* payload) {
  if (!payload) return;
  Slot& slot = InitialSlot();
  std::lock_guard lock(slot.mutex);
  slot.text = std::string(payload);
}

std::optional<std::string> InitialMedia() {
  Slot& slot = InitialSlot();
  std::lock_guard lock(slot.mutex);
  return slot.text;
}

void ResetInitialMedia() {
  Slot& slot = InitialSlot();
  std::lock_guard lock(slot.mutex);
  slot.text.reset();
}

void Sharewell::RegisterWithRegistrar(engine::PluginRegistrar* registrar) {
  registrar->AddPlugin(std::make_unique<Sharewell>(registrar));
}

Sharewell::Sharewell(engine::PluginRegistrar* registrar)
    : _registrar(registrar),
      _methods(*registrar->messenger(), kShareReceiverChannel),
      _media(*registrar->messenger(), kShareMediaChannel) {
  _delegateId = registrar->RegisterTopLevelWindowProcDelegate(
      [this](const engine::WindowMessage& message) { return HandleCopyData(message); });
  _methods.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    HandleMethodCall(call, std::move(result));
  });
  engine::StreamHandler stream;
  stream.onListen = [this](const engine::EncodableValue&, std::unique_ptr<engine::EventSink> sink) {
    _sink = std::move(sink);
    return std::unique_ptr<engine::StreamHandlerError>();
  };
  stream.onCancel = [this](const engine::EncodableValue&) {
    _sink.reset();
    return std::unique_ptr<engine::StreamHandlerError>();
  };
  _media.SetStreamHandler(std::move(stream));
}

Sharewell::~Sharewell() {
  if (_delegateId != -1) _registrar->UnregisterTopLevelWindowProcDelegate(_delegateId);
  _sink.reset();
}

void Sharewell::HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
  if (call.method == "getInitialMedia") {
    auto text = InitialMedia();
    result->Success(text ? engine::EncodableValue(*text) : engine::EncodableValue());
  } else if (call.method == "reset") {
    ResetInitialMedia();
    result->Success();
  } else {
    result->NotImplemented();
  }
}

std::optional<intptr_t> Sharewell::HandleCopyData(const engine::WindowMessage& message) {
  if (message.message != engine::kCopyDataMessage || message.lparam == 0) return std::nullopt;
  const auto* record = reinterpret_cast<const engine::CopyDataRecord*>(message.lparam);
  if (record->dwData != host::kShareMediaCopyDataId) return std::nullopt;
  if (!record->lpData || record->cbData == 0) return std::nullopt;
  std::string text(static_cast<const char*>(record->lpData), record->cbData);

  // The sender is another process: only a well-formed payload whose files
  // exist is taken, and it is passed on in the host's own form.
  auto items = host::ValidateReceivedPayload(text);
  if (!items) {
    std::cerr << "[Sharewell] refused a share payload that is malformed or names no existing file" << std::endl;
    return host::kShareHandOffRefused;
  }
  if (_sink) {
    _sink->Success(host::BuildSharePayloadJson(*items));
  } else {
    KeepShare(*items);
  }
  return host::kShareHandOffAccepted;
}

}  // namespace sharewell
