#pragma once
// The avatar crop screen and the avatar picker. The picker's menu offers an
// image file or the camera (and deletion when asked); the picture is read,
// normalised on a worker and placed under a circular frame; the square under
// it becomes a file "avatar_<time><.jpg|.png>" in the temporary folder,
// named after the bytes it holds, for the caller to upload.

#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"

namespace app {

class AvatarCropper;
class CaptureTopBar;
class CapturePanelButton;

using AvatarFilePick = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;

struct AvatarCropDeps {
  Clock* clock = nullptr;
  // The application's temporary folder.
  std::function<QString()> tempDir;
  // The application log's media entry (title, details).
  std::function<void(const QString& title, const QString& details)> log;
  // The file chooser (run inside the prompt gate; empty: the system's) and the camera photo (empty: none).
  AvatarFilePick openFile;
  AvatarFilePick capturePhoto;
  static AvatarCropDeps program();
};

class AvatarCropScreen : public QWidget {
  Q_OBJECT
 public:
  AvatarCropScreen(QString sourcePath, AvatarCropDeps deps, QWidget* parent = nullptr);
  ~AvatarCropScreen() override;

  bool loading() const { return _loading; }
  bool saving() const { return _saving; }
  bool cropReady() const { return _cropReady; }
  bool hasBytes() const { return _bytes.has_value(); }
  std::optional<QByteArray> bytes() const { return _bytes; }
  AvatarCropper* cropper() const { return _cropper; }
  CapturePanelButton* applyButton() const { return _apply; }
  CaptureTopBar* topBar() const { return _bar; }
  bool resizePending() const { return _resizeTimer != 0; }

  void onApply();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  QCoro::Task<> readBytes();
  QCoro::Task<> onCropped(QByteArray bytes);
  void onSizeChanged();
  void buildCropper();
  void showError(const QString& text);
  void refresh();

  QString _source;
  AvatarCropDeps _deps;
  std::optional<QByteArray> _bytes;
  bool _loading = true;
  bool _saving = false;
  bool _cropReady = false;
  std::optional<QSize> _lastSize;
  TimerId _resizeTimer = 0;
  AvatarCropper* _cropper = nullptr;
  CaptureTopBar* _bar;
  CapturePanelButton* _apply;
  QWidget* _spinner;
};

// Opens the crop screen (a pop-up over the left pane when there is one, else full screen); the cropped file or none.
QCoro::Task<std::optional<QString>> showAvatarCropScreen(QWidget* context, QString sourcePath,
                                                         AvatarCropDeps deps = AvatarCropDeps::program());

// The source menu; completes when it closes. A picked and cropped file is
// handed to onPicked (awaited) afterwards, with the caller's context.
QCoro::Task<> pickAvatarSource(QWidget* context, std::function<QCoro::Task<>(QString file)> onPicked,
                               std::function<QCoro::Task<>()> onDelete = {},
                               AvatarCropDeps deps = AvatarCropDeps::program());

}  // namespace app
