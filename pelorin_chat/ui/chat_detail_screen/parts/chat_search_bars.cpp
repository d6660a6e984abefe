/*
 * Paints the two bars of the chat search by hand and turns clicks on them into callbacks. Neither
 * bar changes the search itself: the owner pushes in the query or a set of facts, and the widgets
 * repaint from that copy. Painting and hit testing take their rectangles from the same area
 * methods, so what is drawn and what reacts stay together in both layout directions. The panel
 * works out the running time when it paints, and a timer that re-arms itself asks for a repaint
 * each second during a run.
 */
#include "ui/chat_detail_screen/parts/chat_search_bars.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"
#include "app_ui_kit/time_labels.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr qreal kIcon = 24;
constexpr qreal kPad = 16;

// The header's action glyphs the kit has no icon for.
enum class Action { pause, refresh, check, play };

// The shapes are laid out on a grid of 24 units around the centre and scaled by the box width: in
// a box 48 px wide the scale is 2, so a pause bar of 3.5 units becomes 7 px.
void paintAction(QPainter& p, Action action, const QRectF& box, const QColor& color) {
  const QPointF c = box.center();
  const qreal s = box.width() / 24.0;
  switch (action) {
    case Action::pause:
      p.fillRect(QRectF(c.x() - 5 * s, c.y() - 6 * s, 3.5 * s, 12 * s), color);
      p.fillRect(QRectF(c.x() + 1.5 * s, c.y() - 6 * s, 3.5 * s, 12 * s), color);
      return;
    case Action::play: {
      QPainterPath path;
      path.moveTo(c.x() - 4 * s, c.y() - 7 * s);
      path.lineTo(c.x() + 7 * s, c.y());
      path.lineTo(c.x() - 4 * s, c.y() + 7 * s);
      path.closeSubpath();
      p.fillPath(path, color);
      return;
    }
    case Action::refresh: {
      p.setPen(QPen(color, 2 * s, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      const QRectF arc(c.x() - 7 * s, c.y() - 7 * s, 14 * s, 14 * s);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
      // arc starts at 60° and sweeps 300°, which leaves a gap at the upper right where the
      // arrowhead sits.
      p.drawArc(arc, 60 * 16, 300 * 16);
      QPainterPath head;
      head.moveTo(c.x() + 3 * s, c.y() - 10 * s);
      head.lineTo(c.x() + 7.5 * s, c.y() - 6 * s);
      head.lineTo(c.x() + 2 * s, c.y() - 4 * s);
      head.closeSubpath();
      p.fillPath(head, color);
      return;
    }
    case Action::check: kit::paintIcon(p, kit::Icon::check, box, color); return;
  }
}

}  // namespace

// ---- the app bar ------------------------------------------------------------------------

ChatSearchAppBar::ChatSearchAppBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChatSearchAppBar"));
  // Tells Qt not to clear the background first, so paintEvent has to cover the whole rectangle;
  // its first fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChatSearchAppBar::setQuery(const QString& query) {
  if (query == _query) return;
  _query = query;
  update();
}

QString ChatSearchAppBar::title() const { return textsFor(this).chatSearchTitle(_query); }

// Places are worked out left to right and mirrored right to left (close at the right).
QRectF ChatSearchAppBar::closeArea() const {
  return kit::mirroredIn(QRectF(4, 4, 48, kHeight - 8), width(), layoutDirection());
}

QRectF ChatSearchAppBar::titleArea() const {
  // The title starts 4 px after the close area and stops kPad before the edge: a bar 400 px wide
  // gives it 328 px. The lower bound of zero keeps a bar narrower than 72 px from producing a
  // negative width.
  return kit::mirroredIn(QRectF(56, 8, std::max<qreal>(0, width() - 56 - kPad), kHeight - 16), width(), layoutDirection());
}

void ChatSearchAppBar::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // The areas are computed from the direction on each use, so clicks follow at once and only the
  // picture has to be redrawn.
  if (e->type() == QEvent::LayoutDirectionChange) update();
}

void ChatSearchAppBar::mouseReleaseEvent(QMouseEvent* e) {
  // Acts on release of the left button only. A point outside both areas does nothing.
  if (e->button() != Qt::LeftButton) return;
  if (closeArea().contains(e->position())) {
    if (onClose) onClose();
  } else if (titleArea().contains(e->position())) {
    if (onEditQuery) onEditQuery();
  }
}

void ChatSearchAppBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  p.fillRect(rect(), theme.colors.surface);
  p.fillRect(QRectF(0, height() - 1, width(), 1), kit::ListColors::separator(this));
  const QRectF close = closeArea();
  kit::paintIcon(p, kit::Icon::close,
                 QRectF(close.center().x() - kIcon / 2, close.center().y() - kIcon / 2, kIcon, kIcon),
                 theme.colors.onSurface);
  // The title in a tappable area with rounded corners.
  const QRectF area = titleArea();
  QPainterPath path;
  path.addRoundedRect(area, 8, 8);
  p.fillPath(path, kit::withAlpha(theme.colors.onSurface, theme.isDark() ? 0.08 : 0.05));
  kit::paintText(p, area.adjusted(12, 0, -12, 0), title(), theme.text.titleMedium,
                 kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, layoutDirection()));
}

// ---- the bottom panel -------------------------------------------------------------------

ChatSearchPanel::ChatSearchPanel(Clock& clock, QWidget* parent) : QWidget(parent), _clock(clock), _ticker(clock) {
  setObjectName(QStringLiteral("ChatSearchBottomBar"));
  // The sheet is painted with rounded corners, so the area outside its shape must stay
  // see-through.
  setAttribute(Qt::WA_TranslucentBackground);
}

// The height is the header, three rows, two dividers of 1 px, the 4 px progress line and 8 px left
// free beneath it. The progress line is counted even when no search runs, so the panel keeps its
// height between states.
QSize ChatSearchPanel::sizeHint() const { return QSize(320, kHeaderHeight + 3 * kRowHeight + 2 + 4 + 8); }

void ChatSearchPanel::setFacts(const SearchPanelFacts& facts) {
  // Must be compared before the facts are overwritten. Updates within the same run, such as a new
  // match count, leave the ticker's rhythm alone.
  const bool restart = facts.runStartedAtMs != _facts.runStartedAtMs;
  _facts = facts;
  update();
  // The clock repaints every second while a run is under way; a new start replaces the ticker.
  if (restart) {
    _ticker.cancel();
    // Without a start time the cancelled ticker stays off, which is the case for a paused or
    // finished search.
    if (_facts.runStartedAtMs) tick();
  }
}

// Each call arms the next one, so the chain ends by itself once the facts carry no start time.
void ChatSearchPanel::tick() {
  if (!_facts.runStartedAtMs) return;
  update();
  _ticker.start(1s, [this] { tick(); });
}

void ChatSearchPanel::hideEvent(QHideEvent*) { _ticker.cancel(); }

QString ChatSearchPanel::title() const {
  const AppLocalizations t = textsFor(this);
  switch (_facts.state) {
    case SearchPanelState::running: return t.chatSearchScanningNoDate();
    case SearchPanelState::failed: return t.chatSearchLoadFailed();
    case SearchPanelState::historyChecked: return t.chatSearchAllHistoryDone();
    case SearchPanelState::paused: return t.chatSearchPaused();
  }
  // Reached only by a value outside the enumeration; the switch has no default.
  return {};
}

QString ChatSearchPanel::clockText() const {
  qint64 ms = _facts.elapsedMs;
  // The run's share is never negative, so a start time later than the present reading adds zero
  // instead of turning the clock back. With 4000 ms stored and a run begun 2500 ms ago, 6500 ms
  // are formatted.
  if (_facts.runStartedAtMs) ms += std::max<qint64>(0, _clock.monotonicMs() - *_facts.runStartedAtMs);
  return kit::formatClockDuration(std::chrono::milliseconds(ms));
}

// Close at the leading end and the action at the trailing one, mirrored right to left.
QRectF ChatSearchPanel::closeArea() const {
  return kit::mirroredIn(QRectF(4, 2, 44, kHeaderHeight - 4), width(), layoutDirection());
}
QRectF ChatSearchPanel::actionArea() const {
  // The mirror image of the close area: in a panel 320 px wide, left to right, close covers 4 to
  // 48 and the action 272 to 316.
  return kit::mirroredIn(QRectF(width() - 48, 2, 44, kHeaderHeight - 4), width(), layoutDirection());
}

void ChatSearchPanel::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LayoutDirectionChange) update();
}

// Close works in every state and is tested first. The action only reports the wish; the icon
// changes when the owner sends new facts.
void ChatSearchPanel::tapAt(const QPointF& point) {
  if (closeArea().contains(point)) {
    if (onClose) onClose();
    return;
  }
  if (!actionArea().contains(point)) return;
  switch (_facts.state) {
    case SearchPanelState::running:
      if (onPause) onPause();
      return;
    // Retrying after a failure and resuming after a pause take the same road, since a new start
    // goes on from the oldest cached message.
    case SearchPanelState::failed:
    case SearchPanelState::paused:
      if (onResume) onResume();
      return;
    case SearchPanelState::historyChecked: return;  // disabled
  }
}

void ChatSearchPanel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) tapAt(e->position());
}

void ChatSearchPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const AppLocalizations t = textsFor(this);
  p.fillPath(kit::roundedPath(QRectF(rect()), 16, true), kit::appBottomSheetColor(this));
  const QColor fg = theme.colors.onSurface;
  // The header: close, the state's title, its action.
  const QRectF close = closeArea();
  kit::paintIcon(p, kit::Icon::close, QRectF(close.center().x() - 12, close.center().y() - 12, 24, 24), fg);
  // Leaving 56 px free at both ends keeps the title centred in the panel and clear of the two
  // buttons.
  kit::paintText(p, QRectF(56, 0, width() - 112, kHeaderHeight), title(), theme.text.titleMedium, Qt::AlignCenter);
  const QRectF action = actionArea();
  const QRectF glyph(action.center().x() - 12, action.center().y() - 12, 24, 24);
  switch (_facts.state) {
    case SearchPanelState::running: paintAction(p, Action::pause, glyph, fg); break;
    case SearchPanelState::failed: paintAction(p, Action::refresh, glyph, fg); break;
    case SearchPanelState::historyChecked: paintAction(p, Action::check, glyph, kit::withAlpha(fg, 0.4)); break;
    case SearchPanelState::paused: paintAction(p, Action::play, glyph, fg); break;
  }
  // The rows, with a divider around the matches: the label at the reading
  // edge, the value at the other.
  const Qt::LayoutDirection dir = layoutDirection();
  const kit::TextStyle titleStyle = theme.text.bodyLarge;
  const kit::TextStyle valueStyle = theme.text.bodyMedium.withColor(kit::ListColors::secondary(this));
  qreal y = kHeaderHeight;
  // Both helpers draw at the shared y and move it on, so the order of the calls below is the
  // layout from top to bottom.
  const auto row = [&](const QString& label, const QString& value) {
    const QRectF box(kPad, y, width() - 2 * kPad, kRowHeight);
    kit::paintText(p, box, label, titleStyle, kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir));
    kit::paintText(p, box, value, valueStyle, kit::mirroredAlign(Qt::AlignRight | Qt::AlignVCenter, dir));
    y += kRowHeight;
  };
  const auto divider = [&] {
    p.fillRect(QRectF(kPad, y, width() - 2 * kPad, 1), kit::ListColors::separator(this));
    y += 1;
  };
  row(t.chatSearchCheckedTo(), _facts.checkedBackTo);
  divider();
  row(t.chatSearchMatches(), QString::number(_facts.matches));
  divider();
  row(t.chatSearchElapsed(), clockText());
  // The progress line while the deep search runs (its bar runs from the
  // reading edge).
  if (_facts.state == SearchPanelState::running) {
    const QRectF track(kPad, y, width() - 2 * kPad, 4);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 2, 2);
    p.fillPath(trackPath, kit::withAlpha(theme.colors.primary, 0.2));
    // The phase runs from 0 to just under 1 every 1500 ms: a reading of 3200 gives 200 / 1500,
    // about 0.13.
    const qreal phase = (_clock.monotonicMs() % 1500) / 1500.0;
    const QRectF bar = kit::mirroredIn(
        QRectF(track.left() + phase * track.width() * 0.7, track.top(), track.width() * 0.3, 4), width(), dir);
    QPainterPath barPath;
    barPath.addRoundedRect(bar, 2, 2);
    p.fillPath(barPath, theme.colors.primary);
  }
}

}  // namespace app
