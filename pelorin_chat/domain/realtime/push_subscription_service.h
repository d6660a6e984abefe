#pragma once
// PushSubscriptionService: registers the installation with the server's
// notification service (SubscribeWithMeta) and keeps the realtime endpoints
// of the reply in the document: the SignalR hub URL and the socket.io host,
// port, path, namespace and token. The socket.io endpoint is kept as one unit:
// a reply without a usable "socket-io" item leaves the stored one whole.
// Unsubscribing needs a platform push token, which only phones have.

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "domain/realtime/realtime_contracts.h"
#include "installation/installation_info.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

struct SocketIoEndpoint {
  QString host, path, ns, token;
  int port = 0;
  bool operator==(const SocketIoEndpoint&) const = default;
};

class PushSubscriptionService : public PushSubscription {
 public:
  struct Deps {
    vcapp::VcAppApi* api = nullptr;
    std::function<QCoro::Task<InstallationInfoModel>()> installation;
    std::function<qint64()> lcid;
    std::function<bool()> signalREnabled;
    // The platform push provider's token; fails where there is no provider
    // ("Unsupported ecosystem!" on the desktop).
    std::function<QCoro::Task<std::optional<QString>>()> providerToken;
  };

  explicit PushSubscriptionService(Deps deps) : _deps(std::move(deps)) {}

  QCoro::Task<> ensureSubscribed(bool subscribed, Reader read, Writer write) override;
  QCoro::Task<> unsubscribe(Reader read, Writer write, bool subscribed) override;
  // The desktop subscription with its outcome: success only when the server
  // answered and the endpoints were saved.
  QCoro::Task<PushEnsureResult> ensureSubscribedWithFeedback(Reader read, Writer write) override;

  static vcapp::NameAndValueList buildMeta(const InstallationInfoModel& info, bool signalR);
  // The readers of the reply's settings items.
  static std::optional<QString> signalRUrlFrom(const std::optional<vcapp::NameAndValueList>& settings);
  static std::optional<SocketIoEndpoint> socketIoFrom(const std::optional<vcapp::NameAndValueList>& settings);
  static int portFrom(const nlohmann::json& value);

 private:
  QCoro::Task<PushEnsureResult> subscribeDesktop(Reader read, Writer write);
  Deps _deps;
};

// The desktop has no platform push provider.
QCoro::Task<std::optional<QString>> unsupportedPushProvider();
bool isTagAllowedForNotificationCenter(const QString& tag, const QString& type);

}  // namespace app
