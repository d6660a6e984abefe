/*
 * Draws a history of calls and invitations as one scrolled surface, with no widget per row, and
 * turns mouse gestures on it into signals. The free functions decide from an item alone which
 * chips, swipes and texts it gets, and both painting and hit testing ask them, so the two agree.
 * Tiles, the expanded id and the viewport width feed relayout, which stores the top of each tile;
 * the paint and lookup code depends on those tops being current. A press is remembered, moves
 * settle it as a swipe, a pull or scrolling, and the release emits the result. The view deletes,
 * calls and reloads nothing itself: its owner acts on the signals and hands back new tiles or a
 * new expanded id.
 */
#include "ui/people/history_list_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app::people {

namespace {

// Pixel sizes shared by measuring, painting and hit testing. The row height kCollapsed also
// centers the icon, the title and the swipe label, so a change moves them together.
constexpr int kMargin = 12;
constexpr int kHeader = 36;
constexpr int kCollapsed = 52;
constexpr int kChip = 40;
constexpr int kChipGap = 12;
const QColor kGreen = QColor(0x2E, 0xA0, 0x43);
const QColor kBlue = QColor(kit::kBrandBlue);
const QColor kRed = QColor(kit::kDangerRed);

// Local time on a 24-hour clock, whatever the locale.
QString timeOf(const HistoryItem& item) { return item.date.toQDateTime().toLocalTime().toString(QStringLiteral("HH:mm")); }

bool isInvite(const HistoryItem& item) { return item.kind == HistoryItemKind::invite; }

// An unset room id and one made only of blanks both count as no room.
bool hasRoom(const HistoryItem& item) { return !item.inviteRoomId.value_or(QString()).trimmed().isEmpty(); }

// Share for an in-app invitation, else mail for e-mail and chat for SMS.
kit::Icon inviteIcon(const HistoryItem& item) {
  if (historyInAppInvite(item)) return kit::Icon::share;
  return item.inviteChannel == InviteChannel::email ? kit::Icon::file : kit::Icon::chat;
}

kit::Icon chipIcon(const HistoryItem& item, HistoryChip chip) {
  switch (chip) {
    case HistoryChip::main:
      if (isInvite(item)) return inviteIcon(item);
      return item.isAudioCall ? kit::Icon::mic : kit::Icon::camera;
    case HistoryChip::join: return kit::Icon::camera;
    case HistoryChip::info: return kit::Icon::infoOutline;
    case HistoryChip::remove: return kit::Icon::deleteIcon;
  }
  return kit::Icon::none;
}

QColor chipColor(const HistoryItem& item, HistoryChip chip, const kit::ThemeData& theme) {
  switch (chip) {
    case HistoryChip::main: return isInvite(item) ? kBlue : kGreen;
    case HistoryChip::join: return kGreen;
    case HistoryChip::info: return theme.colors.onSurfaceVariant;
    case HistoryChip::remove: return kRed;
  }
  return theme.colors.onSurfaceVariant;
}

int hintHeight(const HistoryItem& item, const QWidget* context, int width) {
  if (!isInvite(item)) return 0;
  const kit::ThemeData theme = kit::ThemeData::of(context);
  // The 16 is the padding inside the hint box, 8 above and 8 below the text. The last 8 is the gap
  // down to the chips, which paintTile takes off again to get the box itself.
  return int(kit::textHeight(textsFor(context).inviteLinkHint(), theme.text.bodySmall, width - 24, 0)) + 16 + 8;
}

}  // namespace

// The order matters: callers pair chip number c with rectangle number c from chipRects. A call
// that can't be placed keeps its main chip, only disabled, so canCall never changes the number of
// chips. An invitation with a room, a contact and an invite id gets all four; a call with neither
// contact nor room id gets just the main one.
QList<HistoryChipState> historyChips(const HistoryItem& item, bool canCall) {
  QList<HistoryChipState> chips;
  chips << HistoryChipState{HistoryChip::main, isInvite(item) || canCall};
  if (isInvite(item) && hasRoom(item)) chips << HistoryChipState{HistoryChip::join, canCall};
  if (item.contactId) chips << HistoryChipState{HistoryChip::info, true};
  if (historyDeletable(item)) chips << HistoryChipState{HistoryChip::remove, true};
  return chips;
}

bool historyInAppInvite(const HistoryItem& item) {
  // An unset transport becomes an empty string, which doesn't match, so such an invitation is not
  // an in-app one.
  return isInvite(item) && item.inviteTransport.value_or(QString()).compare(u"application", Qt::CaseInsensitive) == 0;
}

// The start side is open for any item, even one that can't be deleted: the row then follows the
// mouse, and mouseReleaseEvent drops the swipe by asking historyDeletable.
HistorySwipes historySwipes(const HistoryItem& item, bool canCall) { return HistorySwipes{true, canCall || isInvite(item)}; }

// Each kind is deleted by its own id, so a call is judged by its room id and an invitation by its
// invite id; the other id plays no part.
bool historyDeletable(const HistoryItem& item) { return isInvite(item) ? bool(item.inviteId) : bool(item.callRoomId); }

QString historyDetailLine(const HistoryItem& item, const AppLocalizations& t) {
  QString line;
  switch (item.subtitleKind) {
    case HistorySubtitleKind::raw: line = item.subtitle; break;
    case HistorySubtitleKind::incomingCall: line = t.incomingCall(); break;
    case HistorySubtitleKind::outgoingCall: line = t.outgoingCall(); break;
    case HistorySubtitleKind::missedCall: line = t.missedCall(); break;
    case HistorySubtitleKind::declinedCall: line = t.declinedCall(); break;
    case HistorySubtitleKind::busyCall: line = t.busyCall(); break;
    case HistorySubtitleKind::invitationSent: line = t.sentInvitation(); break;
  }
  // The parts are joined in a fixed order: status, call type (calls only), time, then for
  // invitations the address and the in-app note. A blank address is left out together with its
  // space.
  if (!isInvite(item)) line += QStringLiteral(" · ") + (item.isAudioCall ? t.audioCall() : t.videoCall());
  line += QLatin1Char(' ') + t.historyAtTime(timeOf(item));
  const QString address = item.inviteAddress.value_or(QString()).trimmed();
  if (isInvite(item) && !address.isEmpty()) line += QLatin1Char(' ') + t.historyToAddress(address);
  if (historyInAppInvite(item)) line += QLatin1Char(' ') + t.openInApp();
  return line;
}

HistoryListView::HistoryListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("HistoryList"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(24);
  // Without tracking, move events come only while a button is held, which is all the drag code
  // needs.
  viewport()->setMouseTracking(false);
}

void HistoryListView::setTiles(QList<HistoryTile> tiles) {
  _tiles = std::move(tiles);
  // The swipe refers to its row by index, which may mean another row in the new list. The expanded
  // row is kept by id instead, so it stays open when the new tiles still contain it.
  _swipeIndex = -1;
  _swipeOffset = 0;
  relayout();
}

void HistoryListView::setExpandedId(std::optional<QString> id) {
  // An empty id means none, matching the empty id that expandRequested carries to close a row.
  if (id && id->isEmpty()) id.reset();
  if (id == _expanded) return;
  _expanded = id;
  relayout();
}

void HistoryListView::setCanCall(bool canCall) {
  if (canCall == _canCall) return;
  _canCall = canCall;
  // A repaint is enough: canCall changes whether chips are enabled, not how many there are, so no
  // height changes.
  viewport()->update();
}

QStringList HistoryListView::itemIds() const {
  QStringList ids;
  for (const HistoryTile& t : _tiles) {
    if (t.item) ids << t.item->id;
  }
  return ids;
}

QStringList HistoryListView::headers() const {
  QStringList out;
  for (const HistoryTile& t : _tiles) {
    if (!t.item) out << t.header;
  }
  return out;
}

int HistoryListView::heightOf(const HistoryTile& tile) const {
  // A tile without an item is a section header.
  if (!tile.item) return kHeader;
  if (!_expanded || tile.item->id != *_expanded) return kCollapsed;
  // Header (title, detail), the hint of an invitation, the chips.
  return 12 + 22 + 20 + 8 + hintHeight(*tile.item, this, viewport()->width() - 2 * kMargin) + kChip + 12;
}

// Must run after any change of tiles, expanded id or width, because _tops runs parallel to _tiles
// and is indexed without a check. A header and two collapsed rows give tops 0, 36 and 88 and an
// end at 140, so _total is 148 with the 8 left free below. In a viewport 100 high the scroll range
// is then 0 to 48.
void HistoryListView::relayout() {
  _tops.clear();
  int y = 0;
  for (const HistoryTile& t : _tiles) {
    _tops << y;
    y += heightOf(t);
  }
  _total = y + 8;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setRange(0, std::max(0, _total - viewport()->height()));
  viewport()->update();
}

// The width matters as well as the height: the hint of an expanded invitation wraps differently,
// which moves the tiles below it.
void HistoryListView::resizeEvent(QResizeEvent*) { relayout(); }

int HistoryListView::indexAt(const QPoint& pos) const {
  // Tops are in content coordinates, so the scroll position is added to the viewport position
  // first. Only y is tested: a point in the side margin still hits the row, and one below the last
  // tile gives -1.
  const int y = pos.y() + verticalScrollBar()->value();
  for (int i = 0; i < _tiles.size(); ++i) {
    if (y >= _tops[i] && y < _tops[i] + heightOf(_tiles[i])) return i;
  }
  return -1;
}

// The result is in viewport coordinates and may lie outside the visible part when the row is
// scrolled away. A running swipe or pull is not included.
std::optional<QRect> HistoryListView::tileRect(const QString& id) const {
  for (int i = 0; i < _tiles.size(); ++i) {
    if (_tiles[i].item && _tiles[i].item->id == id)
      return QRect(kMargin, _tops[i] - verticalScrollBar()->value(), viewport()->width() - 2 * kMargin, heightOf(_tiles[i]));
  }
  return std::nullopt;
}

QList<QRect> HistoryListView::chipRects(int index) const {
  QList<QRect> rects;
  const HistoryTile& tile = _tiles[index];
  if (!tile.item || !_expanded || tile.item->id != *_expanded) return rects;
  const int n = int(historyChips(*tile.item, _canCall).size());
  // Chips are centered as a group. Three of them take 3 * 40 + 2 * 12 = 144, so in a viewport 400
  // wide they start at x 128, 180 and 232. Their top is counted from the tile's bottom, which
  // keeps them below a hint of any height.
  const int width = n * kChip + (n - 1) * kChipGap;
  const int top = _tops[index] - verticalScrollBar()->value() + heightOf(tile) - 12 - kChip;
  int x = (viewport()->width() - width) / 2;
  for (int i = 0; i < n; ++i, x += kChip + kChipGap) rects << QRect(x, top, kChip, kChip);
  return rects;
}

// Gives nothing for an unknown id, for a row that is not expanded and for a chip the item doesn't
// offer.
std::optional<QRect> HistoryListView::chipRect(const QString& id, HistoryChip chip) const {
  for (int i = 0; i < _tiles.size(); ++i) {
    if (!_tiles[i].item || _tiles[i].item->id != id) continue;
    const QList<HistoryChipState> chips = historyChips(*_tiles[i].item, _canCall);
    const QList<QRect> rects = chipRects(i);
    for (int c = 0; c < chips.size() && c < rects.size(); ++c) {
      if (chips[c].chip == chip) return rects[c];
    }
  }
  return std::nullopt;
}

void HistoryListView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(viewport()->rect(), kit::ListColors::background(this));
  // The content follows a pull at half speed: pulling 80 moves it down by 40.
  const int offset = verticalScrollBar()->value() - _pull / 2;
  for (int i = 0; i < _tiles.size(); ++i) {
    const int top = _tops[i] - offset;
    const int h = heightOf(_tiles[i]);
    if (top + h < 0) continue;
    // Tops only grow, so the first tile below the viewport ends the loop.
    if (top > viewport()->height()) break;
    paintTile(p, i, QRect(kMargin, top, viewport()->width() - 2 * kMargin, h));
  }
}

void HistoryListView::paintTile(QPainter& p, int index, const QRect& box) {
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const AppLocalizations t = textsFor(this);
  const HistoryTile& tile = _tiles[index];
  if (!tile.item) {
    kit::paintText(p, QRectF(box.left() + 16, box.top() + 12, box.width() - 32, box.height() - 12), tile.header,
                   kit::sectionHeaderStyle(this));
    return;
  }
  const HistoryItem& item = *tile.item;
  const bool expanded = _expanded && item.id == *_expanded;
  // Rows between two headers form one card: a row is first or last when its neighbor is a header
  // or the list ends there.
  const bool first = index == 0 || !_tiles[index - 1].item;
  const bool last = index + 1 == _tiles.size() || !_tiles[index + 1].item;
  const int shift = index == _swipeIndex ? _swipeOffset : 0;
  QRectF card(box);
  // The swipe's background: delete from the start, call again or resend from the end.
  if (shift != 0) {
    const bool fromStart = shift > 0;
    p.fillRect(card, theme.colors.surfaceContainerHighest);
    const QColor color = fromStart ? kRed : (isInvite(item) ? kBlue : kGreen);
    const kit::Icon icon = fromStart ? kit::Icon::deleteIcon : (isInvite(item) ? inviteIcon(item) : kit::Icon::camera);
    const QString label = fromStart ? t.delete_() : (isInvite(item) ? t.inviteButton() : t.videoCall());
    const kit::TextStyle style = theme.text.labelLarge.withColor(kit::ListColors::secondary(this));
    const qreal labelWidth = kit::textWidth(label, style);
    // Centered on the height of a collapsed row, so on a taller expanded row the label stays near
    // the top, at 26 below its edge.
    const qreal mid = card.top() + std::min<qreal>(card.height(), kCollapsed) / 2;
    if (fromStart) {
      kit::paintIcon(p, icon, QRectF(card.left() + 16, mid - 11, 22, 22), color);
      kit::paintText(p, QRectF(card.left() + 46, mid - 10, labelWidth + 4, 20), label, style);
    } else {
      kit::paintText(p, QRectF(card.right() - 46 - labelWidth, mid - 10, labelWidth + 4, 20), label, style);
      kit::paintIcon(p, icon, QRectF(card.right() - 38, mid - 11, 22, 22), color);
    }
    // Only the card moves; the background was filled at the old place and shows in the strip it
    // uncovers.
    card.translate(shift, 0);
  }
  const qreal radius = 12;
  // On a side that joins another row the rounded shape is made one radius too long, and the clip
  // cuts that part off with its corners. The edge comes out straight there, while the outer
  // corners of the group stay round.
  QPainterPath path = kit::roundedPath(card.adjusted(0, first ? 0 : -radius, 0, last ? 0 : radius), radius);
  QPainterPath clip;
  clip.addRect(card);
  p.fillPath(path.intersected(clip), kit::ListColors::item(this));
  if (!last) p.fillRect(QRectF(card.left() + 48, card.bottom() - 0.5, card.width() - 64, 1), kit::ListColors::separator(this));
  const kit::TextStyle title = kit::listItemTitleStyle(this);
  const kit::TextStyle small = theme.text.bodySmall.withColor(theme.colors.onSurfaceVariant);
  if (!expanded) {
    const kit::Icon icon = isInvite(item) ? inviteIcon(item) : kit::Icon::reply;
    QColor color = kBlue;
    if (!isInvite(item)) {
      // A call whose direction is not set is treated as outgoing, both for this color and for the
      // mirrored arrow below.
      color = item.incoming.value_or(false) ? (theme.isDark() ? QColor(0xB0, 0xB0, 0xB0) : QColor(0x80, 0x80, 0x80)) : kGreen;
    }
    // The mirroring is done around the icon's own center and must be undone before the texts are
    // painted, or they would be flipped too.
    p.save();
    const QRectF iconBox(card.left() + 14, card.top() + (kCollapsed - 22) / 2.0, 22, 22);
    if (!isInvite(item) && !item.incoming.value_or(false)) {
      // An outgoing call: the arrow turned to point away.
      p.translate(iconBox.center());
      p.scale(-1, 1);
      p.translate(-iconBox.center());
    }
    kit::paintIcon(p, icon, iconBox, color);
    p.restore();
    const QString time = timeOf(item);
    const qreal timeWidth = kit::textWidth(time, small) + 4;
    // The title gives up the measured width of the time, so a long title ends before it.
    kit::paintText(p, QRectF(card.left() + 48, card.top(), card.width() - 48 - timeWidth - 16, kCollapsed), item.title, title,
                   Qt::AlignLeft | Qt::AlignVCenter);
    kit::paintText(p, QRectF(card.right() - 12 - timeWidth, card.top(), timeWidth, kCollapsed), time, small,
                   Qt::AlignRight | Qt::AlignVCenter);
    return;
  }
  // Expanded: the title with the avatar at the end, the detail line, the hint, the chips.
  const qreal avatarRadius = 18;
  kit::AvatarPaint avatar;
  avatar.url = item.avatarUrl.value_or(QString()).trimmed();
  avatar.name = item.title;
  avatar.radius = avatarRadius;
  kit::paintAvatar(p, QPointF(card.right() - 12 - 2 * avatarRadius, card.top() + 12), avatar, theme);
  // Takes off the left inset 16, the right inset 12, the avatar's 36 and a gap of 12: a card 376
  // wide leaves 300 for the texts.
  const qreal textWidth = card.width() - 16 - 12 - 2 * avatarRadius - 12;
  kit::paintText(p, QRectF(card.left() + 16, card.top() + 12, textWidth, 22), item.title, title);
  kit::paintText(p, QRectF(card.left() + 16, card.top() + 34, textWidth, 20), historyDetailLine(item, t), small);
  // The same sum as the start of heightOf; the two must change together or the hint and chips
  // drift apart.
  qreal y = card.top() + 12 + 22 + 20 + 8;
  if (isInvite(item)) {
    const int h = hintHeight(item, this, int(card.width())) - 8;
    const QRectF hint(card.left() + 12, y, card.width() - 24, h);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.surfaceVariant);
    p.drawRoundedRect(hint, 10, 10);
    kit::paintText(p, hint.adjusted(12, 8, -12, -8), t.inviteLinkHint(), small, Qt::AlignLeft | Qt::AlignTop, 0);
  }
  const QList<HistoryChipState> chips = historyChips(item, _canCall);
  const QList<QRect> rects = chipRects(index);
  for (int c = 0; c < chips.size() && c < rects.size(); ++c) {
    // chipRects knows only the resting place, so the swipe and the halved pull are added here to
    // keep the chips on their card.
    const QRectF r = QRectF(rects[c]).translated(shift, _pull / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.surfaceVariant);
    p.drawRoundedRect(r, 12, 12);
    const QColor color = chips[c].enabled ? chipColor(item, chips[c].chip, theme) : theme.colors.disabled;
    kit::paintIcon(p, chipIcon(item, chips[c].chip), QRectF(r.center().x() - 10, r.center().y() - 10, 20, 20), color);
  }
}

void HistoryListView::mousePressEvent(QMouseEvent* e) {
  // Other buttons leave _pressAt unset, and the move and release handlers then ignore the gesture.
  if (e->button() != Qt::LeftButton) return;
  _pressAt = e->position().toPoint();
  _pressIndex = indexAt(*_pressAt);
  _drag = Drag::none;
}

void HistoryListView::mouseMoveEvent(QMouseEvent* e) {
  if (!_pressAt) return;
  const QPoint d = e->position().toPoint() - *_pressAt;
  if (_drag == Drag::none) {
    // The first clear movement decides and a swipe or pull then holds until release. From the
    // press, (20, 5) on a row starts a swipe; (5, 20) starts a pull when the list is at its top
    // and scrolls it otherwise. Headers can't be swiped.
    if (std::abs(d.x()) > 12 && std::abs(d.x()) > std::abs(d.y()) && _pressIndex >= 0 && _tiles[_pressIndex].item) {
      _drag = Drag::swipe;
      _swipeIndex = _pressIndex;
    } else if (d.y() > 12 && verticalScrollBar()->value() == 0) {
      _drag = Drag::pull;
    } else if (std::abs(d.y()) > 12) {
      _drag = Drag::none;
      verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
      // The next move is measured from here; otherwise the distance already scrolled would be
      // applied again.
      _pressAt = e->position().toPoint();
      return;
    }
  }
  if (_drag == Drag::swipe) {
    const HistorySwipes allowed = historySwipes(*_tiles[_swipeIndex].item, _canCall);
    int x = d.x();
    if (x > 0 && !allowed.fromStart) x = 0;
    if (x < 0 && !allowed.fromEnd) x = 0;
    _swipeOffset = x;
    viewport()->update();
  } else if (_drag == Drag::pull) {
    // Moving back above the press point gives 0 and not a negative pull; the gesture remains a
    // pull.
    _pull = std::max(0, d.y());
    viewport()->update();
  }
}

void HistoryListView::mouseReleaseEvent(QMouseEvent* e) {
  if (!_pressAt) return;
  const QPoint at = e->position().toPoint();
  // The gesture's state is cleared before any signal goes out, so a slot that sets new tiles
  // doesn't meet a half-finished drag.
  const Drag drag = std::exchange(_drag, Drag::none);
  _pressAt.reset();
  if (drag == Drag::swipe) {
    const int index = std::exchange(_swipeIndex, -1);
    const int offset = std::exchange(_swipeOffset, 0);
    viewport()->update();
    if (index < 0 || index >= _tiles.size() || !_tiles[index].item) return;
    if (std::abs(offset) < viewport()->width() * kSwipeShare) return;  // springs back
    // A copy, because a slot may replace _tiles while the signal is still being handled.
    const HistoryItem item = *_tiles[index].item;
    if (offset > 0 && !historyDeletable(item)) return;  // nothing to delete: springs back
    emit swiped(item, offset > 0);
    return;
  }
  if (drag == Drag::pull) {
    const int pulled = std::exchange(_pull, 0);
    viewport()->update();
    // The threshold is compared with the full mouse distance, not with the halved one on screen.
    if (pulled >= kPullToRefresh) emit refreshRequested();
    return;
  }
  const int index = indexAt(at);
  // A click counts only when it ends on the tile where it began, and headers don't react.
  if (index < 0 || index != _pressIndex || !_tiles[index].item) return;
  const HistoryItem item = *_tiles[index].item;
  const bool expanded = _expanded && item.id == *_expanded;
  if (expanded) {
    const QList<HistoryChipState> chips = historyChips(item, _canCall);
    const QList<QRect> rects = chipRects(index);
    for (int c = 0; c < chips.size() && c < rects.size(); ++c) {
      if (!rects[c].contains(at)) continue;
      // A disabled chip still swallows the click, so hitting it doesn't close the row.
      if (chips[c].enabled) emit chipTapped(item, chips[c].chip);
      return;
    }
    // Below the header only the chips act.
    if (at.y() + verticalScrollBar()->value() > _tops[index] + 12 + 22 + 20 + 4) return;
  }
  // Only a request: _expanded stays as it is until the owner calls setExpandedId. A click on the
  // open row sends an empty id, a click on another row sends that row's id.
  emit expandRequested(expanded ? QString() : item.id);
}

}  // namespace app::people
