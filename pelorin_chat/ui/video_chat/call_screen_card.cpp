/*
 * Lays out and paints the card form of a call screen, and supplies the wave and status row
 * helpers. The avatar, dots, controls and buttons are child widgets, while the surface, phone
 * icon, status, name and subtitle are painted straight onto the card. setContent swaps the
 * children, fixes the height from sizeHint and then calls place. sizeHint, place and paintEvent
 * each step down the same vertical stack on their own, so a gap changed in one has to change in
 * the others too.
 */
#include "ui/video_chat/call_screen_card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/calls/call_small_views.h"

namespace app {

namespace {

constexpr qreal kSide = 16;
constexpr qreal kTop = 10;
constexpr qreal kBottom = 16;
constexpr qreal kHeader = 32;
constexpr qreal kAvatar = 64;
// Alpha comes first: 0xF2 is 242 of 255, so the surface is about 95% opaque and lets a little of
// what lies behind show through.
constexpr QRgb kSurface = 0xF2202226;

kit::TextStyle statusStyle(const QWidget* w) {
  return kit::textThemeOf(w).bodySmall.withColor(kit::withAlpha(Qt::white, 0.7));
}

kit::TextStyle nameStyle(const QWidget* w) { return kit::textThemeOf(w).titleMedium.withColor(Qt::white).withWeight(600); }

// Measures a fixed sample with an ascender and a descender, so the height of the name line does
// not depend on the letters in the name.
qreal lineOf(const kit::TextStyle& style) { return std::ceil(kit::textHeight(QStringLiteral("Ag"), style, 1000)); }

}  // namespace

// The owner is both parent and connection context, so the animation and its callback end with it.
// With reduced motion the animation is returned stopped and the owner has to look right without
// ticks.
QVariantAnimation* startCallWave(QObject* owner, std::function<void(qreal)> onValue) {
  auto* wave = new QVariantAnimation(owner);
  wave->setStartValue(0.0);
  wave->setEndValue(1.0);
  wave->setDuration(2000);
  wave->setLoopCount(-1);
  QObject::connect(wave, &QVariantAnimation::valueChanged, owner, [onValue](const QVariant& v) { onValue(v.toReal()); });
  if (!kit::Motion::reduced()) wave->start();
  return wave;
}

// With a page width of 400, text 100 wide and dots 24 wide, the row takes 148, so the icon starts
// at 126, the text at 150 and the dots at 250. The text box gets one extra unit of width as slack
// for rounding.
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

CallScreenCard::CallScreenCard(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedWidth(kWidth);
}

// A name of only spaces counts as empty here, while the avatar is given the untrimmed name.
QString CallScreenCard::shownName() const {
  const QString name = _c.name.trimmed();
  return name.isEmpty() ? textsFor(this).noName() : name;
}

// Each call needs fresh control widgets: one passed again from the previous content would be
// scheduled for deletion here and then vanish. Old children are hidden at once because they stay
// on the card until the event loop deletes them.
void CallScreenCard::setContent(CallScreenCardContent content) {
  // Later: the pressed action's own button may be the caller.
  const auto drop = [](QWidget* old) {
    if (!old) return;
    old->hide();
    old->deleteLater();
  };
  for (QWidget* old : _c.controls) drop(old);
  for (QWidget* old : _buttons) drop(old);
  _buttons.clear();
  drop(std::exchange(_avatar, nullptr));
  drop(std::exchange(_dots, nullptr));
  // Stored before the new children are made, since they and the size calculation below read from
  // _c.
  _c = std::move(content);
  _avatar = new calls::CallAvatar(_c.name, _c.avatarUrl, kAvatar, std::nullopt, this);
  if (_c.statusDots) _dots = new calls::CallStatusDots(statusStyle(this), this);
  for (QWidget* control : _c.controls) control->setParent(this);
  for (const CallScreenCardAction& a : _c.actions) {
    kit::PrimaryButton::Options options;
    options.label = a.label;
    options.icon = a.icon;
    options.margin = {};
    if (a.destructive) options.background = QColor(kit::kDangerRed);
    auto* button = new kit::PrimaryButton(options, this);
    if (a.action) button->setOnPressedAsync(a.action);
    _buttons << button;
  }
  // Children added to an already visible parent stay hidden until shown, and setParent hides a
  // control as well.
  _avatar->show();
  if (_dots) _dots->show();
  for (QWidget* control : _c.controls) control->show();
  for (QWidget* button : _buttons) button->show();
  setFixedHeight(sizeHint().height());
  // Needed even after the height is set: if the height is unchanged no resize event comes, and the
  // new children would keep their default geometry.
  place();
  update();
}

// Includes the gap of 2 above the text, and is 0 for a missing or blank subtitle so that the gap
// goes too.
qreal CallScreenCard::subtitleHeight() const {
  const QString subtitle = _c.subtitle.value_or(QString()).trimmed();
  if (subtitle.isEmpty()) return 0;
  return 2 + kit::textHeight(subtitle, statusStyle(this), kWidth - 2 * kSide, 2);
}

// Without subtitle and controls the fixed parts add up to 218, so a name line of 24 gives 242; a
// row of controls adds 62. The 48 for the buttons is counted even when there are no actions.
QSize CallScreenCard::sizeHint() const {
  qreal h = kTop + kHeader + 10 + kAvatar + 10 + lineOf(nameStyle(this)) + subtitleHeight() + 28;
  if (!_c.controls.isEmpty()) h += 48 + 14;
  h += 48 + kBottom;
  return QSize(kWidth, int(std::ceil(h)));
}

void CallScreenCard::resizeEvent(QResizeEvent*) { place(); }

void CallScreenCard::place() {
  const qreal inner = width() - 2 * kSide;
  qreal y = kTop;
  if (_dots) {
    // The cap matches the text room in paintEvent: at width 344 it is 312 - 22 - 24 = 266, so a
    // long status leaves the dots ending at 328, on the right margin.
    const qreal textW = std::min(kit::textWidth(_c.status, statusStyle(this)), inner - 22 - calls::CallStatusDots::kWidth);
    _dots->setGeometry(int(kSide + 22 + textW), int(y), calls::CallStatusDots::kWidth, int(kHeader));
  }
  y += kHeader + 10;
  // Centred on the 64 slot by the widget's own size, which may differ. The null check covers a
  // resize before the first setContent.
  if (_avatar) _avatar->move(int((width() - _avatar->width()) / 2), int(y + (kAvatar - _avatar->height()) / 2));
  y += kAvatar + 10 + lineOf(nameStyle(this)) + subtitleHeight() + 28;
  if (!_c.controls.isEmpty()) {
    qreal x = kSide;
    for (QWidget* control : _c.controls) {
      const QSize s = control->sizeHint();
      control->setGeometry(int(x), int(y + (48 - s.height()) / 2), s.width(), s.height());
      x += s.width() + 10;
    }
    y += 48 + 14;
  }
  const int n = int(_buttons.size());
  if (n == 0) return;
  // Two buttons get (312 - 10) / 2 = 151 each, at 16 and 177. The early return above keeps n from
  // being zero in this division.
  const qreal each = (inner - 10 * (n - 1)) / n;
  for (int i = 0; i < n; ++i) _buttons[i]->setGeometry(int(kSide + i * (each + 10)), int(y), int(each), 48);
}

void CallScreenCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath surface;
  surface.addRoundedRect(QRectF(rect()), 16, 16);
  p.fillPath(surface, QColor::fromRgba(kSurface));
  const kit::TextStyle status = statusStyle(this);
  const QColor dim = kit::withAlpha(Qt::white, 0.7);
  kit::paintIcon(p, kit::Icon::phone, QRectF(kSide, kTop + (kHeader - 16) / 2, 16, 16), dim);
  const qreal textLeft = kSide + 22;
  const qreal textRoom = width() - kSide - textLeft - (_dots ? calls::CallStatusDots::kWidth : 0);
  kit::paintText(p, QRectF(textLeft, kTop, textRoom, kHeader), _c.status, status, Qt::AlignLeading | Qt::AlignVCenter);
  qreal y = kTop + kHeader + 10 + kAvatar + 10;
  const kit::TextStyle name = nameStyle(this);
  const qreal nameLine = lineOf(name);
  kit::paintText(p, QRectF(kSide, y, width() - 2 * kSide, nameLine), shownName(), name, Qt::AlignHCenter | Qt::AlignTop);
  y += nameLine;
  const QString subtitle = _c.subtitle.value_or(QString()).trimmed();
  if (!subtitle.isEmpty()) {
    kit::paintText(p, QRectF(kSide, y + 2, width() - 2 * kSide, subtitleHeight()), subtitle, status,
                   Qt::AlignHCenter | Qt::AlignTop, 2);
  }
}

}  // namespace app
