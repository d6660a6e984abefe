/*
 * Draws the mention picker and the emoji strip in a shared box shape and turns clicks into signals
 * for their owner. The picker keeps a pool of row widgets: each change of list, size or offset
 * ends in layoutRows, which places the rows and binds them to the candidates now in view. A row
 * without a local name asks for one and rebinds itself when the answer arrives. The strip has no
 * child widgets; painting, hit testing and tooltips share the geometry of cellRect. Both take
 * their selection from outside, and a click only reports what was hit.
 */
#include "ui/chat_detail_screen/composer/suggestions/suggestion_views.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"

namespace app::composer {

namespace {

constexpr QRgb kAccent = 0xFF326AFB;
constexpr int kRowPadding = 16;
constexpr int kAvatarSize = 18;
constexpr int kAvatarGap = 10;
constexpr int kScrollMs = 120;
constexpr int kTooltipMs = 600;
constexpr int kStripPadding = 12;  // keeps the first and last cells off the round corners

QColor withAlpha(QColor c, double opacity) {
  c.setAlphaF(float(opacity));
  return c;
}

// The row's late answer, when the row still shows that user.
QCoro::Task<> lookUpRowName(QPointer<MentionPickerItem> row, MentionUserLookup lookup, QString userId) {
  // The lookup and the id are held by value, so they live in the coroutine across the await. The
  // row may be deleted meanwhile, which turns its guarded pointer null.
  QCoro::Task<std::optional<MentionUserInfo>> asking = lookup.lookUp(userId);
  const std::optional<MentionUserInfo> info = co_await std::move(asking);
  if (row) row->answered(userId, info);
}

}  // namespace

// A 600 px window gives 240; a 200 px one is raised from 80 to 120, and a 1000 px one is cut from
// 400 to 360.
int mentionPickerMaxHeight(int windowHeight) { return std::clamp(int(windowHeight * 0.4), 120, 360); }

// ---- the box ---------------------------------------------------------------------------------

JoinedSuggestBox::JoinedSuggestBox(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Mouse events that the box does not handle stop here instead of reaching the parent widget.
  setAttribute(Qt::WA_NoMousePropagation);
}

// One pixel at the top and bottom is kept free for the border and the separator; the size hints
// add the same 2 px.
QRect JoinedSuggestBox::contentRect() const { return rect().adjusted(kInset, 1, -kInset, -1); }

void JoinedSuggestBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A quarter pixel is half the pen width, so the 0.5 px border falls inside the box on its three
  // drawn sides.
  const QRectF box = QRectF(rect()).adjusted(kInset + 0.25, 0.25, -kInset - 0.25, 0);
  QPainterPath shape;
  shape.moveTo(box.left(), box.bottom());
  shape.lineTo(box.left(), box.top() + 24);
  // The 48 px square is the circle's full diameter. Negative sweeps run clockwise: here from the
  // left edge to the top, below from the top to the right edge.
  shape.arcTo(QRectF(box.left(), box.top(), 48, 48), 180, -90);
  shape.lineTo(box.right() - 24, box.top());
  shape.arcTo(QRectF(box.right() - 48, box.top(), 48, 48), 90, -90);
  shape.lineTo(box.right(), box.bottom());
  // Filling closes the open outline along the bottom by itself, while stroking it does not.
  p.fillPath(shape, kit::ListColors::item(this));
  p.setPen(QPen(QColor::fromRgba(kAccent), 0.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);  // open below: top, left and right only
  const kit::ThemeData theme = kit::ThemeData::of(this);
  p.setPen(QPen(withAlpha(theme.colors.outlineVariant, 0.5), 0.5));
  p.drawLine(QPointF(box.left(), height() - 0.75), QPointF(box.right(), height() - 0.75));
}

// ---- a row ----------------------------------------------------------------------------------------

MentionPickerItem::MentionPickerItem(MentionUserLookup lookup, QWidget* parent)
    : QWidget(parent), _lookup(std::move(lookup)) {
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(kMentionRowHeight);
  _avatar = kit::buildAsyncAvatar(this, QString(), QString(), kAvatarSize / 2.0);
  // Presses on the avatar go to the row, so a click there counts as a tap too.
  _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Rows are reused as the list scrolls, so this can switch the row to another user. Look-up state
// belongs to one user and is dropped on a switch, but kept when the same user is bound again.
void MentionPickerItem::bind(const MentionCandidate& candidate, bool selected, bool divider) {
  const bool sameUser = candidate.userId == _candidate.userId;
  _candidate = candidate;
  _selected = selected;
  _divider = divider;
  if (!sameUser) {
    _found.reset();
    _asked = false;
  }
  if (_candidate.name.isEmpty() && !_found) {
    // What is already known is taken at once, and the asynchronous look-up starts only if that
    // gives nothing.
    if (_lookup.known) _found = _lookup.known(_candidate.userId);
    if (!_found && !_asked && _lookup.lookUp) {
      _asked = true;  // once per shown user: rebinding on scroll asks no more
      fireAndForget(lookUpRowName(QPointer<MentionPickerItem>(this), _lookup, _candidate.userId),
                    QStringLiteral("[Composer] mention look-up"));
    }
  }
  // The looked-up avatar is used only together with the looked-up name; a candidate with a local
  // name keeps its own avatar.
  const bool useFound = _candidate.name.isEmpty() && _found && !_found->name.trimmed().isEmpty();
  _avatar->set(useFound ? _found->avatarUrl : _candidate.avatarUrl, shownName(), false);
  update();
}

void MentionPickerItem::answered(const QString& userId, const std::optional<MentionUserInfo>& info) {
  // The row may have been bound to another user while the look-up ran, so a stale answer is
  // dropped. An answer without a name leaves the id's tail on show.
  if (userId != _candidate.userId || !info || info->name.trimmed().isEmpty()) return;
  _found = info;
  // Same user, so the stored answer survives the bind, which refreshes the avatar and repaints.
  // With the answer present no new look-up starts.
  bind(_candidate, _selected, _divider);
}

QString MentionPickerItem::shownName() const {
  if (!_candidate.name.isEmpty()) return _candidate.name;
  if (_found && !_found->name.trimmed().isEmpty()) return _found->name.trimmed();
  return mentionFallbackTail(_candidate.userId);
}

// Marks the full name, whereas painting marks the shortened text that fits the row.
QList<HighlightPiece> MentionPickerItem::shownPieces() const {
  return highlightMatch(_candidate.matchedQuery, shownName());
}

void MentionPickerItem::resizeEvent(QResizeEvent*) {
  _avatar->setGeometry(kRowPadding, (height() - kAvatarSize) / 2, kAvatarSize, kAvatarSize);
}

void MentionPickerItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  if (_selected) p.fillRect(rect(), withAlpha(theme.colors.primary, 0.10));
  const QFont font = theme.text.bodyLarge.font();
  p.setFont(font);
  const QFontMetricsF fm(font);
  // The name starts at 16 + 18 + 10 = 44 px.
  const qreal left = kRowPadding + kAvatarSize + kAvatarGap;
  const qreal right = width() - kRowPadding;
  // The name on one line, cut with an ellipsis, the matched query marked.
  const QString full = shownName();
  // Shortened before the match is searched, so the marks line up with the drawn characters; a
  // match lost behind the ellipsis is not marked.
  const QString shown = fm.elidedText(full, Qt::ElideRight, right - left);
  const qreal baseline = (height() - fm.height()) / 2 + fm.ascent();
  qreal x = left;
  for (const HighlightPiece& piece : highlightMatch(_candidate.matchedQuery, shown)) {
    const qreal w = fm.horizontalAdvance(piece.text);
    if (piece.marked) p.fillRect(QRectF(x, (height() - fm.height()) / 2, w, fm.height()), withAlpha(theme.colors.primary, 0.20));
    p.setPen(theme.colors.onSurface);
    p.drawText(QPointF(x, baseline), piece.text);
    x += w;
  }
  if (_divider) {
    p.setPen(QPen(withAlpha(theme.colors.outlineVariant, 0.5), 0.5));
    p.drawLine(QPointF(0, height() - 0.25), QPointF(width(), height() - 0.25));
  }
}

void MentionPickerItem::mousePressEvent(QMouseEvent* e) {
  // Another button clears the flag, so its release cannot count as a tap.
  _pressed = e->button() == Qt::LeftButton;
  e->accept();
}

void MentionPickerItem::mouseReleaseEvent(QMouseEvent* e) {
  // Releasing outside the row cancels the tap.
  const bool tap = _pressed && rect().contains(e->position().toPoint());
  _pressed = false;
  e->accept();
  if (tap) emit tapped(_candidate.userId);
}

// ---- the picker --------------------------------------------------------------------------------

ComposerMentionPicker::ComposerMentionPicker(MentionUserLookup lookup, QWidget* parent)
    : JoinedSuggestBox(parent), _lookup(std::move(lookup)) {
  _viewport = new QWidget(this);
  _viewport->setFocusPolicy(Qt::NoFocus);
  _bar = new QScrollBar(Qt::Vertical, this);
  _bar->setFocusPolicy(Qt::NoFocus);
  // Reacts to the user moving the bar; setOffset blocks the bar's signals while it writes the
  // value back.
  connect(_bar, &QScrollBar::valueChanged, this, [this](int v) {
    if (v != _offset) setOffset(v);
  });
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// In a 600 px window, 5 candidates need 245 px but get 240, which leaves a scroll range of 5 px.
int ComposerMentionPicker::listHeight() const {
  const int rows = int(_candidates.size()) * kMentionRowHeight;
  const QWidget* top = window();
  return std::min(rows, mentionPickerMaxHeight(top ? top->height() : 0));
}

int ComposerMentionPicker::maxScrollOffset() const {
  return std::max(0, int(_candidates.size()) * kMentionRowHeight - listHeight());
}

QSize ComposerMentionPicker::sizeHint() const { return {200, listHeight() + 2}; }

void ComposerMentionPicker::setCandidates(QList<MentionCandidate> candidates, int selected) {
  // Only the count is compared, because the content of the candidates does not affect the height.
  const bool sameList = candidates.size() == _candidates.size();
  _candidates = std::move(candidates);
  // The inner maximum keeps the bounds valid for an empty list, where the selection becomes 0.
  _selected = std::clamp(selected, 0, std::max(0, int(_candidates.size()) - 1));
  if (!sameList) updateGeometry();
  // The new list must be stored before this, since the scroll limit is computed from it; a shorter
  // list pulls the offset back.
  setOffset(std::min(_offset, maxScrollOffset()));
  layoutRows();
}

void ComposerMentionPicker::scrollToRow(int row) {
  const int target = std::clamp(row * kMentionRowHeight, 0, maxScrollOffset());
  // A running scroll is stopped first, or two animations would write the offset in turn.
  if (_scroll) _scroll->stop();
  QPointer<ComposerMentionPicker> self(this);
  _scroll = kit::animate(this, kScrollMs, _offset, target, QEasingCurve::OutCubic, [self](qreal v) {
    if (self) self->setOffset(int(std::lround(v)));
  });
}

// Offset changes from the bar, the wheel, the animation and resizing all pass through here, so the
// clamp, the bar and the rows stay in step. The range is set before the value, because the bar
// would otherwise clamp the value to its old range.
void ComposerMentionPicker::setOffset(int offset) {
  _offset = std::clamp(offset, 0, maxScrollOffset());
  _bar->blockSignals(true);
  _bar->setRange(0, maxScrollOffset());
  _bar->setPageStep(listHeight());
  _bar->setSingleStep(kMentionRowHeight);
  _bar->setValue(_offset);
  _bar->blockSignals(false);
  layoutRows();
}

void ComposerMentionPicker::resizeEvent(QResizeEvent*) {
  // Setting the same offset again clamps it to the new limits and lays the rows out for the new
  // width.
  setOffset(_offset);
}

void ComposerMentionPicker::wheelEvent(QWheelEvent* e) {
  // One wheel notch is 120 units and moves one row: a delta of -240 adds 98 px to the offset.
  setOffset(_offset - e->angleDelta().y() / 120 * kMentionRowHeight);
  e->accept();
}

QList<MentionPickerItem*> ComposerMentionPicker::visibleRows() const {
  QList<MentionPickerItem*> out;
  for (MentionPickerItem* r : _rows) {
    // Tests visibility relative to the picker, so the rows count even while the picker itself is
    // hidden.
    if (r->isVisibleTo(this)) out << r;
  }
  return out;
}

void ComposerMentionPicker::layoutRows() {
  const QRect content = contentRect();
  const int listH = listHeight();
  const bool scrolls = maxScrollOffset() > 0;
  const int barW = scrolls ? _bar->sizeHint().width() : 0;
  _bar->setVisible(scrolls);
  // QRect's right() is the last pixel inside the rectangle, hence the + 1 to end the bar flush
  // with the content.
  _bar->setGeometry(content.right() - barW + 1, content.top(), barW, listH);
  _viewport->setGeometry(content.left(), content.top(), content.width() - barW, listH);
  // The rows stay inside the box's round top corners.
  const QPainterPath corners = kit::roundedPath(QRectF(0, 0, content.width(), listH), 24, true);
  _viewport->setMask(QRegion(corners.toFillPolygon().toPolygon()));
  // Only the rows that the list shows exist: a pool as large as the view needs.
  const int first = _offset / kMentionRowHeight;
  // The two extra rows cover those cut at the top and bottom: 240 px at offset 40 touches rows 0
  // to 5, which is 240 / 49 = 4 plus 2. Near the end of the list the remaining candidates set the
  // limit.
  const int needed = std::min(int(_candidates.size()) - first, listH / kMentionRowHeight + 2);
  // The pool only grows; rows not needed now are hidden below and reused later. The viewport owns
  // them as their parent.
  while (_rows.size() < needed) {
    auto* row = new MentionPickerItem(_lookup, _viewport);
    connect(row, &MentionPickerItem::tapped, this, &ComposerMentionPicker::picked);
    _rows << row;
  }
  for (int i = 0; i < _rows.size(); ++i) {
    MentionPickerItem* row = _rows[i];
    const int index = first + i;
    if (i >= needed || index >= _candidates.size()) {
      row->hide();
      continue;
    }
    // Placed relative to the viewport, so the first row may start above it: at offset 60, row 1
    // sits at y = -11.
    row->setGeometry(0, index * kMentionRowHeight - _offset, _viewport->width(), kMentionRowHeight);
    // The last candidate gets no divider, as the box draws its own separator below.
    row->bind(_candidates[index], index == _selected, index < _candidates.size() - 1);
    row->show();
  }
  update();
}

// ---- the emoji strip ------------------------------------------------------------------------------

ComposerEmojiSuggestStrip::ComposerEmojiSuggestStrip(Clock& clock, QWidget* parent)
    : JoinedSuggestBox(parent), _clock(clock), _hoverTimer(clock) {
  // Without tracking, moves would arrive only while a button is held and hovering could not start
  // a tooltip.
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Layouts consult heightForWidth only when the size policy has this flag.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ComposerEmojiSuggestStrip::setSuggestions(QList<const EmojiData*> suggestions, int selected) {
  const bool sameCount = suggestions.size() == _suggestions.size();
  // The list holds plain pointers that painting and the tooltip dereference, so the entries must
  // outlive their display here.
  _suggestions = std::move(suggestions);
  _selected = std::clamp(selected, 0, std::max(0, int(_suggestions.size()) - 1));
  if (!sameCount) updateGeometry();
  update();
}

void ComposerEmojiSuggestStrip::setTextScale(qreal scale) {
  // A scale of zero or less falls back to 1.
  _textScale = scale > 0 ? scale : 1;
  updateGeometry();
  update();
}

int ComposerEmojiSuggestStrip::cellSide() const { return int(std::lround(kEmojiCellSide * _textScale)); }

// A width of 400 leaves 400 - 16 - 24 = 360 px, which is 8 columns of 44. At least one column is
// given even when no cell fits, so callers can divide by the result.
int ComposerEmojiSuggestStrip::columnsFor(int width) const {
  return std::max(1, (width - 2 * kInset - 2 * kStripPadding) / std::max(1, cellSide()));
}

int ComposerEmojiSuggestStrip::heightForWidth(int width) const {
  const int cols = columnsFor(width);
  // Rounds up: 9 suggestions in 8 columns take 2 lines, and with the 2 px of border the strip is
  // 90 px tall.
  const int lines = (int(_suggestions.size()) + cols - 1) / cols;
  return lines * cellSide() + 2;
}

QSize ComposerEmojiSuggestStrip::sizeHint() const {
  // Height depends on width, so 400 is assumed while the widget has none.
  const int w = width() > 0 ? width() : 400;
  return {w, heightForWidth(w)};
}

// Cells fill line by line: with 8 columns of 44 px, index 9 lands at x = 64, y = 45.
QRect ComposerEmojiSuggestStrip::cellRect(int index) const {
  const int cols = columnsFor(width());
  const int side = cellSide();
  return {kInset + kStripPadding + (index % cols) * side, 1 + (index / cols) * side, side, side};
}

int ComposerEmojiSuggestStrip::cellAt(const QPoint& pos) const {
  for (int i = 0; i < _suggestions.size(); ++i) {
    if (cellRect(i).contains(pos)) return i;
  }
  // The padding and the unused end of the last line belong to no cell.
  return -1;
}

void ComposerEmojiSuggestStrip::paintEvent(QPaintEvent* e) {
  // The box goes first, as the cells are drawn over it. Its painter is gone on return, which
  // matters because a widget takes one active painter at a time.
  JoinedSuggestBox::paintEvent(e);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  // The emoji at 28 px scaled by the text scale, its line exactly as tall.
  QFont font = kit::emojiFont(kEmojiCellFont * _textScale);
  p.setFont(font);
  for (int i = 0; i < _suggestions.size(); ++i) {
    const QRect cell = cellRect(i);
    if (i == _selected) {
      QPainterPath r;
      r.addRoundedRect(QRectF(cell), 8, 8);
      p.fillPath(r, withAlpha(theme.colors.primary, 0.18));
    }
    p.setPen(theme.colors.onSurface);
    // A sequence the font draws as several glyphs stays inside its cell.
    p.save();
    p.setClipRect(cell);
    p.drawText(cell, Qt::AlignCenter, _suggestions[i]->emoji);
    // Lifts the clip, which would otherwise cut off the next cell's highlight.
    p.restore();
  }
}

void ComposerEmojiSuggestStrip::mousePressEvent(QMouseEvent* e) {
  _pressed = e->button() == Qt::LeftButton ? cellAt(e->position().toPoint()) : -1;
  e->accept();
}

void ComposerEmojiSuggestStrip::mouseReleaseEvent(QMouseEvent* e) {
  const int cell = cellAt(e->position().toPoint());
  // A tap must start and end on the same cell; a press that hit none, or used another button,
  // holds -1.
  const bool tap = _pressed >= 0 && cell == _pressed;
  _pressed = -1;
  e->accept();
  if (tap) emit cellTapped(cell);
}

void ComposerEmojiSuggestStrip::mouseMoveEvent(QMouseEvent* e) {
  const int cell = cellAt(e->position().toPoint());
  // Moves within one cell change nothing, so the tooltip delay runs from entering the cell.
  if (cell == _hovered) return;
  _hovered = cell;
  _hoverTimer.cancel();
  QToolTip::hideText();
  if (cell < 0) return;
  // The emoji's name after 600 ms over its cell.
  QPointer<ComposerEmojiSuggestStrip> self(this);
  _hoverTimer.start(std::chrono::milliseconds(kTooltipMs), [self, cell] {
    // The suggestions can change during the delay without a mouse move, so the index is checked
    // again before use.
    if (!self || self->_hovered != cell || cell >= self->_suggestions.size()) return;
    const QRect r = self->cellRect(cell);
    // Given the cell's rectangle, Qt hides the tooltip once the pointer leaves it.
    QToolTip::showText(self->mapToGlobal(r.bottomLeft()), self->_suggestions[cell]->name, self, r);
  });
}

void ComposerEmojiSuggestStrip::leaveEvent(QEvent*) {
  // Forgetting the cell lets a return to it start the delay afresh.
  _hovered = -1;
  _hoverTimer.cancel();
}

}  // namespace app::composer
