/*
 * Computes where emoji cells and section headers sit, paints the part in view and turns mouse
 * input into callbacks. Replacing the sections, changing the scale or resizing the widget rebuilds
 * the layout and the scroll range together, since the layout points into the view's own section
 * list. Geometry is in content coordinates, so painting shifts the painter by the scroll value and
 * the mouse handlers add that value to the pointer position. A press remembers its cell; moving
 * off it, a long press or the release ends that state, and a release on the same cell is a tap.
 */
#include "ui/emoji_picker/emoji_grid.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <cmath>

#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "ui/emoji_picker/emoji_glyph_cache.h"
#include "ui/emoji_picker/selected_pills_bar.h"

namespace app {

void EmojiGridView::clearGlyphCache() { emoji_glyphs::clear(); }

// The 24 and 16 are the two margins of 12 and the two paddings of 8. A width of 400 at scale 1
// gives 360 / 44 = 8.18, so 8 columns; 1000 gives 21 and is held to 14, and a width below 40 goes
// negative and is raised to 6.
int emojiGridColumns(qreal width, qreal textScale) {
  const int n = int(std::floor((width - 24 - 16) / (44 * textScale)));
  return std::clamp(n, 6, 14);
}

EmojiGridLayout::EmojiGridLayout(const QList<EmojiGridSection>* sections, qreal width, qreal textScale)
    : _sections(sections), _width(width) {
  _columns = emojiGridColumns(width, textScale);
  // The cells stretch to fill the row: at width 400 with 8 columns a side is 360 / 8 = 45. The
  // floor of 1 keeps the divisions by the cell size in hit testing and painting valid when the
  // view is narrower than its margins.
  _cell = std::max<qreal>(1, (width - 2 * kMargin - 2 * kPadding) / _columns);
  qreal y = kTopGap;
  for (int i = 0; i < sections->size(); ++i) {
    if (i > 0) y += kSectionGap;
    _headerTop.append(y);
    y += kHeaderHeight * textScale;
    // Rounds up, so 10 cells in 8 columns take 2 rows: with cells of 45 and scale 1 the first
    // header is at 6, its box runs from 38 to 144 and the next header starts at 150. An empty
    // section has 0 rows and a box of padding alone.
    const int rows = int((sections->at(i).cells.size() + _columns - 1) / _columns);
    _rows.append(rows);
    _boxTop.append(y);
    y += rows * _cell + 2 * kPadding;
  }
  _height = y + kEndGap;
}

QRectF EmojiGridLayout::boxRect(int section) const {
  return QRectF(kMargin, _boxTop.value(section), _width - 2 * kMargin, _rows.value(section) * _cell + 2 * kPadding);
}

QRectF EmojiGridLayout::cellRect(int section, int index) const {
  const QRectF box = boxRect(section);
  return QRectF(box.left() + kPadding + (index % _columns) * _cell, box.top() + kPadding + (index / _columns) * _cell,
                _cell, _cell);
}

std::optional<std::pair<int, int>> EmojiGridLayout::cellAt(const QPointF& p) const {
  if (!_sections) return std::nullopt;
  for (int s = 0; s < _boxTop.size(); ++s) {
    const QRectF box = boxRect(s).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    if (!box.contains(p)) continue;
    const int col = int((p.x() - box.left()) / _cell), row = int((p.y() - box.top()) / _cell);
    const int index = row * _columns + col;
    // QRectF::contains also accepts the right edge, where the division yields one column too many;
    // without the column test such a point would hit the first cell of the next row. The index
    // test rejects the unfilled end of the last row.
    if (col < _columns && index < _sections->at(s).cells.size()) return std::make_pair(s, index);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<int> EmojiGridLayout::headerAt(const QPointF& p) const {
  for (int s = 0; s < _headerTop.size(); ++s) {
    if (p.y() >= _headerTop[s] && p.y() < _boxTop[s] && p.x() >= kMargin && p.x() < _width - kMargin) return s;
  }
  return std::nullopt;
}

EmojiGridView::EmojiGridView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(44);
}

void EmojiGridView::setSections(QList<EmojiGridSection> sections) {
  _sections = std::move(sections);
  // The pair indexes the old sections, so it must not survive them; a long-press wait still
  // running then finds no pressed cell and does nothing.
  _pressed.reset();
  relayout();
}

void EmojiGridView::setTextScale(qreal s) {
  _scale = s;
  relayout();
}

void EmojiGridView::relayout() {
  _layout = EmojiGridLayout(&_sections, viewport()->width(), _scale);
  verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(_layout.totalHeight())) - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  viewport()->update();
}

void EmojiGridView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

QPoint EmojiGridView::cellCenter(int section, int index) const {
  return _layout.cellRect(section, index).center().toPoint() - QPoint(0, verticalScrollBar()->value());
}

void EmojiGridView::scrollToSection(int section, int ms) {
  // A late section may lie closer to the end than one viewport height, so its header stops below
  // the top, at the scroll maximum.
  const int target = std::min(verticalScrollBar()->maximum(), int(_layout.headerTop(section)));
  QScrollBar* bar = verticalScrollBar();
  kit::animate(this, ms, bar->value(), target, QEasingCurve::OutCubic, [bar](qreal v) { bar->setValue(int(std::lround(v))); });
}

void EmojiGridView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  const qreal top = verticalScrollBar()->value();
  const qreal bottom = top + viewport()->height();
  p.translate(0, -top);
  const QColor item = kit::ListColors::item(this);
  const kit::TextStyle header = kit::sectionHeaderStyle(this);
  const qreal side = emoji_glyphs::side(_scale);
  const qreal dpr = devicePixelRatioF();
  int rowsPainted = 0;
  for (int s = 0; s < _sections.size(); ++s) {
    const QRectF box = _layout.boxRect(s);
    const qreal headerTop = _layout.headerTop(s);
    if (box.bottom() < top || headerTop > bottom) continue;
    kit::paintText(p, QRectF(EmojiGridLayout::kMargin + 4, headerTop, box.width() - 8, box.top() - headerTop),
                   _sections[s].label, header, Qt::AlignLeft | Qt::AlignVCenter);
    p.setPen(QPen(item, 1));
    p.setBrush(item);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const int columns = _layout.columns();
    const qreal cell = _layout.cellSize();
    const qreal gridTop = box.top() + EmojiGridLayout::kPadding;
    const int count = int(_sections[s].cells.size());
    // Turns the visible span into rows: with the grid's top at 46, cells of 45 and a scroll value
    // of 200, (200 - 46) / 45 = 3.4 starts at row 3. A grid that begins below the viewport's top
    // gives a negative value, raised to 0.
    const int firstRow = std::max(0, int((top - gridTop) / cell));
    const int lastRow = std::min((count - 1) / columns, int((bottom - gridTop) / cell));
    for (int row = firstRow; row <= lastRow; ++row) {
      ++rowsPainted;
      for (int c = 0; c < columns; ++c) {
        const int index = row * columns + c;
        if (index >= count) break;
        const QRectF r = _layout.cellRect(s, index);
        if (_pressed && _pressed->first == s && _pressed->second == index) {
          p.setPen(Qt::NoPen);
          p.setBrush(kit::withAlpha(kit::ThemeData::of(this).colors.onSurface, 0.08));
          p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 8, 8);
        }
        // Each glyph is drawn once (here or ahead of time on a worker); painting only copies it.
        const QImage glyph = emoji_glyphs::obtain(_sections[s].cells[index].shown, _scale, dpr);
        p.drawImage(QPointF(r.center().x() - side / 2, r.center().y() - side / 2), glyph);
      }
    }
  }
  _lastPaintedRows = rowsPainted;
}

void EmojiGridView::mousePressEvent(QMouseEvent* e) {
  if (onPress) onPress();
  const QPointF pos = e->position() + QPointF(0, verticalScrollBar()->value());
  _pressed = e->button() == Qt::LeftButton ? _layout.cellAt(pos) : std::nullopt;
  _longPressFired = false;
  if (_cancelLongPress) _cancelLongPress();
  _cancelLongPress = {};
  if (_pressed && startLongPressTimer) {
    const EmojiGridCell cell = _sections[_pressed->first].cells[_pressed->second];
    if (cell.longPress) {
      // The cell is captured by value, and the handler runs last, after the press state is
      // cleared, because it may open a sheet or replace the sections. The fired flag stays set
      // until the next press and keeps the release from counting as a tap as well.
      _cancelLongPress = startLongPressTimer([this, cell] {
        _cancelLongPress = {};
        if (!_pressed) return;
        _longPressFired = true;
        _pressed.reset();
        viewport()->update();
        if (onLongPress) onLongPress(cell);
      });
    }
  }
  viewport()->update();
}

void EmojiGridView::mouseMoveEvent(QMouseEvent* e) {
  if (!_pressed) return;
  const QPointF pos = e->position() + QPointF(0, verticalScrollBar()->value());
  // Leaving the cell ends the press for good: coming back before the release does not restore it.
  if (_layout.cellAt(pos) != _pressed) {
    _pressed.reset();
    if (_cancelLongPress) _cancelLongPress();
    _cancelLongPress = {};
    viewport()->update();
  }
}

void EmojiGridView::mouseReleaseEvent(QMouseEvent* e) {
  if (_cancelLongPress) _cancelLongPress();
  _cancelLongPress = {};
  const QPointF pos = e->position() + QPointF(0, verticalScrollBar()->value());
  const std::optional<std::pair<int, int>> pressed = _pressed;
  _pressed.reset();
  viewport()->update();
  if (_longPressFired || e->button() != Qt::LeftButton) return;
  if (pressed && _layout.cellAt(pos) == pressed) {
    const EmojiGridCell cell = _sections[pressed->first].cells[pressed->second];
    if (onTap) onTap(cell);
    return;
  }
  if (const std::optional<int> header = _layout.headerAt(pos); header && onHeaderTap) onHeaderTap(*header);
}

bool EmojiGridView::viewportEvent(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const auto hit = _layout.cellAt(QPointF(help->pos()) + QPointF(0, verticalScrollBar()->value()));
    if (hit) {
      QToolTip::showText(help->globalPos(), _sections[hit->first].cells[hit->second].tooltip, viewport());
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(e);
}

}  // namespace app
