#pragma once
// What the incoming and outgoing call pages share: the 2-second wave of the
// ringing avatar and the status row at the top of the page.

#include <QRectF>
#include <QString>
#include <functional>

#include "app_ui_kit/theme.h"

class QObject;
class QWidget;
class QPainter;
class QVariantAnimation;

namespace app {

namespace calls {
class CallCardLayout;
struct CallCardLayoutInputs;
}  // namespace calls

// A screen's card form: the card layout made on the screen the first time,
// else given the new inputs; the screen takes the card's size.
calls::CallCardLayout* showCardForm(QWidget* screen, calls::CallCardLayout* card, calls::CallCardLayoutInputs inputs);
// The screen takes the card's size again (after the card's layout changed).
void followCardForm(QWidget* screen, const calls::CallCardLayout* card);

// The wave (0 to 1 in 2 s, repeated for ever), owned by the screen; it runs
// unless motion is reduced.
QVariantAnimation* startCallWave(QObject* owner, std::function<void(qreal)> onValue);

// The status row of a call page, 24 high from `top`, centred: the phone icon
// (18), 6, the status text and the 24-wide box of the dots.
struct CallStatusRow {
  QRectF icon, text, dots;
};
CallStatusRow callStatusRow(qreal pageWidth, qreal top, const QString& status, const kit::TextStyle& style);
// Paints the row's icon and text in the style's colour.
void paintCallStatusRow(QPainter& p, const CallStatusRow& row, const QString& status, const kit::TextStyle& style);

}  // namespace app
