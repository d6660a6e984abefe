#pragma once
// The companion encryption link as the chat screen sees it: one service in
// the registry that tells its listeners (changed) on every change of its
// state, the pairing facts, presence, the session calls and the caches of
// decrypted texts and files. The program gets a service that is never
// linked until the companion link itself is built.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "hv_ipc/hv_ipc_error.h"
#include "hv_ipc/protocol.h"

namespace app {

class PreferenceStore;

struct HvDecryptedFile {
  QString path, name, contentType;
  qint64 size = 0;
};

// A container the companion made of a file: its name (ending ".hvf") and file.
struct HvEncryptedFile {
  QString uploadName;
  QString path;
};

// The name and avatar the companion shows for an address.
struct HvPeerInfo {
  std::optional<QString> avatarBase64;
  std::optional<QString> name;
  bool operator==(const HvPeerInfo&) const = default;
};

// What the chat store answers for the companion: its own outgoing messages
// and files (none when accepted, else the reason) and who an address is.
struct HvHooks {
  std::function<QCoro::Task<std::optional<QString>>(QString recipient, QString armored)> outgoingMessage;
  std::function<QCoro::Task<std::optional<QString>>(QString recipient, QString path)> outgoingFile;
  std::function<QCoro::Task<std::optional<HvPeerInfo>>(QString address)> peerInfo;
};

class HvService : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Linked = a stored pairing token is not empty.
  virtual bool linked() const = 0;
  // The token has been read from secure storage (once, at start).
  virtual bool tokenRead() const = 0;
  // A live session, else the companion's pipe is present.
  virtual bool isRunning() const = 0;
  virtual bool isPresentOnDevice() const = 0;
  virtual std::optional<HvDecryptResult> cachedDecrypt(const QString& armored) const = 0;
  virtual std::optional<HvDecryptedFile> cachedFileDecrypt(const QString& uploadId) const = 0;
  // When linked without a live session, opens the session so its events arrive.
  virtual QCoro::Task<> revalidate() = 0;
  // Single-flight presence probe; the result is kept for isPresentOnDevice.
  virtual QCoro::Task<> probePresence() = 0;
  virtual QCoro::Task<HvDecryptResult> decrypt(QString armored) = 0;
  virtual QCoro::Task<QString> encrypt(QString plaintext, QString recipientAddress) = 0;
  virtual QCoro::Task<bool> launchApp() = 0;
  virtual QCoro::Task<> showWindow() = 0;
  // After a launch: true when a session opens, false when the companion
  // rejects the stored token, none on other errors or after the last try.
  virtual QCoro::Task<std::optional<bool>> confirmLinkAfterLaunch();
  // The companion link is down (set while it is lost).
  virtual bool offline() const { return false; }
  // The last presence probe's answer: a profile (true), none (false), no answer.
  virtual std::optional<bool> identity() const { return std::nullopt; }
  // Pairs with the code the user confirms in the companion; fails with
  // HvIpcError ("not_paired" without a link).
  virtual QCoro::Task<HvProfile> pair(QString pairCode);
  // Asks the companion to show its window.
  virtual QCoro::Task<> bringToFront();
  // The user has hidden the decrypted content of that upload.
  virtual bool isFileConcealed(const QString& uploadId) const;
  // Decrypts a container file through the companion app; the copy is cached
  // by upload id. Fails with HvIpcError ("not_paired" here) or another error.
  virtual QCoro::Task<HvDecryptedFile> decryptFile(QString path, QString uploadId);
  // The link has verified its peer as the paired companion; requests of the
  // companion are served only then.
  virtual bool hasVerifiedPeer() const { return false; }
  // When linked without a live session, opens one so the companion's events arrive.
  virtual QCoro::Task<> ensurePushConnection();
  // Encrypts a file for the recipient into a container; fails with
  // HvIpcError, or another error when a copy or folder fails.
  virtual QCoro::Task<HvEncryptedFile> encryptFile(QString name, std::optional<QString> caption, QString path,
                                                   QString recipient);
  // Tells the companion the name and avatar of an address; failures only logged.
  virtual QCoro::Task<> pushPeerInfo(QString address, std::optional<QString> name,
                                     std::optional<QString> avatarBase64);
  // Forgets every decrypted file copy (their plaintext files deleted).
  virtual void dropFileDecryptCache(const QString& reason);
  // Caches the plaintext of an armoured text (empty sender) and tells the listeners.
  virtual void rememberPlaintext(const QString& armored, const QString& plaintext);
  // The avatar re-encoded for the companion; none when unusable.
  virtual QCoro::Task<std::optional<QString>> preparePeerAvatarBase64(QByteArray imageBytes);
  // Tells the companion to forget this pairing (at most 10 s, a failure only
  // logged), then forgets the token and closes the session; never fails.
  virtual QCoro::Task<> unlink() = 0;
  // At quit: stops watching for the companion and closes the session;
  // completes when done (without a session at once).
  virtual QCoro::Task<> closeForExit();

  void setHooks(HvHooks hooks) { _hooks = std::move(hooks); }
  const HvHooks& hooks() const { return _hooks; }

 signals:
  void changed();

 private:
  HvHooks _hooks;
};

// The program's service until the link exists: never linked, never running,
// every call fails with "not_paired".
class UnlinkedHvService : public HvService {
  Q_OBJECT
 public:
  using HvService::HvService;
  bool linked() const override { return false; }
  bool tokenRead() const override { return true; }
  bool isRunning() const override { return false; }
  bool isPresentOnDevice() const override { return false; }
  std::optional<HvDecryptResult> cachedDecrypt(const QString&) const override { return std::nullopt; }
  std::optional<HvDecryptedFile> cachedFileDecrypt(const QString&) const override { return std::nullopt; }
  QCoro::Task<> revalidate() override;
  QCoro::Task<> probePresence() override;
  QCoro::Task<HvDecryptResult> decrypt(QString armored) override;
  QCoro::Task<QString> encrypt(QString plaintext, QString recipientAddress) override;
  QCoro::Task<bool> launchApp() override;
  QCoro::Task<> showWindow() override;
  QCoro::Task<> unlink() override;
};

// The chat in which to offer secret mode after a pairing (set by the link
// wizard and the resumed link flow).
struct HvSlots {
  static inline Observable<std::optional<QString>> hvTryOfferNotifier{std::nullopt};
};

// The keep-mode-across-chats preference ("hv_keep_mode_across_chats",
// default true): read once at start, mirrored here.
struct HvPrefs {
  static inline bool keepModeAcrossChats = true;
  static inline const char* kKeepModeKey = "hv_keep_mode_across_chats";
  // Reads the preference (true when absent or not a bool).
  static void load(PreferenceStore& prefs);
  // Sets the value at once, then saves it.
  static QCoro::Task<> setKeepModeAcrossChats(PreferenceStore& prefs, bool value);
};

}  // namespace app
