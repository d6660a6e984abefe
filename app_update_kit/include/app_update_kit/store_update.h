#pragma once
// Store distribution: the host's channel "app_ui_kit/store_update" asked for
// the installed package's version, the Store's newest offer and the start of
// the Store's own update; package versions become comparable build numbers by
// the four-part rule of encodeVersionNumber.

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <stdexcept>
#include <string>

#include "app_update_kit/update_info.h"
#include "engine/encodable_value.h"

namespace engine {
class BinaryMessenger;
}

namespace app {

inline constexpr char kStoreUpdateChannelName[] = "app_ui_kit/store_update";

// ((p1 × 10000 + p2) × 10000 + p3) × 10000 + p4 of the first four parts of
// the trimmed text split at "."; each part's leading digits, held to 0..9999.
qint64 encodeVersionNumber(const QString& version);

// The package folder test: a path part between "\WindowsApps\" and the next
// "\" (any letter case) means a package; it is the application's own
// sideloaded one when its lower-case name begins with the identity name and
// "_" and ends with "__" and the publisher id. No package part: direct too.
bool isWindowsDirectInstall(const QString& executablePath, const WindowsSideloadIdentity& identity);

// An error answer of the channel (the host's code and message).
class StoreChannelError : public std::runtime_error {
 public:
  StoreChannelError(std::string code, std::string message)
      : std::runtime_error(code + ": " + message), code(std::move(code)), message(std::move(message)) {}
  std::string code;
  std::string message;
};

// The channel seam: one call without argument; the answer, a StoreChannelError,
// or another exception for a channel failure.
class StoreUpdateChannelClient {
 public:
  virtual ~StoreUpdateChannelClient() = default;
  virtual QCoro::Task<engine::EncodableValue> invoke(std::string method) = 0;
};
std::shared_ptr<StoreUpdateChannelClient> makeMessengerStoreUpdateChannel(engine::BinaryMessenger& messenger);

class StoreUpdateProvider {
 public:
  virtual ~StoreUpdateProvider() = default;
  virtual AppStoreKind kind() const = 0;
  // The Store's update above currentBuild, or none; channel failures reach the caller.
  virtual QCoro::Task<std::optional<UpdateInfo>> check(qint64 currentBuild) = 0;
  // The installed package's version, encoded.
  virtual QCoro::Task<qint64> currentBuild() = 0;
  virtual QCoro::Task<> startUpdate() = 0;
};

class StoreUpdateWindows : public StoreUpdateProvider {
 public:
  using OpenUrl = std::function<void(const QUrl&)>;
  // openUrl: opens the Store's product page (default: the desktop's handler).
  StoreUpdateWindows(std::shared_ptr<StoreUpdateChannelClient> channel, QString productId, OpenUrl openUrl = {});

  AppStoreKind kind() const override { return AppStoreKind::microsoftStore; }
  QCoro::Task<std::optional<UpdateInfo>> check(qint64 currentBuild) override;
  QCoro::Task<qint64> currentBuild() override;
  // A host error (such as "no_updates" or "start_failed") opens the product page instead.
  QCoro::Task<> startUpdate() override;
  QUrl storePageUrl() const;

 private:
  std::shared_ptr<StoreUpdateChannelClient> _channel;
  QString _productId;
  OpenUrl _openUrl;
};

// None for a direct installation, else the Windows Store provider.
std::shared_ptr<StoreUpdateProvider> detectStoreUpdateProvider(const QString& executablePath,
                                                               const UpdateCheckConfig& config,
                                                               std::shared_ptr<StoreUpdateChannelClient> channel);

}  // namespace app
