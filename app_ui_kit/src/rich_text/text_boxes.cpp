/*
 * Lays out, paints and hit-tests block boxes of rich text: quotes, code blocks, rules, lists and
 * tables. Where a box has a layOut here, it builds the paragraphs and stores their sizes and
 * offsets, and paint and linkAt reuse those, so layOut has to run first and again when the width
 * or font changes. Offsets count from the box's top left; paint adds topLeft to them, while linkAt
 * takes points that are already local. Lists and tables settle right-to-left mirroring during
 * layout, while a quote picks its side when painting and hit-testing. The plainText and
 * textDirection methods read the source rows and need no layout.
 */
#include "app_ui_kit/rich_text/text_boxes.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// Takes a point in the box's coordinates and hands the paragraph one in its own. With at = (10,
// 6), the point (25, 9) becomes (15, 3); a point outside the laid-out size gives no link.
std::optional<SpanLink> linkIn(const RichParagraph& p, const QPointF& at, const QPointF& local) {
  const QRectF r(at, p.size());
  return r.contains(local) ? p.linkAt(local - at) : std::nullopt;
}

bool rightToLeft(const InlineBox& box) { return box.direction() == Qt::RightToLeft; }

// Text in a box runs in the direction of its own first strong character; text
// without one in the box's.
Qt::LayoutDirection directionWithin(const InlineBox& box, const TextSpan& text) {
  return text.textDirection() ? Qt::LayoutDirectionAuto : box.direction();
}

// Spans without a strong character are passed over, so a leading number or symbol does not decide
// the direction.
std::optional<Qt::LayoutDirection> firstDirectionOf(const std::vector<TextSpan>& spans) {
  for (const TextSpan& s : spans)
    if (std::optional<Qt::LayoutDirection> d = s.textDirection()) return d;
  return std::nullopt;
}
}  // namespace

// Quote: 2 above and below, inner space 10 at the start, 4 top, 6 at the end,
// 4 bottom, a 3 wide bar on the start edge, corner radius 6.
QSizeF QuoteBox::layOut(qreal maxWidth, const QFont& baseFont) {
  _paragraph = std::make_unique<RichParagraph>(_content, baseFont, directionWithin(*this, _content));
  // 16 is the inner space of 10 and 6. The floor of 1 keeps the wrapping width positive in a very
  // narrow box.
  const qreal h = _paragraph->heightForWidth(std::max<qreal>(1, maxWidth - 16));
  // Shrinks to the text: with maxWidth 300 and a natural width of 120.3 the box is 121 + 16 = 137
  // wide. The 12 added to the height is 2 + 4 above the text and 4 + 2 below.
  _size = QSizeF(std::min(maxWidth, std::ceil(_paragraph->naturalWidth()) + 16), h + 12);
  // Right-to-left lines end at the box's own right.
  _paragraph->fitTo(std::max<qreal>(1, _size.width() - 16));
  return _size;
}

void QuoteBox::paint(QPainter& painter, const QPointF& topLeft) const {
  if (!_paragraph) return;
  const QRectF box(topLeft + QPointF(0, 2), QSizeF(_size.width(), _size.height() - 4));
  QPainterPath clip;
  clip.addRoundedRect(box, 6, 6);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(clip, _fill);
  // The clip rounds the bar's outer corners along with the fill. Intersecting keeps a clip the
  // caller has already set, and the text is drawn after restore, outside the rounded clip.
  painter.setClipPath(clip, Qt::IntersectClip);
  const qreal barX = rightToLeft(*this) ? box.right() - 3 : box.left();
  painter.fillRect(QRectF(QPointF(barX, box.top()), QSizeF(3, box.height())), _bar);
  painter.restore();
  // The wide inset of 10 lies on the bar's side, so right to left the text starts at 6. linkAt
  // repeats this offset, and the two must change together or links stop matching the painted text.
  _paragraph->paint(painter, topLeft + QPointF(rightToLeft(*this) ? 6 : 10, 6));
}

std::optional<SpanLink> QuoteBox::linkAt(const QPointF& local) const {
  return _paragraph ? linkIn(*_paragraph, QPointF(rightToLeft(*this) ? 6 : 10, 6), local) : std::nullopt;
}

// Code block: 4 above and below, inner space 8 left and right, 6 top and bottom.
QSizeF CodeBlockBox::layOut(qreal maxWidth, const QFont& baseFont) {
  SpanStyle style = _base;
  style.family = QStringLiteral("monospace");
  style.color = _text;
  // Code reads left to right whatever the direction of the box, so neither this method nor paint
  // mirrors anything.
  _paragraph = std::make_unique<RichParagraph>(TextSpan::ofText(_code, style), baseFont, Qt::LeftToRight);
  const qreal h = _paragraph->heightForWidth(std::max<qreal>(1, maxWidth - 16));
  // The 20 is 4 + 6 above the text and 6 + 4 below; paint puts the text at (8, 10) to match.
  _size = QSizeF(std::min(maxWidth, std::ceil(_paragraph->naturalWidth()) + 16), h + 20);
  return _size;
}

void CodeBlockBox::paint(QPainter& painter, const QPointF& topLeft) const {
  if (!_paragraph) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(_background);
  painter.drawRoundedRect(QRectF(topLeft + QPointF(0, 4), QSizeF(_size.width(), _size.height() - 8)), 6, 6);
  painter.restore();
  _paragraph->paint(painter, topLeft + QPointF(8, 10));
}

void RuleBox::paint(QPainter& painter, const QPointF& topLeft) const {
  painter.fillRect(QRectF(topLeft + QPointF(0, _margin), QSizeF(_size.width(), _thickness)), _color);
}

QSizeF ListBox::layOut(qreal maxWidth, const QFont& baseFont) {
  // Layout appends to both lists, so a repeated call must start from empty ones.
  _parts.clear();
  _markers.clear();
  qreal y = 0, width = 0;
  for (size_t i = 0; i < _rows.size(); ++i) {
    const Row& row = _rows[i];
    if (i > 0) y += 2;
    qreal x = 0, rowHeight = 0;
    if (!row.marker.isEmpty()) {
      auto marker =
          std::make_shared<RichParagraph>(TextSpan::ofText(row.marker, row.markerStyle), baseFont, Qt::LeftToRight);
      marker->layOut(row.markerWidth);
      rowHeight = marker->size().height();
      // An end-aligned marker is pushed to the far side of its box: 14 wide in a box of 20 starts
      // at 6. One wider than its box starts at 0. This must be measured before the marker is moved
      // into the list.
      const qreal mx = row.markerAtEnd ? std::max<qreal>(0, row.markerWidth - marker->naturalWidth()) : 0;
      _markers.emplace_back(std::move(marker), QPointF(mx, y));
      x = row.markerWidth + 4;
    }
    qreal top = y;  // the body's parts are stacked from the row's top
    for (const TextSpan& part : row.body) {
      auto p = std::make_unique<RichParagraph>(part, baseFont, direction());
      const qreal h = p->heightForWidth(std::max<qreal>(1, maxWidth - x));
      width = std::max(width, x + p->naturalWidth());
      _parts.push_back({std::move(p), QPointF(x, top)});
      top += h;
    }
    // The row is as tall as the higher of marker and body: 18 against 54 gives 54. A row with an
    // empty body still keeps its marker's height.
    y = std::max(y + rowHeight, top);
  }
  _size = QSizeF(std::min(maxWidth, std::ceil(width)), y);
  if (rightToLeft(*this)) {
    // Mirrored: markers at the box's right, numbers aligned to their box's
    // left (its end), the bodies' lines ending at their room to the left.
    const qreal w = _size.width();
    // With w 200 and a 14 wide marker at 6, the new x is 200 - 6 - 14 = 180, the left edge of a 20
    // wide marker box at the right.
    for (auto& [marker, at] : _markers)
      at.setX(w - at.x() - std::min(marker->size().width(), marker->naturalWidth()));
    // A body that stood at x 24 in a width of 200 gets 176 of room and moves to 0, ending 4 short
    // of the marker box. Its old x is needed for fitTo, so it is reset last.
    for (Part& p : _parts) {
      p.paragraph->fitTo(std::max<qreal>(1, w - p.at.x()));
      p.at.setX(0);
    }
  }
  return _size;
}

// Markers are not asked, and a list without body parts counts as steady.
bool ListBox::paintsSteadily() const {
  return std::all_of(_parts.cbegin(), _parts.cend(), [](const Part& p) { return p.paragraph->paintsSteadily(); });
}

void ListBox::paint(QPainter& painter, const QPointF& topLeft) const {
  for (const auto& [marker, at] : _markers) marker->paint(painter, topLeft + at);
  for (const Part& p : _parts) p.paragraph->paint(painter, topLeft + p.at);
}

// Looks through the body parts at their final, possibly mirrored places; markers are not searched.
std::optional<SpanLink> ListBox::linkAt(const QPointF& local) const {
  for (const Part& p : _parts)
    if (auto link = linkIn(*p.paragraph, p.at, local)) return link;
  return std::nullopt;
}

std::optional<Qt::LayoutDirection> ListBox::textDirection() const {
  for (const Row& row : _rows)
    if (std::optional<Qt::LayoutDirection> d = firstDirectionOf(row.body)) return d;
  return std::nullopt;
}

// The marker stands before the first part alone: marker "1." with parts "a" and "b" gives "1. a",
// then "b" on a line of its own.
QString ListBox::plainText() const {
  QStringList lines;
  for (const Row& row : _rows) {
    QStringList body;
    for (const TextSpan& part : row.body) body.append(part.plainText());
    lines.append((row.marker.isEmpty() ? QString() : row.marker + u' ') + body.join(u'\n'));
  }
  return lines.join(u'\n');
}

// Table: columns share the width equally; cells have 8 of inner space left and
// right and 4 top and bottom and are centred in their row; lines of 0.5 and a
// rounded outer border that clips; 4 above and below. Right to left the first
// column stands at the right and a cell's text keeps to its start there.
QSizeF TableBox::layOut(qreal maxWidth, const QFont& baseFont) {
  _cells.clear();
  _rowBottoms.clear();
  const int n = columnCount();
  if (n == 0) {
    _size = QSizeF(0, 0);
    return _size;
  }
  const qreal colW = maxWidth / n;
  const bool rtl = rightToLeft(*this);
  qreal y = 4;
  // Lays one row in two passes, because a cell can be centred vertically only once the tallest
  // cell is known. Short rows are filled up with empty cells, and cells beyond the column count
  // are dropped.
  auto layRow = [&](const std::vector<TextSpan>& cells) {
    const size_t first = _cells.size();
    qreal h = 0;
    for (int c = 0; c < n; ++c) {
      const TextSpan cell = c < int(cells.size()) ? cells[size_t(c)] : TextSpan{};
      auto p = std::make_unique<RichParagraph>(cell, baseFont, directionWithin(*this, cell));
      h = std::max(h, p->heightForWidth(std::max<qreal>(1, colW - 16)) + 8);
      // Only the place on screen is reversed. _cells stays in source order, so k - first below is
      // still the source column that _align is indexed by.
      const int column = rtl ? n - 1 - c : c;
      _cells.push_back({std::move(p), QRectF(column * colW, y, colW, 0), {}});
    }
    for (size_t k = first; k < _cells.size(); ++k) {
      LaidCell& cell = _cells[k];
      cell.rect.setHeight(h);
      const Align a = _align[size_t(k - first)];
      const qreal natural = std::min(colW - 16, cell.paragraph->naturalWidth());
      // The text placed by its natural width: right-to-left lines end there.
      cell.paragraph->fitTo(natural);
      const bool atRight = a == Align::right || (a == Align::start && rtl);
      // With colW 100 and text 40 wide, x is 8 at the left, 30 in the centre and 52 at the right.
      const qreal x = a == Align::center ? (colW - natural) / 2 : atRight ? colW - 8 - natural : 8;
      cell.at = QPointF(cell.rect.left() + x, y + (h - cell.paragraph->size().height()) / 2);
    }
    y += h;
    _rowBottoms.push_back(y);
  };
  if (!_header.empty()) {
    layRow(_header);
    _headerBottom = y;
  } else {
    _headerBottom = 4;
  }
  for (const auto& row : _rows) layRow(row);
  _size = QSizeF(maxWidth, y + 4);
  return _size;
}

bool TableBox::paintsSteadily() const {
  return std::all_of(_cells.cbegin(), _cells.cend(), [](const LaidCell& c) { return c.paragraph->paintsSteadily(); });
}

void TableBox::paint(QPainter& painter, const QPointF& topLeft) const {
  if (columnCount() == 0) return;
  // Leaves out the outer 4 above and below and a further 0.25 on each side, so the 0.5 wide border
  // lies wholly inside the box.
  const QRectF frame(topLeft + QPointF(0.25, 4.25), QSizeF(_size.width() - 0.5, _size.height() - 8.5));
  QPainterPath clip;
  clip.addRoundedRect(frame, 6, 6);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipPath(clip, Qt::IntersectClip);
  if (!_header.empty())
    painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), _headerBottom - 4), _headerFill);
  QPen pen(_border, 0.5);
  painter.setPen(pen);
  // The last row gets no line, as the frame closes it. Writing r + 1 < size also holds for an
  // empty list, where size - 1 would wrap around.
  for (size_t r = 0; r + 1 < _rowBottoms.size(); ++r)
    painter.drawLine(QPointF(frame.left(), topLeft.y() + _rowBottoms[r]), QPointF(frame.right(), topLeft.y() + _rowBottoms[r]));
  const qreal colW = _size.width() / columnCount();
  for (int c = 1; c < columnCount(); ++c)
    painter.drawLine(QPointF(topLeft.x() + c * colW, frame.top()), QPointF(topLeft.x() + c * colW, frame.bottom()));
  painter.restore();
  for (const LaidCell& cell : _cells) cell.paragraph->paint(painter, topLeft + cell.at);
  // The border comes last, over fills and text, and outside the clip, which would cut off the
  // outer half of its stroke.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(clip);
  painter.restore();
}

std::optional<SpanLink> TableBox::linkAt(const QPointF& local) const {
  for (const LaidCell& cell : _cells)
    if (auto link = linkIn(*cell.paragraph, cell.at, local)) return link;
  return std::nullopt;
}

std::optional<Qt::LayoutDirection> TableBox::textDirection() const {
  if (std::optional<Qt::LayoutDirection> d = firstDirectionOf(_header)) return d;
  for (const auto& row : _rows)
    if (std::optional<Qt::LayoutDirection> d = firstDirectionOf(row)) return d;
  return std::nullopt;
}

// Cells are joined by tabs and rows by line breaks. Short rows are not filled up here as they are
// in layout.
QString TableBox::plainText() const {
  QStringList lines;
  auto line = [](const std::vector<TextSpan>& cells) {
    QStringList out;
    for (const TextSpan& c : cells) out.append(c.plainText());
    return out.join(u'\t');
  };
  if (!_header.empty()) lines.append(line(_header));
  for (const auto& row : _rows) lines.append(line(row));
  return lines.join(u'\n');
}

}  // namespace kit
