#pragma once
// Container files over the app's companion link service: the link's file
// calls as file preparation uses them (HvServiceFileLink), and the container
// tiles' decryptions (HvContainerDecryptor): the automatic one without
// messages or overlay, the tapped one that starts the companion app when
// needed and shows its errors and the overlay, both through the file
// preparation's container steps. Listeners hear every change of the service.

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "domain/hv/hv_service.h"
#include "ui/file_actions/file_preparation.h"
#include "ui/file_tiles/file_tile_ports.h"

namespace app {

class HvServiceFileLink : public HvFileLink {
 public:
  explicit HvServiceFileLink(HvService& hv) : _hv(&hv) {}
  bool hasPairingToken() const override { return _hv && _hv->linked(); }
  bool isRunning() const override { return _hv && _hv->isRunning(); }
  QCoro::Task<bool> launchApp() override;
  QCoro::Task<> showWindow() override;
  std::optional<HvDecryptedFile> cachedFileDecrypt(qint64 uploadId) const override;
  QCoro::Task<HvDecryptedFile> decryptFile(QString path, qint64 uploadId) override;

 private:
  QPointer<HvService> _hv;
};

class HvContainerDecryptor : public ContainerDecryptor {
 public:
  // `screen` is where the overlay and the messages of a tapped decryption show;
  // `prep` prepares the server's copy (its companion link is set here).
  HvContainerDecryptor(QWidget* screen, HvService& hv, FilePreparationPorts prep);
  ~HvContainerDecryptor() override;

  bool linked() const override { return _hv && _hv->linked(); }
  bool offline() const override { return _hv && _hv->offline(); }
  bool isFileConcealed(qint64 uploadId) const override;
  std::optional<HvDecryptedFile> cachedFileDecrypt(qint64 uploadId) const override;
  QCoro::Task<std::optional<HvDecryptedFile>> ensureDecrypted(FileMessageMeta meta) override;
  QCoro::Task<> decryptTap(FileMessageMeta meta) override;
  int listen(std::function<void()> changed) override;
  void unlisten(int id) override;

 private:
  QPointer<QWidget> _screen;
  QPointer<HvService> _hv;
  // Shared with the decryptions running, which may outlive the decryptor.
  std::shared_ptr<HvServiceFileLink> _link;
  FilePreparationPorts _prep;
  QHash<int, QMetaObject::Connection> _listeners;
  int _lastListener = 0;
};

}  // namespace app
