#pragma once
// The camera in QR mode: one camera of the camera component whose preview
// frames are searched for QR codes on a worker (one frame at a time, the
// centred scan window only), with the codes and the no-stream state as
// signals; the saved camera choice (preference "winCameraDeviceId"); the
// process's capture log; and the geometry rules of the QR screen.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "services/gst/video_sources.h"

template <typename T>
class QFutureWatcher;

namespace app {
class CameraComponent;
class PreferenceStore;
}  // namespace app

namespace app::people {

// The scan window as fractions of the camera frame: the 240 px window of a
// screen that shows the frame scaled to cover it; none while a size is unknown.
struct QrScanWindow {
  double width = 1;
  double height = 1;
};
std::optional<QrScanWindow> qrScanWindow(QSizeF screen, QSize frame);
// Whether a new window differs from the last one sent by enough to send it.
bool qrScanWindowMoved(const QrScanWindow& last, const QrScanWindow& next);

// The own code's size on the show page for the height its content has.
int qrShowCodeSize(double availableHeight);

// The camera chosen last (nothing when none or empty), and storing a choice
// (none or empty removes it).
std::optional<QString> savedQrCameraId(const PreferenceStore& preferences);
QCoro::Task<> saveQrCameraId(PreferenceStore& preferences, std::optional<QString> id);

// The QR camera's log of this process (starts, choices, failures), one line each.
QString qrCameraLog();
void appendQrCameraLog(const QString& line);

class QrCameraScanner : public QObject {
  Q_OBJECT
 public:
  QrCameraScanner(CameraComponent& camera, Clock& clock, QObject* parent = nullptr);
  // Closes a camera that is still open, without waiting.
  ~QrCameraScanner() override;

  // Opens the camera with that id, else the first one; false when there is
  // none or it does not open.
  QCoro::Task<bool> start(std::optional<QString> deviceId);
  // Closes the camera; codes stop.
  QCoro::Task<> stop();

  // The camera component's id of the open camera (-1 before it runs).
  int textureId() const { return _cameraId >= 0 && _started ? _cameraId : -1; }
  QSize frameSize() const { return _frameSize; }
  std::optional<QString> deviceId() const { return _deviceId; }
  QImage latestFrame() const;
  void setRoi(double widthFraction, double heightFraction);
  QrScanWindow roi() const { return _roi; }
  // No frame for this long counts as no stream.
  static constexpr std::chrono::milliseconds kNoStreamAfter{3000};

  // The cameras (id, name), empty on failure.
  static QCoro::Task<QList<gst::CameraDevice>> listDevices(CameraComponent& camera);

 signals:
  // A QR text found in a frame, trimmed and not empty.
  void codeScanned(const QString& text);
  // False at the first frame and when frames come back, true when they stop.
  void noStream(bool value);
  // A new frame to show.
  void frameArrived();

 private:
  void onFrame(int cameraId);
  void watchStream();
  void decodeDone();

  CameraComponent& _camera;
  Clock& _clock;
  int _cameraId = -1;
  bool _started = false;
  QSize _frameSize;
  std::optional<QString> _deviceId;
  QrScanWindow _roi;
  QFutureWatcher<std::optional<QString>>* _decoding = nullptr;
  std::optional<bool> _noStream;
  qint64 _lastFrameMs = 0;
  ScopedTimer _watch;
};

}  // namespace app::people
