/*
 * Places two buttons side by side in equal halves, or stacks them when either one needs more than
 * its half. arrange computes the rectangles and the total height from plain numbers, and the size
 * hints, the height for a width and the real placement all go through it by way of geometryFor, so
 * they agree with each other. The wanted height depends on the width, so a resize that changes it
 * asks the parent layout to run again.
 */
#include "app_ui_kit/action_button_pair.h"

#include <QEvent>
#include <QHBoxLayout>
#include <cmath>

namespace kit {

ActionButtonPair::ActionButtonPair(QWidget* primary, QWidget* secondary, QWidget* parent)
    : QWidget(parent), _primary(primary), _secondary(secondary) {
  _secondary->setParent(this);
  _primary->setParent(this);  // painted last, so it is hit first
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ActionPairGeometry ActionButtonPair::arrange(qreal width, qreal secondaryNatural, qreal secondaryHeight,
                                             qreal primaryNatural, qreal primaryHeight, Qt::LayoutDirection direction) {
  ActionPairGeometry g;
  // An infinite width, as sizeHint passes, means no limit and is replaced by both natural widths
  // plus the gap.
  const qreal w = std::isfinite(width) ? width : secondaryNatural + kGap + primaryNatural;
  // Clamped so that a width below the gap gives empty halves, not negative ones. With halves of
  // 100, a button needing 100.4 still fits, while one needing 100.6 stacks the pair.
  const qreal half = std::max(0.0, (w - kGap) / 2);
  // The half pixel absorbs rounding, so labels that fit exactly stay side by side.
  g.stacked = secondaryNatural > half + 0.5 || primaryNatural > half + 0.5;
  g.width = w;
  if (g.stacked) {
    g.primary = QRectF(0, 0, w, primaryHeight);
    g.secondary = QRectF(0, primaryHeight + kGap, w, secondaryHeight);
    g.height = primaryHeight + kGap + secondaryHeight;
    return g;
  }
  g.height = std::max(primaryHeight, secondaryHeight);
  const bool rtl = direction == Qt::RightToLeft;
  const qreal secondaryX = rtl ? half + kGap : 0;
  const qreal primaryX = rtl ? 0 : half + kGap;
  g.secondary = QRectF(secondaryX, (g.height - secondaryHeight) / 2, half, secondaryHeight);
  g.primary = QRectF(primaryX, (g.height - primaryHeight) / 2, half, primaryHeight);
  return g;
}

ActionPairGeometry ActionButtonPair::geometryFor(qreal width) const {
  auto heightOf = [](const QWidget* w) { return qreal(w->sizeHint().height()); };
  return arrange(width, _secondary->sizeHint().width(), heightOf(_secondary), _primary->sizeHint().width(), heightOf(_primary),
                 layoutDirection());
}

int ActionButtonPair::heightForWidth(int w) const { return int(std::ceil(geometryFor(w).height)); }

QSize ActionButtonPair::sizeHint() const {
  const ActionPairGeometry g = geometryFor(std::numeric_limits<qreal>::infinity());
  return QSize(int(std::ceil(g.width)), int(std::ceil(g.height)));
}

QSize ActionButtonPair::minimumSizeHint() const {
  return QSize(std::max(_secondary->minimumSizeHint().width(), _primary->minimumSizeHint().width()),
               heightForWidth(std::max(1, width())));
}

void ActionButtonPair::resizeEvent(QResizeEvent*) {
  const ActionPairGeometry g = geometryFor(width());
  _primary->setGeometry(g.primary.toRect());
  _secondary->setGeometry(g.secondary.toRect());
  if (int(std::ceil(g.height)) != height()) updateGeometry();
}

bool ActionButtonPair::event(QEvent* e) {
  // A child whose size hint changes, say through a new label, causes a LayoutRequest, and that can
  // flip the arrangement without any resize. resizeEvent doesn't read its argument, so nullptr
  // will do.
  if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    resizeEvent(nullptr);
  }
  return QWidget::event(e);
}

QWidget* equalButtonRow(const QList<QWidget*>& buttons) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(int(ActionButtonPair::kGap));
  for (QWidget* button : buttons) layout->addWidget(button, 1);
  return row;
}

}  // namespace kit
