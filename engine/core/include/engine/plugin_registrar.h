#pragma once
// Plug-in registration: the engine hands out one registrar per plug-in name.
// A registrar gives the plug-in its messenger, the texture registrar and the
// top-level window-message delegates, and owns the plug-in objects for the
// life of the engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/binary_messenger.h"
#include "engine/texture_registrar.h"

namespace engine {

// A top-level window message, the same shape on every platform. On Windows it
// is the window procedure's arguments; the Linux host synthesises the messages
// it needs (the copy-data hand-off from a second instance).
struct WindowMessage {
  void* window = nullptr;
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// Returns a result when the delegate consumed the message.
using WindowProcDelegate = std::function<std::optional<intptr_t>(const WindowMessage&)>;

// The copy-data message (WM_COPYDATA) and its record, for platforms without windows.h.
constexpr uint32_t kCopyDataMessage = 0x004A;
struct CopyDataRecord {
  uintptr_t dwData = 0;
  uint32_t cbData = 0;
  const void* lpData = nullptr;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
};

class WindowProcDelegates {
 public:
  int Register(WindowProcDelegate delegate);
  void Unregister(int id);
  // Offers the message to the delegates in registration order; the first result wins.
  std::optional<intptr_t> Offer(const WindowMessage& message) const;

 private:
  int nextId_ = 1;
  std::vector<std::pair<int, WindowProcDelegate>> delegates_;
};

class PluginRegistrar {
 public:
  PluginRegistrar(std::string name, BinaryMessenger& messenger, TextureRegistrar& textures,
                  WindowProcDelegates& delegates, void* nativeWindow)
      : name_(std::move(name)), messenger_(messenger), textures_(textures), delegates_(delegates),
        nativeWindow_(nativeWindow) {}
  ~PluginRegistrar();

  const std::string& name() const { return name_; }
  BinaryMessenger* messenger() { return &messenger_; }
  TextureRegistrar* texture_registrar() { return &textures_; }
  void* native_window() const { return nativeWindow_; }

  void AddPlugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }
  int RegisterTopLevelWindowProcDelegate(WindowProcDelegate delegate);
  void UnregisterTopLevelWindowProcDelegate(int id);

 private:
  std::string name_;
  BinaryMessenger& messenger_;
  TextureRegistrar& textures_;
  WindowProcDelegates& delegates_;
  void* nativeWindow_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<int> delegateIds_;
};

}  // namespace engine

// The C-style handle that plug-in libraries receive in their registration export.
using PluginRegistrarRef = engine::PluginRegistrar*;
