/*
 * Paints and hit-tests the home's two navigation forms, a vertical rail and a bottom bar, without
 * child widgets: each computes its entry rectangles from the current NavItems, and painting and
 * mouse handling share those same rectangles. setItems() compares old and new items and repaints
 * as little as it can. Icons and badges come from cached pictures keyed by their look. Taps, drops
 * and hide requests leave as signals; neither widget changes its own tabs or selection. The rail
 * is also both source and target of tab drags, passing the tab's number through a private mime
 * type.
 */
#include "ui/home/home_nav.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/text_scaler.h"
#include "app_ui_kit/theme.h"
#include "ui/home/home_tabs.h"
#include "ui/home/picture_cache.h"

namespace app::home {

namespace {
constexpr char kTabMime[] = "application/x-pelorin-home-tab";
constexpr int kEntry = 48;

}  // namespace

kit::Icon tabIcon(HomeTabId tab) {
  switch (tab) {
    case HomeTabId::calls: return kit::Icon::videocam;
    case HomeTabId::chats: return kit::Icon::chat;
    case HomeTabId::contacts: return kit::Icon::group;
    case HomeTabId::settings: return kit::Icon::settings;
    case HomeTabId::wallet: return kit::Icon::wallet;
  }
  return kit::Icon::none;
}

namespace {

// Falls back to onSurface when the theme has no valid onSurfaceVariant, so an unselected icon
// still gets a colour.
QColor iconColor(const QWidget* w, bool selected) {
  if (selected) return QColor(kit::kBrandBlue);
  const kit::ThemeData t = kit::ThemeData::of(w);
  return t.colors.onSurfaceVariant.isValid() ? t.colors.onSurfaceVariant : t.colors.onSurface;
}

// The count badge or the update dot at the icon's top end corner. The
// badge's number is 10 px at no scaling and grows with the text scale, the
// badge with it.
void paintMarks(QPainter& p, const NavTabSpec& spec, const QRectF& icon, const QColor& ring, bool rtl,
                qreal badgeTextSize) {
  // A count takes precedence: an entry with both a count and the dot shows only the badge.
  if (spec.count > 0) {
    const QString text = countBadgeText(spec.count);
    const QFont font = kit::TextStyle{badgeTextSize, 700, Qt::white}.font();
    const QFontMetricsF metrics(font);
    const qreal h = std::max<qreal>(18, std::ceil(metrics.height()) + 4);
    // The width is never below the height, so one digit gives a circle and longer text a pill. A
    // text 14 px wide at height 18 makes a badge of 22 by 18.
    const qreal w = std::max<qreal>(h, metrics.horizontalAdvance(text) + 8);
    const QRectF r(rtl ? icon.left() - w / 2 : icon.right() - w / 2, icon.top() - 6, w, h);
    p.setPen(Qt::NoPen);
    // The ring is a full shape in the surface colour with a smaller blue one over it, inset by 1.5
    // px, which parts the badge from the icon beneath.
    p.setBrush(ring);
    p.drawRoundedRect(r, h / 2, h / 2);
    p.setBrush(QColor(kit::kBrandBlue));
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), h / 2 - 1.5, h / 2 - 1.5);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, text);
  } else if (spec.dot) {
    // Only the blue core of 6 px is seen as the dot; the other 2 px on each side are the ring.
    const QRectF r(rtl ? icon.left() - 3 : icon.right() - 7, icon.top() - 3, 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(ring);
    p.drawEllipse(r);
    p.setBrush(QColor(kit::kBrandBlue));
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
  }
}

// An entry's pill (when tinted) and icon as one picture, drawn once per
// look; box is the pill, centred on the icon.
QPixmap entryPicture(HomeTabId tab, QSizeF box, qreal radius, qreal pillAlpha, const QColor& iconColour, qreal dpr) {
  // Whatever changes the drawing has to be part of this key, or an entry would get a picture made
  // for another look. The fractions are scaled before rounding, so pill alphas 0.10 and 0.12 stay
  // apart as 100 and 120.
  const QString key = QStringLiteral("nav%1-%2x%3-r%4-a%5-%6")
                          .arg(int(tab))
                          .arg(qRound(box.width()))
                          .arg(qRound(box.height()))
                          .arg(qRound(radius * 4))
                          .arg(qRound(pillAlpha * 1000))
                          .arg(iconColour.rgba());
  return cachedPicture(key, box, dpr, [&](QPainter& p) {
    const QRectF r(QPointF(0, 0), box);
    if (pillAlpha > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(kit::withAlpha(QColor(kit::kBrandBlue), pillAlpha));
      p.drawRoundedRect(r, radius, radius);
    }
    paintTabIcon(p, tab, QRectF(r.center().x() - 12, r.center().y() - 12, 24, 24), iconColour);
  });
}

// Draws the entry's pill and icon centred in box, then its badge or dot;
// badgeTextSize is the badge number's size at the text scale in force.
void paintEntryPicture(QPainter& p, const NavTabSpec& spec, const QRectF& box, qreal radius, qreal pillAlpha,
                       const QColor& iconColour, const QColor& ring, bool rtl, qreal dpr, qreal badgeTextSize) {
  p.drawPixmap(box.topLeft(), entryPicture(spec.tab, box.size(), radius, pillAlpha, iconColour, dpr));
  if (spec.count <= 0 && !spec.dot) return;
  // The marks in a picture of their own: a new count draws only the badge.
  // It spans the icon with a margin on each side and above (24 px at no
  // scaling, more for a larger badge).
  const qreal margin = std::ceil(24 * std::max<qreal>(1, badgeTextSize / 10));
  // The key holds the badge's text and not the count, so counts with the same text share one
  // picture. At a badge size of 10 the margin is 24, which gives a picture of 72 by 48 with the
  // icon's place at (24, 12).
  const QString key = QStringLiteral("navmarks%1-%2-%3-%4-%5")
                          .arg(spec.count > 0 ? countBadgeText(spec.count) : QString())
                          .arg(spec.dot)
                          .arg(ring.rgba())
                          .arg(rtl)
                          .arg(qRound(badgeTextSize * 100));
  const QPixmap marks = cachedPicture(key, QSizeF(24 + 2 * margin, 24 + margin), dpr, [&](QPainter& mp) {
    paintMarks(mp, spec, QRectF(margin, margin / 2, 24, 24), ring, rtl, badgeTextSize);
  });
  // Lays the icon's place in the marks picture exactly over the icon: with a margin of 24 the
  // picture starts 36 px left of and 24 px above the box centre.
  p.drawPixmap(QPointF(box.center().x() - 12 - margin, box.center().y() - 12 - margin / 2), marks);
}

}  // namespace

// Only the chats tab carries a count and only the settings tab the dot; the others ignore both
// values.
NavTabSpec navTabSpec(HomeTabId tab, int totalUnread, bool updateAvailable, const QString& label) {
  NavTabSpec s{tab, 0, false, label};
  if (tab == HomeTabId::chats) s.count = totalUnread;
  if (tab == HomeTabId::settings) s.dot = updateAvailable;
  return s;
}

void paintTabIcon(QPainter& p, HomeTabId tab, const QRectF& box, const QColor& color) {
  kit::paintIcon(p, tabIcon(tab), box, color);
}

// ---- rail ----

HomeNavRail::HomeNavRail(QWidget* parent) : QWidget(parent) {
  // Qt then doesn't clear the background before a paint, so paintEvent() has to fill the whole
  // dirty area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
  setMouseTracking(true);
}

void HomeNavRail::setItems(NavItems items) {
  if (items == _items) return;
  const bool sameShape = items.tabs.size() == _items.tabs.size() && items.overrideTab == _items.overrideTab &&
                         items.profile == _items.profile && items.selected == _items.selected;
  if (sameShape) {
    // Only badges or labels changed: repaint those entries (a new message changes the chats badge).
    for (int i = 0; i < items.tabs.size(); ++i) {
      // The 12 px match the margin that paintEvent() tests with; a badge reaches past its entry,
      // and a smaller area would leave parts of the old one behind. The rectangles hold for old
      // and new items alike, as the number of tabs is the same.
      if (!(items.tabs.at(i) == _items.tabs.at(i))) update(entryRect(i).adjusted(-12, -12, 12, 12));
    }
    _items = std::move(items);
    return;
  }
  _items = std::move(items);
  update();
}

// Entries step by 56 px: index 2 starts at 8 + 2 * 56 = 120. With three tabs the override entry
// has index 3 and starts at 8 + 168 + 9 = 185. The x position is counted from the right edge, so a
// wider rail keeps its entries in the last 64 px.
QRect HomeNavRail::entryRect(int index) const {
  int y = 8 + index * (kEntry + 8);
  if (index >= _items.tabs.size()) y += 9;  // the divider before the override entry
  return QRect(width() - 64 + 8, y, kEntry, kEntry);
}

QRect HomeNavRail::moreRect() const { return QRect(width() - 64 + 8, height() - 8 - kEntry, kEntry, kEntry); }

QRect HomeNavRail::profileRect() const {
  // The empty rectangle contains no point, so hit tests against it fail when there is no profile
  // entry.
  if (!_items.profile) return {};
  return moreRect().translated(0, -(kEntry + 8));
}

// The override entry is reported as index tabs.size(), one past the last tab, so callers must
// check the index before they use it on the tab list. The gaps between entries give -1.
int HomeNavRail::entryAt(const QPoint& pos) const {
  const int n = int(_items.tabs.size()) + (_items.overrideTab ? 1 : 0);
  for (int i = 0; i < n; ++i) {
    if (entryRect(i).contains(pos)) return i;
  }
  return -1;
}

void HomeNavRail::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const QColor surface = theme.colors.surface;
  const QRect dirty = e->rect();
  p.fillRect(dirty, surface);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  auto paintEntry = [&](int i, const NavTabSpec& spec) {
    const QRectF r = entryRect(i);
    // A badge change repaints its own entry only (badges reach past it).
    if (!dirty.intersects(r.toAlignedRect().adjusted(-12, -12, 12, 12))) return;
    const bool selected = i == _items.selected;
    // The drop target's tint wins over the selection's, so a selected entry under a drag still
    // changes its look a little.
    const qreal pill = i == _dropHover ? 0.12 : selected ? 0.10 : 0;
    p.setOpacity(i == _dragging ? 0.35 : 1.0);
    paintEntryPicture(p, spec, r, 12, pill, iconColor(this, selected), surface, rtl, devicePixelRatioF(),
                      kit::scaledTextSize(this, 10));
    p.setOpacity(1.0);
  };
  for (int i = 0; i < _items.tabs.size(); ++i) paintEntry(i, _items.tabs.at(i));
  if (_items.overrideTab) {
    const int y = entryRect(int(_items.tabs.size())).top() - 5;
    p.fillRect(QRectF(width() - 64 + 20, y, 24, 1), kit::ListColors::separator(this));
    paintEntry(int(_items.tabs.size()), *_items.overrideTab);
  }
  if (_items.profile && dirty.intersects(profileRect())) {
    const QRectF r = profileRect();
    kit::paintIcon(p, kit::Icon::person, QRectF(r.center().x() - 12, r.center().y() - 12, 24, 24),
                   iconColor(this, false));
  }
  const QRectF m = moreRect();
  p.setPen(Qt::NoPen);
  p.setBrush(iconColor(this, false));
  for (int k = -1; k <= 1; ++k) p.drawEllipse(QPointF(m.center().x() + k * 6, m.center().y()), 2, 2);
}

bool HomeNavRail::event(QEvent* e) {
  // The entries are painted and not widgets, so the label has to be found by position. An index
  // past the tabs can only be the override entry, because entryAt() returns it only when there is
  // one.
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int i = entryAt(help->pos());
    if (i >= 0) {
      const NavTabSpec& spec = i < _items.tabs.size() ? _items.tabs.at(i) : *_items.overrideTab;
      QToolTip::showText(help->globalPos(), spec.label, this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(e);
}

void HomeNavRail::mousePressEvent(QMouseEvent* e) {
  _pressed = entryAt(e->position().toPoint());
  _pressPos = e->position().toPoint();
  // A right press on the override entry asks to hide it; the press is then forgotten so that no
  // later move or release acts on it.
  if (e->button() == Qt::RightButton && _pressed == _items.tabs.size() && _items.overrideTab) {
    emit overrideHideRequested();
    _pressed = -1;
  }
}

void HomeNavRail::mouseMoveEvent(QMouseEvent* e) {
  // Only real tabs can be dragged, the override entry cannot. A press that has already become a
  // drag has _pressed at -1 and stops here too.
  if (!(e->buttons() & Qt::LeftButton) || _pressed < 0 || _pressed >= _items.tabs.size()) return;
  // The distance is the sum of both axes: a move by (3, 2) is still a tap, one by (4, 2) starts
  // the drag.
  if ((e->position().toPoint() - _pressPos).manhattanLength() < 6) return;
  const int index = _pressed;
  _pressed = -1;
  auto* mime = new QMimeData;
  // The enum value travels as decimal text, which dragMoveEvent() and dropEvent() read back with
  // toInt().
  mime->setData(kTabMime, QByteArray::number(int(_items.tabs.at(index).tab)));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  const QRect r = entryRect(index);
  // Allocated in device pixels and then given the ratio, so the icon is sharp on a scaled display
  // while the painting below stays in logical pixels.
  QPixmap image(r.size() * devicePixelRatioF());
  image.setDevicePixelRatio(devicePixelRatioF());
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintTabIcon(p, _items.tabs.at(index).tab, QRectF(12, 12, 24, 24), QColor(kit::kBrandBlue));
  }
  drag->setPixmap(image);
  // The pointer keeps the spot of the entry where it was pressed, so the picture doesn't jump when
  // the drag starts.
  drag->setHotSpot(_pressPos - r.topLeft());
  _dragging = index;
  update();
  // exec() returns only when the drag is over, and paint and drag events are handled meanwhile.
  // That is why _dragging is set before it, to fade the source entry, and both indexes are reset
  // after it however the drag ended.
  drag->exec(Qt::MoveAction);
  _dragging = -1;
  _dropHover = -1;
  update();
}

void HomeNavRail::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (e->button() != Qt::LeftButton) return;
  const int i = entryAt(pos);
  // A tab tap needs press and release on the same entry; sliding from one tab to another opens
  // neither.
  if (i >= 0 && i == _pressed && i < _items.tabs.size()) {
    emit tabTapped(_items.tabs.at(i).tab);
  } else if (moreRect().contains(pos)) {
    emit moreTapped();
  } else if (_items.profile && profileRect().contains(pos)) {
    emit profileTapped();
  }
  _pressed = -1;
}

void HomeNavRail::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasFormat(kTabMime)) e->acceptProposedAction();
}

void HomeNavRail::dragMoveEvent(QDragMoveEvent* e) {
  const int i = entryAt(e->position().toPoint());
  const int dragged = e->mimeData()->data(kTabMime).toInt();
  // The gaps, the override entry and the dragged tab itself are no targets, so they show no tint
  // and refuse the drop.
  const bool ok = i >= 0 && i < _items.tabs.size() && int(_items.tabs.at(i).tab) != dragged;
  if (ok) e->acceptProposedAction(); else e->ignore();
  const int hover = ok ? i : -1;
  // Move events come in quick succession, so the rail is repainted only when the target changes.
  if (hover != _dropHover) {
    _dropHover = hover;
    update();
  }
}

void HomeNavRail::dragLeaveEvent(QDragLeaveEvent*) {
  _dropHover = -1;
  update();
}

void HomeNavRail::dropEvent(QDropEvent* e) {
  const int i = entryAt(e->position().toPoint());
  _dropHover = -1;
  update();
  // The place is checked again because the drop is judged by its own position, not by the last
  // hover, which has just been cleared.
  if (i < 0 || i >= _items.tabs.size()) return;
  const auto dragged = HomeTabId(e->mimeData()->data(kTabMime).toInt());
  const HomeTabId target = _items.tabs.at(i).tab;
  if (dragged == target) return;
  e->acceptProposedAction();
  // Reports just the pair of tabs; the rail's own order stays as it is until setItems() brings
  // another.
  emit tabDropped(dragged, target);
}

// ---- bottom bar ----

namespace {
// The bar's labels: 12 px at no scaling, on one line under the pills.
kit::TextStyle bottomBarLabelStyle(const QWidget* bar) { return kit::TextStyle{12, 500, Qt::black}.scaledFor(bar); }
constexpr int kBottomBarLabelTop = 40;
constexpr int kBottomBarLabelLine = 18;  // at no scaling; a larger scale takes the font's line
// A font line of 22 px replaces the 18, and the bar becomes 40 + 22 + 6 = 68 px high; a font line
// below 18 keeps the 64.
int bottomBarLabelLine(const QWidget* bar) {
  return std::max(kBottomBarLabelLine, int(std::ceil(QFontMetricsF(bottomBarLabelStyle(bar).font()).height())));
}
}  // namespace

HomeBottomBar::HomeBottomBar(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // 64 px at no scaling; the label line grows with the text scale.
  kit::followTextScale(this, [this] {
    const int barHeight = kBottomBarLabelTop + bottomBarLabelLine(this) + 6;
    // setFixedHeight() also sets the maximum height, so maximumHeight() still holds the height
    // from the last run. It has to be read before the next line overwrites it.
    const bool changed = barHeight != maximumHeight();
    setFixedHeight(barHeight);
    update();
    if (changed) emit heightChanged();
  });
}

// The same sum as in the constructor; the two must stay equal, or layouts would be told another
// height than the fixed one.
QSize HomeBottomBar::sizeHint() const { return QSize(360, kBottomBarLabelTop + bottomBarLabelLine(this) + 6); }

void HomeBottomBar::setItems(NavItems items) {
  if (items == _items) return;
  // The override tab is not compared, since the bar doesn't draw it: a change of it alone repaints
  // nothing.
  const bool sameShape = items.tabs.size() == _items.tabs.size() && items.profile == _items.profile &&
                         items.selected == _items.selected;
  if (sameShape) {
    for (int i = 0; i < items.tabs.size(); ++i) {
      if (!(items.tabs.at(i) == _items.tabs.at(i))) update(itemRect(i));
    }
    _items = std::move(items);
    return;
  }
  _items = std::move(items);
  update();
}

QRect HomeBottomBar::itemRect(int index) const {
  const int n = int(_items.tabs.size()) + (_items.profile ? 1 : 0);
  // Guards the division below when there are neither tabs nor a profile item.
  if (n == 0) return {};
  const int w = width() / n;
  QRect r(index * w, 0, w, height());
  // Mirrors the slot: with four items on 360 px, item 0 covers 0 to 89 and moves to 360 - 89 - 1 =
  // 270. The -1 is there because QRect::right() is the last pixel inside, not the edge after it.
  if (layoutDirection() == Qt::RightToLeft) r.moveLeft(width() - r.right() - 1);
  return r;
}

void HomeBottomBar::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const QColor surface = theme.colors.surface;
  const QRect dirty = e->rect();
  p.fillRect(dirty, surface);
  p.fillRect(QRect(0, 0, width(), 1), kit::ListColors::separator(this));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QFont font = bottomBarLabelStyle(this).font();
  const int labelLine = bottomBarLabelLine(this);
  const qreal badgeSize = kit::scaledTextSize(this, 10);
  auto paintItem = [&](int i, std::optional<NavTabSpec> spec, const QString& label) {
    const QRect r = itemRect(i);
    if (!dirty.intersects(r)) return;
    const bool selected = i == _items.selected;
    // The pill ends at y 38, just above the labels, which start at 40.
    const QRectF pill(r.center().x() - 28, 8, 56, 30);
    const QColor color = iconColor(this, selected);
    // The profile item has no HomeTabId and so no spec; its pill and icon are painted directly,
    // with the same 0.12 tint and radius 15 as a tab's.
    if (spec) {
      paintEntryPicture(p, *spec, pill, 15, selected ? 0.12 : 0, color, surface, rtl, devicePixelRatioF(), badgeSize);
    } else {
      if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withAlpha(QColor(kit::kBrandBlue), 0.12));
        p.drawRoundedRect(pill, 15, 15);
      }
      kit::paintIcon(p, kit::Icon::person, QRectF(r.center().x() - 12, pill.center().y() - 12, 24, 24), color);
    }
    p.setPen(selected ? QColor(kit::kBrandBlue) : theme.colors.onSurface);
    p.setFont(font);
    // The text is cut to the same width it is drawn in, 2 px short of the item on each side, so
    // long labels of neighbours don't touch.
    p.drawText(QRectF(r.left() + 2, kBottomBarLabelTop, r.width() - 4, labelLine), Qt::AlignCenter,
               QFontMetrics(font).elidedText(label, Qt::ElideRight, r.width() - 4));
  };
  for (int i = 0; i < _items.tabs.size(); ++i) paintItem(i, _items.tabs.at(i), _items.tabs.at(i).label);
  if (_items.profile) paintItem(int(_items.tabs.size()), std::nullopt, _profileLabel);
}

void HomeBottomBar::mouseReleaseEvent(QMouseEvent* e) {
  const int n = int(_items.tabs.size()) + (_items.profile ? 1 : 0);
  for (int i = 0; i < n; ++i) {
    if (!itemRect(i).contains(e->position().toPoint())) continue;
    // The index after the last tab is the profile item, as in paintEvent(). The loop ends right
    // after the signal, since a slot may have replaced the items that n was counted from.
    if (i == _items.tabs.size()) emit profileTapped(); else emit tabTapped(_items.tabs.at(i).tab);
    return;
  }
}

}  // namespace app::home
