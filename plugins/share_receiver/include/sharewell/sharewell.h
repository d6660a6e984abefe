#pragma once
// The share-receiver plug-in: holds the share payload found at start and the
// ones that later starts hand over (copy-data message 1027), and offers them
// on the share receiver's method channel and media event channel.

#include <memory>
#include <optional>
#include <string>

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

namespace sharewell {

inline constexpr char kShareReceiverChannel[] = "pelorin_chat/share_receiver";
inline constexpr char kShareMediaChannel[] = "pelorin_chat/share_receiver/media";

// The process-wide initial payload slot (it exists before the plug-in does).
void SetInitialMedia(const char* payload);
std::optional<std::string> InitialMedia();
void ResetInitialMedia();

class Sharewell : public engine::Plugin {
 public:
  static void RegisterWithRegistrar(engine::PluginRegistrar* registrar);

  explicit Sharewell(engine::PluginRegistrar* registrar);
  ~Sharewell() override;

  void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
  std::optional<intptr_t> HandleCopyData(const engine::WindowMessage& message);

 private:
  engine::PluginRegistrar* _registrar;
  int _delegateId = -1;
  std::unique_ptr<engine::EventSink> _sink;
  // Kept so their handlers stay installed for the plug-in's life.
  engine::MethodChannel _methods;
  engine::EventChannel _media;
};

}  // namespace sharewell
