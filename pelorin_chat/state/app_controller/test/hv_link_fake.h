#pragma once
// A companion link for the chat store's tests: pairing, token and offline
// flags set by the test, every call recorded, file encryption scripted.

#include <QStringList>
#include <functional>
#include <stdexcept>

#include "domain/hv/hv_service.h"

namespace app::test {

class FakeHvLink : public HvService {
 public:
  bool isLinked = true;
  bool isTokenRead = true;
  bool isOffline = false;
  bool verified = true;
  QStringList drops;                        // dropFileDecryptCache reasons
  QList<QPair<QString, QString>> remembered;  // rememberPlaintext calls
  QStringList decrypts;                     // decrypt calls
  QHash<QString, HvDecryptResult> decrypted;
  QStringList pushes;                       // "address|name|avatar" of pushPeerInfo
  int pushConnections = 0;
  QStringList encrypts;                     // "name|caption|path|recipient" of encryptFile
  // Encrypts a file: the container (name and path), or throws.
  std::function<HvEncryptedFile(const QString& path)> encryptAnswer;
  std::optional<QString> avatarBase64 = QStringLiteral("QUJD");
  int unlinks = 0;
  // Runs when unlink is called, before the token is forgotten (to see what came before).
  std::function<void()> onUnlink;

  // Tells the listeners of a change of the flags.
  void set(bool linked, bool offline) {
    isLinked = linked;
    isOffline = offline;
    emit changed();
  }

  bool linked() const override { return isLinked; }
  bool tokenRead() const override { return isTokenRead; }
  bool isRunning() const override { return isLinked; }
  bool isPresentOnDevice() const override { return true; }
  bool offline() const override { return isOffline; }
  bool hasVerifiedPeer() const override { return verified; }
  std::optional<HvDecryptResult> cachedDecrypt(const QString& armored) const override {
    const auto at = decrypted.constFind(armored.trimmed());
    if (at == decrypted.cend()) return std::nullopt;
    return *at;
  }
  std::optional<HvDecryptedFile> cachedFileDecrypt(const QString&) const override { return std::nullopt; }
  QCoro::Task<> revalidate() override { co_return; }
  QCoro::Task<> probePresence() override { co_return; }
  QCoro::Task<HvDecryptResult> decrypt(QString armored) override {
    decrypts << armored;
    const HvDecryptResult result{.plaintext = QStringLiteral("plain of ") + armored, .sender = {}};
    decrypted.insert(armored.trimmed(), result);
    co_return result;
  }
  QCoro::Task<QString> encrypt(QString, QString) override { co_return QString(); }
  QCoro::Task<bool> launchApp() override { co_return true; }
  QCoro::Task<> showWindow() override { co_return; }
  QCoro::Task<> ensurePushConnection() override {
    ++pushConnections;
    co_return;
  }
  QCoro::Task<HvEncryptedFile> encryptFile(QString name, std::optional<QString> caption, QString path,
                                           QString recipient) override {
    encrypts << QStringList{name, caption.value_or("(none)"), path, recipient}.join('|');
    if (!encryptAnswer) throw HvIpcError(QStringLiteral("unavailable"), QStringLiteral("companion not running"));
    co_return encryptAnswer(path);
  }
  QCoro::Task<> pushPeerInfo(QString address, std::optional<QString> name, std::optional<QString> avatar) override {
    pushes << QStringList{address, name.value_or("(none)"), avatar.value_or("(none)")}.join('|');
    co_return;
  }
  void dropFileDecryptCache(const QString& reason) override { drops << reason; }
  void rememberPlaintext(const QString& armored, const QString& plaintext) override {
    remembered.append({armored, plaintext});
  }
  QCoro::Task<> unlink() override {
    ++unlinks;
    if (onUnlink) onUnlink();
    set(false, isOffline);
    co_return;
  }
  QCoro::Task<std::optional<QString>> preparePeerAvatarBase64(QByteArray) override {
    co_return std::optional<QString>(avatarBase64);  // a copy: co_return would move the member
  }
};

}  // namespace app::test
