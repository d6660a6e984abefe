#include "ui/camera_capture/capture_chrome.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app {

CaptureSpinner::CaptureSpinner(int size, qreal stroke, QWidget* parent) : QWidget(parent), _size(size), _stroke(stroke) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(size, size);
}

void CaptureSpinner::setColor(QColor color) {
  _color = color;
  update();
}

void CaptureSpinner::paintAt(QPainter& p, const QRectF& box) const {
  QPen pen(_color, _stroke);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  const QRectF arc = box.adjusted(_stroke, _stroke, -_stroke, -_stroke);
  p.drawArc(arc, int(-_phase * 360 * 16), 270 * 16);
}

void CaptureSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintAt(p, rect());
}

void CaptureSpinner::showEvent(QShowEvent*) {
  if (_loop) return;
  auto* turn = new QVariantAnimation(this);
  turn->setStartValue(0.0);
  turn->setEndValue(1.0);
  turn->setDuration(1000);
  turn->setLoopCount(-1);
  connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _phase = v.toReal();
    update();
  });
  turn->start();
  _loop = turn;
}

void CaptureSpinner::hideEvent(QHideEvent*) {
  delete _loop;
  _loop = nullptr;
}

namespace {

class CloseCross : public QAbstractButton {
 public:
  explicit CloseCross(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(48, 48);
    setCursor(Qt::PointingHandCursor);
  }
  QColor color = Qt::white;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = color;
    if (!isEnabled()) c.setAlphaF(0.38);
    kit::paintIcon(p, kit::Icon::close, QRectF(12, 12, 24, 24), c);
  }
};

}  // namespace

CaptureTopBar::CaptureTopBar(QString title, QString closeTooltip, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _close(new CloseCross(this)) {
  setFixedHeight(56);
  _close->setToolTip(closeTooltip);
  _close->setObjectName(QStringLiteral("CaptureClose"));
  connect(_close, &QAbstractButton::clicked, this, &CaptureTopBar::closePressed);
}

void CaptureTopBar::setColors(QColor background, QColor foreground) {
  _background = background;
  _foreground = foreground;
  static_cast<CloseCross*>(_close)->color = foreground;
  update();
}

void CaptureTopBar::resizeEvent(QResizeEvent*) { _close->move(4, (height() - _close->height()) / 2); }

void CaptureTopBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), _background);
  QFont font = this->font();
  font.setPixelSize(18);
  font.setWeight(QFont::Medium);
  p.setFont(font);
  p.setPen(_foreground);
  // A 48 px space on either side keeps the title centred.
  p.drawText(QRect(52, 0, width() - 104, height()), Qt::AlignCenter,
             QFontMetrics(font).elidedText(_title, Qt::ElideRight, width() - 104));
}

CapturePanelButton::CapturePanelButton(QWidget* parent) : QAbstractButton(parent), _spinner(new CaptureSpinner(20, 2, this)) {
  setFixedHeight(48);
  setCursor(Qt::PointingHandCursor);
  _spinner->hide();
}

void CapturePanelButton::setBusy(bool busy) {
  _busy = busy;
  _spinner->setVisible(busy);
  _spinner->move((width() - 20) / 2, (height() - 20) / 2);
  update();
}

void CapturePanelButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill(kit::kBrandBlue);
  if (_overlay) fill.setAlphaF(0.85);
  if (!isEnabled() && !_busy) fill = QColor(0x80, 0x80, 0x86, 150);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 12, 12);
  p.fillPath(shape, fill);
  _spinner->move((width() - 20) / 2, (height() - 20) / 2);
  if (_busy) return;
  QFont font = this->font();
  font.setPixelSize(16);
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace app
