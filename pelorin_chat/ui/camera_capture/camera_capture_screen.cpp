/*
 * Takes one photo or video with the first listed camera and hands the file's path to whoever
 * opened the screen. The functions at the end check consent, pass the prompt gate, push the screen
 * as a route and wait for the value it closes with. Inside the screen, coroutines open the camera,
 * shoot, and start or stop a recording; they share a few flags and _cameraId, from which refresh()
 * derives what is visible, so state is changed first and refresh() called after. The screen can go
 * during any wait, so these coroutines test a QPointer before touching it again. Failures end in
 * failWith(), which may lead to restartCamera().
 */
#include "ui/camera_capture/camera_capture_screen.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/media/camera/camera_component.h"
#include "ui/camera_capture/capture_chrome.h"
#include "utils/security/pin_guard.h"

namespace app {

using namespace std::chrono_literals;

// Fractions of a second are cut off, not rounded: 59,999 ms gives "00:59". For 3,723,900 ms the
// total is 3723 s, so h = 1, m = 62 % 60 = 2 and s = 3, which reads "1:02:03"; the hour is not
// padded.
QString formatElapsed(std::chrono::milliseconds elapsed) {
  const qint64 total = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
  const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  if (h == 0) return two(m) + QLatin1Char(':') + two(s);
  return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

// The camera's newest frame, centred at the preview's aspect ratio.
class CameraPreview : public QWidget {
 public:
  // With this attribute Qt does not clear the background first, so paintEvent() has to cover the
  // whole widget, which its black fill does.
  explicit CameraPreview(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  CameraComponent* camera = nullptr;
  // Stays -1 while no camera is open. The screen's refresh() copies this and the aspect in, so the
  // preview never asks for frames of a camera the screen has let go of, once refreshed.
  int cameraId = -1;
  QSize aspect;
  int framesPainted = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!camera || cameraId < 0 || aspect.isEmpty()) return;
    const QImage frame = camera->latestFrame(cameraId);
    if (frame.isNull()) return;
    // A 1280x720 aspect in an 800x600 widget is fitted to 800x450 and placed at (0, 75), leaving
    // black bands above and below. The box comes from the size the camera reported on opening, not
    // from the frame.
    const QSize fitted = aspect.scaled(size(), Qt::KeepAspectRatio);
    const QRect box(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, frame);
    // Counts painted frames only; the early returns above leave just the black fill and are not
    // counted.
    ++framesPainted;
  }
};

// The pill with the pulsing red dot and the elapsed time.
class RecordingIndicator : public QWidget {
 public:
  explicit RecordingIndicator(QWidget* parent) : QWidget(parent) {
    // Clicks on the pill pass through to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _pulse = new QVariantAnimation(this);
    // 1.0 to 0.3 in 600 ms and back, repeating.
    _pulse->setDuration(1200);
    _pulse->setKeyValueAt(0, 1.0);
    _pulse->setKeyValueAt(0.5, 0.3);
    _pulse->setKeyValueAt(1, 1.0);
    _pulse->setLoopCount(-1);
    connect(_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      _dotOpacity = v.toReal();
      update();
    });
  }
  void setText(const QString& text) {
    _text = text;
    // The indicator is in no layout, so it has to resize itself whenever its text changes width.
    resize(sizeHint());
    update();
  }
  QSize sizeHint() const override {
    // Margin, dot, gap, text, margin. paintEvent() relies on the same sums: the text starts at 12
    // + 10 + 8 = 30, and width() - 42 leaves exactly the measured text width. Change both
    // together.
    return QSize(12 + 10 + 8 + QFontMetrics(textFont()).horizontalAdvance(_text) + 12, 30);
  }
  qreal dotOpacity() const { return _dotOpacity; }

 protected:
  // The pulse runs only while the pill is visible, so a hidden pill causes no repaints, and each
  // showing starts at full opacity.
  void showEvent(QShowEvent*) override { _pulse->start(); }
  void hideEvent(QHideEvent*) override { _pulse->stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(rect()), 15, 15);
    p.fillPath(pill, QColor(0, 0, 0, 153));
    QColor red(0xE5, 0x39, 0x35);
    red.setAlphaF(_dotOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawEllipse(QRectF(12, (height() - 10) / 2.0, 10, 10));
    p.setFont(textFont());
    p.setPen(Qt::white);
    p.drawText(QRect(30, 0, width() - 42, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
  }

 private:
  // Used for both measuring and painting; with two different fonts the text could be cut off or
  // leave a gap.
  QFont textFont() const {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
  }
  QVariantAnimation* _pulse;
  QString _text;
  qreal _dotOpacity = 1.0;
};

namespace {

// A free function that touches no part of the screen, because onCancel() closes the screen without
// waiting for it. Only the camera component has to live until it ends.
QCoro::Task<> stopAndDelete(CameraComponent* camera, int cameraId) {
  try {
    QCoro::Task<QString> stopping = camera->stopVideoRecording(cameraId);
    const QString path = co_await stopping;
    QFile::remove(path);
  } catch (const CameraException&) {
    // A failure to stop is ignored; a closed camera deletes its unfinished file itself.
  }
}

}  // namespace

CameraCaptureScreen::CameraCaptureScreen(CameraCaptureMode mode, CameraCaptureDeps deps, QWidget* parent)
    : QWidget(parent), _mode(mode), _deps(deps) {
  setObjectName(QStringLiteral("CameraCaptureScreen"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  const AppLocalizations t = textsFor(this);
  _preview = new CameraPreview(this);
  _preview->camera = _deps.camera;
  auto* error = new QLabel(this);
  error->setObjectName(QStringLiteral("CaptureError"));
  error->setAlignment(Qt::AlignCenter);
  error->setWordWrap(true);
  error->setStyleSheet(QStringLiteral("color: rgba(255,255,255,178); font-size: 14px; background: transparent;"));
  error->hide();
  _spinner = new CaptureSpinner(36, 3, this);
  _bar = new CaptureTopBar(mode == CameraCaptureMode::photo ? t.takePhoto() : t.recordVideo(), t.cancel(), this);
  connect(_bar, &CaptureTopBar::closePressed, this, &CameraCaptureScreen::onCancel);
  _indicator = new RecordingIndicator(this);
  _indicator->hide();
  _button = new CapturePanelButton(this);
  _button->setObjectName(QStringLiteral("CaptureButton"));
  _button->setOverlay(true);
  connect(_button, &QAbstractButton::clicked, this, &CameraCaptureScreen::onCapturePressed);
  // The component can report frames of other cameras, and late ones of a camera that a restart
  // replaced; the id check drops both.
  connect(_deps.camera, &CameraComponent::frameReady, this, [this](int id) {
    if (id == _cameraId && _ready) _preview->update();
  });
  // All child widgets must exist before these two calls. A QCoro task runs at once up to its first
  // suspension, so initCamera() may already reach failWith() and refresh() inside the constructor.
  refresh();
  fireAndForget(initCamera(), QStringLiteral("CameraCaptureScreen/init"));
}

CameraCaptureScreen::~CameraCaptureScreen() {
  // The timer callbacks capture this, so each one still pending is cancelled. The error connection
  // is cut before the camera is disposed, so that an error raised by the closing cannot call
  // failWith() on a screen being destroyed.
  stopTicker();
  clock().cancelTimer(std::exchange(_consentWatch, 0));
  clock().cancelTimer(std::exchange(_restartDelay, 0));
  disconnect(_errorSubscription);
  disposeCamera();
}

CameraCaptureScreen::Shown CameraCaptureScreen::shown() const {
  // An error wins over everything else, even over a camera that is ready and has a size.
  if (_errorText) return Shown::failed;
  if (!_ready || !_previewSize) return Shown::opening;
  return Shown::preview;
}

// isHidden() tells whether the pill itself was hidden; isVisible() would also be false while the
// screen as a whole is not shown.
bool CameraCaptureScreen::indicatorShown() const { return !_indicator->isHidden(); }

void CameraCaptureScreen::refresh() {
  const AppLocalizations t = textsFor(this);
  const Shown now = shown();
  auto* error = findChild<QLabel*>(QStringLiteral("CaptureError"));
  error->setVisible(now == Shown::failed);
  error->setText(_errorText.value_or(QString()));
  _spinner->setVisible(now == Shown::opening);
  _preview->cameraId = _cameraId;
  _preview->aspect = _previewSize.value_or(QSize());
  _preview->setVisible(now == Shown::preview);
  // Closing is blocked while a photo is being taken or a recording is being stopped, since the
  // file is about to be handed over.
  _bar->closeButton()->setEnabled(!_busy);
  _indicator->setVisible(_recording);
  _indicator->setText(formatElapsed(_elapsed));
  _button->setVisible(!_errorText);
  _button->setText(_mode == CameraCaptureMode::photo ? t.captureShutter()
                   : _recording                      ? t.captureStopRecording()
                                                     : t.captureStartRecording());
  _button->setBusy(_busy);
  // A pending start does not disable the button, as _starting is not looked at here;
  // onCapturePressed() ignores such a press instead.
  _button->setEnabled(_ready && !_busy);
  _preview->update();
  update();
}

// There is no layout: the preview fills the screen and the other widgets lie on top of it. The
// indicator's 72 is the bar's height of 56 plus a gap of 16.
void CameraCaptureScreen::resizeEvent(QResizeEvent*) {
  _preview->setGeometry(rect());
  findChild<QLabel*>(QStringLiteral("CaptureError"))->setGeometry(rect().adjusted(24, 24, -24, -24));
  _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
  _bar->setGeometry(0, 0, width(), 56);
  _indicator->move(16, 72);
  _button->setGeometry(12, height() - 12 - 48, width() - 24, 48);
}

void CameraCaptureScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

QCoro::Task<> CameraCaptureScreen::initCamera() {
  QPointer<CameraCaptureScreen> self(this);
  CameraComponent* camera = _deps.camera;
  const AppLocalizations t = textsFor(this);
  // Declared outside the try block so the handler can tell a failed listing (still -1) from a
  // failure of a camera already created.
  int id = -1;
  try {
    QCoro::Task<QList<gst::CameraDevice>> listing = camera->availableCameras();
    const QList<gst::CameraDevice> cameras = co_await listing;
    if (!self) co_return;
    if (cameras.isEmpty()) {
      failWith(t.cameraOpenFailed());
      co_return;
    }
    id = camera->createCamera(cameras.first(), ResolutionPreset::high, _mode == CameraCaptureMode::video);
    // Stored before the camera is opened, so that the destructor or a restart can dispose a camera
    // that is still opening, and so that the error handler below recognises its id.
    _cameraId = id;
    _errorSubscription = connect(camera, &CameraComponent::cameraError, this, [this, id](int cameraId, const QString& text) {
      if (cameraId == id && cameraId == _cameraId) failWith(text);
    });
    QCoro::Task<QSize> opening = camera->initialize(id);
    const QSize size = co_await opening;
    if (!self) {
      // The screen went while the camera opened: its end disposed the camera already.
      QCoro::Task<> closing = camera->dispose(id);
      co_await closing;
      co_return;
    }
    if (_cameraId != id) co_return;  // a restart replaced this camera
    // Size and ready flag are set together, since shown() needs both before it leaves the opening
    // state.
    _previewSize = size;
    _ready = true;
    refresh();
  } catch (const CameraException& e) {
    // A failure of a camera that has since been replaced is dropped, so it cannot cover the state
    // of the new one. With id still -1 the listing itself failed, and that is reported.
    if (!self || (id >= 0 && _cameraId != id)) co_return;
    failWith(t.cameraOpenFailed() + QStringLiteral(": ") + e.text());
  }
}

void CameraCaptureScreen::onCapturePressed() {
  // Guards against a second request while a photo, a stop or a start is still running.
  if (!_ready || _busy || _starting) return;
  if (_mode == CameraCaptureMode::photo) {
    fireAndForget(takePicture(), QStringLiteral("CameraCaptureScreen/takePicture"));
  } else if (_recording) {
    fireAndForget(stopRecording(), QStringLiteral("CameraCaptureScreen/stopRecording"));
  } else {
    fireAndForget(startRecording(), QStringLiteral("CameraCaptureScreen/startRecording"));
  }
}

QCoro::Task<> CameraCaptureScreen::takePicture() {
  QPointer<CameraCaptureScreen> self(this);
  const AppLocalizations t = textsFor(this);
  // Not cleared on success, because the route closes with the path; on failure failWith() clears
  // it.
  _busy = true;
  refresh();
  try {
    QCoro::Task<QString> taking = _deps.camera->takePicture(_cameraId);
    const QString path = co_await taking;
    if (!self) co_return;
    kit::closeRoute(this, path);
  } catch (const CameraException& e) {
    if (!self) co_return;
    failWith(t.cameraOpenFailed() + QStringLiteral(": ") + e.text());
  }
}

QCoro::Task<> CameraCaptureScreen::startRecording() {
  QPointer<CameraCaptureScreen> self(this);
  const AppLocalizations t = textsFor(this);
  // Set without a refresh(), so the view stays as it was until the camera has confirmed the start.
  // Only then do _recording and the indicator change.
  _starting = true;
  try {
    QCoro::Task<> starting = _deps.camera->startVideoRecording(_cameraId);
    co_await starting;
  } catch (const CameraException& e) {
    if (!self) co_return;
    _starting = false;
    failWith(t.cameraOpenFailed() + QStringLiteral(": ") + e.text());
    co_return;
  }
  if (!self) co_return;
  _starting = false;
  if (_errorText) co_return;  // an error event came while starting
  // Read after the camera has confirmed, so its start-up time is not counted. A monotonic clock
  // keeps changes to the system time out of the result.
  _startedAtMs = clock().monotonicMs();
  stopTicker();
  _ticker = clock().startTimer(500ms, [this] { tick(); });
  _recording = true;
  _elapsed = 0ms;
  refresh();
}

// Each timer fires once and is armed again here. The time is computed from the start rather than
// by adding 500 ms, so late ticks do not add up: started at 10,000 and ticking at 12,740, it gives
// 2,740 ms, shown as "00:02".
void CameraCaptureScreen::tick() {
  _ticker = 0;
  if (!_startedAtMs) return;
  _elapsed = std::chrono::milliseconds(clock().monotonicMs() - *_startedAtMs);
  _indicator->setText(formatElapsed(_elapsed));
  _ticker = clock().startTimer(500ms, [this] { tick(); });
}

void CameraCaptureScreen::stopTicker() {
  // Zero means no timer, so the id is cleared in the same step and the function can be called
  // whether or not a ticker runs.
  clock().cancelTimer(std::exchange(_ticker, 0));
}

QCoro::Task<> CameraCaptureScreen::stopRecording() {
  QPointer<CameraCaptureScreen> self(this);
  const AppLocalizations t = textsFor(this);
  _busy = true;
  refresh();
  // Stops the shown time at its last value. _recording stays true, so the pill remains visible
  // until the route closes or failWith() resets the flag.
  stopTicker();
  _startedAtMs.reset();
  try {
    QCoro::Task<QString> stopping = _deps.camera->stopVideoRecording(_cameraId);
    const QString path = co_await stopping;
    if (!self) co_return;
    kit::closeRoute(this, path);
  } catch (const CameraException& e) {
    if (!self) co_return;
    failWith(t.cameraOpenFailed() + QStringLiteral(": ") + e.text());
  }
}

void CameraCaptureScreen::onCancel() {
  if (_recording) {
    stopTicker();
    _startedAtMs.reset();
    _busy = true;
    _recording = false;
    refresh();
    // The stop request has to go out before closeRoute(): closing the screen leads to its
    // destructor, which disposes the camera. The id is passed by value, as the task may outlive
    // the screen.
    fireAndForget(stopAndDelete(_deps.camera, _cameraId), QStringLiteral("CameraCaptureScreen/cancelRecording"));
  }
  // Closes without a path, so the opener gets no file.
  kit::closeRoute(this);
}

void CameraCaptureScreen::failWith(const QString& message) {
  const AppLocalizations t = textsFor(this);
  // When the system denies the camera, the error text received says little about the cause, so the
  // access message replaces it. The state is reset before refresh(), which brings up the error
  // label and hides the button.
  const bool denied = windowsConsentStatus(QStringLiteral("webcam")) == WindowsPermissionState::denied;
  _busy = false;
  _recording = false;
  _starting = false;
  _errorText = denied ? t.faceCameraAccessDenied() : message;
  stopTicker();
  _startedAtMs.reset();
  refresh();
  if (denied) watchConsentRestored();
}

// Checks once a second while access is denied, with the guard keeping a second failure from
// starting a parallel watch. The id is zeroed before the nested call, or that guard would end the
// polling. If access returns 3.2 s after the failure, the check at 4 s sees it and the camera
// reopens at 4.5 s.
void CameraCaptureScreen::watchConsentRestored() {
  if (_consentWatch) return;
  _consentWatch = clock().startTimer(1000ms, [this] {
    _consentWatch = 0;
    if (windowsConsentStatus(QStringLiteral("webcam")) == WindowsPermissionState::denied) {
      watchConsentRestored();
      return;
    }
    _restartDelay = clock().startTimer(500ms, [this] {
      _restartDelay = 0;
      restartCamera();
    });
  });
}

void CameraCaptureScreen::restartCamera() {
  // The old camera's errors are cut off first, then its id is dropped, which makes a late result
  // of its initCamera() recognisable as stale. Only then is the state put back to opening.
  disconnect(_errorSubscription);
  disposeCamera();
  _errorText.reset();
  _ready = false;
  _previewSize.reset();
  _busy = false;
  _recording = false;
  _elapsed = 0ms;
  refresh();
  fireAndForget(initCamera(), QStringLiteral("CameraCaptureScreen/restart"));
}

void CameraCaptureScreen::disposeCamera() {
  if (_cameraId < 0) return;
  // The id is taken away before the disposal starts, so a second call does nothing and events
  // still arriving for that camera no longer match.
  const int id = std::exchange(_cameraId, -1);
  fireAndForget(_deps.camera->dispose(id), QStringLiteral("CameraCaptureScreen/dispose"));
}

QCoro::Task<std::optional<QString>> openCaptureRoute(QWidget* context, CameraCaptureMode mode, CameraCaptureDeps deps) {
  kit::Navigator* root = kit::Navigator::rootOf(context);
  // Without a root navigator nothing is shown and the result is the same as for a cancelled
  // capture.
  if (!root) co_return std::nullopt;
  kit::Route* route =
      root->push(new kit::PageRoute([mode, deps](QWidget*) -> QWidget* { return new CameraCaptureScreen(mode, deps); }));
  route->name = QStringLiteral("CameraCaptureScreen");
  QCoro::Task<std::optional<QString>> closing = kit::awaitRouteAs<QString>(route);
  const std::optional<QString> file = co_await closing;
  co_return file;
}

QCoro::Task<std::optional<QString>> showCameraCaptureScreen(QWidget* context, CameraCaptureMode mode,
                                                            CameraCaptureDeps deps) {
  // The route is opened by the gate, not here, so mode and deps are captured by value for that
  // later call.
  std::function<QCoro::Task<std::optional<QString>>()> open = [context, mode, deps] {
    return openCaptureRoute(context, mode, deps);
  };
  QCoro::Task<std::optional<QString>> gated = BiometricPromptGate::run(std::move(open));
  const std::optional<QString> file = co_await gated;
  co_return file;
}

QCoro::Task<bool> ensureWindowsCameraConsent(QWidget* context) {
  if (windowsConsentStatus(QStringLiteral("webcam")) != WindowsPermissionState::denied) co_return true;
  QCoro::Task<> asking = showCameraCapturePermissionDialog(context);
  co_await asking;
  // The dialog returns no answer, so the consent is read again. Any state other than denied counts
  // as allowed.
  co_return windowsConsentStatus(QStringLiteral("webcam")) != WindowsPermissionState::denied;
}

QCoro::Task<std::optional<QString>> captureDesktopPhoto(QWidget* context, CameraCaptureDeps deps) {
  // The permission sheet can stay open for long, and the caller's widget may be destroyed
  // meanwhile.
  QPointer<QWidget> caller(context);
  QCoro::Task<bool> consenting = ensureWindowsCameraConsent(context);
  const bool allowed = co_await consenting;
  if (!allowed || !caller) co_return std::nullopt;
  QCoro::Task<std::optional<QString>> capturing = showCameraCaptureScreen(caller, CameraCaptureMode::photo, deps);
  const std::optional<QString> file = co_await capturing;
  co_return file;
}

}  // namespace app
