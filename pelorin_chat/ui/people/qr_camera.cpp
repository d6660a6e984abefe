/*
 * Turns live camera frames into QR texts. start() opens a device and arms a watchdog; from then on
 * each frame of that camera passes through onFrame(), which crops the scan window and hands it to
 * a worker, and decodeDone() emits what was found. _cameraId ties incoming signals to the open
 * camera, _started gates frames and results, and _decoding marks the worker as busy. The scanner's
 * state is used on its own thread, while the log is shared by the process behind a mutex.
 */
#include "ui/people/qr_camera.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "services/media/camera/camera_component.h"
#include "ui/people/qr_code.h"

namespace app::people {

namespace {

const QString kCameraKey = QStringLiteral("winCameraDeviceId");
constexpr double kWindowPx = 240;
constexpr int kLogLines = 200;

std::mutex& logLock() {
  static std::mutex lock;
  return lock;
}
// Call it only with logLock() held; the returned list has no lock of its own.
QStringList& logLines() {
  static QStringList lines;
  return lines;
}

// Takes the component and the id instead of the scanner, so the closing can go on after the
// scanner is destroyed.
QCoro::Task<> closeCamera(CameraComponent* camera, int id) {
  auto closing = camera->dispose(id);
  co_await std::move(closing);
}

}  // namespace

std::optional<QrScanWindow> qrScanWindow(QSizeF screen, QSize frame) {
  if (screen.width() <= 0 || screen.height() <= 0 || frame.width() <= 0 || frame.height() <= 0) return std::nullopt;
  // The larger ratio makes the frame cover the screen. For a 400x800 screen and a 640x480 frame
  // the scale is max(0.625, 1.667) = 1.667, so 240 px on screen are 144 px of the frame: a width
  // of 0.225 and a height of 0.3.
  const double scale = std::max(screen.width() / frame.width(), screen.height() / frame.height());
  const double w = std::clamp(kWindowPx / scale / frame.width(), 0.05, 1.0);
  const double h = std::clamp(kWindowPx / scale / frame.height(), 0.05, 1.0);
  return QrScanWindow{w, h};
}

bool qrScanWindowMoved(const QrScanWindow& last, const QrScanWindow& next) {
  // A change of one hundredth of the frame in either direction is enough; smaller ones, as from a
  // resize by a few pixels, are dropped.
  return std::abs(last.width - next.width) >= 0.01 || std::abs(last.height - next.height) >= 0.01;
}

// A height of 400 gives 206; 250 would give 56 and is raised to 120, and 500 is cut to 220.
int qrShowCodeSize(double availableHeight) { return int(std::clamp(availableHeight - 194.0, 120.0, 220.0)); }

std::optional<QString> savedQrCameraId(const PreferenceStore& preferences) {
  std::optional<QString> id;
  try {
    id = preferences.getString(kCameraKey);
  } catch (...) {
    return std::nullopt;
  }
  if (!id || id->isEmpty()) return std::nullopt;
  return id;
}

QCoro::Task<> saveQrCameraId(PreferenceStore& preferences, std::optional<QString> id) {
  if (!id || id->isEmpty()) {
    auto removing = preferences.remove(kCameraKey);
    co_await std::move(removing);
    co_return;
  }
  auto saving = preferences.setString(kCameraKey, *id);
  co_await std::move(saving);
}

QString qrCameraLog() {
  std::lock_guard guard(logLock());
  return logLines().isEmpty() ? QString() : logLines().join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void appendQrCameraLog(const QString& line) {
  std::lock_guard guard(logLock());
  logLines() << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line;
  while (logLines().size() > kLogLines) logLines().removeFirst();
}

QrCameraScanner::QrCameraScanner(CameraComponent& camera, Clock& clock, QObject* parent)
    : QObject(parent), _camera(camera), _clock(clock), _watch(clock) {
  connect(&_camera, &CameraComponent::frameReady, this, &QrCameraScanner::onFrame);
  connect(&_camera, &CameraComponent::cameraError, this, [this](int id, const QString& text) {
    // The component signals for all its cameras, so errors of others are dropped here.
    if (id != _cameraId) return;
    appendQrCameraLog(QStringLiteral("camera error: ") + text);
    // Also true while the state is still unknown, so an error before the first frame is reported,
    // but not twice in a row.
    if (_noStream != true) {
      _noStream = true;
      emit noStream(true);
    }
  });
}

QrCameraScanner::~QrCameraScanner() {
  if (_cameraId >= 0) fireAndForget(closeCamera(&_camera, _cameraId), QStringLiteral("QrCamera/close"));
}

QCoro::Task<QList<gst::CameraDevice>> QrCameraScanner::listDevices(CameraComponent& camera) {
  QList<gst::CameraDevice> devices;
  try {
    auto listing = camera.availableCameras();
    devices = co_await std::move(listing);
  } catch (...) {
    devices.clear();
  }
  co_return devices;
}

QCoro::Task<bool> QrCameraScanner::start(std::optional<QString> deviceId) {
  // The scanner can be destroyed during either wait below. The guard is checked after each one,
  // and the component's pointer is copied so that it can be used without touching members.
  QPointer<QrCameraScanner> self(this);
  CameraComponent* camera = &_camera;
  auto listing = listDevices(*camera);
  const QList<gst::CameraDevice> devices = co_await std::move(listing);
  if (!self) co_return false;
  if (devices.isEmpty()) {
    appendQrCameraLog(QStringLiteral("start: no camera"));
    co_return false;
  }
  // The first device stands in when no id was given or the saved camera is no longer connected.
  gst::CameraDevice chosen = devices.first();
  for (const gst::CameraDevice& d : devices) {
    if (deviceId && d.id == *deviceId) chosen = d;
  }
  appendQrCameraLog(QStringLiteral("start: ") + chosen.id + QStringLiteral(" (") + chosen.name + QLatin1Char(')'));
  const int id = camera->createCamera(chosen, ResolutionPreset::medium, false);
  // Set before the camera is opened, so that an error signal is matched and the destructor can
  // close it during the wait. A camera that is already running must be stopped first, because its
  // id is replaced here.
  _cameraId = id;
  _deviceId = chosen.id;
  QSize size;
  QString failure;
  try {
    auto opening = camera->initialize(id);
    size = co_await std::move(opening);
  } catch (const CameraException& e) {
    failure = e.text();
  } catch (...) {
    failure = QStringLiteral("the camera did not open");
  }
  if (!self) co_return false;  // the destructor closed the camera
  // An empty size counts as a failure too, even when nothing was thrown.
  if (!failure.isEmpty() || size.isEmpty()) {
    appendQrCameraLog(QStringLiteral("start failed: ") + failure);
    _cameraId = -1;
    _deviceId.reset();
    fireAndForget(closeCamera(camera, id), QStringLiteral("QrCamera/close"));
    co_return false;
  }
  appendQrCameraLog(QStringLiteral("started: %1x%2").arg(size.width()).arg(size.height()));
  _started = true;
  _frameSize = size;
  // Counts the silence from the start, so a camera that never delivers a frame is reported as
  // well.
  _lastFrameMs = _clock.monotonicMs();
  watchStream();
  co_return true;
}

QCoro::Task<> QrCameraScanner::stop() {
  _watch.cancel();
  _started = false;
  // The id is cleared before the wait, so late frames and errors no longer match and a second
  // stop() returns at once.
  const int id = std::exchange(_cameraId, -1);
  if (id < 0) co_return;
  appendQrCameraLog(QStringLiteral("stop"));
  auto closing = closeCamera(&_camera, id);
  co_await std::move(closing);
}

QImage QrCameraScanner::latestFrame() const { return _cameraId >= 0 ? _camera.latestFrame(_cameraId) : QImage(); }

void QrCameraScanner::setRoi(double widthFraction, double heightFraction) {
  _roi = QrScanWindow{std::clamp(widthFraction, 0.05, 1.0), std::clamp(heightFraction, 0.05, 1.0)};
}

void QrCameraScanner::watchStream() {
  // Each check arms the next one, until stop() cancels the timer or _started is false. With one
  // check a second, silence is noticed about 3 to 4 s after the last frame.
  _watch.start(std::chrono::milliseconds(1000), [this] {
    if (!_started) return;
    if (_clock.monotonicMs() - _lastFrameMs >= kNoStreamAfter.count() && _noStream != true) {
      appendQrCameraLog(QStringLiteral("no frames for 3 s"));
      _noStream = true;
      emit noStream(true);
    }
    watchStream();
  });
}

void QrCameraScanner::onFrame(int cameraId) {
  if (cameraId != _cameraId || !_started) return;
  _lastFrameMs = _clock.monotonicMs();
  // True for the unknown state as well, so the first frame already reports that the stream runs.
  if (_noStream != false) {
    _noStream = false;
    emit noStream(false);
  }
  emit frameArrived();
  if (_decoding) return;  // one frame at a time: the newest one is taken when the worker is free
  const QImage frame = _camera.latestFrame(cameraId);
  if (frame.isNull()) return;
  // With a window of 0.225 x 0.3, a 640x480 frame gives a 144x144 crop at (248, 168).
  const int w = std::max(1, int(std::lround(frame.width() * _roi.width)));
  const int h = std::max(1, int(std::lround(frame.height() * _roi.height)));
  const QImage window = frame.copy((frame.width() - w) / 2, (frame.height() - h) / 2, w, h);
  _decoding = new QFutureWatcher<std::optional<QString>>(this);
  // Connected before the future is set, so that a decode which finishes quickly is not missed.
  connect(_decoding, &QFutureWatcherBase::finished, this, &QrCameraScanner::decodeDone);
  // The crop is captured by value, so the worker needs neither the scanner nor the camera's frame.
  _decoding->setFuture(QtConcurrent::run([window] { return decodeQrImage(window); }));
}

void QrCameraScanner::decodeDone() {
  // Clearing the pointer first frees the worker's place for the next frame, whatever the result.
  auto* watcher = std::exchange(_decoding, nullptr);
  const std::optional<QString> text = watcher->result();
  watcher->deleteLater();
  // A result that arrives after stop() is dropped. A code that stays in view is emitted again for
  // each frame decoded, as repeats are not filtered.
  if (!_started || !text) return;
  const QString trimmed = text->trimmed();
  if (!trimmed.isEmpty()) emit codeScanned(trimmed);
}

}  // namespace app::people
