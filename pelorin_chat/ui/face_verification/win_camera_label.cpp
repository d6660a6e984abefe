#include "ui/face_verification/win_camera_label.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app_ui_kit/paint.h"

namespace app {
namespace {

// Height, side padding, arrow size and the gap before it, in pixels.
constexpr int kHeight = 32;
constexpr qreal kPadding = 12, kArrow = 18, kGap = 4;
const kit::TextStyle kStyle{.size = 13, .weight = 500, .color = Qt::white};

}  // namespace

WinCameraLabel::WinCameraLabel(const QString& label, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
}

QSize WinCameraLabel::sizeHint() const {
  const qreal w = kPadding + kit::textWidth(text(), kStyle) + kGap + kArrow + kPadding * 0.75;
  return QSize(int(std::min<qreal>(std::ceil(w), 280)), kHeight);
}

void WinCameraLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 140));
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  const qreal arrowLeft = pill.right() - kPadding * 0.75 - kArrow;
  const QRectF textBox(pill.left() + kPadding, pill.top(), std::max<qreal>(0, arrowLeft - kGap - pill.left() - kPadding),
                       pill.height());
  kit::paintText(p, textBox, text(), kStyle, Qt::AlignLeft | Qt::AlignVCenter, 1);
  kit::paintIcon(p, kit::Icon::keyboardArrowDown, QRectF(arrowLeft, (height() - kArrow) / 2, kArrow, kArrow), Qt::white);
}

}  // namespace app
