#pragma once
// "app_ui_kit/store_update": the running package's version, the highest
// version the Store offers, and starting the Store's download and install.
// The Store calls complete on system threads; their results come back to the
// platform thread through a dispatcher before the channel answers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/method_channel.h"
#include "host_common/dispatcher.h"

namespace host {

inline constexpr char kStoreUpdateChannel[] = "app_ui_kit/store_update";

struct PackageVersion {
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  uint64_t Number() const {
    return (uint64_t(major) << 48) | (uint64_t(minor) << 32) | (uint64_t(build) << 16) | revision;
  }
};
std::string FormatPackageVersion(const PackageVersion& version);
// "0x%08X " followed by the message: the text of a failed system call.
std::string HresultText(uint32_t code, const std::string& message);

// The Store's offer: the versions (for the answer) and the platform's own
// update objects (handed back whole to StartInstall).
struct OfferedUpdates {
  std::vector<PackageVersion> versions;
  std::shared_ptr<void> native;
};

// What the channel needs of the Store and the package identity.
class StoreBackend {
 public:
  // Called once on whatever thread the query completed: the offer, or an error text.
  using QueryDone = std::function<void(OfferedUpdates updates, std::string error)>;
  virtual ~StoreBackend() = default;
  // The running package's version; on failure nothing and the error text.
  virtual std::optional<PackageVersion> CurrentVersion(std::string& error) = 0;
  // Starts the update query. False (with the error text) when the Store context
  // cannot be had or the query cannot be started; `done` is then never called.
  virtual bool QueryUpdates(QueryDone done, std::string& error) = 0;
  // Requests download and installation of the whole offer; false with the error text.
  virtual bool StartInstall(const OfferedUpdates& updates, std::string& error) = 0;
};

class StoreUpdateChannel {
 public:
  StoreUpdateChannel(engine::BinaryMessenger& messenger, std::unique_ptr<StoreBackend> backend,
                     std::unique_ptr<Dispatcher> dispatcher);
  // One per engine, as the other host channels: it goes before its messenger.
  ~StoreUpdateChannel();

  void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

 private:
  void QueryUpdates(std::unique_ptr<engine::MethodResult> result, bool install);
  void FinishQuery(const std::shared_ptr<engine::MethodResult>& result, bool install, const OfferedUpdates& updates,
                   const std::string& error);
  void StartInstall(const std::shared_ptr<engine::MethodResult>& result, const OfferedUpdates& updates);

  std::unique_ptr<StoreBackend> _backend;
  std::shared_ptr<Dispatcher> _dispatcher;  // shared with completions in flight
  // Cleared when the channel goes away, so that a late completion runs nothing.
  std::shared_ptr<StoreUpdateChannel*> _self;
  engine::MethodChannel _channel;
};

// Writes "[store_update] " + text (the line cut to 511 characters) to the
// platform's debug output: standard error unless the host sets its own sink.
void StoreUpdateLog(const std::string& text);
void SetStoreUpdateLogSink(std::function<void(const std::string& line)> sink);

}  // namespace host
