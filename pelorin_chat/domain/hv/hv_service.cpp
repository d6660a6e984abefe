/*
 * Gives the behaviour of a service without a companion link, in two layers: defaults that
 * HvService's subclasses may override, and the calls UnlinkedHvService must supply. Calls that
 * would have to deliver a companion's result fail with the same "not_paired" error, while
 * notifications, probes and clean-up complete without doing anything. The last part mirrors one
 * preference in a static value, loaded once and then written through.
 */
#include "domain/hv/hv_service.h"

#include "app_core_kit/preference_store.h"

namespace app {

namespace {
HvIpcError notPaired() { return HvIpcError(QStringLiteral("not_paired"), QStringLiteral("not paired")); }
}  // namespace

QCoro::Task<std::optional<bool>> HvService::confirmLinkAfterLaunch() { co_return std::nullopt; }
bool HvService::isFileConcealed(const QString&) const { return false; }
QCoro::Task<HvDecryptedFile> HvService::decryptFile(QString, QString) {
  throw notPaired();
  // Never reached, but it makes this function a coroutine: the exception is stored in the task and
  // surfaces at the caller's co_await instead of at the call itself. The other throwing bodies
  // here rely on the same.
  co_return HvDecryptedFile{};
}
QCoro::Task<> HvService::ensurePushConnection() { co_return; }
QCoro::Task<HvProfile> HvService::pair(QString) {
  throw notPaired();
  co_return HvProfile{};
}
QCoro::Task<> HvService::bringToFront() {
  // A virtual call, so a subclass that overrides just showWindow gets a working bringToFront too.
  QCoro::Task<> showing = showWindow();
  co_await std::move(showing);
}

QCoro::Task<> HvService::closeForExit() { co_return; }
QCoro::Task<HvEncryptedFile> HvService::encryptFile(QString, std::optional<QString>, QString, QString) {
  throw notPaired();
  co_return HvEncryptedFile{};
}
QCoro::Task<> HvService::pushPeerInfo(QString, std::optional<QString>, std::optional<QString>) { co_return; }
void HvService::dropFileDecryptCache(const QString&) {}
void HvService::rememberPlaintext(const QString&, const QString&) {}
QCoro::Task<std::optional<QString>> HvService::preparePeerAvatarBase64(QByteArray) { co_return std::nullopt; }

QCoro::Task<> UnlinkedHvService::revalidate() { co_return; }
QCoro::Task<> UnlinkedHvService::probePresence() { co_return; }
QCoro::Task<HvDecryptResult> UnlinkedHvService::decrypt(QString) {
  throw notPaired();
  co_return HvDecryptResult{};
}
QCoro::Task<QString> UnlinkedHvService::encrypt(QString, QString) {
  throw notPaired();
  co_return QString();
}
QCoro::Task<bool> UnlinkedHvService::launchApp() { co_return false; }
QCoro::Task<> UnlinkedHvService::showWindow() { co_return; }
QCoro::Task<> UnlinkedHvService::unlink() { co_return; }  // never paired: nothing to tell or forget

void HvPrefs::load(PreferenceStore& prefs) {
  keepModeAcrossChats = prefs.getBool(QString::fromLatin1(kKeepModeKey)).value_or(true);
}

QCoro::Task<> HvPrefs::setKeepModeAcrossChats(PreferenceStore& prefs, bool value) {
  // Set before the first suspension, so readers see the new value while the save is still running.
  // prefs is held by reference and must outlive the task.
  keepModeAcrossChats = value;
  QCoro::Task<> saving = prefs.setBool(QString::fromLatin1(kKeepModeKey), value);
  co_await std::move(saving);
}

}  // namespace app
