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
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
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
  // Where plaintext and container copies are handed to the companion.
  QString exchangeDir;
  // The temporary folder (its "hv_files" and the upload staging "hv_up_*");
  // without it no file is decrypted or staged for upload.
  QString tempDir;
  // The support folder, whose "hv_files" an older version may have left.
  QString supportDir;
  // The folder of decrypted copies (inside tempDir's "hv_files"); that folder when unset.
  std::function<QString()> decryptedDir;
  // Removes the plaintext twins of cached containers (at start, after the folders).
  std::function<QCoro::Task<>()> purgePlaintextTwins;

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

  std::optional<HvDecryptResult> cachedDecrypt(const QString& armored) const override;
  std::optional<HvDecryptedFile> cachedFileDecrypt(const QString& uploadId) const override;
  bool isFileConcealed(const QString& uploadId) const override;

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

  // Cached by the trimmed text; one request per text at a time; a text that
  // failed for lack of the companion ("unavailable", "locked",
  // "not_paired") waits in the pending set for the next adopted connection.
  QCoro::Task<HvDecryptResult> decrypt(QString armored) override;
  // The plaintext is remembered under the armoured answer.
  QCoro::Task<QString> encrypt(QString plaintext, QString recipientAddress) override;
  void rememberPlaintext(const QString& armored, const QString& plaintext) override;
  QCoro::Task<HvEncryptedFile> encryptFile(QString name, std::optional<QString> note, QString path,
                                           QString recipient) override;
  // A copy in the decrypted files' folder, cached by upload id (when above 0);
  // one request per upload id and path at a time.
  QCoro::Task<HvDecryptedFile> decryptFile(QString path, QString uploadId) override;
  void dropFileDecryptCache(const QString& reason) override;
  QCoro::Task<> pushPeerInfo(QString address, std::optional<QString> name,
                             std::optional<QString> avatarBase64) override;
  QCoro::Task<std::optional<QString>> preparePeerAvatarBase64(QByteArray imageBytes) override;

  // For tests: the reconnect timer is pending; the start marker is watched;
  // the texts waiting for a replay; the replay's retry is pending; the
  // start-up purge has ended.
  bool reconnectScheduled() const { return _reconnectTimer != 0; }
  bool watchingChannel() const { return _watch != nullptr; }
  int pendingDecryptCount() const { return static_cast<int>(_pendingDecrypts.size()); }
  bool replayRetryScheduled() const { return _replayTimer != 0; }
  bool startPurgeDone() const { return _startPurgeDone; }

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
  template <typename T>
  QCoro::Task<T> guard(QCoro::Task<T> action);
  void onClientEvent(HvIpcClient* client, const HvIpcEvent& event);
  // Texts and files (hv_link_secrets.cpp).
  QCoro::Task<HvDecryptResult> decryptOnce(QString key);
  QCoro::Task<> replayPendingDecrypts();
  void scheduleReplayRetry();
  void moveTextsToPending();
  QCoro::Task<QString> stageForHv(QString safeName, QString source);
  QCoro::Task<QString> stageUpload(QString container, QString uploadName);
  QCoro::Task<HvDecryptedFile> decryptFileOnce(QString path, qint64 uploadId);
  void dropFiles(bool notify, const QString& reason);
  QString decryptedDir() const;
  QString decryptedBase() const;
  QCoro::Task<> purgeDecryptedFilesOnStart();
  // The companion's events (hv_link_events.cpp).
  QCoro::Task<> handleOutgoingMessage(QPointer<HvIpcClient> client, HvJson params);
  QCoro::Task<> handleOutgoingFile(QPointer<HvIpcClient> client, HvJson params);
  QCoro::Task<std::optional<QString>> stageOutgoingFile(QString recipient, QString path, QString name);
  QCoro::Task<> reportOutgoing(QPointer<HvIpcClient> client, HvJson pushId, std::optional<QString> reason);
  QCoro::Task<> answerWho(QString address);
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
  bool _signalWhileConnecting = false;
  bool _disposed = false;

  // Texts: plaintexts by trimmed armoured text, the requests under way, the
  // texts to decrypt again, the texts the user hid.
  QHash<QString, HvDecryptResult> _plaintexts;
  QHash<QString, std::shared_ptr<SingleFlight<HvDecryptResult>>> _textFlights;
  QSet<QString> _pendingDecrypts;
  QSet<QString> _concealedTexts;
  TimerId _replayTimer = 0;
  // Files: decrypted copies by upload id, the requests under way by
  // "<upload id>|<trimmed path>", the files the user hid.
  QHash<qint64, HvDecryptedFile> _decryptedFiles;
  QHash<QString, std::shared_ptr<SingleFlight<HvDecryptedFile>>> _fileFlights;
  QSet<qint64> _concealedFiles;
  QFuture<void> _startFolderPurge;
  bool _startPurgeDone = false;
};

// Runs a call of the session; when the link is lost ("unavailable") the
// client is closed before the failure goes on.
template <typename T>
QCoro::Task<T> HvLinkService::guard(QCoro::Task<T> action) {
  QPointer self(this);
  std::exception_ptr failure;
  bool lost = false;
  std::optional<T> result;
  try {
    result = co_await std::move(action);
  } catch (const HvIpcError& e) {
    lost = e.code() == QLatin1String("unavailable");
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (lost && self) {
      QCoro::Task<> closing = closeClient();
      co_await std::move(closing);
    }
    std::rethrow_exception(failure);
  }
  co_return std::move(*result);
}

}  // namespace app
