#pragma once
// "pelorin_chat/windows_system_info": sister-tool probe, bring to front, tray
// menu preparation and "reveal in folder". Failures are only a false answer.

#include <functional>
#include <memory>
#include <string>

#include "engine/method_channel.h"

namespace host {

inline constexpr char kSystemInfoChannel[] = "pelorin_chat/windows_system_info";
inline constexpr char kSisterToolExecutable[] = "tavrel.exe";

// The operating-system services behind the channel (platform thread only).
class SystemInfoHost {
 public:
  virtual ~SystemInfoHost() = default;
  // A running process whose executable file name equals the name, ignoring case.
  virtual bool IsProcessRunning(const std::string& executableName) = 0;
  virtual bool BringToFront() = 0;
  virtual bool PrepareTrayMenu() = 0;
  // Shows the file selected in its folder; `done` gets whether the desktop
  // accepted the request (at once, or later on the platform thread).
  virtual void RevealInFolder(const std::string& utf8Path, std::function<void(bool)> done) = 0;
};

class SystemInfoChannel {
 public:
  SystemInfoChannel(engine::BinaryMessenger& messenger, SystemInfoHost& host);
  void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

 private:
  SystemInfoHost& _host;
  engine::MethodChannel _channel;
};

}  // namespace host
