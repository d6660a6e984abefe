#pragma once
// The deep-link plug-in: a later start of the program hands its link to the
// running instance (copy-data message 1028 with the link's UTF-8 bytes), and
// the plug-in passes it to the application's deep-link listener ("onDeepLink"
// on "pelorin_chat/voip_push").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/plugin_registrar.h"

namespace linkwell {

inline constexpr uintptr_t kDeepLinkCopyDataId = 1028;
inline constexpr char kDeepLinkChannel[] = "pelorin_chat/voip_push";
inline constexpr char kDeepLinkMethod[] = "onDeepLink";
// What the running instance answers when it took a link; 0 means not handled.
inline constexpr intptr_t kLinkTaken = 1;

// The link among a start's arguments (the program path not included): the
// first argument that holds "://".
std::optional<std::string> LinkOfArguments(const std::vector<std::string>& arguments);

class Linkwell : public engine::Plugin {
 public:
  static void RegisterWithRegistrar(engine::PluginRegistrar* registrar);

  explicit Linkwell(engine::PluginRegistrar* registrar);
  ~Linkwell() override;

  std::optional<intptr_t> HandleCopyData(const engine::WindowMessage& message);

 private:
  engine::PluginRegistrar* _registrar;
  int _delegateId = -1;
};

}  // namespace linkwell
