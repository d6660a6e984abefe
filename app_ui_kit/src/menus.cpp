/*
 * Builds menus that appear as a bottom sheet or as a popup near the pointer, together with the
 * tile grid used in sheets. Entries are plain data; AppBottomSheetMenu turns them into row widgets
 * and builds them anew when it moves into or out of a popup scope. That scope is a property on an
 * ancestor widget, set by the popup card. For a popup, the route runs the builder, wraps the
 * result in a card and places it by an anchor rectangle. Tile rows use one layout calculation for
 * both measuring and placing, so the two agree.
 */
#include "app_ui_kit/menus.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"

namespace kit {
namespace {
constexpr const char* kPopupScopeProperty = "_kitPopupScope";

// The divider line between groups of rows (no indents).
class MenuDividerLine : public QWidget {
 public:
  MenuDividerLine() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), ListColors::separator(this));
  }
};

}  // namespace

MenuEntry AppBottomSheetMenuItem(Icon icon, QString label, std::function<void(QWidget*)> onTap, bool danger,
                                 bool enabled) {
  return MenuEntry{MenuEntry::Kind::item, icon, std::move(label), std::move(onTap), danger, enabled, false};
}

MenuEntry AppBottomSheetMenuRadioItem(Icon icon, QString label, bool selected, std::function<void(QWidget*)> onTap) {
  return MenuEntry{MenuEntry::Kind::radio, icon, std::move(label), std::move(onTap), false, true, selected};
}

MenuEntry AppBottomSheetMenuDivider() { return MenuEntry{MenuEntry::Kind::divider}; }
MenuEntry plainMenuDivider() { return MenuEntry{MenuEntry::Kind::plainDivider}; }

// Puts a divider before a danger entry that follows an ordinary one: A, B, danger C, danger D
// becomes A, B, divider, C, D. Nothing is added at the start, after an existing divider or between
// two danger entries. Plain dividers come out as ordinary ones.
QList<MenuEntry> withDangerDividers(const QList<MenuEntry>& entries) {
  QList<MenuEntry> out;
  for (const MenuEntry& e : entries) {
    if (e.kind == MenuEntry::Kind::plainDivider) {
      out.append(AppBottomSheetMenuDivider());
      continue;
    }
    if (e.danger && !out.isEmpty() && !out.last().isDivider() && !out.last().danger) {
      out.append(AppBottomSheetMenuDivider());
    }
    out.append(e);
  }
  return out;
}

// The walk includes `context` itself, and a null context gives false. The answer can change
// whenever the widget or one of its ancestors is given another parent.
bool DesktopPopupMenuScope::isIn(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (w->property(kPopupScopeProperty).toBool()) return true;
  }
  return false;
}

void DesktopPopupMenuScope::mark(QWidget* scope) { scope->setProperty(kPopupScopeProperty, true); }

// ---- the menu ----

AppBottomSheetMenu::AppBottomSheetMenu(QList<MenuEntry> entries, QString title)
    : _entries(withDangerDividers(entries)), _title(std::move(title)) {
  rebuild();
}

bool AppBottomSheetMenu::event(QEvent* e) {
  // Rebuilding replaces all the row widgets, so it happens only when the form really changes. Qt
  // sends ParentChange to the widget that is moved, not to its descendants, which is why
  // DesktopPopupMenuCard sends one to its content itself.
  if (e->type() == QEvent::ParentChange && DesktopPopupMenuScope::isIn(this) != _inPopup) rebuild();
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(e);
}

QList<QWidget*> AppBottomSheetMenu::rows() const {
  QList<QWidget*> out;
  if (_body) {
    for (QWidget* w : _body->findChildren<QWidget*>()) {
      // MenuDividerLine has no Q_OBJECT macro, so it takes a dynamic_cast to recognise it.
      // Dividers must be in the list: the setters below use one index for both `_entries` and
      // these widgets.
      if (qobject_cast<MenuRow*>(w) || dynamic_cast<MenuDividerLine*>(w)) out.append(w);
    }
  }
  return out;
}

void AppBottomSheetMenu::setEntryEnabled(int index, bool enabled) {
  // `index` counts the stored entries, including dividers that withDangerDividers() added. In A,
  // B, divider, C the entry C has index 3. An index out of range or on a divider is ignored.
  if (index < 0 || index >= _entries.size() || _entries[index].isDivider()) return;
  // The entry is changed as well as the widget, because rebuild() makes new rows from `_entries`
  // and would otherwise lose the state.
  _entries[index].enabled = enabled;
  const QList<QWidget*> shown = rows();
  if (index < shown.size()) shown[index]->setEnabled(enabled);
}

void AppBottomSheetMenu::setEntryTrailing(int index, const QString& trailing) {
  if (index < 0 || index >= _entries.size() || _entries[index].isDivider()) return;
  _entries[index].trailing = trailing;
  const QList<QWidget*> shown = rows();
  if (auto* row = index < shown.size() ? qobject_cast<MenuRow*>(shown[index]) : nullptr) row->setTrailing(trailing);
}

int AppBottomSheetMenu::heightForWidth(int w) const {
  return _body && _body->hasHeightForWidth() ? _body->heightForWidth(w) : sizeHint().height();
}

QSize AppBottomSheetMenu::sizeHint() const { return _body ? _body->sizeHint() : QSize(); }

void AppBottomSheetMenu::rebuild() {
  _inPopup = DesktopPopupMenuScope::isIn(this);
  // A widget accepts one layout at a time, so the old one must go before the new QVBoxLayout is
  // installed below. Deleting the body also deletes its rows, so pointers from rows() do not
  // outlive a rebuild.
  delete layout();
  delete _body;
  auto* rowsBox = new QWidget;
  auto* l = new QVBoxLayout(rowsBox);
  l->setSpacing(0);
  // In a sheet each row is inset by 16 on both sides while dividers run the full width. In a popup
  // the rows fill the width and bring their own padding, and the title is left out.
  const int side = _inPopup ? 0 : 16;
  l->setContentsMargins(0, 0, 0, _inPopup ? 0 : 8);
  if (!_title.isEmpty() && !_inPopup) {
    auto* title = new StyledLabel(_title, StyledLabel::Role::titleLarge);
    title->setContentsMargins(0, 0, 0, 0);
    l->addWidget(column({title}, 0, QMargins(16, 0, 16, 8)));
  }
  for (const MenuEntry& e : _entries) {
    if (e.isDivider()) {
      l->addWidget(new MenuDividerLine);
      continue;
    }
    std::optional<QColor> color;
    if (e.danger) color = QColor(kDangerRed);
    auto* row = new MenuRow(_inPopup ? MenuRow::Form::popup : MenuRow::Form::sheet, e.icon, e.label, color,
                            e.kind == MenuEntry::Kind::radio && e.selected);
    row->setEnabled(e.enabled);
    if (!e.trailing.isEmpty()) row->setTrailing(e.trailing);
    // The handler holds its own copy of the callback and does not reach back into `_entries`. The
    // row is passed as the callback's context widget.
    auto onTap = e.onTap;
    QObject::connect(row, &QAbstractButton::clicked, row, [row, onTap] {
      if (onTap) onTap(row);
    });
    if (side) {
      l->addWidget(column({row}, 0, QMargins(side, 0, side, 0)));
    } else {
      l->addWidget(row);
    }
  }
  _body = _inPopup ? rowsBox : new AppBottomSheetBody(rowsBox, QMargins(0, 8, 0, 0));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_body);
  _built = true;
}

// ---- the popup ----

DesktopPopupMenuCard::DesktopPopupMenuCard(QWidget* content, QSize maxSize)
    : _content(content), _max(QSize(std::min(400, maxSize.width()), maxSize.height())) {
  // The mark has to be set before the event at the end of this constructor: the content looks up
  // its parents for it while handling that event.
  DesktopPopupMenuScope::mark(this);
  auto* scroll = new FitScrollArea(content);
  scroll->setParent(this);
  _scroll = scroll;
  // The popup takes the keyboard as it opens, so that the arrows reach its rows
  // (content that handles the keys itself names the widget in its focus proxy).
  setFocusPolicy(Qt::StrongFocus);
  if (QWidget* keys = content->focusProxy()) setFocusProxy(keys);
  focusWhenShown(this);
  // The content was built before it was placed here: let it see the scope.
  QEvent change(QEvent::ParentChange);
  // sendEvent() runs the handler at once, so a menu has already switched to its popup rows when
  // sizeFor() first asks for its size.
  QCoreApplication::sendEvent(content, &change);
}

// The width is settled first, since the height may depend on it. The extra 8 pays for the 4 pixels
// that resizeEvent() leaves free above and below the scroll area: content 300 high asks for 308.
// Anything beyond the limits is left to scrolling.
QSize DesktopPopupMenuCard::sizeFor(const QSize& limit) const {
  const QSize hint = _content->sizeHint();
  const int w = std::min({hint.width(), _max.width(), limit.width()});
  const int h = _content->hasHeightForWidth() ? _content->heightForWidth(w) : hint.height();
  return QSize(w, std::min({h + 8, _max.height(), limit.height()}));
}

// Moves the focus from the card into the menu: Down enters at the first usable row, Up at the
// last. Once a row has the focus it accepts plain arrows itself, even at either end, so they do
// not come back here and wrap around.
void DesktopPopupMenuCard::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Up) {
    QList<MenuRow*> rows;
    for (MenuRow* row : _content->findChildren<MenuRow*>()) {
      if (row->isEnabled() && row->isVisible()) rows << row;
    }
    if (!rows.isEmpty()) {
      (e->key() == Qt::Key_Down ? rows.first() : rows.last())->setFocus(Qt::TabFocusReason);
      e->accept();
      return;
    }
  }
  QWidget::keyPressEvent(e);
}

void DesktopPopupMenuCard::resizeEvent(QResizeEvent*) { _scroll->setGeometry(rect().adjusted(0, 4, 0, -4)); }

namespace {

// Shows the builder's widget as a card beside an anchor given in window coordinates. The base
// class calls the overrides; buildCard() must run before surfaceRectFor(), which measures the
// `_popup` set there.
class PopupMenuRoute : public ModalSheetRoute {
 public:
  PopupMenuRoute(WidgetBuilder builder, QWidget* context, QRectF anchorWindowRect)
      : ModalSheetRoute(180, true, QColor(0, 0, 0, 0)), _builder(std::move(builder)), _context(context),
        _anchor(anchorWindowRect) {
    setProperty("_kitSheetForm", int(SheetForm::popup));
  }

 protected:
  SheetCard* buildCard(QWidget* view) override {
    // The context is held by a QPointer because it may be destroyed before the route builds its
    // card; the route's view then stands in.
    QWidget* built = _builder(_context ? _context.data() : view);
    _popup = qobject_cast<DesktopPopupMenuCard*>(built);
    // A builder may return a finished popup card, with its own maximum size, or any other widget,
    // which is wrapped here. Either way `_popup` is set afterwards.
    if (!_popup) _popup = new DesktopPopupMenuCard(built);
    auto* card = new SheetCard(_popup);
    card->setShape(14, false, 6);
    card->setItemFill(true);
    // Content that changes its size while open has the popup measured and placed again.
    connect(card, &SheetCard::contentLayoutChanged, this, [this] { relayout(); });
    return card;
  }
  QRect surfaceRectFor(const QSize& v) override {
    const QRectF area(QPointF(0, 0), QSizeF(v));
    const QSizeF limit = popupMaxSize(area);
    const QSize size = _popup->sizeFor(QSize(int(limit.width()), int(limit.height())));
    // The anchor is moved from window to view coordinates, because the area and the returned
    // rectangle are relative to the view. Only its position needs mapping; its size stays.
    const QRectF anchor(QPointF(routeView()->mapFrom(routeView()->window(), _anchor.topLeft().toPoint())),
                        _anchor.size());
    const QPointF at = placePopup(area, anchor, QSizeF(size));
    return QRect(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), size);
  }
  Transition transition() const override { return Transition::popup; }
  QPointF scaleOrigin(const QSize&) const override { return _anchor.center(); }

 private:
  WidgetBuilder _builder;
  QPointer<QWidget> _context;
  QRectF _anchor;
  DesktopPopupMenuCard* _popup = nullptr;
};

}  // namespace

Route* AppBottomSheetMenu::openAsDesktopPopup(QWidget* context, const WidgetBuilder& builder) const {
  // The builder is captured by copy, so the wrapped one does not depend on the caller's reference.
  // The card is capped at 400 wide, and in height only by the space the route offers.
  WidgetBuilder popupBuilder = [builder](QWidget* ctx) -> QWidget* {
    return new DesktopPopupMenuCard(builder(ctx), QSize(400, QWIDGETSIZE_MAX));
  };
  return openDesktopPopupMenu(context, popupBuilder);
}

Route* openDesktopPopupMenu(QWidget* context, const WidgetBuilder& builder) {
  Navigator* root = Navigator::rootOf(context);
  QWidget* window = root->window();
  // With no recorded pointer position the popup anchors at the middle of the window. If a button
  // lies at the point, its whole rectangle is the anchor, otherwise an empty rectangle at the
  // point.
  const QPointF point = LastPointerPosition::value().value_or(QPointF(window->width() / 2.0, window->height() / 2.0));
  const QRectF anchor = buttonRectForPoint(window, point).value_or(QRectF(point, QSizeF(0, 0)));
  return root->push(new PopupMenuRoute(builder, context, anchor));
}

// ---- tiles ----

QList<int> BalancedTileRows::greedyRows(const QList<qreal>& widths, qreal maxWidth, qreal spacing) {
  QList<int> rows;
  qreal rowWidth = 0;
  int count = 0;
  for (qreal w : widths) {
    // The `count > 0` test lets a tile wider than `maxWidth` take a row of its own instead of
    // closing an empty one. The tiny tolerance keeps rounding from breaking a row that fits
    // exactly. Five tiles of 104 with spacing 8 in 330 give rows of 3 and 2, as three need 328.
    if (count > 0 && rowWidth + spacing + w > maxWidth + 1e-10) {
      rows.append(count);
      count = 0;
      rowWidth = 0;
    }
    rowWidth += (count > 0 ? spacing : 0) + w;
    ++count;
  }
  if (count > 0) rows.append(count);
  return rows;
}

QList<int> BalancedTileRows::splitEvenly(int n, int r) {
  if (n < 1) return {};
  // `n` is at least 1 here, which std::clamp needs for a valid range. The first `n % r` rows take
  // one extra: 7 tiles in 3 rows become 3, 2, 2.
  r = std::clamp(r, 1, n);
  QList<int> rows;
  for (int i = 0; i < r; ++i) rows.append(n / r + (i < n % r ? 1 : 0));
  return rows;
}

// Keeps the greedy row count but evens out the rows: five tiles that wrap as 4 and 1 become 3 and
// 2. With unequal widths an evened row can grow too wide, and then the greedy rows are used
// unchanged.
QList<int> BalancedTileRows::rowsFor(const QList<qreal>& widths, qreal maxWidth, qreal spacing) {
  const QList<int> greedy = greedyRows(widths, maxWidth, spacing);
  if (greedy.size() <= 1) return greedy;
  const QList<int> balanced = splitEvenly(int(widths.size()), int(greedy.size()));
  int at = 0;
  for (int count : balanced) {
    qreal w = 0;
    for (int i = 0; i < count; ++i) w += widths[at + i] + (i > 0 ? spacing : 0);
    at += count;
    if (w > maxWidth + 1e-10) return greedy;
  }
  return balanced;
}

AppBottomSheetTileItem::AppBottomSheetTileItem(Icon icon, QColor color, QString label) : _icon(icon), _color(color) {
  setText(label);
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void AppBottomSheetTileItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData t = ThemeData::of(this);
  if (underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(t.colors.onSurface, 0.06));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
  }
  paintIcon(p, _icon, QRectF((width() - 44) / 2.0, 12, 44, 44), _color);
  paintText(p, QRectF(4, 10 + 48 + 8, width() - 8, 34), text(), textThemeOf(this).labelMedium, Qt::AlignHCenter | Qt::AlignTop, 2);
}

AppBottomSheetTileRows::AppBottomSheetTileRows(QList<QWidget*> tiles, Qt::Alignment alignment,
                                               std::optional<int> collapsedRowCount, QString showMoreLabel,
                                               QString showLessLabel)
    : _tiles(std::move(tiles)), _align(alignment), _collapsed(collapsedRowCount), _more(std::move(showMoreLabel)),
      _less(std::move(showLessLabel)), _link(new AppTextLink(_more, Icon::expandMore)) {
  // The tiles become children without a QLayout; resizeEvent() places them by hand. The size
  // policy set below makes a surrounding layout ask heightForWidth().
  for (QWidget* t : _tiles) t->setParent(this);
  _link->setParent(this);
  connect(_link, &QAbstractButton::clicked, this, [this] { setExpanded(!_expanded); });
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

int AppBottomSheetTileRows::tilesPerRow(qreal width, int tileCount) {
  // A tile of 104 plus a gap of 8 makes 112, and the last tile needs no gap, hence `width + 8`. A
  // width of 360 gives 368 / 112, so 3 per row. The result is at least 1, even for a width of zero
  // or no tiles.
  return std::clamp(int(std::floor((width + 8) / 112)), 1, std::max(1, tileCount));
}

QWidget* AppBottomSheetTileRows::link() const { return _link; }

void AppBottomSheetTileRows::setExpanded(bool on) {
  if (_expanded == on) return;
  // Must be read before `_expanded` changes. During a running animation it returns the height
  // shown at that moment, so a reversal starts from there without a jump.
  const int from = heightForWidth(width());
  _expanded = on;
  _link->setLabel(on ? _less : _more, on ? Icon::expandLess : Icon::expandMore);
  // layoutFor() is asked directly because heightForWidth() would return the animated height while
  // one is set.
  const int to = layoutFor(width(), on).height;
  QPointer<AppBottomSheetTileRows> self(this);
  animate(this, 200, from, to, QEasingCurve::InOutCubic,
          [self](qreal h) {
            // The QPointer covers a widget destroyed while the animation callbacks can still run.
            if (!self) return;
            self->_animatedHeight = int(std::lround(h));
            self->updateGeometry();
          },
          [self] {
            if (!self) return;
            // From here heightForWidth() computes the real height again. Left set, the override
            // would freeze the height across later changes of width.
            self->_animatedHeight.reset();
            self->updateGeometry();
            self->resizeEvent(nullptr);
          });
  // Places the tiles for the new state at once, while the height is still moving. resizeEvent()
  // does not use its argument, so null is fine.
  resizeEvent(nullptr);
}

int AppBottomSheetTileRows::visibleTileCount() const {
  int n = 0;
  for (QWidget* t : _tiles) n += t->isVisibleTo(this) ? 1 : 0;
  return n;
}

// Computes positions and height without touching the widgets, so it can also answer for a width or
// state not on screen. `out.tiles` holds rectangles for the first tiles only; those past its end
// are to be hidden.
AppBottomSheetTileRows::Layout AppBottomSheetTileRows::layoutFor(int width, bool expanded) const {
  Layout out;
  const int n = int(_tiles.size());
  const bool centred = (_align & Qt::AlignHCenter) || n < 3;
  QList<qreal> widths;
  for (QWidget* t : _tiles) widths.append(t->sizeHint().width());
  int limit = n;
  int perRow = tilesPerRow(width, n);
  if (_collapsed && width > 0) {
    limit = *_collapsed * perRow;
    if (limit >= n) limit = n;
  }
  // This form depends on the tile count, not on `expanded`, so the link stays in place to fold the
  // rows again. Eight tiles at width 360 with one collapsed row show 3, and when expanded rows of
  // 3, 3 and 2.
  const bool collapsedForm = limit < n;
  const int shown = collapsedForm && !expanded ? limit : n;
  // Rows: balanced when centred and not a grid, else greedy (wrap).
  QList<int> rows;
  if (!collapsedForm && centred) {
    rows = BalancedTileRows::rowsFor(widths, width);
  } else {
    QList<int> chunk;
    for (int i = 0; i < shown; i += perRow) chunk.append(std::min(perRow, shown - i));
    rows = collapsedForm ? chunk : BalancedTileRows::greedyRows(widths, width);
  }
  int y = 0, at = 0;
  // When a foldable grid is centred, each row starts at the left edge of a full row, so a short
  // last row lines up with the columns above. At width 360 the grid is 328 wide and starts at 16.
  const int gridWidth = perRow * 104 + (perRow - 1) * 8;
  for (int count : rows) {
    int rowW = 0, rowH = 0;
    for (int i = 0; i < count; ++i) {
      rowW += int(widths[at + i]) + (i > 0 ? 8 : 0);
      rowH = std::max(rowH, _tiles[at + i]->sizeHint().height());
    }
    int x = 0;
    if (collapsedForm && centred) {
      x = (width - gridWidth) / 2;
    } else if (centred) {
      x = (width - rowW) / 2;
    } else if (_align & Qt::AlignRight) {
      x = width - rowW;
    }
    for (int i = 0; i < count; ++i) {
      const QSize s = _tiles[at + i]->sizeHint();
      // `x` counts from the reading start and is mirrored only here: at width 360 a 104 wide tile
      // at 16 lands at 240 in right-to-left layouts.
      const int tx = layoutDirection() == Qt::RightToLeft ? width - x - s.width() : x;
      out.tiles.append(QRect(QPoint(tx, y), s));
      x += s.width() + 8;
    }
    at += count;
    y += rowH + 12;
  }
  // Takes off the gap added after the last row; with no rows, `y - 12` would be negative.
  out.height = std::max(0, y - 12);
  if (collapsedForm) {
    out.link = true;
    out.height += 4 + _link->sizeHint().height();
  }
  return out;
}

int AppBottomSheetTileRows::heightForWidth(int w) const {
  if (_animatedHeight) return *_animatedHeight;
  return layoutFor(w, _expanded).height;
}

QSize AppBottomSheetTileRows::sizeHint() const { return QSize(360, heightForWidth(360)); }

void AppBottomSheetTileRows::resizeEvent(QResizeEvent*) {
  const Layout l = layoutFor(width(), _expanded);
  for (int i = 0; i < _tiles.size(); ++i) {
    const bool shown = i < l.tiles.size();
    _tiles[i]->setVisible(shown);
    if (shown) _tiles[i]->setGeometry(l.tiles[i]);
  }
  _link->setVisible(l.link);
  if (l.link) {
    const QSize s = _link->sizeHint();
    // The link follows the lower edge while the widget grows, since the final height is not
    // reached yet. While it shrinks, the link already sits at its final place.
    _link->setGeometry((width() - s.width()) / 2, std::min(l.height, height()) - s.height(), s.width(), s.height());
  }
}

QWidget* appBottomSheetTileMenu(const QString& title, Qt::Alignment alignment, std::optional<int> collapsedRowCount,
                                QList<QWidget*> tiles, const QString& showMore, const QString& showLess) {
  QList<QWidget*> children;
  if (!title.isEmpty()) children << new SheetTitleBar({title}) << gap(16);
  children << new AppBottomSheetTileRows(std::move(tiles), alignment, collapsedRowCount,
                                         collapsedRowCount ? showMore : QString(),
                                         collapsedRowCount ? showLess : QString())
           << gap(16);
  return new AppBottomSheetBody(column(children), QMargins(16, 8, 16, 0));
}

// ---- menu rows ----

MenuRow::MenuRow(Form form, Icon icon, QString label, std::optional<QColor> color, bool trailingCheck)
    : _form(form), _icon(icon), _color(color), _check(trailingCheck) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

namespace {
TextStyle trailingStyle(const QWidget* row) {
  return textThemeOf(row).bodySmall.withColor(ListColors::secondary(row));
}
}  // namespace

void MenuRow::setTrailing(const QString& text) {
  _trailing = text;
  // The trailing text is part of sizeHint(), so the layout must measure again; a repaint alone
  // would keep the old width.
  updateGeometry();
  update();
}

QSize MenuRow::sizeHint() const {
  const TextStyle s = textThemeOf(this).titleMedium.withWeight(_form == Form::popup ? 400 : 500);
  // These sums mirror the offsets in paintEvent() and must change along with them. In a popup they
  // are edge 16, icon 24, gap 14 and edge 16, so text 100 wide asks for 170, or 206 with the check
  // mark.
  const int w = int(std::ceil(textWidth(text(), s))) + (_form == Form::popup ? 16 + 24 + 14 + 16 : 28 + 16);
  const int trailing = _trailing.isEmpty() ? 0 : 12 + int(std::ceil(textWidth(_trailing, trailingStyle(this)))) + 2;
  return QSize(w + (_check ? 36 : 0) + trailing, _form == Form::popup ? 44 : 56);
}

// Finds the nearest menu above and steps through its enabled, visible rows. The focus does not
// wrap: at either end, or outside a menu, nothing moves and the result is false.
bool MenuRow::focusNeighbour(bool next) {
  QWidget* menu = parentWidget();
  while (menu && !qobject_cast<AppBottomSheetMenu*>(menu)) menu = menu->parentWidget();
  if (!menu) return false;
  QList<MenuRow*> rows;
  for (MenuRow* row : menu->findChildren<MenuRow*>()) {
    if (row->isEnabled() && row->isVisible()) rows << row;
  }
  const qsizetype at = rows.indexOf(this);
  const qsizetype to = at + (next ? 1 : -1);
  if (at < 0 || to < 0 || to >= rows.size()) return false;
  rows[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// Up and Down walk the menu's rows, Enter chooses one (Space too, as on any button).
void MenuRow::keyPressEvent(QKeyEvent* e) {
  // Keypad keys carry KeypadModifier, and on macOS the arrow keys do too, so testing for no
  // modifier alone would miss them.
  if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
    switch (e->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
        focusNeighbour(e->key() == Qt::Key_Down);
        // Accepted even when the focus could not move; otherwise the key would go on to the card,
        // which would jump to the opposite end.
        e->accept();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        click();
        e->accept();
        return;
      default: break;
    }
  }
  QAbstractButton::keyPressEvent(e);
}

void MenuRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ThemeData t = ThemeData::of(this);
  QColor color = _color.value_or(t.colors.onSurface);
  // The disabled colour also replaces the danger colour, so a disabled row looks the same whatever
  // its kind.
  if (!isEnabled()) color = t.colors.disabled;
  if (underMouse() && isEnabled()) p.fillRect(rect(), withAlpha(t.colors.onSurface, 0.06));
  const bool popup = _form == Form::popup;
  const int left = popup ? 16 : 0;
  const Qt::LayoutDirection dir = layoutDirection();
  paintIcon(p, _icon, mirroredIn(QRectF(left, (height() - 24) / 2.0, 24, 24), width(), dir), color);
  const int textLeft = popup ? left + 24 + 14 : 28 + 16;
  int right = width() - (popup ? 16 : 0) - (_check ? 36 : 0);
  if (!_trailing.isEmpty()) {
    const TextStyle ts = trailingStyle(this);
    // The trailing text gets at most half the room between label start and right edge, so a long
    // one cannot push the label out. In a popup row 400 wide without a check mark that is (384 -
    // 54) / 2 = 165. The lower bound of 0 covers rows too narrow for any text.
    const qreal tw = std::min<qreal>(std::ceil(textWidth(_trailing, ts)), std::max(0, right - textLeft) / 2.0);
    paintText(p, mirroredIn(QRectF(right - tw, 0, tw, height()), width(), dir), _trailing, ts,
              mirroredAlign(Qt::AlignRight | Qt::AlignVCenter, dir));
    right -= int(tw) + 12;
  }
  // The label comes after the trailing text because it takes what `right` has left. Positions are
  // worked out left to right and mirrored as they are drawn.
  paintText(p, mirroredIn(QRectF(textLeft, 0, right - textLeft, height()), width(), dir), text(),
            textThemeOf(this).titleMedium.withWeight(popup ? 400 : 500).withColor(color), mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir));
  if (_check) {
    paintIcon(p, Icon::check, mirroredIn(QRectF(width() - (popup ? 16 : 0) - 24, (height() - 24) / 2.0, 24, 24), width(), dir), color);
  }
}

}  // namespace kit
