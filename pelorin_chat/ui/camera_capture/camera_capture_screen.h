#pragma once
// The camera capture screen: one photo or one video from the first camera,
// returned as a file to whoever opened it, with no review step. The camera
// opens at the "high" preset (sound only for video); a failure shows its
// text in place of the preview, and while the system denies camera access
// the screen says so and reopens the camera once access comes back.

#include <QWidget>
#include <chrono>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "ui/camera_capture/camera_consent.h"

namespace app {

class CameraComponent;
class CaptureTopBar;
class CapturePanelButton;
class CameraPreview;
class RecordingIndicator;

enum class CameraCaptureMode { photo, video };

// What the screen works with; the program's process-wide component and clock by default.
struct CameraCaptureDeps {
  CameraComponent* camera = nullptr;
  Clock* clock = nullptr;
  static CameraCaptureDeps program();
};

// "00:07", "12:45"; from an hour on "1:02:03".
QString formatElapsed(std::chrono::milliseconds elapsed);

class CameraCaptureScreen : public QWidget {
  Q_OBJECT
 public:
  CameraCaptureScreen(CameraCaptureMode mode, CameraCaptureDeps deps, QWidget* parent = nullptr);
  ~CameraCaptureScreen() override;

  enum class Shown { opening, preview, failed };
  Shown shown() const;
  CameraCaptureMode mode() const { return _mode; }
  int cameraId() const { return _cameraId; }
  std::optional<QSize> previewSize() const { return _previewSize; }
  bool ready() const { return _ready; }
  bool recording() const { return _recording; }
  bool busy() const { return _busy; }
  std::optional<QString> errorText() const { return _errorText; }
  QString elapsedText() const { return formatElapsed(_elapsed); }
  CapturePanelButton* captureButton() const { return _button; }
  CaptureTopBar* topBar() const { return _bar; }
  bool indicatorShown() const;
  bool consentWatchRunning() const { return _consentWatch != 0; }

  void onCapturePressed();
  void onCancel();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QCoro::Task<> initCamera();
  QCoro::Task<> takePicture();
  QCoro::Task<> startRecording();
  QCoro::Task<> stopRecording();
  void failWith(const QString& message);
  void watchConsentRestored();
  void restartCamera();
  void disposeCamera();
  void stopTicker();
  void tick();
  void refresh();
  Clock& clock() const { return *_deps.clock; }

  CameraCaptureMode _mode;
  CameraCaptureDeps _deps;
  int _cameraId = -1;
  std::optional<QSize> _previewSize;
  bool _ready = false;
  bool _recording = false;
  bool _busy = false;
  bool _starting = false;  // a start request runs: a press now does nothing
  std::optional<QString> _errorText;
  TimerId _ticker = 0;
  std::chrono::milliseconds _elapsed{0};
  std::optional<qint64> _startedAtMs;
  QMetaObject::Connection _errorSubscription;
  TimerId _consentWatch = 0;
  TimerId _restartDelay = 0;

  CameraPreview* _preview;
  CaptureTopBar* _bar;
  RecordingIndicator* _indicator;
  CapturePanelButton* _button;
  QWidget* _spinner;
};

// Pushes the screen as a full-screen page on the root navigator inside the
// prompt gate; the file it closed with, or none.
QCoro::Task<std::optional<QString>> showCameraCaptureScreen(QWidget* context, CameraCaptureMode mode,
                                                            CameraCaptureDeps deps = CameraCaptureDeps::program());
// True unless the system denies the camera; when it does, the permission sheet first, then the consent again.
QCoro::Task<bool> ensureWindowsCameraConsent(QWidget* context);
// Consent, then the screen in photo mode; none when refused or the caller has gone.
QCoro::Task<std::optional<QString>> captureDesktopPhoto(QWidget* context,
                                                        CameraCaptureDeps deps = CameraCaptureDeps::program());

}  // namespace app
