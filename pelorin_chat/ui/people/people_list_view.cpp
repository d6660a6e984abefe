#include "ui/people/people_list_view.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "app_ui_kit/cards.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app::people {

PeopleRow contactRow(const PelorinContact& contact, const QString& noName) {
  PeopleRow r;
  r.id = contact.id;
  r.title = contact.name.isEmpty() ? noName : contact.name;
  r.avatarName = r.title;
  r.avatarUrl = contact.avatarUrl;
  return r;
}

namespace {
constexpr int kHeaderHeight = 36;
constexpr int kCardMargin = 12;
constexpr int kTopPad = 6;
constexpr int kLongPressMs = 500;

bool isCardRow(const PeopleRow& r) { return r.kind == PeopleRow::Kind::person; }
}  // namespace

PeopleListView::PeopleListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(false);
  setObjectName(QStringLiteral("PeopleListView"));
}

void PeopleListView::setRows(QList<PeopleRow> rows) {
  _rows = std::move(rows);
  if (_active && *_active >= _rows.size()) _active.reset();
  relayout();
  viewport()->update();
}

void PeopleListView::setHighlight(const QString& query) {
  _highlight = query.trimmed();
  viewport()->update();
}

void PeopleListView::setActiveRow(std::optional<int> row) {
  _active = row;
  viewport()->update();
}

void PeopleListView::setRowHeight(int px) {
  _rowHeight = px;
  relayout();
}

int PeopleListView::rowHeightOf(int row) const {
  if (row < 0 || row >= _rows.size()) return 0;
  return _rows[row].kind == PeopleRow::Kind::person ? _rowHeight : kHeaderHeight;
}

int PeopleListView::rowTop(int row) const { return row >= 0 && row < _tops.size() ? _tops[row] : 0; }

void PeopleListView::relayout() {
  _tops.resize(_rows.size());
  int y = kTopPad;
  for (int i = 0; i < _rows.size(); ++i) {
    _tops[i] = y;
    y += rowHeightOf(i);
    // A card ends before a header: a small gap.
    if (isCardRow(_rows[i]) && (i + 1 == _rows.size() || !isCardRow(_rows[i + 1]))) y += 8;
  }
  _total = y;
  verticalScrollBar()->setRange(0, std::max(0, _total - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(_rowHeight);
}

void PeopleListView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  relayout();
}

std::optional<int> PeopleListView::rowAt(const QPoint& pos) const {
  const int y = pos.y() + verticalScrollBar()->value();
  auto it = std::upper_bound(_tops.begin(), _tops.end(), y);
  if (it == _tops.begin()) return std::nullopt;
  const int row = int(std::distance(_tops.begin(), it)) - 1;
  if (y >= _tops[row] + rowHeightOf(row)) return std::nullopt;
  return row;
}

void PeopleListView::ensureRowVisible(int row) {
  if (row < 0 || row >= _rows.size()) return;
  QScrollBar* bar = verticalScrollBar();
  const int top = _tops[row];
  const int bottom = top + rowHeightOf(row);
  if (top < bar->value()) bar->setValue(top);
  else if (bottom > bar->value() + viewport()->height()) bar->setValue(bottom - viewport()->height());
}

QStringList PeopleListView::personIds() const {
  QStringList ids;
  for (const PeopleRow& r : _rows) {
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
  const int first = rowAt(QPoint(0, 0)).value_or(0);
  for (int i = std::max(0, first - 1); i < _rows.size(); ++i) {
    const int top = _tops[i] - offset;
    if (top > viewport()->height()) break;
    const PeopleRow& r = _rows[i];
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
    const bool firstInCard = i == 0 || !isCardRow(_rows[i - 1]);
    const bool lastInCard = i + 1 == _rows.size() || !isCardRow(_rows[i + 1]);
    const QRectF rowBox(card.left(), top, card.width(), h);
    QPainterPath path;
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
      qreal cx = rtl ? textBox.right() : textBox.left();
      for (const kit::HighlightRun& run : runs) {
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
  }
}

void PeopleListView::mousePressEvent(QMouseEvent* e) {
  _pressed = rowAt(e->position().toPoint());
  _pressTime.start();
}

void PeopleListView::mouseReleaseEvent(QMouseEvent* e) {
  const std::optional<int> row = rowAt(e->position().toPoint());
  const bool same = row && _pressed && *row == *_pressed;
  _pressed.reset();
  if (!same || _rows[*row].kind != PeopleRow::Kind::person || e->button() != Qt::LeftButton) return;
  if (_pressTime.elapsed() >= kLongPressMs) emit personLongPressed(*row);
  else emit personTapped(*row);
}

void PeopleListView::contextMenuEvent(QContextMenuEvent* e) {
  const std::optional<int> row = rowAt(e->pos());
  if (row && _rows[*row].kind == PeopleRow::Kind::person) emit personLongPressed(*row);
}

}  // namespace app::people
