#pragma once
// The parts the camera and crop screens share: the 56 px top bar (a close
// cross, the centred title, a 48 px space), the bottom panel's primary
// button whose label becomes a 20 px spinner while busy, and a turning spinner.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

namespace app {

class CaptureSpinner : public QWidget {
  Q_OBJECT
 public:
  explicit CaptureSpinner(int size, qreal stroke, QWidget* parent = nullptr);
  void setColor(QColor color);
  QSize sizeHint() const override { return QSize(_size, _size); }
  void paintAt(class QPainter& p, const QRectF& box) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int _size;
  qreal _stroke;
  QColor _color = Qt::white;
  qreal _phase = 0;
  QObject* _loop = nullptr;
};

class CaptureTopBar : public QWidget {
  Q_OBJECT
 public:
  CaptureTopBar(QString title, QString closeTooltip, QWidget* parent = nullptr);
  QAbstractButton* closeButton() const { return _close; }
  QString title() const { return _title; }
  void setColors(QColor background, QColor foreground);

 signals:
  void closePressed();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString _title;
  QColor _background{0, 0, 0, 138};
  QColor _foreground = Qt::white;
  QAbstractButton* _close;
};

// A full-width 48 px primary button (12 px side padding in its panel).
class CapturePanelButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CapturePanelButton(QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool busy() const { return _busy; }
  void setOverlay(bool overlay) { _overlay = overlay; update(); }
  QSize sizeHint() const override { return QSize(200, 48); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _busy = false;
  bool _overlay = false;
  CaptureSpinner* _spinner;
};

}  // namespace app
