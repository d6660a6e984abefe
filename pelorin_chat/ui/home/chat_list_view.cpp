/*
 * Draws the chat list with its chip row and app bar, and turns pointer and wheel input into taps,
 * long presses and pull to refresh. Wheel and drag both feed a distance into the shared
 * PullToTitleController; releasePull clears it and, past the threshold, starts the refresh
 * coroutine. The controller's changed signal repaints the title spinner, which picks its look from
 * the controller at paint time. New rows go through setRows, which updates the model first and
 * then repairs the hover mark and starts badge animations. The chip row and the app bar compute
 * positions left to right and mirror them at the end for right-to-left layouts.
 */
#include "ui/home/chat_list_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHoverEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <qcorotimer.h>

#include <cstdio>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/text_scaler.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/home/home_tabs.h"

namespace app::home {

// ---- PullToTitleController ----

void PullToTitleController::setPullDistance(double d) {
  // An equal value emits nothing, so repeated zero pulls cause no repaints of the listeners.
  if (d == _pull) return;
  _pull = d;
  emit changed();
}

void PullToTitleController::setRefreshing(bool on) {
  if (on == _refreshing) return;
  _refreshing = on;
  emit changed();
}

// The task is taken by value, so the coroutine frame keeps the function object and its captures
// alive across the suspensions. A call made while refreshing returns without running its task.
QCoro::Task<> PullToTitleController::run(std::function<QCoro::Task<>()> task) {
  if (_refreshing) co_return;
  // The controller can be destroyed while the coroutine is suspended, so it is reached through a
  // guarded pointer after the waits.
  QPointer<PullToTitleController> self(this);
  setRefreshing(true);
  QElapsedTimer elapsed;
  elapsed.start();
  // The exception is kept rather than handled in the catch block: co_await is not allowed there,
  // and the refreshing flag must be cleared before the caller sees the failure.
  std::exception_ptr failure;
  try {
    QCoro::Task<> running = task();
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  // Fills up the minimum display time. A task of 150 ms waits another 450 ms; one of 900 ms gives
  // -300 and does not wait. A failed task waits too.
  const qint64 left = 600 - elapsed.elapsed();
  if (left > 0) {
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(int(left));
    co_await wait;
  }
  if (self) self->setRefreshing(false);
  if (failure) std::rethrow_exception(failure);
}

// ---- TitlePullSpinner ----

TitlePullSpinner::TitlePullSpinner(PullToTitleController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  // Clicks on the spinner go through to the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(controller, &PullToTitleController::changed, this, [this] { update(); });
  _tick.setInterval(16);
  connect(&_tick, &QTimer::timeout, this, [this] {
    // The phase stays in 0 to 1. Steps of 0.016 every 16 ms make one full cycle in about a second.
    _phase = std::fmod(_phase + 0.016, 1.0);
    update();
  });
}

void TitlePullSpinner::setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  update();
}

void TitlePullSpinner::setIndicatorSetting(bool on) {
  if (_setting == on) return;
  _setting = on;
  update();
}

// The look is worked out afresh from the setting, the controller and the busy flag at each paint,
// so the setters need only call update().
void TitlePullSpinner::paintEvent(QPaintEvent*) {
  const PullSpinnerLook look =
      pullSpinnerLook(_setting, _controller->refreshing(), _controller->pullDistance(), _busy);
  if (look.kind == PullSpinnerLook::Kind::busy) {
    // Painting also drives the timer: the first busy paint starts it, and the next paint with
    // another look stops it. The stop comes before the early return below, so a hidden spinner
    // does not keep ticking.
    if (!_tick.isActive()) _tick.start();
  } else {
    _tick.stop();
  }
  if (look.kind == PullSpinnerLook::Kind::nothing) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = 16;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The ring sits at the trailing edge. At the hinted width of 26 its left edge is at 10, which
  // leaves a gap to the title before it.
  const QRectF box(rtl ? 0 : width() - s, (height() - s) / 2, s, s);
  const QColor accent(kit::kBrandBlue);
  if (look.kind == PullSpinnerLook::Kind::busy) {
    kit::paintSpinner(p, box, accent, _phase, 2);
    return;
  }
  p.translate(box.center());
  // The look's rotation is in radians and QPainter wants degrees. The origin was moved to the
  // centre first so that the ring turns in place.
  p.rotate(look.rotation * 180 / M_PI);
  QPen pen(accent, 2);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  // Inset by half the 2 px pen so the stroke stays inside the box.
  const QRectF r(-s / 2 + 1, -s / 2 + 1, s - 2, s - 2);
  // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. The arc starts
  // at twelve and the negative span runs clockwise: a fill of 0.25 gives -1440, a quarter turn.
  p.drawArc(r, 90 * 16, -int(look.fill * 360 * 16));
}

// ---- ChatListView ----

ChatListView::ChatListView(QWidget* parent) : QListView(parent) {
  _model = new ChatListModel(this);
  _delegate = new ChatListDelegate(_model, this);
  setModel(_model);
  setItemDelegate(_delegate);
  // The view may take one row's size for all of them, so every row must have the same height; a
  // change of text scale needs a new layout, see viewportEvent.
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  // Makes Qt send the hover events from which viewportEvent records the pointer position.
  viewport()->setAttribute(Qt::WA_Hover);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  // Qt no longer clears the viewport before painting, so paintEvent has to cover each exposed
  // pixel itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  _longPress.setSingleShot(true);
  _longPress.setInterval(500);
  connect(&_longPress, &QTimer::timeout, this, [this] {
    if (_pressedId.isEmpty()) return;
    // Tells mouseReleaseEvent that this press is used up, so letting go does not also count as a
    // tap.
    _longPressFired = true;
    emit chatLongPressed(_pressedId);
  });
  // A wheel has no release event. Each pulling step restarts this timer, and 200 ms without one
  // counts as letting go.
  _wheelRelease.setSingleShot(true);
  _wheelRelease.setInterval(200);
  connect(&_wheelRelease, &QTimer::timeout, this, &ChatListView::releasePull);
  _clock.start();
  _badgeTick.setInterval(16);
  connect(&_badgeTick, &QTimer::timeout, this, [this] {
    const qint64 now = _clock.elapsed();
    for (auto it = _badgeStart.begin(); it != _badgeStart.end();) {
      // Rows are looked up by chat id at each tick because they can move during the animation. A
      // chat that has left the list is not repainted, but its entry still expires.
      const int row = _model->rowOf(it.key());
      if (row >= 0) viewport()->update(visualRect(_model->index(row)));
      // The repaint is requested before the entry is erased, so the last frame is drawn without an
      // entry, at scale 1.
      it = now - it.value() > 220 ? _badgeStart.erase(it) : std::next(it);
    }
    if (_badgeStart.isEmpty()) _badgeTick.stop();
  });
  _delegate->setBadgeScale([this](const QString& id) { return badgeScale(id); });
  // Avatar pictures arrive after the rows were painted; a new epoch moves
  // every network avatar to a new key.
  connect(&kit::AvatarImageCache::shared(), &kit::AvatarImageCache::pictureChanged, viewport(),
          qOverload<>(&QWidget::update));
  _avatarEpochListener = kit::avatarCacheEpoch().listen([this](const int&) { viewport()->update(); });
}

// The listener captures this and is not a Qt connection that ends with the object, so it must be
// removed by hand.
ChatListView::~ChatListView() { kit::avatarCacheEpoch().unlisten(_avatarEpochListener); }

// Scale of a chat's unread badge, 1 when no animation runs. Over 220 ms it goes from 0 past 1 and
// back: at 110 ms t is 0.5, u is -0.5 and the result is about 1.09; at the end u is 0 and the
// result is exactly 1.
double ChatListView::badgeScale(const QString& chatId) const {
  const auto it = _badgeStart.constFind(chatId);
  if (it == _badgeStart.cend()) return 1.0;
  const double t = std::clamp((_clock.elapsed() - *it) / 220.0, 0.0, 1.0);
  // Ease out with a small overshoot.
  const double c = 1.70158;
  const double u = t - 1;
  return std::max(0.0, 1 + (c + 1) * u * u * u + c * u * u);
}

RowDiffStats ChatListView::setRows(QList<ChatRow> rows) {
  RowDiffStats stats = _model->set(std::move(rows));
  // Only a change of row positions can put another row under a still pointer; changed contents
  // alone leave the hover mark right.
  if (stats.moved > 0 || stats.inserted > 0 || stats.removed > 0) hoverRowUnderPointer();
  // Inserting an id that is already animating replaces its start time, so the badge begins again.
  for (const QString& id : stats.unreadChanged) _badgeStart.insert(id, _clock.elapsed());
  if (!_badgeStart.isEmpty() && !_badgeTick.isActive()) _badgeTick.start();
  return stats;
}

bool ChatListView::viewportEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: _hoverPos = static_cast<QHoverEvent*>(e)->position().toPoint(); break;
    case QEvent::HoverLeave: _hoverPos.reset(); break;
    default:
      // Rows of another text scale have another height.
      if (e->type() == kit::textScaleChangeEvent()) scheduleDelayedItemsLayout();
      break;
  }
  return QListView::viewportEvent(e);
}

// The view keeps its hover mark on the row it marked, and that row travels
// with a move, an insert or a removal above it; the view looks again only
// when the pointer moves. Without this the row that moved away from a still
// pointer stays marked, and a click on the row that took its place shows two.
void ChatListView::hoverRowUnderPointer() {
  if (!_hoverPos || !viewport()->isVisible()) return;
  // Qt may have put off the layout after the model change. It must run now, or the hit test would
  // use the old row positions.
  executeDelayedItemsLayout();
  const QPointF at(*_hoverPos);
  QHoverEvent hover(QEvent::HoverMove, at, QPointF(viewport()->mapToGlobal(*_hoverPos)), at);
  // The event is handled before this call returns. It passes through viewportEvent, which stores
  // the same position again, and on to the base view, which finds the row.
  QCoreApplication::sendEvent(viewport(), &hover);
}

void ChatListView::pullBy(double pixels) {
  if (!_pull) return;
  _pull->setPullDistance(std::max(0.0, _pull->pullDistance() + pixels));
}

// Ends a pull from the wheel or a drag. The distance is read before it is reset, and the title
// goes back to no pull whether or not a refresh starts. With wheel steps of 120 each adding 30,
// two steps (60) do nothing and three (90) refresh.
void ChatListView::releasePull() {
  if (!_pull) return;
  const double distance = _pull->pullDistance();
  _pull->setPullDistance(0);
  _dragPull = 0;
  if (distance >= 80 && _refresh) {
    QPointer<PullToTitleController> pull(_pull);
    fireAndForget(pull->run(_refresh), QStringLiteral("ChatList/pull-to-refresh"));
  }
}

// Remembers the pressed chat by id, not by row, so a reorder between press and release cannot turn
// the tap onto another chat. A press on empty space leaves the id empty.
void ChatListView::mousePressEvent(QMouseEvent* e) {
  const QModelIndex index = indexAt(e->position().toPoint());
  _pressedId = index.isValid() ? index.data(ChatListModel::ChatIdRole).toString() : QString();
  _longPressFired = false;
  _pressPos = e->position().toPoint();
  _dragPull = 0;
  if (e->button() == Qt::RightButton) {
    if (!_pressedId.isEmpty()) emit chatLongPressed(_pressedId);
    // The secondary click is complete at the press; the cleared id keeps the release from
    // reporting a tap.
    _pressedId.clear();
    return;
  }
  if (e->button() == Qt::LeftButton && !_pressedId.isEmpty()) _longPress.start();
  QListView::mousePressEvent(e);
}

void ChatListView::mouseMoveEvent(QMouseEvent* e) {
  if ((e->buttons() & Qt::LeftButton) && (e->position().toPoint() - _pressPos).manhattanLength() > 8) {
    // More than 8 px of movement is no longer a still press, so the long press is called off.
    _longPress.stop();
    // A drag down at the top of the list pulls the title spinner.
    const int dy = e->position().toPoint().y() - _pressPos.y();
    if (verticalScrollBar()->value() == verticalScrollBar()->minimum() && dy > 0 && _pull) {
      // Once the press has become a pull it must not end as a tap or a long press.
      _pressedId.clear();
      // The pull follows at half the finger's speed: a drag of 160 px reaches the refresh
      // threshold of 80.
      _pull->setPullDistance(dy * 0.5);
      _dragPull = dy * 0.5;
      return;
    }
  }
  QListView::mouseMoveEvent(e);
}

void ChatListView::mouseReleaseEvent(QMouseEvent* e) {
  _longPress.stop();
  if (_dragPull > 0) {
    releasePull();
    return;
  }
  const QModelIndex index = indexAt(e->position().toPoint());
  const QString id = index.isValid() ? index.data(ChatListModel::ChatIdRole).toString() : QString();
  // A tap needs the same chat under press and release, and no long press in between.
  if (e->button() == Qt::LeftButton && !_longPressFired && !id.isEmpty() && id == _pressedId) emit chatTapped(id);
  _pressedId.clear();
  QListView::mouseReleaseEvent(e);
}

void ChatListView::paintEvent(QPaintEvent* e) {
  _delegate->beginPaint(this);
  // The viewport is opaque: the space the rows leave (below the last one) is
  // filled here, so a repaint of rows never repaints the widgets behind the
  // list. Rows fill their own rectangles.
  QRegion rest(e->rect());
  // The rows lie one below the other, so the first and last rectangles together span all of them.
  // With no rows the whole exposed area is filled.
  if (const int n = _model->rowCount(); n > 0) {
    rest -= visualRect(_model->index(0)).united(visualRect(_model->index(n - 1)));
  }
  if (!rest.isEmpty()) {
    // This painter ends with the block, before the base class opens its own on the same viewport.
    QPainter p(viewport());
    const QColor background = ChatListDelegate::rowBackground(this, false);
    for (const QRect& r : rest) p.fillRect(r, background);
  }
  QListView::paintEvent(e);
  // Once per run: the start-up benchmark times the start to this line.
  static bool rowsDrawn = false;
  // The flag is shared by all list views of the process, and a paint without rows does not use it
  // up.
  if (!rowsDrawn && _model->rowCount() > 0) {
    rowsDrawn = true;
    std::fprintf(stderr, "[Home] chat list drawn with rows\n");
  }
}

void ChatListView::wheelEvent(QWheelEvent* e) {
  const int dy = e->angleDelta().y();
  // A wheel turn upwards at the top has nothing left to scroll, so it becomes a pull; elsewhere it
  // scrolls as usual.
  if (dy > 0 && verticalScrollBar()->value() == verticalScrollBar()->minimum() && _pull) {
    pullBy(dy / 4.0);
    _wheelRelease.start();
    e->accept();
    return;
  }
  QListView::wheelEvent(e);
}

// ---- ChatListFilterBar ----

namespace {

// The chips' label and count fonts at the text scale in force at the bar.
QFont chipLabelFont(const QWidget* bar) { return kit::TextStyle{13, 500, Qt::black}.scaledFor(bar).font(); }
QFont chipCountFont(const QWidget* bar) { return kit::TextStyle{11, 700, Qt::white}.scaledFor(bar).font(); }
// The chip's 30 px and the count's 18 px grow with the label's size.
qreal chipScale(const QWidget* bar) { return std::max<qreal>(1, kit::scaledTextSize(bar, 13) / 13); }
// The scale is at least 1, so smaller text keeps the 30 px chip; text at 1.5 times the size gives
// 45.
int chipHeight(const QWidget* bar) { return int(std::lround(30 * chipScale(bar))); }
qreal countPillHeight(const QWidget* bar) { return std::round(18 * chipScale(bar)); }

}  // namespace

ChatListFilterBar::ChatListFilterBar(QWidget* parent) : QWidget(parent) { _chips = allFilterModes(); }

// The chip height plus the 5 px above and below it that layoutChips leaves.
int ChatListFilterBar::barHeight() const { return chipHeight(this) + 10; }

bool ChatListFilterBar::event(QEvent* e) {
  if (e->type() == kit::textScaleChangeEvent()) {
    layoutChips();
    update();
  }
  return QWidget::event(e);
}

void ChatListFilterBar::set(ChatListFilterMode selected, int totalUnread, bool autoMode) {
  const QList<ChatListFilterMode> chips = filterChips(autoMode, totalUnread);
  // Compares what the badge shows, not the number: two counts with the same badge text need no new
  // layout. Empty rectangles force the first layout even when nothing else differs.
  const bool badgeChanged = (_unread > 0) != (totalUnread > 0) || countBadgeText(_unread) != countBadgeText(totalUnread);
  if (selected == _selected && chips == _chips && !badgeChanged && !_rects.isEmpty()) return;
  _selected = selected;
  _unread = totalUnread;
  _chips = chips;
  layoutChips();
  update();
}

QString ChatListFilterBar::labelFor(ChatListFilterMode mode) const {
  const AppLocalizations t = textsFor(this);
  switch (mode) {
    case ChatListFilterMode::all: return t.all();
    case ChatListFilterMode::unread: return t.chatsListFilterUnread();
    case ChatListFilterMode::favorites: return t.chatsListFilterFavorites();
    case ChatListFilterMode::aiBot: return t.chatsListFilterAiBot();
    case ChatListFilterMode::service: return t.chatsListFilterService();
  }
  return QString();
}

// Places the chips from left to right without regard to scrolling or direction; chipRect applies
// both later. Must run again whenever the labels, the fonts, the count or the width change.
void ChatListFilterBar::layoutChips() {
  _rects.clear();
  const QFont font = chipLabelFont(this);
  const QFontMetrics fm(font);
  const int h = chipHeight(this);
  int x = 12;
  for (ChatListFilterMode mode : _chips) {
    // 12 px of padding on each side, plus the count pill and a 6 px gap on the unread chip. A 40
    // px label gives 64; with a count text 8 px wide it becomes 64 + 18 + 6 = 88.
    int w = fm.horizontalAdvance(labelFor(mode)) + 24;
    if (mode == ChatListFilterMode::unread && _unread > 0) {
      w += std::max(18, QFontMetrics(chipCountFont(this)).horizontalAdvance(countBadgeText(_unread)) + 10) + 6;
    }
    w = std::max(w, 50);
    _rects.append(QRect(x, 5, w, h));
    x += w + 8;
  }
  // Swaps the gap after the last chip for the end margin. Chips of 64 and 88 leave x at 180, so
  // the content is 184 wide.
  _contentWidth = x - 8 + 12;
  // A wider bar or shorter content can leave the old offset past the end.
  _offset = std::clamp(_offset, 0, maxOffset());
}

int ChatListFilterBar::maxOffset() const { return std::max(0, _contentWidth - width()); }
bool ChatListFilterBar::fadesStart() const { return _offset > 1; }
bool ChatListFilterBar::fadesEnd() const { return maxOffset() - _offset > 1; }

// Where the chip is on screen now, used for both painting and hit tests so the two agree. Empty
// for a mode that is not shown.
QRect ChatListFilterBar::chipRect(ChatListFilterMode mode) const {
  const auto i = _chips.indexOf(mode);
  if (i < 0) return {};
  QRect r = _rects.at(i).translated(-_offset, 0);
  // QRect::right() is the last pixel inside, hence the -1. In a bar of 300, a chip of 64 at x 12
  // moves to 224 and keeps its 12 px margin on the right.
  if (layoutDirection() == Qt::RightToLeft) r.moveLeft(width() - r.right() - 1);
  return r;
}

void ChatListFilterBar::resizeEvent(QResizeEvent*) { layoutChips(); }

void ChatListFilterBar::paintEvent(QPaintEvent*) {
  // The chips go to a transparent layer first because the edge fade scales the alpha of whatever
  // is already there; on the widget itself it would also hit the background.
  QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(devicePixelRatioF());
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::ThemeData theme = kit::ThemeData::of(this);
    const QColor accent(kit::kBrandBlue);
    const QFont font = chipLabelFont(this);
    for (int i = 0; i < _chips.size(); ++i) {
      const ChatListFilterMode mode = _chips.at(i);
      const QRectF r = QRectF(chipRect(mode)).adjusted(0.5, 0.5, -0.5, -0.5);
      const bool selected = mode == _selected;
      p.setPen(selected ? QPen(accent, 1) : QPen(kit::withAlpha(theme.colors.onSurfaceVariant, 0.35), 1));
      p.setBrush(selected ? accent : QColor(Qt::transparent));
      p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
      const QColor label = selected ? QColor(Qt::white) : theme.colors.onSurface;
      p.setPen(label);
      p.setFont(font);
      QRectF textBox = r.adjusted(12, 0, -12, 0);
      if (mode == ChatListFilterMode::unread && _unread > 0) {
        const QString count = countBadgeText(_unread);
        const QFont bf = chipCountFont(this);
        const qreal bh = countPillHeight(this);
        // At least as wide as high, so a short count gives a circle.
        const qreal bw = std::max<qreal>(bh, QFontMetricsF(bf).horizontalAdvance(count) + 10);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QRectF badge(rtl ? textBox.left() : textBox.right() - bw, r.center().y() - bh / 2, bw, bh);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::ListColors::background(this));
        // A pill in the list background colour lies under a smaller one, which leaves a 1.5 px
        // ring around the count.
        p.drawRoundedRect(badge, bh / 2, bh / 2);
        p.setBrush(selected ? QColor(0, 0, 0, 60) : accent);
        p.drawRoundedRect(badge.adjusted(1.5, 1.5, -1.5, -1.5), bh / 2 - 1.5, bh / 2 - 1.5);
        p.setPen(Qt::white);
        p.setFont(bf);
        p.drawText(badge, Qt::AlignCenter, count);
        if (rtl) textBox.setLeft(badge.right() + 6); else textBox.setRight(badge.left() - 6);
        // The badge changed the pen and font, and the label is drawn after it.
        p.setPen(label);
        p.setFont(font);
      }
      p.drawText(textBox, Qt::AlignCenter, labelFor(mode));
    }
    // Fading edges where chips are hidden.
    if (fadesStart() || fadesEnd()) {
      // Keeps the chips' colours and multiplies their alpha by that of the gradient.
      p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      const bool rtl = layoutDirection() == Qt::RightToLeft;
      // The scroll start is on the right in right-to-left layouts, so the two fades swap sides.
      const bool fadeLeft = rtl ? fadesEnd() : fadesStart();
      const bool fadeRight = rtl ? fadesStart() : fadesEnd();
      QLinearGradient g(0, 0, width(), 0);
      // The 24 px fade as a fraction of the width, about 0.067 at 360. The lower bound of 1 avoids
      // a division by zero.
      const double edge = 24.0 / std::max(1, width());
      g.setColorAt(0, fadeLeft ? QColor(0, 0, 0, 0) : QColor(0, 0, 0, 255));
      g.setColorAt(edge, QColor(0, 0, 0, 255));
      g.setColorAt(1 - edge, QColor(0, 0, 0, 255));
      g.setColorAt(1, fadeRight ? QColor(0, 0, 0, 0) : QColor(0, 0, 0, 255));
      p.fillRect(rect(), g);
    }
  }
  QPainter p(this);
  p.drawImage(0, 0, layer);
}

void ChatListFilterBar::mousePressEvent(QMouseEvent* e) {
  _pressPos = e->position().toPoint();
  _pressOffset = _offset;
  _dragged = false;
}

void ChatListFilterBar::mouseMoveEvent(QMouseEvent* e) {
  if (!(e->buttons() & Qt::LeftButton)) return;
  int dx = e->position().toPoint().x() - _pressPos.x();
  // Past 4 px the gesture stays a drag until the next press, even if the pointer comes back, so
  // its release taps no chip.
  if (std::abs(dx) > 4) _dragged = true;
  if (layoutDirection() == Qt::RightToLeft) dx = -dx;
  // Counted from the offset at the press, not from the last move, so the chips stay under the
  // pointer after being held at an end.
  _offset = std::clamp(_pressOffset - dx, 0, maxOffset());
  update();
}

void ChatListFilterBar::mouseReleaseEvent(QMouseEvent* e) {
  if (_dragged) return;
  for (ChatListFilterMode mode : _chips) {
    if (chipRect(mode).contains(e->position().toPoint())) {
      emit chipTapped(mode);
      return;
    }
  }
}

void ChatListFilterBar::wheelEvent(QWheelEvent* e) {
  const QPoint d = e->angleDelta();
  if (d.y() != 0 && d.x() == 0 && !(e->modifiers() & Qt::ShiftModifier)) {
    _offset = std::clamp(_offset - d.y() / 2, 0, maxOffset());
  } else {
    // Sideways movement wins if there is any; otherwise the vertical turn scrolls the chips. A
    // step of 120 shifts them by 60.
    _offset = std::clamp(_offset - (d.x() != 0 ? d.x() : d.y()) / 2, 0, maxOffset());
  }
  update();
  e->accept();
}

// ---- HomeAppBar ----

HomeAppBar::HomeAppBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(56);
  // The title's room is measured in its font at the text scale in force.
  kit::followTextScale(this, [this] { relayout(); });
}

void HomeAppBar::setTitle(const QString& title) {
  _title = title;
  relayout();
  update();
}

// The bar becomes the parent of the widget and deletes the one it replaces; passing the same
// widget again keeps it. deleteLater lets the old widget finish a signal handler that may have led
// here.
void HomeAppBar::setLeading(QWidget* leading) {
  if (_leading && _leading != leading) _leading->deleteLater();
  _leading = leading;
  if (leading) {
    leading->setParent(this);
    leading->show();
  }
  relayout();
}

void HomeAppBar::setActions(const QList<QWidget*>& actions) {
  for (auto& a : _actions) {
    // Widgets that are also in the new list are kept. The guarded pointers skip those already
    // destroyed elsewhere.
    if (a && !actions.contains(a.data())) a->deleteLater();
  }
  _actions.clear();
  for (QWidget* a : actions) {
    a->setParent(this);
    a->show();
    _actions.append(a);
  }
  relayout();
}

// The spinner must not be null. Its place depends on the title's width, so relayout positions it.
void HomeAppBar::setSpinner(TitlePullSpinner* spinner) {
  _spinner = spinner;
  spinner->setParent(this);
  spinner->show();
  relayout();
}

void HomeAppBar::resizeEvent(QResizeEvent*) { relayout(); }

// Space is handed out in order: leading widget, then actions from the far end inwards, then the
// title in what is left, with the spinner right behind it.
void HomeAppBar::relayout() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  auto place = [&](QWidget* w, int x) {
    const QSize s = w->sizeHint();
    // x is the left edge in left-to-right terms. In a bar of 360, a 40 px widget at x 8 goes to
    // 312 when mirrored.
    w->setGeometry(rtl ? width() - x - s.width() : x, (height() - s.height()) / 2, s.width(), s.height());
  };
  int start = 16;
  if (_leading) {
    place(_leading, 8);
    start = 8 + _leading->sizeHint().width() + 8;
  }
  int end = width() - 8;
  // Goes backwards so that the last action ends up outermost. With a width of 360 and two 40 px
  // actions they land at 312 and 268, and end becomes 264.
  for (int i = int(_actions.size()) - 1; i >= 0; --i) {
    if (!_actions.at(i)) continue;
    end -= _actions.at(i)->sizeHint().width();
    place(_actions.at(i), end);
    end -= 4;
  }
  const kit::TextStyle style = kit::textThemeOf(this).titleLarge;
  const int maxTitle = int(appBarTitleMaxWidth(window() ? window()->width() : width()));
  // The smallest of the text width, the cap from the window width and the free room. The 30 px
  // held back leave space for the 26 px spinner; from start 16 to end 264 the title gets at most
  // 218.
  const int titleW = std::min({QFontMetrics(style.font()).horizontalAdvance(_title) + 2, maxTitle, std::max(0, end - start - 30)});
  _titleRect = QRect(start, 0, titleW, height());
  if (rtl) _titleRect.moveLeft(width() - _titleRect.right() - 1);
  if (_spinner) place(_spinner, start + titleW);
}

void HomeAppBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  p.fillRect(rect(), kit::ListColors::background(this));
  const kit::TextStyle style = kit::textThemeOf(this).titleLarge.withColor(theme.colors.onSurface);
  p.setFont(style.font());
  p.setPen(style.color);
  const QString elided = QFontMetrics(style.font()).elidedText(_title, Qt::ElideRight, _titleRect.width());
  p.drawText(_titleRect, Qt::AlignVCenter | Qt::AlignLeading, elided);
}

}  // namespace app::home
