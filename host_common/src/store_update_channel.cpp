#include "host_common/store_update_channel.h"

#include <cstdio>
#include <iostream>
#include <mutex>

namespace host {
namespace {

constexpr char kCheckFailed[] = "check_failed";

// Best of the running version and every offered one (an equal version keeps the earlier).
std::optional<std::string> HighestPackageVersion(StoreBackend& backend, const OfferedUpdates& updates,
                                                 std::string& error) {
  std::optional<PackageVersion> best = backend.CurrentVersion(error);
  if (!best) return std::nullopt;
  for (const PackageVersion& offered : updates.versions) {
    if (best->Number() < offered.Number()) best = offered;
  }
  return FormatPackageVersion(*best);
}

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(const std::string&)>& LogSink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

}  // namespace

void SetStoreUpdateLogSink(std::function<void(const std::string& line)> sink) {
  std::lock_guard lock(LogMutex());
  LogSink() = std::move(sink);
}

void StoreUpdateLog(const std::string& text) {
  std::string line = ("[store_update] " + text).substr(0, 510) + "\n";
  std::lock_guard lock(LogMutex());
  if (LogSink()) {
    LogSink()(line);
  } else {
    std::cerr << line;
  }
}

std::string FormatPackageVersion(const PackageVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
         std::to_string(v.revision);
}

std::string HresultText(uint32_t code, const std::string& message) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "0x%08X ", static_cast<unsigned>(code));
  return prefix + message;
}

StoreUpdateChannel::StoreUpdateChannel(engine::BinaryMessenger& messenger, std::unique_ptr<StoreBackend> backend,
                                       std::unique_ptr<Dispatcher> dispatcher)
    : _backend(std::move(backend)),
      _dispatcher(std::move(dispatcher)),
      _self(std::make_shared<StoreUpdateChannel*>(this)),
      _channel(messenger, kStoreUpdateChannel) {
  _channel.SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    HandleMethodCall(call, std::move(result));
  });
}

StoreUpdateChannel::~StoreUpdateChannel() { *_self = nullptr; }

void StoreUpdateChannel::HandleMethodCall(const engine::MethodCall& call,
                                          std::unique_ptr<engine::MethodResult> result) {
  if (call.method == "packageVersion") {
    std::string error;
    if (auto version = _backend->CurrentVersion(error)) {
      result->Success(FormatPackageVersion(*version));
    } else {
      result->Error("no_package", error);
    }
  } else if (call.method == "check") {
    QueryUpdates(std::move(result), false);
  } else if (call.method == "start") {
    QueryUpdates(std::move(result), true);
  } else {
    result->NotImplemented();
  }
}

void StoreUpdateChannel::QueryUpdates(std::unique_ptr<engine::MethodResult> result, bool install) {
  std::shared_ptr<engine::MethodResult> shared(std::move(result));
  std::weak_ptr<StoreUpdateChannel*> self = _self;
  std::shared_ptr<Dispatcher> dispatcher = _dispatcher;
  auto done = [shared, install, self, dispatcher](OfferedUpdates updates, std::string error) {
    // A system thread: it touches nothing of the channel, only the dispatcher.
    bool posted = dispatcher->Post([shared, install, self, updates, error] {
      auto owner = self.lock();
      if (owner && *owner) {
        (*owner)->FinishQuery(shared, install, updates, error);
      } else {
        shared->Error(kCheckFailed, "the store update channel is gone");
      }
    });
    // The reply does not touch the engine directly (the messenger posts it), so
    // a call whose completion could not be queued is still answered.
    if (!posted) shared->Error(kCheckFailed, "the store query completed but its result could not be delivered");
  };
  std::string error;
  if (!_backend->QueryUpdates(std::move(done), error)) shared->Error(kCheckFailed, error);
}

void StoreUpdateChannel::FinishQuery(const std::shared_ptr<engine::MethodResult>& result, bool install,
                                     const OfferedUpdates& updates, const std::string& error) {
  if (!error.empty()) {
    StoreUpdateLog(error);
    result->Error(kCheckFailed, error);
    return;
  }
  if (install) {
    StartInstall(result, updates);
    return;
  }
  std::string versionError;
  auto highest = HighestPackageVersion(*_backend, updates, versionError);
  if (!highest) {
    result->Error(kCheckFailed, versionError);
    return;
  }
  result->Success(engine::EncodableMap{{"version", *highest}});
}

void StoreUpdateChannel::StartInstall(const std::shared_ptr<engine::MethodResult>& result,
                                      const OfferedUpdates& updates) {
  if (updates.versions.empty()) {
    result->Error("no_updates", "Store reports no package updates");
    return;
  }
  std::string error;
  if (_backend->StartInstall(updates, error)) {
    result->Success();
  } else {
    result->Error("start_failed", error);
  }
}

}  // namespace host
