#pragma once
// The reviewer QR scanner of the face verification screen: the host's camera
// in QR mode behind a dark veil with a 240 px window, the hint above it, and
// the check of a scanned login-as link with the face-control service. An
// accepted link ends the screen with its sign-in token; anything else is an
// error sheet and the next scanned code is handled. One code is checked at a
// time (the host keeps sending codes; they are dropped meanwhile). UI thread only.

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "auth/face_control_api.h"
#include "ui/face_verification/face_verification_result.h"

class QPainter;

namespace engine {
class BinaryMessenger;
class TextureRegistrar;
}  // namespace engine

namespace app {

class FaceTextureView;
class WindowsQrScanner;

// The veil over the camera with its clear centred window and corner brackets.
struct QrOverlayPainter {
  static constexpr double kWindowSide = 240;
  static constexpr double kCornerRadius = 16;
  static constexpr double kArm = 28;
  QColor color;
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const QrOverlayPainter& old) const { return old.color != color; }
};

// The decoding region (fractions of the frame) that the 240 px window covers
// when a frame of that size is scaled to cover the view; none while a size is
// not above 0.
std::optional<QSizeF> reviewerQrRegion(double frameWidth, double frameHeight, double viewWidth, double viewHeight);

struct ReviewerQrScannerServices {
  engine::BinaryMessenger* messenger = nullptr;   // the host's channels; null: the scanner never starts
  engine::TextureRegistrar* textures = nullptr;   // the preview; null: none
  // SSO_CheckQrAuthCode; null: FaceControlApi.
  std::function<QCoro::Task<CheckQrAuthCodeResponse>(QString code)> checkQrAuthCode;
  // The error sheet with its text; completes when it closes. Null: the face screen's error sheet.
  std::function<QCoro::Task<>(QString message)> showErrorSheet;
  std::function<void(const QString&)> print;  // null: the debug console
  // An accepted link: the screen closes with the token.
  std::function<void(FaceVerificationToken)> done;
};

class ReviewerQrScannerView : public QWidget {
  Q_OBJECT
 public:
  ReviewerQrScannerView(ReviewerQrScannerServices services, QWidget* parent = nullptr);
  ~ReviewerQrScannerView() override;

  // Starts the host's camera in QR mode (no device id: the host picks).
  QCoro::Task<> start();
  // Ends the codes, stops the camera (awaited) and releases it; the frame
  // size and the last region stay.
  QCoro::Task<> teardown();
  // A decoded text from the host.
  QCoro::Task<> handleQrCode(QString text);
  // Sends the region for the view's size when a side moved by 0.01 or more.
  void syncRoi(double viewWidth, double viewHeight);

  bool handling() const { return _qrHandling; }
  int textureId() const { return _qrTextureId; }
  QSizeF frameSize() const { return {_qrFrameWidth, _qrFrameHeight}; }
  QSizeF roi() const { return {_qrRoiW, _qrRoiH}; }
  WindowsQrScanner* scanner() const { return _qrScanner.get(); }
  QrOverlayPainter overlayPainter() const;
  FaceTextureView* textureView() const { return _texture; }
  // Tests: the frame size as if a scanner had started with it.
  void setFrameSizeForTest(double width, double height);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void print(const QString& line) const;
  QString wakelockTag() const;
  void layoutChildren();
  QCoro::Task<> showError(QString message);

  ReviewerQrScannerServices _services;
  std::shared_ptr<WindowsQrScanner> _qrScanner;
  QMetaObject::Connection _qrSub;
  bool _qrHandling = false;
  int _qrTextureId = -1;
  double _qrFrameWidth = 0.0, _qrFrameHeight = 0.0;
  double _qrRoiW = 1.0, _qrRoiH = 1.0;
  FaceTextureView* _texture = nullptr;
  QWidget* _overlay = nullptr;
  QVariantAnimation* _spin = nullptr;
};

}  // namespace app
