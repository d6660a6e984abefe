/*
 * Keeps window procedure delegates in the order they were registered and ties those added through
 * a registrar to its lifetime. The registrar forwards to a WindowProcDelegates and remembers the
 * ids it got back, so that its destructor can withdraw them.
 */
#include "engine/plugin_registrar.h"

#include <algorithm>

namespace engine {

int WindowProcDelegates::Register(WindowProcDelegate delegate) {
  int id = nextId_++;
  delegates_.emplace_back(id, std::move(delegate));
  return id;
}

void WindowProcDelegates::Unregister(int id) {
  delegates_.erase(std::remove_if(delegates_.begin(), delegates_.end(), [id](const auto& d) { return d.first == id; }),
                   delegates_.end());
}

std::optional<intptr_t> WindowProcDelegates::Offer(const WindowMessage& message) const {
  // Copy: a delegate may unregister itself while handling the message.
  auto delegates = delegates_;
  for (const auto& [id, delegate] : delegates) {
    // The test is for a value being present, not for its being nonzero: a delegate that returns 0
    // also consumes the message and ends the round.
    if (auto result = delegate(message)) return result;
  }
  return std::nullopt;
}

PluginRegistrar::~PluginRegistrar() {
  // Delegates are withdrawn before the plug-ins are destroyed, because a delegate may refer to its
  // plug-in.
  for (int id : delegateIds_) delegates_.Unregister(id);
  // Plug-ins go in reverse order of registration.
  while (!plugins_.empty()) plugins_.pop_back();
}

int PluginRegistrar::RegisterTopLevelWindowProcDelegate(WindowProcDelegate delegate) {
  int id = delegates_.Register(std::move(delegate));
  delegateIds_.push_back(id);
  return id;
}

void PluginRegistrar::UnregisterTopLevelWindowProcDelegate(int id) {
  delegates_.Unregister(id);
  delegateIds_.erase(std::remove(delegateIds_.begin(), delegateIds_.end(), id), delegateIds_.end());
}

}  // namespace engine
