/*
 * Paints one floating button by hand and turns a left click into its main or close action. setLook
 * stores a FabLook, and sizeHint, closeArea, tapAt and paintEvent all read that stored look, so
 * the measured, drawn and clickable areas follow the same values. Horizontal places are worked out
 * left to right and mirrored within the widget's full width, which fits body() because its left
 * and right margins are equal. A spinner keeps turning through tick, which repaints and restarts a
 * 50 ms timer.
 */
#include "ui/chat_detail_screen/parts/chat_fab_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr qreal kDividerWidth = 1;
constexpr qreal kDividerHeight = 22;
constexpr qreal kCloseArea = 36;
constexpr qreal kCloseIcon = 18;
constexpr qreal kPillPadding = 14;
constexpr qreal kTextGap = 6;
const QColor kFabPurple = QColor::fromRgba(0xFFAB23D8);

kit::TextStyle countStyle(const QColor& color) { return kit::TextStyle{.size = 14, .weight = 700, .color = color}; }
kit::TextStyle badgeStyle() { return kit::TextStyle{.size = 10, .weight = 700, .color = Qt::white}; }

// The path starts at the bottom point (12, 21), climbs the left lobe, dips to the notch at (12, 7)
// and returns over the right lobe. The scale comes from the width alone, so the box must be
// square: an 18 px glyph gives 0.75 px per unit.
void paintHeart(QPainter& p, const QRectF& box, const QColor& color) {
  // Two lobes and a point, on a 24-unit grid.
  const qreal s = box.width() / 24.0;
  QPainterPath path;
  path.moveTo(box.left() + 12 * s, box.top() + 21 * s);
  path.cubicTo(box.left() + 1 * s, box.top() + 13 * s, box.left() + 1 * s, box.top() + 4 * s,
               box.left() + 7 * s, box.top() + 4 * s);
  path.cubicTo(box.left() + 9.5 * s, box.top() + 4 * s, box.left() + 11 * s, box.top() + 5.5 * s,
               box.left() + 12 * s, box.top() + 7 * s);
  path.cubicTo(box.left() + 13 * s, box.top() + 5.5 * s, box.left() + 14.5 * s, box.top() + 4 * s,
               box.left() + 17 * s, box.top() + 4 * s);
  path.cubicTo(box.left() + 23 * s, box.top() + 4 * s, box.left() + 23 * s, box.top() + 13 * s,
               box.left() + 12 * s, box.top() + 21 * s);
  p.fillPath(path, color);
}

}  // namespace

ChatFabView::ChatFabView(Clock& clock, QWidget* parent) : QWidget(parent), _clock(clock), _ticker(clock) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::PointingHandCursor);
  setContentsMargins(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
}

void ChatFabView::warmRoundShadow() {
  QImage scratch(kRound + 2 * kShadowMargin, kRound + 2 * kShadowMargin, QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  QPainter p(&scratch);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF body(kShadowMargin, kShadowMargin, kRound, kRound);
  // Radius 20 and elevation 6 repeat the round case of paintEvent; change them together, or the
  // shadow warmed here is not the one the button draws.
  kit::paintSurface(p, body, body.height() / 2, Qt::white, 6);
}

void ChatFabView::setLook(FabLook look) {
  // sameLook compares the callbacks only as set or unset and leaves the tooltip out. Both are
  // therefore stored before the early return, so that a tap runs the latest closures even when
  // nothing needs repainting.
  const bool same = sameLook(look, _look);
  _look = std::move(look);
  setToolTip(_look.tooltip);
  if (same) return;
  updateGeometry();
  update();
  if (_look.glyph == FabGlyph::spinner) tick();
}

void ChatFabView::tick() {
  if (_look.glyph != FabGlyph::spinner || !isVisible()) return;
  update();
  _ticker.start(50ms, [this] { tick(); });
}

// paintEvent derives the text box's width from this result, so both must measure with the same
// scaled style.
qreal ChatFabView::contentWidth() const {
  qreal w = _look.glyphPx;
  if (!_look.text.isEmpty()) w += kTextGap + kit::textWidth(_look.text, countStyle(_look.foreground).scaledFor(this));
  return w;
}

QSize ChatFabView::sizeHint() const {
  QSizeF body;
  switch (_look.shape) {
    case FabShape::round: body = QSizeF(kRound, kRound); break;
    case FabShape::chip: body = QSizeF(kChip, kChip); break;
    case FabShape::pill:
      // With a 24 px glyph and no text the body is 14 + 24 + 14 + 1 + 36 = 89 px wide, and the
      // shadow margins make the widget 129 by 80.
      body = QSizeF(kPillPadding + contentWidth() + kPillPadding + kDividerWidth + kCloseArea, kPillHeight);
      break;
  }
  return QSize(int(std::ceil(body.width())) + 2 * kShadowMargin, int(std::ceil(body.height())) + 2 * kShadowMargin);
}

QRectF ChatFabView::body() const { return QRectF(rect()).marginsRemoved(QMarginsF(contentsMargins())); }

QRectF ChatFabView::closeArea() const {
  // An empty rectangle contains no point, so on the other shapes tapAt falls through to the main
  // action.
  if (_look.shape != FabShape::pill) return {};
  const QRectF b = body();
  return kit::mirroredIn(QRectF(b.right() - kCloseArea, b.top(), kCloseArea, b.height()), width(), layoutDirection());
}

void ChatFabView::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LayoutDirectionChange) update();
}

void ChatFabView::tapAt(const QPointF& point) {
  if (!body().contains(point)) return;
  const bool onClose = closeArea().contains(point);
  // A copy, because the action may lead to setLook, which replaces the stored function while it is
  // still running.
  const std::function<void()> action = onClose ? _look.onClose : _look.onMain;
  if (action) action();
}

void ChatFabView::mousePressEvent(QMouseEvent* e) {
  // Decided afresh at every press: pressing another button while the left one is held cancels the
  // tap.
  _pressed = e->button() == Qt::LeftButton;
  e->accept();
}

void ChatFabView::mouseReleaseEvent(QMouseEvent* e) {
  const bool tap = _pressed && e->button() == Qt::LeftButton;
  _pressed = false;
  e->accept();
  if (tap) tapAt(e->position());
}

void ChatFabView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF b = body();
  const QColor fg = _look.foreground;
  const bool enabled = bool(_look.onMain);
  switch (_look.shape) {
    case FabShape::round: kit::paintSurface(p, b, b.height() / 2, _look.fill, 6); break;
    case FabShape::pill: kit::paintSurface(p, b, b.height() / 2, _look.fill, 6); break;
    case FabShape::chip:
      // The composer chips' halo: a soft ring around the chip on a transparent surface.
      kit::paintSurface(p, b.adjusted(2, 2, -2, -2), 14, _look.fill, 4);
      break;
  }
  // The glyph and the text, centred in the main area. Places are worked out
  // left to right (the close area at the right end) and mirrored right to left.
  const Qt::LayoutDirection dir = layoutDirection();
  const auto at = [&](const QRectF& box) { return kit::mirroredIn(box, width(), dir); };
  // closeArea() is already mirrored; mirroring it again gives back the left-to-right rectangle.
  const QRectF closeLtr = at(closeArea());
  QRectF main = b;
  // In the 89 px pill the body spans 20 to 109 and the close area starts at 73, so the main area
  // ends at 72. Its centre is 46, which puts a 24 px glyph at 34, exactly the padding away from
  // the edge.
  if (_look.shape == FabShape::pill) main.setRight(closeLtr.left() - kDividerWidth);
  const qreal cw = contentWidth();
  const QRectF glyphLtr(main.center().x() - cw / 2, main.center().y() - _look.glyphPx / 2, _look.glyphPx,
                        _look.glyphPx);
  const QRectF glyph = at(glyphLtr);
  // A busy button has no main action, yet its spinner keeps the full colour instead of the
  // disabled half tone.
  const QColor glyphColor = enabled || _look.glyph == FabGlyph::spinner ? fg : kit::withAlpha(fg, 0.5);
  switch (_look.glyph) {
    case FabGlyph::chevronDown: kit::paintIcon(p, kit::Icon::expandMore, glyph, glyphColor); break;
    case FabGlyph::arrowDown: kit::paintIcon(p, kit::Icon::keyboardArrowDown, glyph, glyphColor); break;
    case FabGlyph::heart: paintHeart(p, glyph, glyphColor); break;
    case FabGlyph::spinner: {
      // One turn a second, read from the clock rather than counted in ticks: at 1250 ms the phase
      // is 0.25, however late the repaint came.
      const qreal phase = (_clock.monotonicMs() % 1000) / 1000.0;
      kit::paintSpinner(p, glyph, glyphColor, phase, 2.5);
      break;
    }
  }
  if (!_look.text.isEmpty()) {
    const QRectF text(glyphLtr.right() + kTextGap, main.top(), cw - _look.glyphPx - kTextGap, main.height());
    kit::paintText(p, at(text), _look.text, countStyle(fg).scaledFor(this), kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir));
  }
  if (_look.shape == FabShape::pill) {
    const QRectF close = closeArea();
    p.fillRect(at(QRectF(closeLtr.left() - kDividerWidth, b.center().y() - kDividerHeight / 2, kDividerWidth,
                         kDividerHeight)),
               kit::withAlpha(fg, 0.35));
    const QColor closeColor = _look.onClose ? fg : kit::withAlpha(fg, 0.5);
    kit::paintIcon(p, kit::Icon::close,
                   QRectF(close.center().x() - kCloseIcon / 2, close.center().y() - kCloseIcon / 2, kCloseIcon, kCloseIcon),
                   closeColor);
  }
  if (!_look.badge.isEmpty()) {
    // 10 px white on purple, growing with the text scale.
    const kit::TextStyle style = badgeStyle().scaledFor(this);
    const qreal h = std::max<qreal>(16, std::ceil(QFontMetricsF(style.font()).height()) + 2);
    // The width is at least the height, so a narrow count sits in a circle: 6 px of text gives 14,
    // raised to 16. The badge sticks out 6 px past the corner, within the 20 px margin.
    const qreal w = std::max<qreal>(h, kit::textWidth(_look.badge, style) + 8);
    const QRectF badge = at(QRectF(b.right() + 6 - w, b.top() - 6, w, h));
    QPainterPath path;
    path.addRoundedRect(badge, h / 2, h / 2);
    p.fillPath(path, kFabPurple);
    kit::paintText(p, badge, _look.badge, style, Qt::AlignCenter);
  }
}

}  // namespace app
