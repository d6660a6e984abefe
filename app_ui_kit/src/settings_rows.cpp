/*
 * Builds the rows, dividers, headers, cards and top bar of settings screens. A settings row takes
 * its options once and derives one Geometry from them; height, child placement, tap handling and
 * painting all read that same result through layoutFor, so they agree on where things are.
 * Positions are worked out left to right and mirrored at the end for right-to-left layouts. The
 * free functions at the end of the rows part assemble these widgets into sections and ready-made
 * rows. The top bar places its children on resize and computes the title's room separately when
 * painting, so both have to use the same spacings.
 */
#include "app_ui_kit/settings_rows.h"

#include "app_ui_kit/effects.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"

namespace kit {
namespace {

TextStyle rowTitleStyle(const QWidget* c, const QColor& color) {
  return textThemeOf(c).titleMedium.withWeight(400).withColor(color);
}
TextStyle rowBodyStyle(const QWidget* c, const QColor& color) { return textThemeOf(c).bodyMedium.withColor(color); }

// An unset limit becomes 0, the count computeLayout also passes for a value stacked under its
// title.
int lines(const std::optional<int>& limit) { return limit ? *limit : 0; }

}  // namespace

SettingsListRow::SettingsListRow(Options options) : _o(std::move(options)) {
  // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() tint in
  // paintEvent relies on.
  setAttribute(Qt::WA_Hover);
  if (_o.onTap) setCursor(Qt::PointingHandCursor);
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Lets a parent layout ask heightForWidth, since wrapped text makes a narrow row taller.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  // An icon takes precedence over a leading widget. The row disposes of the unused widget and
  // clears the pointer, so that later layout and placement do not touch it.
  if (_o.icon != Icon::none && _o.leading) {
    _o.leading->deleteLater();
    _o.leading = nullptr;
  }
  if (_o.leading) {
    _o.leading->setParent(this);
    // Taps on the leading widget must reach the row beneath it.
    _o.leading->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  if (_o.trailing) {
    _o.trailing->setParent(this);
    _o.trailing->setVisible(showsTrailingControl());
    // In a split row the control is display only: the row receives the tap and mouseReleaseEvent
    // sends it to onTrailingTap. Otherwise the control handles its own mouse events.
    if (_o.splitTrailing) _o.trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

// 12 is the gap between title and value, and half a pixel is kept spare. With 328 available, 200 +
// 12 + 100 = 312 fits, while 220 + 12 + 100 = 332 sends the value below the title.
bool SettingsListRow::valueFitsInline(qreal titleWidth, qreal valueWidth, qreal available) {
  return titleWidth + 12 + valueWidth <= available - 0.5;
}

// A split row shows its control in place of an end icon, but trailing text switches the split off.
// The chevron wins over a trailingIcon.
Icon SettingsListRow::endIcon() const {
  if (_o.splitTrailing && _o.trailingText.isEmpty()) return Icon::none;
  if (_o.showChevron) return Icon::chevronRight;
  return _o.trailingIcon;
}

bool SettingsListRow::showsTrailingControl() const { return _o.trailing && _o.trailingText.isEmpty(); }

// Must match the insets computeLayout uses when there is trailing text: 16 at both edges, 36 for
// leading (24 + 12) and 32 for the end icon (24 + 8). A 360 wide row with both has 360 - 32 - 36 -
// 32 = 260.
qreal SettingsListRow::availableTextWidth(int rowWidth) const {
  const qreal w = rowWidth - 32;
  const qreal a = w - (hasLeading() ? 36 : 0) - (endIcon() != Icon::none ? 32 : 0);
  // The inner max keeps the upper bound from falling below 0 in a row narrower than 32; std::clamp
  // needs ordered bounds.
  return std::clamp(a, 0.0, std::max(0.0, w));
}

// A subtitle always puts the value on its own line, however short the texts are.
bool SettingsListRow::valueInlineAt(int rowWidth) const {
  if (_o.trailingText.isEmpty() || !_o.subtitle.isEmpty()) return false;
  const qreal tw = textWidth(_o.title, rowTitleStyle(this, titleColor()));
  const qreal vw = textWidth(_o.trailingText, rowBodyStyle(this, secondaryColor()));
  return valueFitsInline(tw, vw, availableTextWidth(rowWidth));
}

QColor SettingsListRow::titleColor() const {
  return _o.danger ? QColor(kDangerRed) : ListItemTextColors::itemText(this);
}
QColor SettingsListRow::secondaryColor() const {
  return _o.danger ? QColor(kDangerRed) : ListColors::secondary(this);
}
// Only a danger row softens its subtitle; otherwise it shares the secondary colour.
QColor SettingsListRow::subtitleColor() const {
  return _o.danger ? withAlpha(QColor(kDangerRed), 0.65) : secondaryColor();
}

// Returns a kept geometry if nothing in the key has changed. The key holds the width, direction,
// font measures and the child widgets' size hints, so a new theme size or a resized control leads
// to a fresh layout. Colours are left out because they do not affect positions.
SettingsListRow::Geometry SettingsListRow::layoutFor(int width) const {
  const TextStyle title = rowTitleStyle(this, QColor());
  const TextStyle body = rowBodyStyle(this, QColor());
  const GeometryKey key{width, layoutDirection(), title.size, title.lineHeight, body.size, body.lineHeight,
                        title.weight, body.weight, _o.leading ? _o.leading->sizeHint() : QSize(),
                        _o.trailing ? _o.trailing->sizeHint() : QSize()};
  for (const auto& kept : _layouts) {
    if (kept && kept->first == key) return kept->second;
  }
  const Geometry g = computeLayout(width);
  _layouts[_nextLayout] = std::make_pair(key, g);
  // Two slots are overwritten in turn, so switching between two widths, such as the 360 of
  // sizeHint and the real one, does not recompute each time.
  _nextLayout = 1 - _nextLayout;
  return g;
}

// Works in three steps: horizontal places with the tops still near 0, then the height and vertical
// centring, then mirroring. left and right close in on the text as parts claim their space, so the
// order of the blocks decides which part stands nearest the edge.
SettingsListRow::Geometry SettingsListRow::computeLayout(int width) const {
  Geometry g;
  const TextStyle title = rowTitleStyle(this, titleColor());
  const TextStyle body = rowBodyStyle(this, secondaryColor());
  const bool valueMode = !_o.trailingText.isEmpty();
  const bool split = _o.splitTrailing && !valueMode;
  qreal left = 16, right = width - 16;
  if (split) {
    const int tw = _o.trailing ? _o.trailing->sizeHint().width() : 0;
    // The tap area is the control with 12 before it and 16 after it, up to the row's edge. For a
    // 50 wide control in 360 it runs from 282 to 360, the divider stands at 281 and the text ends
    // at 269.
    g.trailingArea = QRectF(width - 16 - tw - 12, 0, tw + 28, 0);
    g.splitDivider = QRectF(g.trailingArea.left() - 1, 0, 1, 24);
    right = g.splitDivider.left() - 12;
  }
  if (hasLeading()) {
    // A leading control may be up to 28 px (an app's logo); the text stays at 52.
    const QSizeF lead = _o.leading ? QSizeF(_o.leading->sizeHint()).expandedTo(QSizeF(24, 24)).boundedTo(QSizeF(28, 28)) : QSizeF(24, 24);
    g.leading = QRectF(left, 0, lead.width(), lead.height());
    left += 36;
  }
  if (endIcon() != Icon::none) {
    g.end = QRectF(right - 24, 0, 24, 24);
    right -= 32;
  }
  // Placed after the end icon has taken its 32, so a control stands to the left of a chevron.
  if (!valueMode && !split && showsTrailingControl()) {
    const QSize s = _o.trailing->sizeHint();
    g.trailing = QRectF(right - s.width(), 0, s.width(), s.height());
    right -= s.width() + 12;
  }
  const qreal textW = std::max<qreal>(0, right - left);
  qreal y = 0;
  // titleLines 1 is set in this branch alone, and paintEvent reads it as the sign that the value
  // stands beside the title.
  if (valueMode && valueInlineAt(width)) {
    const qreal vw = std::ceil(textWidth(_o.trailingText, body));
    const qreal th = textHeight(_o.title, title, textW - 12 - vw, 1);
    g.title = QRectF(left, 0, textW - 12 - vw, th);
    g.value = QRectF(right - vw, 0, vw, th);
    g.titleLines = 1;
    y = th;
  } else {
    // A title on its own is held to two lines; with a subtitle or a stacked value it gets 0.
    g.titleLines = (valueMode || !_o.subtitle.isEmpty()) ? 0 : 2;
    const qreal th = textHeight(_o.title, title, textW, g.titleLines);
    g.title = QRectF(left, 0, textW, th);
    y = th;
    if (valueMode) {
      const qreal vh = textHeight(_o.trailingText, body, textW, 0);
      g.value = QRectF(left, y + 2, textW, vh);
      y += 2 + vh;
    }
  }
  if (!_o.subtitle.isEmpty()) {
    const qreal sh = textHeight(_o.subtitle, body, textW, lines(_o.subtitleMaxLines));
    g.subtitle = QRectF(left, y + 2, textW, sh);
    y += 2 + sh;
  }
  const qreal content = std::max<qreal>({24, y, g.trailing.height()});
  // 12 above and below the content, and never under 48: content of 44 gives 68, content of 20
  // counts as 24 and gives 48.
  g.height = std::max(48, int(std::ceil(content)) + 24);
  // Centre the boxes vertically in the row; the text block starts at the content top.
  const qreal top = (g.height - content) / 2;
  const qreal textTop = top + (content - y) / 2;
  // The text parts are shifted together to keep the 2 between them, whereas the boxes below are
  // centred one by one.
  for (QRectF* r : {&g.title, &g.value, &g.subtitle}) r->translate(0, textTop);
  for (QRectF* r : {&g.leading, &g.end, &g.trailing, &g.splitDivider}) r->moveTop((g.height - r->height()) / 2);
  g.trailingArea.setHeight(g.height);
  g.mainArea = split ? QRectF(0, 0, g.trailingArea.left() - 1, g.height) : QRectF(0, 0, width, g.height);
  if (valueMode && g.titleLines == 1) g.value.moveTop(g.title.top());
  const Qt::LayoutDirection dir = layoutDirection();
  // From here on the rectangles are final widget coordinates. Callers mirror text alignment but
  // must not mirror these again.
  for (QRectF* r : {&g.title, &g.value, &g.subtitle, &g.leading, &g.end, &g.trailing, &g.splitDivider, &g.trailingArea, &g.mainArea}) {
    *r = mirroredIn(*r, width, dir);
  }
  return g;
}

int SettingsListRow::heightForWidth(int w) const { return layoutFor(w).height; }
QSize SettingsListRow::sizeHint() const { return QSize(360, heightForWidth(360)); }

QRect SettingsListRow::trailingAreaRect() const { return layoutFor(width()).trailingArea.toRect(); }

void SettingsListRow::resizeEvent(QResizeEvent*) {
  const Geometry g = layoutFor(width());
  if (_o.leading) {
    // The hint is capped to the slot, at most 28 by 28, and a smaller widget is centred in it
    // rather than stretched.
    const QSize s = _o.leading->sizeHint().boundedTo(g.leading.size().toSize());
    _o.leading->setGeometry(QRectF(g.leading.center() - QPointF(s.width() / 2.0, s.height() / 2.0), QSizeF(s)).toRect());
  }
  if (_o.trailing && showsTrailingControl()) {
    if (_o.splitTrailing) {
      const QSize s = _o.trailing->sizeHint();
      _o.trailing->setGeometry(QRectF(g.trailingArea.center() - QPointF(s.width() / 2.0, s.height() / 2.0), QSizeF(s))
                                   .toRect());
    } else {
      _o.trailing->setGeometry(g.trailing.toRect());
    }
  }
}

void SettingsListRow::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the row cancels the tap, as the pointer was dragged away.
  if (!rect().contains(e->position().toPoint()) || e->button() != Qt::LeftButton) return;
  const Geometry g = layoutFor(width());
  // The trailing part keeps its taps to itself: without an onTrailingTap handler nothing happens,
  // and onTap is not called instead.
  if (_o.splitTrailing && _o.trailingText.isEmpty() && g.trailingArea.contains(e->position())) {
    if (_o.onTrailingTap) _o.onTrailingTap();
    return;
  }
  if (_o.onTap) _o.onTap();
}

void SettingsListRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Geometry g = layoutFor(width());
  const ThemeData t = ThemeData::of(this);
  if (_o.selected) p.fillRect(g.mainArea, withAlpha(t.colors.primary, 0.12));
  if (underMouse() && _o.onTap) p.fillRect(g.mainArea, withAlpha(t.colors.onSurface, 0.04));
  // Only a built-in icon is painted here; a leading widget draws itself.
  if (_o.icon != Icon::none) paintIcon(p, _o.icon, g.leading, secondaryColor());
  const Qt::LayoutDirection dir = layoutDirection();
  paintText(p, g.title, _o.title, rowTitleStyle(this, titleColor()), mirroredAlign(Qt::AlignLeft | Qt::AlignTop, dir),
            g.titleLines);
  if (!_o.trailingText.isEmpty()) {
    const bool inline_ = g.titleLines == 1;
    paintText(p, g.value, _o.trailingText, rowBodyStyle(this, secondaryColor()),
              mirroredAlign((inline_ ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, dir), inline_ ? 1 : 0);
  }
  if (!_o.subtitle.isEmpty()) {
    paintText(p, g.subtitle, _o.subtitle, rowBodyStyle(this, subtitleColor()), mirroredAlign(Qt::AlignLeft | Qt::AlignTop, dir),
              lines(_o.subtitleMaxLines));
  }
  if (endIcon() != Icon::none) {
    // The chevron points the way the row reads.
    p.save();
    // Flips the chevron about its own centre by moving that to the origin, mirroring x and moving
    // back. Other end icons are not flipped, and save and restore keep the mirroring away from
    // later drawing.
    if (dir == Qt::RightToLeft && endIcon() == Icon::chevronRight) {
      p.translate(g.end.center());
      p.scale(-1, 1);
      p.translate(-g.end.center());
    }
    paintIcon(p, endIcon(), g.end, secondaryColor());
    p.restore();
  }
  if (_o.splitTrailing && _o.trailingText.isEmpty()) p.fillRect(g.splitDivider, ListColors::separator(this));
}

// ---- dividers, headers and cards ----

SettingsDivider::SettingsDivider(bool hasLeading, bool indented) : _hasLeading(hasLeading), _indented(indented) {
  setFixedHeight(1);
}

void SettingsDivider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // An indented divider also stops 16 short of the end. In a width of 360 with a start indent of
  // 52 the line is 308 long, or 292 when indented.
  const QRectF line(startIndent(), 0, width() - startIndent() - (_indented ? 16 : 0), 1);
  p.fillRect(mirroredIn(line, width(), layoutDirection()), ListColors::separator(this));
}

SettingsSectionHeader::SettingsSectionHeader(QString title, QWidget* action) : _title(std::move(title)), _action(action) {
  if (_action) _action->setParent(this);
  setMinimumHeight(24);
}

QSize SettingsSectionHeader::sizeHint() const {
  // Measures the title wrapped at 300 wide. The extra 3 is what paintEvent takes off the height
  // for its text box.
  const int h = int(std::ceil(textHeight(_title, sectionHeaderStyle(this).scaledFor(this), 300))) + 3;
  return QSize(300, std::max({24, h, _action ? _action->sizeHint().height() : 0}));
}

void SettingsSectionHeader::resizeEvent(QResizeEvent*) {
  if (_action) {
    const QSize s = _action->sizeHint();
    const QRectF box(width() - 4 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
    _action->setGeometry(mirroredIn(box, width(), layoutDirection()).toRect());
  }
}

void SettingsSectionHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The title stops where the action begins, 4 plus its width from the edge, matching resizeEvent.
  // Without an action the margin is 16.
  const int right = _action ? 4 + _action->sizeHint().width() : 16;
  const Qt::LayoutDirection dir = layoutDirection();
  paintText(p, mirroredIn(QRectF(16, 2, width() - 16 - right, height() - 3), width(), dir), _title, sectionHeaderStyle(this).scaledFor(this),
            mirroredAlign(Qt::AlignLeft | Qt::AlignVCenter, dir));
}

ListCard::ListCard(QWidget* child, QMargins margin) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(margin);
  l->setSpacing(0);
  l->addWidget(child);
}

void ListCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor item = ListColors::item(this);
  p.setPen(QPen(item, 1));
  p.setBrush(item);
  // The pen is 1 wide and centred on the path, so the half-pixel inset keeps the outline inside
  // the widget.
  p.drawRoundedRect(QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QWidget* listItemTile(QWidget* child, QMargins margin) { return new ListCard(child, margin); }

QWidget* listSection(const QList<QWidget*>& children, QMargins margin) { return listItemTile(column(children), margin); }

QWidget* settingsListSection(const QString& title, const QList<QWidget*>& rows) {
  QList<QWidget*> withDividers;
  // Dividers go between rows only: three rows get two, and a single row gets none.
  for (int i = 0; i < rows.size(); ++i) {
    if (i > 0) withDividers << new SettingsDivider(true);
    withDividers << rows[i];
  }
  return column({new SettingsSectionHeader(title), listSection(withDividers), gap(6)});
}

SettingsListRow* introPoint(const QString& title, const QString& text, std::function<void()> onTap, QColor color,
                            Icon icon) {
  SettingsListRow::Options o;
  o.title = title;
  o.subtitle = text;
  o.subtitleMaxLines = std::nullopt;
  o.showChevron = true;
  o.onTap = std::move(onTap);
  // A valid colour selects a tinted icon box as the leading widget. o.icon must then stay unset,
  // because the row would discard the box in favour of the icon.
  if (color.isValid()) {
    auto* box = new AppBottomSheetInfoIcon(icon, color, 24);
    box->setFixedSize(24, 24);
    o.leading = box;
  } else {
    o.icon = icon;
  }
  return new SettingsListRow(o);
}

SettingsListRow* updateAvailableRow(const QString& title, const QString& subtitle, std::function<void()> onTap) {
  SettingsListRow::Options o;
  o.title = title;
  o.subtitle = subtitle;
  o.icon = Icon::systemUpdate;
  // Shown together with the chevron: in a 360 wide row the chevron takes 320 to 344 and the dot
  // ends at 312.
  o.trailing = new PulsingDot;
  o.showChevron = true;
  o.onTap = std::move(onTap);
  return new SettingsListRow(o);
}

QWidget* facePasswordSettingsRows(AccountPasswordState state, std::function<void()> onSet,
                                  std::function<void()> onChange, const FacePasswordTexts& texts) {
  // Returns a zero-sized widget rather than null, so the caller can add the result to a layout
  // without a check.
  if (state == AccountPasswordState::unavailable) {
    auto* empty = new QWidget;
    empty->setFixedSize(0, 0);
    return empty;
  }
  SettingsListRow::Options o;
  o.icon = Icon::key;
  const bool assigned = state == AccountPasswordState::assigned;
  o.title = assigned ? texts.changeAction : texts.setAction;
  // Only the chosen callback is moved into the row. States other than assigned, once unavailable
  // is ruled out, offer the set action.
  o.onTap = assigned ? std::move(onChange) : std::move(onSet);
  return settingsListSection(texts.sectionTitle, {new SettingsListRow(o)});
}

// ---- app bars ----

CompactIconButton::CompactIconButton(Icon icon, int iconSize) : _icon(icon), _size(iconSize) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

void CompactIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData t = ThemeData::of(this);
  if (underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(t.colors.onSurface, 0.08));
    p.drawEllipse(QRectF(rect()));
  }
  paintIcon(p, _icon, QRectF(4, 4, _size, _size), t.colors.onSurface);
}

AppScreenBar::AppScreenBar(Options options) : _o(std::move(options)), _back(new CompactIconButton(Icon::arrowBack)) {
  _back->setParent(this);
  // The navigator is looked up at the time of the click, so the bar can be built before it is
  // placed under one. Without a navigator the click does nothing.
  connect(_back, &QAbstractButton::clicked, this, [this] {
    if (Navigator* nav = Navigator::maybeOf(this)) nav->maybePop();
  });
  if (_o.leading) _o.leading->setParent(this);
  for (QWidget* a : _o.actions) a->setParent(this);
  setFixedHeight(56);
}

// A custom leading widget replaces the back button. Otherwise it shows from the second route on:
// index 0 is the first screen, with nothing to go back to, and -1 means the route is not in the
// list.
bool AppScreenBar::showsBackButton() const {
  if (_o.leading) return false;
  Navigator* nav = Navigator::maybeOf(this);
  Route* route = Route::of(this);
  return nav && route && nav->routes().indexOf(route) > 0;
}

// An explicit spacing wins. Otherwise a left-aligned title after a leading widget starts at 48 + 8
// = 56, and one without starts at 16.
int AppScreenBar::effectiveTitleSpacing() const {
  if (_o.titleSpacing) return *_o.titleSpacing;
  const bool leading = _o.leading || showsBackButton();
  if (!leading) return 16;
  return _o.centerTitle ? 16 : 8;  // 16 is the toolkit default here
}

void AppScreenBar::resizeEvent(QResizeEvent*) {
  _back->setVisible(showsBackButton());
  QWidget* lead = _o.leading ? _o.leading : (showsBackButton() ? _back : nullptr);
  const Qt::LayoutDirection dir = layoutDirection();
  auto place = [this, dir](QWidget* w, int x) {
    w->move(mirroredIn(QRectF(x, (height() - w->height()) / 2, w->width(), w->height()), width(), dir).topLeft().toPoint());
  };
  // Centres the widget in a 40 wide slot that begins at 8, so a 32 wide one stands at 12.
  if (lead) place(lead, 8 + (40 - lead->width()) / 2);
  int x = width() - 8;
  // Runs backwards from the end edge so the last action stands outermost. In a 400 wide bar two 32
  // wide actions land at 360 and 324, with 4 between them.
  for (int i = int(_o.actions.size()) - 1; i >= 0; --i) {
    QWidget* a = _o.actions[i];
    x -= a->width();
    place(a, x);
    x -= 4;
  }
}

void AppScreenBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ListColors::background(this));
  const bool lead = _o.leading || showsBackButton();
  const int left = (lead ? 48 : 0) + effectiveTitleSpacing();
  int actionsW = 0;
  for (QWidget* a : _o.actions) actionsW += a->width() + 4;
  // A centred title gets the larger side inset on both sides, which keeps it in the middle of the
  // whole bar. With left 64 and two 32 wide actions (72 + 8 = 80), a 400 wide bar gives it 80 to
  // 320.
  const int side = std::max(left, actionsW + 8);
  const QRectF box = _o.centerTitle ? QRectF(side, 0, width() - 2 * side, height())
                                    : QRectF(left, 0, width() - left - actionsW - 8, height());
  const Qt::LayoutDirection dir = layoutDirection();
  paintText(p, mirroredIn(box, width(), dir), _o.title,
            textThemeOf(this).titleLarge.withColor(ListItemTextColors::itemText(this)),
            mirroredAlign((_o.centerTitle ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, dir));
}

}  // namespace kit
