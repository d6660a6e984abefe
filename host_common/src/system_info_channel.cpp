#include "host_common/system_info_channel.h"

#include "plugin_common/channel_arguments.h"

namespace host {
namespace {

std::string PathArgument(const engine::EncodableValue& arguments) {
  return plugin_common::StringArgument(arguments.Get<engine::EncodableMap>(), "path");
}

}  // namespace

SystemInfoChannel::SystemInfoChannel(engine::BinaryMessenger& messenger, SystemInfoHost& host)
    : _host(host), _channel(messenger, kSystemInfoChannel) {
  _channel.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    HandleMethodCall(call, std::move(result));
  });
}

void SystemInfoChannel::HandleMethodCall(const engine::MethodCall& call,
                                         std::unique_ptr<engine::MethodResult> result) {
  const std::string& method = call.method;
  if (method == "isGlyphmendAppInstalled") {
    result->Success(_host.IsProcessRunning(kSisterToolExecutable));
  } else if (method == "bringToFront") {
    result->Success(_host.BringToFront());
  } else if (method == "prepareTrayMenu") {
    result->Success(_host.PrepareTrayMenu());
  } else if (method == "revealInFile") {
    std::string path = PathArgument(call.arguments);
    // The shell stops reading at a NUL, so such a path would name another file.
    if (path.empty() || path.find('\0') != std::string::npos) {
      result->Success(false);
      return;
    }
    std::shared_ptr<engine::MethodResult> shared(std::move(result));
    _host.RevealInFolder(path, [shared](bool accepted) { shared->Success(accepted); });
  } else {
    result->NotImplemented();
  }
}

}  // namespace host
