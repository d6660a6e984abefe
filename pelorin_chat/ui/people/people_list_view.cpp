/*
 * Lays out, paints and drives a scrolling list of rows from flat row data. Changes to the rows,
 * the row height or the size go through relayout, which fills _tops with each row's top in content
 * coordinates and sets the scroll range; painting, hit testing and scrolling all read _tops. A
 * mouse press records the row and the time, the moves settle on at most one kind of drag, and the
 * release turns the result into a signal. The list does not change its own rows in answer to a
 * gesture: it reports indexes of shown rows, and whoever listens passes new rows to setRows.
 */
#include "ui/people/people_list_view.h"

#include <QContextMenuEvent>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "app_ui_kit/banded_scroll_bar.h"
#include "app_ui_kit/cards.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app::people {

// The avatar name is taken from the finished title, so a contact without a name gets its initials
// from noName too. The kind stays at its default, person.
PeopleRow contactRow(const PelorinContact& contact, const QString& noName) {
  PeopleRow r;
  r.id = contact.id;
  r.title = contact.name.isEmpty() ? noName : contact.name;
  r.avatarName = r.title;
  r.avatarUrl = contact.avatarUrl;
  return r;
}

namespace {
// Text rows have this height too; setRowHeight changes person rows only.
constexpr int kHeaderHeight = 36;
constexpr int kCardMargin = 12;
constexpr int kTopPad = 6;
// One limit serves two decisions: during a move it separates a swipe from a reorder, and at
// release a tap from a long press.
constexpr int kLongPressMs = 500;

// Headers and text rows lie outside the cards, so one of them between two persons ends one card
// and starts another.
bool isCardRow(const PeopleRow& r) { return r.kind == PeopleRow::Kind::person; }

// One unwrapped line, laid out from x = 0.
void shapeLine(QTextLayout& layout, const QString& text, const QFont& font) {
  layout.setText(text);
  layout.setFont(font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  // Without the cache QTextLayout drops most of its glyph data at endLayout, and paintEvent reads
  // glyph runs from the same layout again and again.
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Wide enough that no real name reaches the end of the line.
  if (line.isValid()) line.setLineWidth(1e6);
  layout.endLayout();
}
}  // namespace

// Looks the title up in the cache and shapes it on a miss. The cache owns the result, and a later
// insert may evict it, so the pointer is for use at once and not for keeping. Only the plain font
// is compared, which suffices as long as the bold one is derived from it, as paintEvent does.
const PeopleListView::ShapedName* PeopleListView::shapedName(const QString& title, const QFont& plain, const QFont& bold) {
  if (plain != _shapedFont) {
    _shaped.clear();
    _shapedFont = plain;
  }
  if (const ShapedName* known = _shaped.object(title)) return known;
  auto* shaped = new ShapedName;
  // A name with right-to-left characters is cached with both layouts left empty, so the test is
  // not repeated. Callers must check leftToRight before they ask for a line.
  shaped->leftToRight = !kit::holdsRightToLeft(title);
  if (shaped->leftToRight) {
    shapeLine(shaped->plain, title, plain);
    shapeLine(shaped->bold, title, bold);
  }
  _shaped.insert(title, shaped);
  return shaped;
}

PeopleListView::PeopleListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setStyle(new BandedScrollBarStyle(verticalScrollBar()));
  // Move events then arrive only while a button is held, which is all the gestures need.
  viewport()->setMouseTracking(false);
  setObjectName(QStringLiteral("PeopleListView"));
}

// The order must be dropped before rowCount() is asked, because that count comes from _order while
// _ordered is set.
void PeopleListView::setRows(QList<PeopleRow> rows) {
  _rows = std::move(rows);
  _ordered = false;
  _order.clear();
  _shownRows.reset();
  // The active row is an index, not a person: it survives a change of rows as long as it is in
  // range, even if somebody else now stands there.
  if (_active && *_active >= rowCount()) _active.reset();
  relayout();
  viewport()->update();
}

// With the rows A, B, C and the order 2, 0 the list shows C, then A. Row indexes in signals and
// methods count the shown rows, so C is row 0. The entries of order must be valid indexes into
// all, since row() uses them directly.
void PeopleListView::setRows(QList<PeopleRow> all, QList<int> order) {
  _rows = std::move(all);
  _ordered = true;
  _order = std::move(order);
  _shownRows.reset();
  if (_active && *_active >= rowCount()) _active.reset();
  relayout();
  viewport()->update();
}

// Without an order this is the stored list itself. With one, the copy is made once and kept until
// the next setRows, which also ends the life of the returned reference's contents.
const QList<PeopleRow>& PeopleListView::rows() const {
  if (!_ordered) return _rows;
  if (!_shownRows) {
    _shownRows.emplace();
    _shownRows->reserve(_order.size());
    for (int i : _order) _shownRows->append(_rows[i]);
  }
  return *_shownRows;
}

// Trimming makes a query of blanks count as none, which selects the plain painting path. Bold text
// does not change row heights, so no relayout is needed.
void PeopleListView::setHighlight(const QString& query) {
  _highlight = query.trimmed();
  viewport()->update();
}

// The value is only compared with row indexes while painting, so one out of range marks nothing.
// The list does not scroll; that is left to ensureRowVisible.
void PeopleListView::setActiveRow(std::optional<int> row) {
  _active = row;
  viewport()->update();
}

void PeopleListView::setRowHeight(int px) {
  _rowHeight = px;
  relayout();
}

int PeopleListView::rowHeightOf(int row) const {
  if (row < 0 || row >= rowCount()) return 0;
  return this->row(row).kind == PeopleRow::Kind::person ? _rowHeight : kHeaderHeight;
}

// In content coordinates: subtract the scroll value to get a place in the viewport.
int PeopleListView::rowTop(int row) const { return row >= 0 && row < _tops.size() ? _tops[row] : 0; }

// For a header and two persons of 52 px the tops are 6, 42 and 94. The last row ends at 146, and
// the gap after the card makes the total 154. Any change to the rows or their heights has to come
// through here before _tops is read again.
void PeopleListView::relayout() {
  _tops.resize(rowCount());
  int y = kTopPad;
  for (int i = 0; i < rowCount(); ++i) {
    _tops[i] = y;
    y += rowHeightOf(i);
    // A card ends before a header: a small gap.
    if (isCardRow(row(i)) && (i + 1 == rowCount() || !isCardRow(row(i + 1)))) y += 8;
  }
  _total = y;
  // A list shorter than the viewport gets the range 0 to 0 and cannot scroll.
  verticalScrollBar()->setRange(0, std::max(0, _total - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(_rowHeight);
}

void PeopleListView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The range and the page step depend on the viewport's height.
  relayout();
}

// Binary search for the last row whose top is at or above the point. With tops 6, 42 and 94 and no
// scrolling, y = 50 gives row 1.
std::optional<int> PeopleListView::rowAt(const QPoint& pos) const {
  const int y = pos.y() + verticalScrollBar()->value();
  auto it = std::upper_bound(_tops.begin(), _tops.end(), y);
  // Above the first row, inside the top padding.
  if (it == _tops.begin()) return std::nullopt;
  const int row = int(std::distance(_tops.begin(), it)) - 1;
  // The gap after a card belongs to no row: with the last row from 94 to 146, y = 150 gives none.
  if (y >= _tops[row] + rowHeightOf(row)) return std::nullopt;
  return row;
}

// Moves by the least distance: a row above the view lands at its top edge, one below at its bottom
// edge, and a row in full view stays put.
void PeopleListView::ensureRowVisible(int row) {
  if (row < 0 || row >= rowCount()) return;
  QScrollBar* bar = verticalScrollBar();
  const int top = _tops[row];
  const int bottom = top + rowHeightOf(row);
  if (top < bar->value()) bar->setValue(top);
  else if (bottom > bar->value() + viewport()->height()) bar->setValue(bottom - viewport()->height());
}

QStringList PeopleListView::personIds() const {
  QStringList ids;
  for (int i = 0; i < rowCount(); ++i) {
    const PeopleRow& r = row(i);
    if (r.kind == PeopleRow::Kind::person) ids << r.id;
  }
  return ids;
}

void PeopleListView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const QWidget* ctx = this;
  p.fillRect(viewport()->rect(), kit::ListColors::background(ctx));
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const int offset = verticalScrollBar()->value();
  const int w = viewport()->width();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF card(kCardMargin, 0, w - 2 * kCardMargin, 0);
  const kit::TextStyle titleStyle = kit::listItemTitleStyle(ctx);
  const kit::TextStyle header = kit::sectionHeaderStyle(ctx);
  const QFont plainFont = titleStyle.font();
  QFont boldFont = plainFont;
  boldFont.setWeight(QFont::Bold);
  const QFontMetricsF plainMetrics(plainFont);
  const QFontMetricsF boldMetrics(boldFont);
  // The viewport's top edge may lie in the padding or in a gap, where rowAt finds nothing;
  // starting from row 0 then misses no visible row.
  const int first = rowAt(QPoint(0, 0)).value_or(0);
  for (int i = std::max(0, first - 1); i < rowCount(); ++i) {
    const int top = _tops[i] - offset;
    // The tops only grow, so every later row is below the view as well.
    if (top > viewport()->height()) break;
    const PeopleRow& r = row(i);
    const int h = rowHeightOf(i);
    if (r.kind == PeopleRow::Kind::header) {
      const QRectF box(kCardMargin + 16, top + 10, w - 2 * kCardMargin - 32, h - 10);
      if (r.starHeader) {
        const qreal s = header.size + 4;
        kit::paintIcon(p, kit::Icon::star, kit::mirroredIn(QRectF(box.left(), box.top(), s, s), w, layoutDirection()),
                       header.color);
      } else {
        kit::paintText(p, kit::mirroredIn(box, w, layoutDirection()), r.title, header,
                       kit::mirroredAlign(Qt::AlignLeft | Qt::AlignTop, layoutDirection()));
      }
      continue;
    }
    if (r.kind == PeopleRow::Kind::text) {
      kit::paintText(p, QRectF(16, top, w - 32, h), r.title,
                     theme.text.bodyLarge.withColor(theme.colors.onSurfaceVariant), Qt::AlignCenter);
      continue;
    }
    // A swiped row slides over what the swipe would do.
    const int shift = _drag == Drag::swipe && i == _dragRow ? _swipeOffset : 0;
    p.save();
    if (shift != 0) {
      // The backing is painted before the translation, so it stays in place while the row slides
      // off it.
      const QRectF back(card.left(), top, card.width(), h);
      p.fillRect(back, theme.colors.surfaceVariant.isValid() ? theme.colors.surfaceVariant : theme.colors.surface);
      // The look is asked for at each paint, for the direction of the current shift.
      if (const std::optional<PeopleSwipe> look = _swipeLook ? _swipeLook(i, shift > 0) : std::nullopt) {
        const kit::TextStyle style = theme.text.labelLarge.withColor(theme.colors.onSurface);
        const qreal lw = kit::textWidth(look->label, style) + 4;
        const QColor green(0x2E, 0xA0, 0x43);
        if (shift > 0) {
          kit::paintIcon(p, kit::Icon(look->icon), QRectF(back.left() + 16, top + (h - 22) / 2.0, 22, 22), green);
          kit::paintText(p, QRectF(back.left() + 46, top, lw, h), look->label, style, Qt::AlignLeft | Qt::AlignVCenter);
        } else {
          kit::paintText(p, QRectF(back.right() - 46 - lw, top, lw, h), look->label, style, Qt::AlignLeft | Qt::AlignVCenter);
          kit::paintIcon(p, kit::Icon(look->icon), QRectF(back.right() - 38, top + (h - 22) / 2.0, 22, 22), green);
        }
      }
      p.translate(shift, 0);
    }
    // The row keeps its place, faded, while its lifted copy is painted after the loop, over all
    // rows.
    if (_drag == Drag::reorder && i == _dragRow) p.setOpacity(0.35);
    const bool firstInCard = i == 0 || !isCardRow(row(i - 1));
    const bool lastInCard = i + 1 == rowCount() || !isCardRow(row(i + 1));
    const QRectF rowBox(card.left(), top, card.width(), h);
    QPainterPath path;
    // Only the card's outer corners are round. A side that continues into a neighbour is extended
    // by the radius, rounded and cut off again: a first row of 52 px grows to 64 at the bottom,
    // and the cut back to 52 leaves square lower corners. A card of one row is not extended and
    // keeps four round corners.
    if (firstInCard || lastInCard) {
      const qreal radius = 12;
      QPainterPath rounded = kit::roundedPath(rowBox.adjusted(0, firstInCard ? 0 : -radius, 0, lastInCard ? 0 : radius), radius);
      path = rounded.intersected([&] {
        QPainterPath clip;
        clip.addRect(rowBox);
        return clip;
      }());
    } else {
      path.addRect(rowBox);
    }
    QColor fill = kit::ListColors::item(ctx);
    if ((r.checkable && r.checked) || (_active && *_active == i)) {
      fill = kit::lerpColor(fill, theme.colors.primary, 0.10);
    }
    p.fillPath(path, fill);
    // The running offset from the card's left edge. Without a mark the text starts at 16 + 36 + 12
    // = 64, with one 30 px further on. Positions are worked out left to right and mirrored as
    // whole boxes.
    qreal x = 16;
    if (r.checkable) {
      const QRectF mark = kit::mirroredIn(QRectF(card.left() + x, top + (h - 22) / 2.0, 22, 22), w, layoutDirection());
      p.setPen(QPen(r.checked ? theme.colors.primary : theme.colors.outlineVariant, 2));
      p.setBrush(r.checked ? theme.colors.primary : Qt::transparent);
      p.drawEllipse(mark.adjusted(1, 1, -1, -1));
      if (r.checked) kit::paintIcon(p, kit::Icon::check, mark.adjusted(3, 3, -3, -3), theme.colors.onPrimary);
      x += 30;
    }
    const qreal radius = 18;
    const QRectF avatarBox = kit::mirroredIn(QRectF(card.left() + x, top + (h - 2 * radius) / 2.0, 2 * radius, 2 * radius),
                                             w, layoutDirection());
    kit::AvatarPaint avatar;
    avatar.url = r.avatarUrl.trimmed();
    avatar.name = r.avatarName;
    avatar.radius = radius;
    kit::paintAvatar(p, avatarBox.topLeft(), avatar, theme);
    const qreal textLeft = card.left() + x + 2 * radius + 12;
    const QRectF textBox = kit::mirroredIn(QRectF(textLeft, top, card.right() - 16 - textLeft, h), w, layoutDirection());
    const Qt::Alignment align = kit::mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, layoutDirection());
    if (_highlight.isEmpty()) {
      kit::paintText(p, textBox, r.title, titleStyle, align);
    } else {
      // The name with the query's occurrences in bold.
      const QList<kit::HighlightRun> runs = kit::highlightRuns(r.title, _highlight);
      p.save();
      p.setPen(titleStyle.color);
      // The shaped glyphs serve left-to-right layouts only; otherwise each piece is drawn as its
      // own text below.
      const ShapedName* shaped = rtl ? nullptr : shapedName(r.title, plainFont, boldFont);
      // The edge where the next piece starts; in a right-to-left layout it begins at the right and
      // moves left.
      qreal cx = rtl ? textBox.right() : textBox.left();
      for (const kit::HighlightRun& run : runs) {
        if (shaped && shaped->leftToRight) {
          // Each piece's glyphs from the name shaped in its weight, moved to where the piece starts.
          const QTextLayout& layout = run.highlighted ? shaped->bold : shaped->plain;
          const QTextLine line = layout.lineAt(0);
          // Where the piece starts within the whole shaped name. If that is 30 px in and cx is
          // 100, the origin becomes 70 and the piece lands at 100.
          const qreal from = line.cursorToX(int(run.start));
          const QPointF origin(cx - from, textBox.top() + (textBox.height() - line.height()) / 2);
          for (const QGlyphRun& glyphs : layout.glyphRuns(int(run.start), int(run.length))) p.drawGlyphRun(origin, glyphs);
          // Advances by the width in the piece's own weight, so plain text after a wider bold
          // piece moves along.
          cx += line.cursorToX(int(run.start + run.length)) - from;
          continue;
        }
        p.setFont(run.highlighted ? boldFont : plainFont);
        const QString piece = r.title.mid(run.start, run.length);
        const qreal pw = (run.highlighted ? boldMetrics : plainMetrics).horizontalAdvance(piece);
        const QRectF pr = rtl ? QRectF(cx - pw, textBox.top(), pw, textBox.height()) : QRectF(cx, textBox.top(), pw, textBox.height());
        p.drawText(pr, Qt::AlignVCenter | Qt::TextSingleLine, piece);
        cx += rtl ? -pw : pw;
      }
      p.restore();
    }
    if (!lastInCard) {
      const qreal left = card.left() + 64;
      p.fillRect(kit::mirroredIn(QRectF(left, top + h - 1, card.right() - 16 - left, 1), w, layoutDirection()),
                 kit::ListColors::separator(ctx));
    }
    p.restore();
  }
  // The lifted row of a reorder, with the place it would drop at.
  if (_drag == Drag::reorder && _dragRow >= 0 && _dragRow < rowCount()) {
    const int target = reorderTarget();
    const int first = _reorder->first + target;
    // The target can be one past the range: for rows 3 to 5, target 3 gives row 6, and the line
    // goes to the bottom of row 5 instead.
    const int lineY = (first <= _reorder->second ? _tops[first] : _tops[_reorder->second] + rowHeightOf(_reorder->second)) - offset;
    p.fillRect(QRectF(card.left() + 16, lineY - 1, card.width() - 32, 2), kit::withAlpha(theme.colors.primary, 0.8));
    const QRectF lifted(card.left(), _liftY, card.width(), rowHeightOf(_dragRow));
    p.setPen(QPen(kit::withAlpha(theme.colors.primary, 0.4), 1.5));
    p.setBrush(kit::withAlpha(kit::ListColors::item(ctx), 0.95));
    p.drawRoundedRect(lifted.adjusted(-2, -1, 2, 1), 8, 8);
    kit::AvatarPaint avatar;
    avatar.url = row(_dragRow).avatarUrl.trimmed();
    avatar.name = row(_dragRow).avatarName;
    avatar.radius = 18;
    kit::paintAvatar(p, QPointF(card.left() + 16, lifted.top() + (lifted.height() - 36) / 2), avatar, theme);
    kit::paintText(p, QRectF(card.left() + 64, lifted.top(), card.width() - 80, lifted.height()), row(_dragRow).title,
                   titleStyle, Qt::AlignLeft | Qt::AlignVCenter);
  }
}

// An empty function turns swiping off.
void PeopleListView::setSwipeLook(std::function<std::optional<PeopleSwipe>(int row, bool fromStart)> look) {
  _swipeLook = std::move(look);
}

// Needs a reorder range and a valid _dragRow. With three rows whose middles lie at 126, 178 and
// 230, a lifted middle at 180 gives 2, the place before the third row; below all the middles it
// gives 3.
int PeopleListView::reorderTarget() const {
  // The index within the range before whose row the lifted row's middle lies.
  const int middle = _liftY + rowHeightOf(_dragRow) / 2 + verticalScrollBar()->value();
  int target = 0;
  for (int r = _reorder->first; r <= _reorder->second; ++r) {
    if (middle > _tops[r] + rowHeightOf(r) / 2) target = r - _reorder->first + 1;
  }
  return target;
}

void PeopleListView::mousePressEvent(QMouseEvent* e) {
  _pressed = rowAt(e->position().toPoint());
  _pressAt = e->position().toPoint();
  _drag = Drag::none;
  _pressTime.start();
}

// The first move that fits a gesture fixes the kind of drag until release, so a swipe cannot turn
// into a pull halfway. How long the press has lasted is judged at that move.
void PeopleListView::mouseMoveEvent(QMouseEvent* e) {
  if (!_pressAt || !(e->buttons() & Qt::LeftButton)) return;
  const QPoint d = e->position().toPoint() - *_pressAt;
  const bool onPerson = _pressed && row(*_pressed).kind == PeopleRow::Kind::person;
  if (_drag == Drag::none) {
    const bool held = _pressTime.elapsed() >= kLongPressMs;
    if (held && onPerson && _reorder && *_pressed >= _reorder->first && *_pressed <= _reorder->second && std::abs(d.y()) > 4) {
      _drag = Drag::reorder;
      _dragRow = *_pressed;
    } else if (!held && onPerson && _swipeLook && std::abs(d.x()) > 12 && std::abs(d.x()) > std::abs(d.y())) {
      _drag = Drag::swipe;
      _dragRow = *_pressed;
    } else if (_pullToRefresh && d.y() > 12 && verticalScrollBar()->value() == 0 && std::abs(d.y()) > std::abs(d.x())) {
      _drag = Drag::pull;
    } else {
      // Still undecided: a later move may start a drag, and a release from here can count as a
      // tap.
      return;
    }
  }
  if (_drag == Drag::swipe) {
    int x = d.x();
    // A direction without a look holds the row still, but the gesture remains a swipe and does not
    // end as a tap.
    if (!_swipeLook(_dragRow, x > 0)) x = 0;
    _swipeOffset = x;
  } else if (_drag == Drag::pull) {
    _pull = std::max(0, d.y());
  } else if (_drag == Drag::reorder) {
    // Within the range's rows, with some slack above and below.
    const int offset = verticalScrollBar()->value();
    // A range of one row at viewport position 100 lets the lifted top move between 66.2 and 133.8.
    const double low = _tops[_reorder->first] - offset - kReorderSlack;
    const double high = _tops[_reorder->second] + rowHeightOf(_reorder->second) - offset + kReorderSlack - rowHeightOf(_dragRow);
    // std::clamp requires that its upper bound is not below the lower one, hence the max.
    _liftY = int(std::clamp<double>(_tops[_dragRow] - offset + d.y(), low, std::max(low, high)));
  }
  viewport()->update();
}

// Each branch clears its drag state before it emits, so a slot that replaces the rows at once does
// not meet a half-finished gesture.
void PeopleListView::mouseReleaseEvent(QMouseEvent* e) {
  const Drag drag = std::exchange(_drag, Drag::none);
  _pressAt.reset();
  if (drag == Drag::swipe) {
    const int row = std::exchange(_dragRow, -1);
    // In a viewport 400 px wide the swipe has to reach 140 px to either side.
    const int offset = std::exchange(_swipeOffset, 0);
    _pressed.reset();
    viewport()->update();
    // The row springs back; the swipe acts once it went far enough.
    if (row >= 0 && std::abs(offset) >= viewport()->width() * kSwipeShare) emit personSwiped(row, offset > 0);
    return;
  }
  if (drag == Drag::pull) {
    const int pulled = std::exchange(_pull, 0);
    _pressed.reset();
    viewport()->update();
    if (pulled >= kPullToRefresh) emit refreshRequested();
    return;
  }
  if (drag == Drag::reorder) {
    const int from = std::exchange(_dragRow, -1) - _reorder->first;
    // Put back for a moment, because reorderTarget measures the lifted row through _dragRow.
    _dragRow = from + _reorder->first;
    const int to = reorderTarget();
    _dragRow = -1;
    _pressed.reset();
    viewport()->update();
    // Both from and from + 1 leave the row where it is, as the target is counted with the row
    // still in the list. Of three rows, row 1 stays for 1 and 2, goes first for 0 and last for 3.
    if (to != from && to != from + 1) emit reorderRequested(from, to);
    return;
  }
  const std::optional<int> row = rowAt(e->position().toPoint());
  // Press and release must meet on the same row; comparing first also makes the look-up by *row
  // below valid.
  const bool same = row && _pressed && *row == *_pressed;
  _pressed.reset();
  if (!same || this->row(*row).kind != PeopleRow::Kind::person || e->button() != Qt::LeftButton) return;
  // A long press is reported at release, not when the time runs out.
  if (_pressTime.elapsed() >= kLongPressMs) emit personLongPressed(*row);
  else emit personTapped(*row);
}

// A context menu request on a person acts as a long press, without the wait.
void PeopleListView::contextMenuEvent(QContextMenuEvent* e) {
  const std::optional<int> row = rowAt(e->pos());
  if (row && this->row(*row).kind == PeopleRow::Kind::person) emit personLongPressed(*row);
}

}  // namespace app::people
