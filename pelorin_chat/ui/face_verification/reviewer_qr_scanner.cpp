#include "ui/face_verification/reviewer_qr_scanner.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/files/file_helpers.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "errors/api_error.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "services/calls/call_wakelock.h"
#include "ui/face_verification/face_mode/face_capture_flow.h"
#include "ui/face_verification/face_mode/face_mode_view.h"
#include "ui/face_verification/windows_face_camera.h"
#include "utils/links/pelorin_links.h"

namespace app {

namespace {

constexpr double kRoiStep = 0.01;

QCoro::Task<> stopAndRelease(std::shared_ptr<WindowsQrScanner> scanner) {
  QCoro::Task<> stopping = scanner->stop();
  co_await std::move(stopping);
  scanner->dispose();
}

QCoro::Task<CheckQrAuthCodeResponse> checkWithFaceControl(QString code) {
  FaceControlApi api;
  QCoro::Task<CheckQrAuthCodeResponse> checking = api.checkQrAuthCode(std::move(code));
  co_return co_await std::move(checking);
}

// The sheet's text for a failed check: the server's message of a business
// refusal, else the error's text form.
QString checkErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const BusinessApiError& e) {
    if (!e.message().isEmpty()) return e.message();
  } catch (...) {
  }
  return errorTextForm(error);
}

}  // namespace

void QrOverlayPainter::paint(QPainter& p, QSizeF size) const {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF window((size.width() - kWindowSide) / 2, (size.height() - kWindowSide) / 2, kWindowSide, kWindowSide);
  QPainterPath veil;
  veil.addRect(QRectF(QPointF(0, 0), size));
  QPainterPath hole;
  hole.addRoundedRect(window, kCornerRadius, kCornerRadius);
  p.fillPath(veil.subtracted(hole), QColor(0, 0, 0, int(std::lround(0.54 * 255))));

  QPen pen(color, 3);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double r = kCornerRadius;
  const double d = 2 * r;
  // Each corner: an arm along the side edge, the arc, an arm along the top or bottom edge.
  const auto corner = [&](QPointF c, double sx, double sy, double startAngle) {
    QPainterPath path;
    path.moveTo(c.x(), c.y() + sy * (r + kArm));
    path.lineTo(c.x(), c.y() + sy * r);
    const QRectF arc(sx > 0 ? c.x() : c.x() - d, sy > 0 ? c.y() : c.y() - d, d, d);
    path.arcTo(arc, startAngle, sx * sy > 0 ? -90 : 90);
    path.lineTo(c.x() + sx * (r + kArm), c.y());
    p.drawPath(path);
  };
  corner(window.topLeft(), 1, 1, 180);
  corner(window.topRight(), -1, 1, 0);
  corner(window.bottomLeft(), 1, -1, 180);
  corner(window.bottomRight(), -1, -1, 0);
}

std::optional<QSizeF> reviewerQrRegion(double frameWidth, double frameHeight, double viewWidth, double viewHeight) {
  if (!(frameWidth > 0) || !(frameHeight > 0) || !(viewWidth > 0) || !(viewHeight > 0)) return std::nullopt;
  const double scale = std::max(viewWidth / frameWidth, viewHeight / frameHeight);
  const double side = QrOverlayPainter::kWindowSide;
  return QSizeF(std::clamp(side / scale / frameWidth, 0.05, 1.0), std::clamp(side / scale / frameHeight, 0.05, 1.0));
}

ReviewerQrScannerView::ReviewerQrScannerView(ReviewerQrScannerServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)) {
  setObjectName(QStringLiteral("ReviewerQrScanner"));
  _texture = new FaceTextureView(_services.textures, this);
  _overlay = new FaceLayer(this, QStringLiteral("QrScannerOverlay"), [this](QPainter& p) {
    overlayPainter().paint(p, size());
    // The hint in the band above the window.
    const double band = std::max(0.0, (height() - QrOverlayPainter::kWindowSide) / 2);
    QFont font = this->font();
    font.setPixelSize(26);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    const QRectF box(24, 0, std::max(0, width() - 48), band);
    const QString hint = textsFor(this).pointCameraAtQr();
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(box.translated(0, 2), Qt::AlignCenter | Qt::TextWordWrap, hint);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, hint);
    if (_qrTextureId < 0) {
      const QPointF c = rect().center();
      kit::paintSpinner(p, QRectF(c.x() - 18, c.y() - 18, 36, 36), Qt::white, _spin->currentValue().toDouble(), 3.5);
    }
  }, true);
  _spin = new QVariantAnimation(this);
  _spin->setDuration(1100);
  _spin->setStartValue(0.0);
  _spin->setEndValue(1.0);
  _spin->setLoopCount(-1);
  connect(_spin, &QVariantAnimation::valueChanged, _overlay, [this] { _overlay->update(); });
  if (!kit::Motion::reduced()) _spin->start();
  layoutChildren();
  // Like the face mode: the screen stays on and upright while the camera runs.
  kit::OrientationLock::lockPortraitForFaceCapture();
  fireAndForget(CallWakelock::acquire(wakelockTag()), QStringLiteral("FaceVerification/wakelock"));
}

ReviewerQrScannerView::~ReviewerQrScannerView() {
  kit::OrientationLock::restoreDefault();
  fireAndForget(CallWakelock::release(wakelockTag()), QStringLiteral("FaceVerification/wakelock"));
  QObject::disconnect(_qrSub);
  if (std::shared_ptr<WindowsQrScanner> scanner = std::exchange(_qrScanner, nullptr)) {
    fireAndForget(stopAndRelease(std::move(scanner)), QStringLiteral("FaceVerification/stopQrScanner"));
  }
}

QString ReviewerQrScannerView::wakelockTag() const { return QStringLiteral("face-qr-") + QString::number(quintptr(this)); }

void ReviewerQrScannerView::print(const QString& line) const {
  if (_services.print) _services.print(line);
  else printConsoleLine(line);
}

QrOverlayPainter ReviewerQrScannerView::overlayPainter() const { return QrOverlayPainter{kit::AppColors::primaryOf(this)}; }

QCoro::Task<> ReviewerQrScannerView::start() {
  if (!_services.messenger) co_return;
  QPointer<ReviewerQrScannerView> self(this);
  auto scanner = std::make_shared<WindowsQrScanner>(*_services.messenger);
  _qrScanner = scanner;
  QCoro::Task<bool> starting = scanner->start();
  const bool started = co_await std::move(starting);
  if (self && _qrScanner == scanner) {
    // A failed start keeps the scanner and the spinner; a long press leaves.
    if (!started) co_return;
    _qrSub = connect(scanner.get(), &WindowsQrScanner::codes, this, [this](const QString& text) {
      if (!_qrHandling) fireAndForget(handleQrCode(text), QStringLiteral("FaceVerification/handleQrCode"));
    });
    _qrTextureId = scanner->textureId();
    _qrFrameWidth = scanner->width();
    _qrFrameHeight = scanner->height();
    layoutChildren();
    syncRoi(width(), height());
    update();
    _overlay->update();
    co_return;
  }
  // The view went or was torn down meanwhile.
  QCoro::Task<> stopping = scanner->stop();
  co_await std::move(stopping);
  scanner->dispose();
  if (self && _qrScanner == scanner) _qrScanner.reset();
}

QCoro::Task<> ReviewerQrScannerView::teardown() {
  QObject::disconnect(_qrSub);
  _qrHandling = false;
  _qrTextureId = -1;
  if (std::shared_ptr<WindowsQrScanner> scanner = std::exchange(_qrScanner, nullptr)) {
    QCoro::Task<> stopping = stopAndRelease(std::move(scanner));
    co_await std::move(stopping);
  }
}

QCoro::Task<> ReviewerQrScannerView::handleQrCode(QString text) {
  if (_qrHandling) co_return;
  const QUrl uri(text.trimmed(), QUrl::StrictMode);
  if (!uri.isValid()) co_return;
  const std::optional<QString> code = pelorinLoginAsCodeFromUri(uri);
  if (!code) co_return;
  _qrHandling = true;
  QPointer<ReviewerQrScannerView> self(this);
  QString sheetText;
  try {
    print(QStringLiteral("[FaceVerification] QR scanned, calling SSO_CheckQrAuthCode"));
    QCoro::Task<CheckQrAuthCodeResponse> checking =
        _services.checkQrAuthCode ? _services.checkQrAuthCode(*code) : checkWithFaceControl(*code);
    const CheckQrAuthCodeResponse reply = co_await std::move(checking);
    if (!self) co_return;
    print(QStringLiteral("[FaceVerification] checkQrAuthCode: ") + reply.toString());
    if (reply.result == 0 && reply.userId && !reply.userId->isEmpty()) {
      if (_services.done) _services.done(FaceVerificationToken{*reply.userId, std::nullopt});
      co_return;  // the screen closes; further codes stay ignored
    }
    // The client hands a refusal back as its record: reported like an accepted code without a user.
    sheetText = QStringLiteral("Exception: SSO_CheckQrAuthCode failed: resultCode=%1").arg(reply.result);
  } catch (...) {
    sheetText = checkErrorText(std::current_exception());
  }
  if (!self) co_return;
  print(QStringLiteral("[FaceVerification] checkQrAuthCode error: ") + sheetText + u'\n');
  QCoro::Task<> sheet = showError(sheetText);
  co_await std::move(sheet);
  if (self) _qrHandling = false;
}

QCoro::Task<> ReviewerQrScannerView::showError(QString message) {
  QCoro::Task<> sheet = _services.showErrorSheet ? _services.showErrorSheet(std::move(message))
                                                 : showFaceErrorSheet(this, std::move(message));
  co_await std::move(sheet);
}

void ReviewerQrScannerView::syncRoi(double viewWidth, double viewHeight) {
  const std::optional<QSizeF> region = reviewerQrRegion(_qrFrameWidth, _qrFrameHeight, viewWidth, viewHeight);
  if (!region) return;
  if (std::abs(region->width() - _qrRoiW) < kRoiStep && std::abs(region->height() - _qrRoiH) < kRoiStep) return;
  _qrRoiW = region->width();
  _qrRoiH = region->height();
  if (_qrScanner) fireAndForget(_qrScanner->setRoi(_qrRoiW, _qrRoiH), QStringLiteral("FaceVerification/setRoi"));
}

void ReviewerQrScannerView::setFrameSizeForTest(double width, double height) {
  _qrFrameWidth = width;
  _qrFrameHeight = height;
}

void ReviewerQrScannerView::layoutChildren() {
  _texture->setGeometry(rect());
  _overlay->setGeometry(rect());
  _overlay->raise();
  if (_qrTextureId < 0 || !(_qrFrameWidth > 0) || !(_qrFrameHeight > 0)) {
    _texture->setTexture(-1, QSize(), QRectF());
    return;
  }
  // The preview covers the view, centred and clipped.
  const double scale = std::max(width() / _qrFrameWidth, height() / _qrFrameHeight);
  const QSizeF shown(_qrFrameWidth * scale, _qrFrameHeight * scale);
  const QRectF cover((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height());
  _texture->setTexture(_qrTextureId, QSize(int(_qrFrameWidth), int(_qrFrameHeight)), cover);
}

void ReviewerQrScannerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
  // After the layout, with the measured size.
  QPointer<ReviewerQrScannerView> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->syncRoi(self->width(), self->height());
  });
}

void ReviewerQrScannerView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

}  // namespace app
