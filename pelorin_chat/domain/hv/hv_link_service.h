#pragma once
// The application's one owner of the link to the companion app: the pairing
// token and the companion's launch path in secure storage, one live protocol
// client while paired (greeted with hello, so the companion's events
// arrive), the reconnect after a loss (once after 2 s, then the start
// marker's watch), pairing with a code, the presence probe, starting the
// companion and showing its window, and unlinking. Everything runs on the UI
// thread; only the connect workers and the avatar preparation run elsewhere.

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app_core_kit/clock.h"
#include "domain/hv/hv_service.h"
#include "hv_ipc/client.h"
#include "legacy/utils/single_flight.h"

namespace app {

class SecureStorage;

// Where the link finds the companion and keeps its files.
struct HvLinkSetup {
  SecureStorage* storage = nullptr;
  Clock* clock = nullptr;
  std::string pipeAddress;
  QString statusFile;
  QString startMarker;
  // The companion's avatar from hello ("hv_app_avatar.bin" in the support folder).
  QString avatarFile;
  // The application's icon sent with hello.
  QString appIcon = QStringLiteral(":/assets/icon.png");
  QString appName = QStringLiteral("Pelorin Chat");
  // How long one connect waits for the companion's pipe.
  std::chrono::milliseconds connectLimit{2000};

  // The endpoint's places; the avatar file in the given folder.
  static HvLinkSetup standard(SecureStorage& storage, Clock& clock, const QString& supportDir);
};

// The companion's avatar from hello is kept only up to this size (decoded).
inline constexpr qsizetype kHvCompanionAvatarLimit = 1024 * 1024;

// Decodes an image, scales its longer side down to 256 when larger and
// encodes it as baseline JPEG (4:4:4) at 85, 75, 65, 55 and 45: the first
// result of at most 65,536 bytes; none when undecodable or none is small
// enough. Runs on the calling thread.
std::optional<QByteArray> hvPeerAvatarJpeg(const QByteArray& imageBytes);
// The same on a worker, as Base64 text.
QCoro::Task<std::optional<QString>> hvPreparePeerAvatarBase64(QByteArray imageBytes);

class HvLinkService : public HvService {
  Q_OBJECT
 public:
  static inline const QString kTokenKey = QStringLiteral("hv_ipc_token");
  static inline const QString kLaunchPathKey = QStringLiteral("hv_launch_path");

  // Starts the token warm-up without waiting.
  explicit HvLinkService(HvLinkSetup setup, QObject* parent = nullptr);
  ~HvLinkService() override;

  bool linked() const override { return _token && !_token->isEmpty(); }
  bool tokenRead() const override { return _tokenWarmed; }
  bool isRunning() const override;
  bool isPresentOnDevice() const override;
  bool offline() const override { return _offline; }
  bool hasVerifiedPeer() const override;
  // The last probe's answer: the companion has a profile (true), none
  // (false), or no answer.
  std::optional<bool> identity() const override { return _identity; }
  std::optional<QByteArray> companionAvatar() const { return _companionAvatar; }
  std::optional<QString> launchPath() const { return _launchPath; }

  std::optional<HvDecryptResult> cachedDecrypt(const QString&) const override { return std::nullopt; }
  std::optional<HvDecryptedFile> cachedFileDecrypt(const QString&) const override { return std::nullopt; }

  QCoro::Task<> ensurePushConnection() override;
  QCoro::Task<> revalidate() override;
  QCoro::Task<> probePresence() override;
  // Pairs with the code the user confirms in the companion; fails with HvIpcError.
  QCoro::Task<HvProfile> pair(QString pairCode) override;
  QCoro::Task<bool> launchApp() override;
  QCoro::Task<std::optional<bool>> confirmLinkAfterLaunch() override;
  QCoro::Task<> showWindow() override;
  QCoro::Task<> bringToFront() override;
  QCoro::Task<> unlink() override;
  QCoro::Task<> closeForExit() override;
  // Stops the watch and closes the client without waiting; no reconnect follows.
  void dispose();

  QCoro::Task<HvDecryptResult> decrypt(QString armored) override;
  QCoro::Task<QString> encrypt(QString plaintext, QString recipientAddress) override;
  QCoro::Task<std::optional<QString>> preparePeerAvatarBase64(QByteArray imageBytes) override;

  // For tests: the reconnect timer is pending; the start marker is watched.
  bool reconnectScheduled() const { return _reconnectTimer != 0; }
  bool watchingChannel() const { return _watch != nullptr; }

 signals:
  // Each event of the adopted client, in arrival order (after the link's own
  // handling of "shutting_down" and "unlinked").
  void companionEvent(const app::HvIpcEvent& event);

 private:
  QCoro::Task<> joinTokenWarmUp();
  QCoro::Task<bool> warmToken();
  QCoro::Task<std::optional<QString>> readToken();
  QCoro::Task<> saveToken(QString token);
  QCoro::Task<> forgetToken();
  QCoro::Task<> onTokenRejected();
  QCoro::Task<HvIpcClient*> ensureSession();
  QCoro::Task<HvIpcClient*> openSession();
  QCoro::Task<std::unique_ptr<HvIpcClient>> connectRaw();
  QCoro::Task<std::unique_ptr<HvIpcClient>> connectOneShot();
  void adoptClient(std::unique_ptr<HvIpcClient> client);
  QCoro::Task<> closeClient();
  // Runs a call of the session; when the link is lost ("unavailable") the
  // client is closed before the failure goes on.
  template <typename T>
  QCoro::Task<T> guard(QCoro::Task<T> action);
  void onClientEvent(const HvIpcEvent& event);
  void onClientEventsClosed(HvIpcClient* client);
  void setOffline(bool value);
  void schedulePushReconnect();
  void watchChannelAppear();
  QCoro::Task<> onChannelSignal();
  void stopChannelWatch();
  void onWatchEvent();
  QCoro::Task<> saveHelloMeta(HvIpcClient& client, HvHelloResult hello);
  QCoro::Task<> saveLaunchPath(QString path, QString serverExecutable);
  QCoro::Task<std::optional<QString>> readLaunchPath();
  void saveHvAvatar(const QString& base64);
  void warmHvAvatar();
  QCoro::Task<std::optional<QString>> appAvatarBase64();
  QCoro::Task<bool> runProbe();
  bool pipePresent() const;
  std::optional<bool> statusMarker() const;
  void log(const QString& text) const;

  HvLinkSetup _setup;
  std::optional<QString> _token;
  bool _tokenWarmed = false;
  std::unique_ptr<HvIpcClient> _client;
  // Shared with the runs under way, which may outlive the service.
  std::shared_ptr<SingleFlight<HvIpcClient*>> _sessionFlight = std::make_shared<SingleFlight<HvIpcClient*>>();
  std::shared_ptr<SingleFlight<bool>> _probeFlight = std::make_shared<SingleFlight<bool>>();
  std::shared_ptr<SingleFlight<bool>> _warmFlight = std::make_shared<SingleFlight<bool>>();
  std::optional<std::optional<QString>> _appAvatar;
  std::optional<QString> _launchPath;
  bool _launchPathRead = false;
  std::optional<QByteArray> _companionAvatar;
  bool _companionAvatarWarmed = false;
  bool _offline = false;
  TimerId _reconnectTimer = 0;
  std::optional<bool> _identity;
  bool _presentByStatusFile = false;
  std::unique_ptr<QFileSystemWatcher> _watch;
  QString _markerName;
  bool _connectingOnSignal = false;
  bool _disposed = false;
};

}  // namespace app
