/*
 * Passes container work from the tiles to the companion service. The link forwards calls while the
 * service still exists and turns the numeric upload id into the text form the service takes. The
 * decryptor gives its screen, ports and shared link by value to free coroutines, so a running
 * decryption needs nothing from the decryptor itself. Both kinds of decryption go through file
 * preparation's container steps.
 */
#include "ui/file_actions/hv_container_decryptor.h"

namespace app {

namespace {

HvIpcError linkGone() { return HvIpcError(QStringLiteral("unavailable"), QStringLiteral("the companion link is gone")); }

// A decryption keeps the link it goes through until it ends.
QCoro::Task<std::optional<HvDecryptedFile>> decryptSilently(QPointer<QWidget> screen, FilePreparationPorts prep,
                                                            std::shared_ptr<HvServiceFileLink> link, FileMessageMeta meta) {
  // `prep` is this call's own copy, so the raw pointer placed in it lasts exactly as long as
  // `link`, which the coroutine frame holds across the wait.
  prep.hv = link.get();
  QCoro::Task<std::optional<FileMessageMeta>> decrypting = ensureHvfDecrypted(screen, prep, meta, false, false);
  const std::optional<FileMessageMeta> copy = co_await decrypting;
  if (!copy) co_return std::nullopt;
  co_return HvDecryptedFile{copy->localPath, copy->filename, copy->contentType, copy->filesize};
}

QCoro::Task<> decryptOnTap(QPointer<QWidget> screen, FilePreparationPorts prep, std::shared_ptr<HvServiceFileLink> link,
                           FileMessageMeta meta) {
  prep.hv = link.get();
  QCoro::Task<> tapped = hvfDecryptTap(screen, prep, meta);
  co_await tapped;
}

}  // namespace

QCoro::Task<bool> HvServiceFileLink::launchApp() {
  if (!_hv) co_return false;
  QCoro::Task<bool> launching = _hv->launchApp();
  const bool started = co_await launching;
  co_return started;
}

QCoro::Task<> HvServiceFileLink::showWindow() {
  if (!_hv) co_return;
  QCoro::Task<> showing = _hv->showWindow();
  co_await showing;
}

std::optional<HvDecryptedFile> HvServiceFileLink::cachedFileDecrypt(qint64 uploadId) const {
  return _hv ? _hv->cachedFileDecrypt(QString::number(uploadId)) : std::nullopt;
}

QCoro::Task<HvDecryptedFile> HvServiceFileLink::decryptFile(QString path, qint64 uploadId) {
  // The return type has no empty value, so a vanished service is reported as an HvIpcError, like a
  // failed decryption.
  if (!_hv) throw linkGone();
  QCoro::Task<HvDecryptedFile> decrypting = _hv->decryptFile(path, QString::number(uploadId));
  HvDecryptedFile copy = co_await decrypting;
  co_return copy;
}

HvContainerDecryptor::HvContainerDecryptor(QWidget* screen, HvService& hv, FilePreparationPorts prep)
    : _screen(screen), _hv(&hv), _link(std::make_shared<HvServiceFileLink>(hv)), _prep(std::move(prep)) {}

HvContainerDecryptor::~HvContainerDecryptor() {
  // The connections have the service as their context object, so Qt would keep them after the
  // decryptor is gone; they must be cut by hand.
  for (const QMetaObject::Connection& c : std::as_const(_listeners)) QObject::disconnect(c);
}

bool HvContainerDecryptor::isFileConcealed(qint64 uploadId) const {
  return _hv && _hv->isFileConcealed(QString::number(uploadId));
}

std::optional<HvDecryptedFile> HvContainerDecryptor::cachedFileDecrypt(qint64 uploadId) const {
  return _link->cachedFileDecrypt(uploadId);
}

QCoro::Task<std::optional<HvDecryptedFile>> HvContainerDecryptor::ensureDecrypted(FileMessageMeta meta) {
  return decryptSilently(_screen, _prep, _link, std::move(meta));
}

QCoro::Task<> HvContainerDecryptor::decryptTap(FileMessageMeta meta) {
  return decryptOnTap(_screen, _prep, _link, std::move(meta));
}

// Ids count up from 1 and are not reused, so the 0 returned without a service matches no entry and
// is harmless in unlisten().
int HvContainerDecryptor::listen(std::function<void()> changed) {
  if (!_hv) return 0;
  _listeners.insert(++_lastListener, QObject::connect(_hv.data(), &HvService::changed, _hv.data(), std::move(changed)));
  return _lastListener;
}

void HvContainerDecryptor::unlisten(int id) {
  if (const auto it = _listeners.find(id); it != _listeners.end()) {
    QObject::disconnect(*it);
    _listeners.erase(it);
  }
}

}  // namespace app
