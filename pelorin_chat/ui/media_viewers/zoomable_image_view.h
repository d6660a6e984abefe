#pragma once
// A picture fitted to the view, zoomed with the wheel (or a pinch) around
// the pointer and panned by dragging while zoomed. The fit is the minimum
// and the initial scale; the maximum is five times the fit.
//
// It paints from the smallest of its pictures that is sharp enough at the
// current scale: a preview decoded at about the view's size shows first;
// larger decodes (the full picture, and a middle size for a large one) join
// it for zooming. Only the visible part of the chosen picture is scaled on
// each frame, so a frame costs about the view's pixels at any zoom.

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

namespace app {

class ZoomableImageView : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kMaxZoom = 5.0;

  explicit ZoomableImageView(QWidget* parent = nullptr);

  // The picture's full size, and a preview of it (or the whole picture).
  void setPreview(const QImage& preview, QSize fullSize);
  // A larger decode of the same picture (up to its full size), for zooming.
  void addLevel(const QImage& level);
  // The colour around the picture: the theme's surface unless set.
  void setBackground(QColor color) { _background = color; }
  bool hasImage() const { return !_levels.isEmpty(); }
  bool hasFullImage() const { return hasImage() && _levels.last().width() >= _fullSize.width(); }
  QSize fullSize() const { return _fullSize; }

  // View pixels per picture pixel at the fit, and now.
  qreal fitScale() const;
  qreal scale() const { return fitScale() * _zoom; }
  // The zoom over the fit: 1 (initial) to kMaxZoom.
  qreal zoom() const { return _zoom; }
  bool atInitialScale() const;
  // Zooms to the factor over the fit, keeping the picture point under anchor (view coordinates) in place.
  void zoomTo(qreal zoom, QPointF anchor);
  void panBy(QPointF delta);
  // Where the picture lies in the view.
  QRectF imageRect() const;

  // How many frames painted, and the width of the picture the last one came from.
  int framesPainted() const { return _frames; }
  int lastFrameSourceWidth() const { return _lastSourceWidth; }

 signals:
  // Between the initial scale and a zoomed one.
  void scaleStateChanged(bool initial);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void clampOffset();
  void setZoom(qreal zoom);

  const QImage& levelFor(qreal devicePixelsPerPicturePixel) const;

  // Decodes of the picture, smallest first.
  QList<QImage> _levels;
  QSize _fullSize;
  std::optional<QColor> _background;
  qreal _zoom = 1.0;
  // The picture's centre relative to the view's centre.
  QPointF _offset;
  bool _panning = false;
  QPointF _lastPan;
  int _frames = 0;
  int _lastSourceWidth = 0;
};

}  // namespace app
