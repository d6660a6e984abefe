/*
 * Puts a call screen into its card form, keeping the screen's size equal to the card's, and
 * provides the looping wave and centred status row of the call pages.
 */
#include "ui/video_chat/call_screen_parts.h"

#include <QPainter>
#include <QVariantAnimation>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "ui/calls/call_small_views.h"
#include "ui/video_chat/call_card.h"

namespace app {

// The caller must keep the returned pointer and pass it next time, because a null card makes
// another layout with the screen as parent.
calls::CallCardLayout* showCardForm(QWidget* screen, calls::CallCardLayout* card, calls::CallCardLayoutInputs inputs) {
  if (!card) {
    card = new calls::CallCardLayout(std::move(inputs), screen);
  } else {
    card->setInputs(std::move(inputs));
  }
  followCardForm(screen, card);
  return card;
}

// A null card does nothing, so a screen without a card form may call this too. updateGeometry
// tells a surrounding layout that the size hint may have changed.
void followCardForm(QWidget* screen, const calls::CallCardLayout* card) {
  if (!card) return;
  screen->resize(card->sizeHint());
  screen->updateGeometry();
}

QVariantAnimation* startCallWave(QObject* owner, std::function<void(qreal)> onValue) {
  auto* wave = new QVariantAnimation(owner);
  wave->setStartValue(0.0);
  wave->setEndValue(1.0);
  wave->setDuration(2000);
  // Loops until stopped; the value jumps from 1 back to 0, so the drawing should match at both
  // ends.
  wave->setLoopCount(-1);
  QObject::connect(wave, &QVariantAnimation::valueChanged, owner, [onValue](const QVariant& v) { onValue(v.toReal()); });
  if (!kit::Motion::reduced()) wave->start();
  return wave;
}

CallStatusRow callStatusRow(qreal pageWidth, qreal top, const QString& status, const kit::TextStyle& style) {
  const qreal textWidth = kit::textWidth(status, style);
  const qreal dots = calls::CallStatusDots::kWidth;
  const qreal x = (pageWidth - (18 + 6 + textWidth + dots)) / 2;
  return {QRectF(x, top + 3, 18, 18), QRectF(x + 24, top, textWidth + 1, 24), QRectF(x + 24 + textWidth, top, dots, 24)};
}

void paintCallStatusRow(QPainter& p, const CallStatusRow& row, const QString& status, const kit::TextStyle& style) {
  kit::paintIcon(p, kit::Icon::phone, row.icon, style.color);
  kit::paintText(p, row.text, status, style, Qt::AlignLeading | Qt::AlignVCenter);
}

}  // namespace app
