/*
 * Builds the pieces that sheets, toasts and pickers are put together from: scrolling bodies, title
 * bars, self-painted labels and buttons, and two wrappers that add keys or a count-down to a
 * child. Painted widgets read theme and text scale from their place in the widget tree at paint
 * time, and the labels and toast measure with the same style they draw with. The wrappers place
 * their child by hand in resizeEvent and forward its size hints. Key handling shares one
 * application-wide filter and a static stack whose last entry gets the key. The count-down moves
 * from tryStart to start and run, may be paused and run again, and ends in fire or cancel.
 */
#include "app_ui_kit/sheet_parts.h"

#include "app_ui_kit/keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QVariantAnimation>
#include <cmath>

#include "app_ui_kit/error_description.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheets.h"

namespace kit {
FitScrollArea::FitScrollArea(QWidget* content, int fade) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidget(content);
  viewport()->setAutoFillBackground(false);
  // Must follow setWidget, which turns automatic background filling on for the content; set
  // earlier, it would be overwritten.
  content->setAutoFillBackground(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  if (fade > 0) {
    _fade = fade;
    _fadeMask = new QGraphicsOpacityEffect(viewport());
    _fadeMask->setOpacity(1.0);  // the mask alone decides (the effect's default is 0.7)
    // The effect stays off until an edge hides something, so a viewport that shows all its content
    // is drawn directly and not through an off-screen mask.
    _fadeMask->setEnabled(false);
    viewport()->setGraphicsEffect(_fadeMask);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FitScrollArea::updateFades);
    // The range changes when the content grows or shrinks without the value moving, so
    // valueChanged alone would leave a stale bottom fade.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &FitScrollArea::updateFades);
  }
}

QSize FitScrollArea::sizeHint() const { return widget() ? widget()->sizeHint() : QSize(); }
// A zero minimum lets a layout squeeze the area below its content's height, which is what makes it
// scroll instead of forcing the sheet taller.
QSize FitScrollArea::minimumSizeHint() const { return QSize(0, 0); }

// Answers with the content's full height at this width, so the area asks for just enough room to
// need no scrolling. A content without height-for-width falls back to its size hint.
int FitScrollArea::heightForWidth(int w) const {
  if (!widget()) return 0;
  return widget()->hasHeightForWidth() ? widget()->heightForWidth(w) : widget()->sizeHint().height();
}

void FitScrollArea::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  // The mask is laid out in viewport pixels, so it has to be rebuilt for the new height even when
  // the scroll bar reports no change.
  updateFades();
}

// The content fades to nothing over the fade's height next to an edge that
// hides more of it: the viewport is drawn through an opacity mask.
void FitScrollArea::updateFades() {
  if (!_fadeMask) return;
  const QScrollBar* bar = verticalScrollBar();
  const bool top = bar->value() > 1;
  // One hidden pixel is tolerated at either end, so a rounding difference in the layout does not
  // switch a fade on.
  const bool bottom = bar->maximum() - bar->value() > 1;
  const qreal height = viewport()->height();
  _fadesTop = top && height > 0;
  _fadesBottom = bottom && height > 0;
  _fadeMask->setEnabled(_fadesTop || _fadesBottom);
  if (!_fadeMask->isEnabled()) return;
  // Gradient stops are fractions of the height: a fade of 24 in a 240 pixel viewport ends at 0.1.
  // In a 40 pixel viewport 0.6 is cut to 0.5, so the top and bottom fades meet in the middle and
  // never cross.
  const qreal extent = std::min<qreal>(_fade / height, 0.5);
  QLinearGradient mask(0, 0, 0, height);
  mask.setColorAt(0, top ? Qt::transparent : Qt::white);
  // Without a top fade this sets the stop at 0 again to white, leaving that edge fully opaque; the
  // bottom pair does the same at 1.
  mask.setColorAt(top ? extent : 0, Qt::white);
  mask.setColorAt(bottom ? 1 - extent : 1, Qt::white);
  mask.setColorAt(1, bottom ? Qt::transparent : Qt::white);
  _fadeMask->setOpacityMask(mask);
}

bool FitScrollArea::event(QEvent* e) {
  // Arrives when the content's size hint changes. Passing it on makes the parent layout ask
  // sizeHint and heightForWidth again.
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  return QScrollArea::event(e);
}

// The bottom margin is the given padding plus what effectiveBottomPadding reports at construction;
// it is not recomputed later. The child becomes owned by this widget through the layout.
AppBottomSheetBody::AppBottomSheetBody(QWidget* child, QMargins padding) : _child(child) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(padding.left(), padding.top(), padding.right(),
                        padding.bottom() + int(effectiveBottomPadding(0)));
  l->setSpacing(0);
  l->addWidget(child);
}

QWidget* column(const QList<QWidget*>& children, int spacing, QMargins margins) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(margins);
  l->setSpacing(spacing);
  for (QWidget* c : children) {
    // Null entries are skipped, so callers can pass optional children without filtering the list
    // first.
    if (c) l->addWidget(c);
  }
  return w;
}

QWidget* gap(int px) {
  auto* w = new QWidget;
  w->setFixedHeight(px);
  // The spacer lets the mouse through, so a press on the gap reaches what lies beneath it.
  w->setAttribute(Qt::WA_TransparentForMouseEvents);
  return w;
}

AppBottomSheetScrollBody::AppBottomSheetScrollBody(const QList<QWidget*>& header, QWidget* middle,
                                                   const QList<QWidget*>& footer)
    : _middle(middle) {
  auto* inner = new QWidget;
  auto* l = new QVBoxLayout(inner);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  for (QWidget* h : header) l->addWidget(h);
  // The stretch of 1 gives the middle the spare height, and its zero minimum makes it the part
  // that shrinks first. Header and footer therefore stay in place while the middle scrolls.
  if (middle) l->addWidget(new FitScrollArea(middle, 24), 1);
  for (QWidget* f : footer) l->addWidget(f);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new AppBottomSheetBody(inner, QMargins(16, 8, 16, 0)));
  // The card caps the height at 0.85 of the window; without a card the window's limit applies here.
  if (QWidget* win = QApplication::activeWindow()) setMaximumHeight(maxHeightFor(win->height()));
}

QWidget* wizardSheetStep(QWidget* titleBar, const QList<QWidget*>& controls) {
  QList<QWidget*> all{titleBar, gap(12)};
  all.append(controls);
  all.append(gap(8));
  return new AppBottomSheetBody(column(all), QMargins(16, 8, 16, 0));
}

// ---- title bar and round buttons ----

RoundIconButton::RoundIconButton(Icon icon, Fill fill, int diameter, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _fill(fill), _d(diameter) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(diameter, diameter);
}

void RoundIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData t = ThemeData::of(this);
  const bool primary = _fill == Fill::primary;
  QColor bg = primary ? AppColors::primaryOf(this) : t.colors.surfaceContainerHighest;
  // The factor divides the colour's brightness: 110 means by 1.1, 104 by 1.04, so the pale surface
  // fill changes less under the pointer than the primary one.
  if (underMouse()) bg = bg.darker(primary ? 110 : 104);
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawEllipse(rect());
  // The primary button has a fixed 24 pixel glyph; the other fill scales it with the diameter. A
  // 36 pixel button gets 19.8, drawn 8.1 in from each edge.
  const qreal icon = primary ? 24 : _d * 0.55;
  paintIcon(p, _icon, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
            _iconColor.value_or(primary ? QColor(Qt::white) : t.colors.onSurface));
}

SheetTitleBar::SheetTitleBar(Options options) : _o(std::move(options)) {
  setFixedHeight(44);
  _close = new RoundIconButton(Icon::close, RoundIconButton::Fill::surfaceHighest, 36, this);
  connect(_close, &QAbstractButton::clicked, this, [this] {
    // A given onClose replaces the default entirely: the route is closed here only when there is
    // no callback and a navigator is found above the bar.
    if (_o.onClose) {
      _o.onClose();
    } else if (Navigator* nav = Navigator::maybeOf(this)) {
      closeRoute(this);
      (void)nav;
    }
  });
  if (_o.onAction) {
    _action = new RoundIconButton(_o.actionIcon, RoundIconButton::Fill::primary, 44, this);
    connect(_action, &QAbstractButton::clicked, this, [this] { _o.onAction(); });
  }
}

// The close button is left out only when the bar has neither callback and sits in a
// drag-dismissible scope, where dragging already closes the sheet.
bool SheetTitleBar::closeButtonShown() const {
  return _o.onAction || _o.onClose || !DragDismissibleSheetScope::of(this);
}

// Whether the close button is wanted depends on the bar's ancestors, which may not be in place
// when it is built, so it is decided again on each show. The null argument is fine because
// resizeEvent does not read it.
void SheetTitleBar::showEvent(QShowEvent*) { resizeEvent(nullptr); }

void SheetTitleBar::resizeEvent(QResizeEvent*) {
  _close->setVisible(closeButtonShown());
  // Right-to-left puts the close button at the right and the action at the left.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The 36 pixel button with 4 pixels on each side fills a 44 pixel slot, as wide as the action
  // button. In a 400 pixel bar read right to left it lands at 360.
  _close->move(rtl ? width() - 4 - _close->width() : 4, 4);
  if (_action) _action->move(rtl ? 0 : width() - 44, 0);
}

void SheetTitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int slot = closeButtonShown() ? 44 : 0;
  // The slot is taken off both sides, even when only one holds a button, so the title stays
  // centred on the bar: 400 wide leaves 312 starting at 44.
  const QRectF middle(slot, 0, width() - 2 * slot, height());
  const ThemeData t = ThemeData::of(this);
  const TextTheme text = textThemeOf(this);
  if (_o.subtitle.isEmpty()) {
    paintText(p, middle, _o.title, text.titleLarge, Qt::AlignHCenter | Qt::AlignVCenter);
    return;
  }
  const qreal th = textHeight(_o.title, text.titleLarge, middle.width());
  const qreal sh = textHeight(_o.subtitle, text.bodySmall, middle.width());
  // Centres title and subtitle as one block: heights of 24 and 16 in the 44 pixel bar start at 2.
  const qreal top = (height() - th - sh) / 2;
  paintText(p, QRectF(middle.left(), top, middle.width(), th), _o.title, text.titleLarge, Qt::AlignHCenter);
  paintText(p, QRectF(middle.left(), top + th, middle.width(), sh), _o.subtitle,
            text.bodySmall.withColor(t.colors.onSurfaceVariant), Qt::AlignHCenter);
}

AppBottomSheetInfoIcon::AppBottomSheetInfoIcon(Icon icon, std::optional<QColor> color, int size)
    : _icon(icon), _color(color), _size(size) {
  setFixedHeight(size);
}

void AppBottomSheetInfoIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintIcon(p, _icon, QRectF((width() - _size) / 2.0, 0, _size, _size), _color.value_or(AppColors::primaryOf(this)));
}

// ---- styled labels ----

StyledLabel::StyledLabel(QString text, Role role, Qt::Alignment align, int maxLines)
    : _text(std::move(text)), _role(role), _align(align), _maxLines(maxLines) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Layouts ask heightForWidth only when the policy says so; without this flag wrapped text would
  // get the height of the size hint and could be cut off.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void StyledLabel::setText(const QString& t) {
  _text = t;
  // New text can change the size as well as the look, so the layout is told before the repaint. A
  // colour override changes only the look and skips this.
  updateGeometry();
  update();
}

void StyledLabel::setStyle(std::function<TextStyle(const QWidget*)> style) {
  _style = std::move(style);
  updateGeometry();
  update();
}

void StyledLabel::setColorOverride(std::optional<QColor> c) {
  _color = c;
  update();
}

// Layers the style in a fixed order: the role's theme style, then a style function that replaces
// it whole, then the colour override, then the scale. Measuring and painting both come through
// here, so they agree.
TextStyle StyledLabel::resolvedStyle() const {
  TextStyle s;
  const ThemeData t = ThemeData::of(this);
  switch (_role) {
    case Role::titleLarge: s = t.text.titleLarge; break;
    case Role::titleMedium: s = t.text.titleMedium; break;
    case Role::bodyLarge: s = t.text.bodyLarge; break;
    case Role::bodyMedium: s = t.text.bodyMedium; break;
    case Role::bodySmall: s = t.text.bodySmall; break;
    case Role::labelLarge: s = t.text.labelLarge; break;
    // A custom label whose style has not been set yet is drawn as bodyMedium.
    case Role::custom: s = _style ? _style(this) : t.text.bodyMedium; break;
  }
  if (_role != Role::custom && _style) s = _style(this);
  if (_color) s.color = *_color;
  // The styles given are unscaled; the label draws at the text scale in force.
  return s.scaledFor(this);
}

int StyledLabel::heightForWidth(int w) const {
  // Rounded up, since a measured 38.2 cut to 38 would clip the last line.
  return int(std::ceil(textHeight(_text, resolvedStyle(), w, _maxLines)));
}

QSize StyledLabel::sizeHint() const {
  const TextStyle s = resolvedStyle();
  const int w = int(std::ceil(textWidth(_text, s)));
  // The preferred width stops at 480 and the height is measured at that same width: text 700 wide
  // hints 480 by its wrapped height. Empty text is measured at width 1, not 0.
  return QSize(std::min(w, 480), heightForWidth(std::min(std::max(w, 1), 480)));
}

void StyledLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Left and right mean leading and trailing unless the alignment is absolute, as for QLabel.
  paintText(p, rect(), _text, resolvedStyle(), QStyle::visualAlignment(layoutDirection(), _align) | Qt::AlignTop, _maxLines);
}

QWidget* sheetDetailText(const QString& text) {
  auto* edit = new QPlainTextEdit(sanitizeErrorDetail(text, 12, 1200));
  edit->setReadOnly(true);
  edit->setFrameShape(QFrame::NoFrame);
  // Set after setReadOnly, which resets the interaction flags; in the other order selecting by
  // keyboard would be lost.
  edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont mono(QStringLiteral("monospace"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(13);
  edit->setFont(mono);
  edit->viewport()->setAutoFillBackground(false);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Text, ListColors::secondary(nullptr));
  edit->setPalette(pal);
  return edit;
}

// Each part brings its own gaps, so nothing is left over when one is missing: the heading appears
// only with notes, and the 10 pixel gap only when a message stands before it.
QWidget* updateNotesBlock(const QString& message, const QString& heading, const QStringList& notes) {
  QList<QWidget*> rows;
  if (!message.isEmpty()) {
    auto* m = new StyledLabel(message, StyledLabel::Role::custom);
    // The colour is looked up each time the label resolves its style, not fixed here, so the label
    // follows the theme it is shown in.
    m->setStyle([](const QWidget* c) { return TextStyle{13, 400, ListColors::secondary(c)}; });
    rows << m;
  }
  if (!notes.isEmpty()) {
    if (!rows.isEmpty()) rows << gap(10);
    auto* h = new StyledLabel(heading, StyledLabel::Role::custom);
    h->setStyle([](const QWidget* c) { return TextStyle{14, 600, ThemeData::of(c).colors.onSurface}; });
    rows << h;
    for (const QString& note : notes) {
      rows << gap(6);
      auto* line = new StyledLabel(QStringLiteral("•  ") + note, StyledLabel::Role::custom);
      line->setStyle([](const QWidget* c) { return TextStyle{14, 400, ThemeData::of(c).colors.onSurface}; });
      rows << line;
    }
  }
  QWidget* block = column(rows);
  // With neither message nor notes the block is pinned to zero size and takes up no room of its
  // own in the sheet.
  if (rows.isEmpty()) block->setFixedSize(0, 0);
  return block;
}

// ---- toast pill ----

AppToastPill::AppToastPill(QString text, Icon icon, bool applicationCopy)
    : _text(std::move(text)), _icon(icon), _app(applicationCopy) {
  // The pill never takes the mouse, so what it covers can still be clicked.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

namespace {
TextStyle toastStyle(const QWidget* c) {
  return ThemeData::of(c).text.bodySmall.withColor(Qt::white).withSize(13).scaledFor(c);
}
}  // namespace

// The surface stands inside the widget by its shadow's margins; the text
// inside the surface by the padding.
constexpr QMargins kToastShadow(4, 2, 4, 6);
constexpr QMargins kToastPadding(14, 10, 14, 10);

// The 24 pixels are the 16 pixel glyph drawn in paintEvent plus 8 of space before the text.
// Sizing, text placement and painting all use this value, so change them together.
int AppToastPill::iconWidth() const { return (_app && _icon != Icon::none) ? 24 : 0; }

QSize AppToastPill::sizeFor(int maxWidth) const {
  const int chromeW = kToastShadow.left() + kToastShadow.right() + kToastPadding.left() + kToastPadding.right() + iconWidth();
  const int chromeH = kToastShadow.top() + kToastShadow.bottom() + kToastPadding.top() + kToastPadding.bottom();
  const TextStyle s = toastStyle(this);
  // The extra pixel keeps rounding from wrapping text that just fits: 100.2 becomes 102, and with
  // 36 of chrome the pill is 138 wide. Text 500 wide with an icon under a limit of 300 gets 300 -
  // 60 = 240 and wraps. The floor of 1 keeps the width positive when the limit is smaller than the
  // chrome.
  const int textW = std::min(int(std::ceil(textWidth(_text, s))) + 1, std::max(1, maxWidth - chromeW));
  const int textH = int(std::ceil(textHeight(_text, s, textW, 0)));
  return QSize(textW + chromeW, textH + chromeH);
}

// Takes off the same margins and icon width that sizeFor adds; if the two differed, text would
// wrap at another width than the one measured.
QRectF AppToastPill::textRect() const {
  const QRectF inner = QRectF(rect()).marginsRemoved(kToastShadow).marginsRemoved(kToastPadding);
  return inner.adjusted(iconWidth(), 0, 0, 0);
}

int AppToastPill::heightForWidth(int w) const { return sizeFor(w).height(); }
QSize AppToastPill::sizeHint() const { return sizeFor(480); }

void AppToastPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor base = _app ? QColor(kBrandBlue) : AppColors::primaryOf(this);
  paintSurface(p, QRectF(rect()).marginsRemoved(kToastShadow), 18, withAlpha(base, 0.85), 4, false, withAlpha(base, 0.35));
  const QRectF text = textRect();
  if (iconWidth() > 0) paintIcon(p, _icon, QRectF(text.left() - iconWidth(), text.top() + 1, 16, 16), Qt::white);
  paintText(p, text, _text, toastStyle(this), Qt::AlignLeft | Qt::AlignTop, 0);
}

// ---- select box and contact row ----

AppSelectBox::AppSelectBox(QString value, QString placeholder, bool hasError)
    : _value(std::move(value)), _placeholder(std::move(placeholder)), _error(hasError) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor AppSelectBox::textColor() const {
  const ThemeData t = ThemeData::of(this);
  return showsPlaceholder() ? t.colors.onSurfaceVariant : t.colors.onSurface;
}

void AppSelectBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData t = ThemeData::of(this);
  // An error outranks focus, so a focused box with an error keeps the error colour.
  const QColor border = _error ? t.colors.error : (hasFocus() ? AppColors::primaryOf(this) : t.colors.outlineVariant);
  p.setPen(QPen(border, _error ? 1 : 0.5));
  p.setBrush(ListColors::item(this));
  // The half pixel inset keeps the outline, which is centred on its path, inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QString shown = showsPlaceholder() ? _placeholder : _value;
  // Mirrored in right-to-left: the text from the right, the arrow at the left.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The 36 pixels on the arrow's side hold its 24 pixel icon, 8 from the edge, and 4 more before
  // the text. At width 300 the text runs from 12 to 264, or from 36 to 288 when mirrored.
  paintText(p, QRectF(rtl ? 36 : 12, 0, width() - 12 - 36, height()), shown, textThemeOf(this).bodyLarge.withColor(textColor()),
            (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  paintIcon(p, Icon::keyboardArrowDown, QRectF(rtl ? 8 : width() - 32, (height() - 24) / 2.0, 24, 24), AppColors::primaryOf(this));
}

ContactRow::ContactRow(QString name, QWidget* avatar, bool selected)
    : _name(std::move(name)), _avatar(avatar), _selected(selected) {
  setFixedHeight(52);
  setCursor(Qt::PointingHandCursor);
  if (_avatar) {
    _avatar->setParent(this);
    // Presses on the avatar fall through to the row, so the whole row acts as one button.
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

void ContactRow::resizeEvent(QResizeEvent*) {
  if (_avatar) _avatar->move(16, (height() - _avatar->height()) / 2);
}

void ContactRow::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    // A right press stands in for a long press. It stops here because the base class would ignore
    // the event and let it travel on to the parent.
    emit longPressed();
    return;
  }
  QAbstractButton::mousePressEvent(e);
}

void ContactRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (_selected) p.fillRect(rect(), withAlpha(ThemeData::of(this).colors.primary, 0.12));
  // The name starts 12 past the avatar: with one 36 wide at 64, without one at 28.
  const int x = 16 + (_avatar ? _avatar->width() : 0) + 12;
  paintText(p, QRectF(x, 0, width() - x - 16, height()), _name, listItemTitleStyle(this).scaledFor(this), Qt::AlignLeft | Qt::AlignVCenter);
}

AppBarBackButton::AppBarBackButton(const QString& backTooltip, const QString& closeTooltip) {
  setToolTip(backTooltip);
  setProperty("_closeTooltip", closeTooltip);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(40, 40);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (Navigator* nav = Navigator::maybeOf(this)) nav->maybePop();
  });
}

void AppBarBackButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Route* route = Route::of(this);
  // Looked up while painting because the route is known only once the button sits inside one. The
  // icon and, for a full-screen dialog, the tooltip follow from it.
  const bool dialog = route && route->property("fullscreenDialog").toBool();
  if (dialog) setToolTip(property("_closeTooltip").toString());
  paintIcon(p, dialog ? Icon::close : Icon::arrowBack, QRectF(8, 8, 24, 24), ThemeData::of(this).colors.onSurface);
}

// ---- keyboard shortcuts ----

namespace {

// Holds the living instances in order of construction; the last is the only one handleKey
// considers.
QList<PrimaryActionShortcuts*>& shortcutStack() {
  static QList<PrimaryActionShortcuts*> stack;
  return stack;
}

// Sees every key press before the focused control does.
class PrimaryActionKeyFilter : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning true ends delivery, so a handled key never reaches the focused widget.
    if (event->type() == QEvent::KeyPress && PrimaryActionShortcuts::handleKey(static_cast<QKeyEvent*>(event))) return true;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

PrimaryActionShortcuts::PrimaryActionShortcuts(QWidget* child, std::function<void()> onPrimary,
                                               std::function<void()> onEscape)
    : _child(child), _onPrimary(std::move(onPrimary)), _onEscape(std::move(onEscape)) {
  child->setParent(this);
  setFocusPolicy(Qt::StrongFocus);
  focusWhenShown(this);
  static PrimaryActionKeyFilter* filter = nullptr;
  // One filter serves all instances. It is created only once an application object exists;
  // otherwise the next construction tries again.
  if (!filter && qApp) {
    filter = new PrimaryActionKeyFilter;
    qApp->installEventFilter(filter);
  }
  shortcutStack().append(this);
}

// The filter outlives the instances, so each must leave the stack or a later key press would reach
// a destroyed object.
PrimaryActionShortcuts::~PrimaryActionShortcuts() { shortcutStack().removeAll(this); }

// Returns true only when the key is used up. Auto-repeat is refused so that holding Enter does not
// run the action over and over.
bool PrimaryActionShortcuts::handleKey(QKeyEvent* e) {
  if (e->isAutoRepeat()) return false;
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  const bool escape = e->key() == Qt::Key_Escape;
  if ((!enter && !escape) || shortcutStack().isEmpty()) return false;
  PrimaryActionShortcuts* top = shortcutStack().last();
  // When the last instance is hidden or its route is not the navigator's current one, the key
  // takes its normal course; entries lower in the stack are not tried.
  if (!top->isVisible()) return false;
  Route* route = Route::of(top);
  if (route && (!route->navigator() || route->navigator()->current() != route)) return false;
  // While an editable text has the focus, Enter and Escape belong to that field.
  if (focusedInEditableText()) return false;
  QPointer<PrimaryActionShortcuts> guard(top);
  if (enter && top->_onPrimary) top->_onPrimary();
  if (escape && top->_onEscape) top->_onEscape();
  // Handled either way: the key does not also press the focused button.
  return true;
}

bool PrimaryActionShortcuts::hasHeightForWidth() const { return true; }
int PrimaryActionShortcuts::heightForWidth(int w) const {
  return _child->hasHeightForWidth() ? _child->heightForWidth(w) : _child->sizeHint().height();
}
QSize PrimaryActionShortcuts::sizeHint() const { return _child->sizeHint(); }
void PrimaryActionShortcuts::resizeEvent(QResizeEvent*) { _child->setGeometry(rect()); }

bool PrimaryActionShortcuts::event(QEvent* e) {
  // With no layout on this widget, a change in the child's hint arrives here as a LayoutRequest
  // and has to be handed up to the parent's layout.
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(e);
}

// ---- lifecycle and the auto-close count-down ----

AppLifecycle& AppLifecycle::instance() {
  static AppLifecycle lifecycle;
  return lifecycle;
}

void AppLifecycle::setState(LifecycleState s) {
  // Setting the same state again sends no signal, so listeners see real changes only.
  if (_state == s) return;
  _state = s;
  emit stateChanged(s);
}

AutoCloseScope::AutoCloseScope(QWidget* child, std::chrono::milliseconds duration, std::function<void()> onClose,
                               bool cancelOnInteraction, bool enabled)
    : _child(child), _duration(duration), _onClose(std::move(onClose)), _cancelOnInteraction(cancelOnInteraction),
      _enabled(enabled), _remainingMs(duration.count()), _clock(&kitClock()) {
  child->setParent(this);
  setAttribute(Qt::WA_Hover);
  // Input goes to the descendants, not to this widget, so it is watched at the application and
  // narrowed down in eventFilter.
  qApp->installEventFilter(this);
  connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [this](LifecycleState s) {
    if (!_started || _cancelled || _fired) return;
    if (s == LifecycleState::resumed) {
      // A count-down already running is left alone; calling run again would start a second timer
      // beside the first.
      if (!_runningSince) run();
    } else {
      pause();
    }
  });
}

AutoCloseScope::~AutoCloseScope() {
  // The timer belongs to the clock, not to this widget, so it has to be cancelled by hand.
  if (_timerId) _clock->cancelTimer(_timerId);
}

bool AutoCloseScope::hasHeightForWidth() const { return true; }
int AutoCloseScope::heightForWidth(int w) const {
  return _child->hasHeightForWidth() ? _child->heightForWidth(w) : _child->sizeHint().height();
}
QSize AutoCloseScope::sizeHint() const { return _child->sizeHint(); }
void AutoCloseScope::resizeEvent(QResizeEvent*) { _child->setGeometry(rect()); }

bool AutoCloseScope::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(e);
}

void AutoCloseScope::setEnabled(bool on) {
  const bool was = _enabled;
  _enabled = on;
  if (!was && on) tryStart();
}

AutoCloseScope* AutoCloseScope::of(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* s = qobject_cast<AutoCloseScope*>(const_cast<QWidget*>(w))) return s;
  }
  return nullptr;
}

// Goes from 1 down to 0, and is empty when no count-down is under way, including after cancel and
// fire. With a duration of 5000, 3000 left at the last pause and 1000 run since, it gives 0.4. The
// floor of 1 avoids dividing by a zero duration.
std::optional<qreal> AutoCloseScope::progress() const {
  if (!_started || _cancelled || _fired) return std::nullopt;
  qint64 remaining = _remainingMs;
  if (_runningSince) remaining -= _clock->monotonicMs() - *_runningSince;
  return std::clamp(qreal(remaining) / std::max<qint64>(1, _duration.count()), 0.0, 1.0);
}

void AutoCloseScope::showEvent(QShowEvent*) { tryStart(); }

void AutoCloseScope::tryStart() {
  if (_started || _cancelled || !_enabled) return;
  if (Motion::reduced()) {
    // With reduced motion the count-down is given up for good: later shows return at the first
    // check and the content does not close by itself.
    _cancelled = true;
    return;
  }
  auto* route = qobject_cast<ModalSheetRoute*>(Route::of(this));
  if (!route || route->entranceDone()) {
    start();
    return;
  }
  // Both showEvent and setEnabled lead here, so the flag keeps a second call from connecting to
  // the route again while the entrance still runs.
  if (_waitingForRoute) return;
  _waitingForRoute = true;
  QPointer<AutoCloseScope> self(this);
  connect(route, &ModalSheetRoute::entranceFinished, this, [self] {
    if (self) self->start();
  }, Qt::SingleShotConnection);
}

void AutoCloseScope::start() {
  if (_started || _cancelled) return;
  _started = true;
  _remainingMs = _duration.count();
  const LifecycleState s = AppLifecycle::instance().state();
  // An unknown state counts as active, so the count-down works where no lifecycle is reported. In
  // another state it is marked started but stands still until the resumed signal runs it.
  if (s == LifecycleState::resumed || s == LifecycleState::unknown) run();
  emit progressChanged();
}

// Starts a stretch of the count-down with the time still left. _runningSince is set exactly while
// the clock runs, which is what pause and progress test.
void AutoCloseScope::run() {
  _runningSince = _clock->monotonicMs();
  QPointer<AutoCloseScope> self(this);
  _timerId = _clock->startTimer(std::chrono::milliseconds(std::max<qint64>(0, _remainingMs)), [self] {
    if (self) self->fire();
  });
  // The ticker is kept through a pause, so a later run finds it and does not add another.
  if (!_ticker) {
    // Repaints the drawn progress; visuals only, the end comes from the clock.
    _ticker = loopPhase(this, 1000, [this](qreal) { emit progressChanged(); });
  }
}

void AutoCloseScope::pause() {
  if (!_runningSince) return;
  // Only the time actually run is taken off: 5000 paused after 1200 leaves 3800 for the next run.
  _remainingMs -= _clock->monotonicMs() - *_runningSince;
  _runningSince.reset();
  if (_timerId) _clock->cancelTimer(_timerId);
  // Zero means no timer is pending; the destructor relies on this.
  _timerId = 0;
  emit progressChanged();
}

void AutoCloseScope::cancel() {
  if (_cancelled || !_enabled || !_cancelOnInteraction) return;
  // Stops the clock first, then makes it final. Cancelling before the start works too: pause does
  // nothing, and the flag stops tryStart and start later.
  pause();
  _cancelled = true;
  if (_ticker) _ticker->deleteLater();
  _ticker = nullptr;
  emit progressChanged();
}

void AutoCloseScope::fire() {
  _timerId = 0;
  if (_fired || _cancelled) return;
  _remainingMs = 0;
  _runningSince.reset();
  _fired = true;
  if (_ticker) _ticker->deleteLater();
  _ticker = nullptr;
  emit progressChanged();
  // Comes last because the callback may remove this widget. The state is settled and listeners are
  // told before it, and no member is touched after it.
  if (_onClose) _onClose();
}

bool AutoCloseScope::eventFilter(QObject* watched, QEvent* e) {
  if (!_cancelOnInteraction || _cancelled) return false;
  const auto type = e->type();
  // Moving the pointer over the content counts as interaction, not just a press or the wheel.
  if (type == QEvent::MouseButtonPress || type == QEvent::Wheel || type == QEvent::HoverMove ||
      type == QEvent::Enter || type == QEvent::MouseMove) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (w == this || isAncestorOf(w))) cancel();
  }
  // Events are only observed: the result is false on each path, so the press that cancels the
  // count-down still reaches its button.
  return false;
}

}  // namespace kit
