#pragma once
// The avatar cropper: the picture fixed in place, fitted into the widget,
// with a circular frame of aspect 1 that moves (drag inside it) and resizes
// (drag a corner handle, the opposite corner stays). It starts centred at
// 0.9 of the picture's shorter side. Outside the frame a mask darkens the
// picture. Decoding and cropping run on workers; the crop is the square under
// the frame, JPEG when the picture was a JPEG, else PNG.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace app {

class CaptureSpinner;

struct AvatarCropperStyle {
  QColor base = Qt::black;
  QColor mask{0, 0, 0, 153};
  QColor handle{0x32, 0x6A, 0xFB};
  QColor spinner = Qt::white;
};

class AvatarCropper : public QWidget {
  Q_OBJECT
 public:
  AvatarCropper(QByteArray bytes, AvatarCropperStyle style, QWidget* parent = nullptr);
  bool isReady() const { return !_picture.isNull(); }
  // The frame in picture pixels and on the widget.
  QRectF frameInPicture() const { return _frame; }
  QRectF frameOnScreen() const;
  QRectF pictureOnScreen() const { return _shown; }
  // Crops the square under the frame on a worker: cropped or cropFailed follows.
  void crop();

  static constexpr qreal kInitialSize = 0.9;
  static constexpr qreal kHandleMargin = 8;

 signals:
  void ready();
  void cropped(const QByteArray& bytes);
  void cropFailed(const QString& text);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void layoutPicture();
  void clampFrame();
  QPointF toPicture(QPointF screen) const;

  QByteArray _bytes;
  AvatarCropperStyle _style;
  QImage _picture;
  QPixmap _scaled;
  QPixmap _masked;  // the scaled picture under the mask colour
  QRectF _shown;     // the picture on the widget
  qreal _scale = 1;  // widget pixels per picture pixel
  QRectF _frame;     // in picture pixels
  enum class Drag { none, move, resize };
  Drag _drag = Drag::none;
  QPointF _anchor;       // move: press point minus frame corner; resize: the fixed corner (picture pixels)
  int _corner = -1;
  CaptureSpinner* _spinner;
};

}  // namespace app
