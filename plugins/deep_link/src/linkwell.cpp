#include "linkwell/linkwell.h"

#include <iostream>

#include "engine/method_channel.h"

namespace linkwell {

std::optional<std::string> LinkOfArguments(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument.find("://") != std::string::npos) return argument;
  }
  return std::nullopt;
}

void Linkwell::RegisterWithRegistrar(engine::PluginRegistrar* registrar) {
  registrar->AddPlugin(std::make_unique<Linkwell>(registrar));
}

Linkwell::Linkwell(engine::PluginRegistrar* registrar) : _registrar(registrar) {
  _delegateId = registrar->RegisterTopLevelWindowProcDelegate(
      [this](const engine::WindowMessage& message) { return HandleCopyData(message); });
}

Linkwell::~Linkwell() {
  if (_delegateId != -1) _registrar->UnregisterTopLevelWindowProcDelegate(_delegateId);
}

std::optional<intptr_t> Linkwell::HandleCopyData(const engine::WindowMessage& message) {
  if (message.message != engine::kCopyDataMessage || message.lparam == 0) return std::nullopt;
  const auto* record = reinterpret_cast<const engine::CopyDataRecord*>(message.lparam);
  if (record->dwData != kDeepLinkCopyDataId || !record->lpData || record->cbData == 0) return std::nullopt;
  const std::string link(static_cast<const char*>(record->lpData), record->cbData);
  // The link itself may carry a sign-in token: it is not written out.
  std::cerr << "[Linkwell] a second start handed over a link" << std::endl;
  engine::MethodChannel channel(*_registrar->messenger(), kDeepLinkChannel);
  channel.InvokeMethod(kDeepLinkMethod, engine::EncodableValue(link));
  return kLinkTaken;
}

}  // namespace linkwell
