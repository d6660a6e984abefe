/*
 * Lays out and paints the bar at the top of the chat screen. One fixed set of child widgets serves
 * the modes: showNormal, showSearch and showSelection store the mode and its content, then call
 * relayout, which alone decides what is visible and where it stands. Resizing, a new text scale or
 * a new layout direction lead to relayout too. The title, avatar, second line and expand icon live
 * inside the title area and use its coordinates, and clicks leave the bar as signals.
 */
#include "ui/chat_detail_screen/chat_app_bar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/text_scaler.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat_detail_screen/app_bar/app_bar_widgets.h"

namespace app {

namespace {

// Where the title's lines start in the title area, after its avatar.
constexpr int kTitleTextLeft = 8 + 36 + 12;

// The rounded (radius 24) tappable area of the title; the expand-more icon
// (20 px, 4 px from the end) while it is tappable.
class TitleTapArea : public QAbstractButton {
 public:
  using QAbstractButton::QAbstractButton;
  qreal expandLeft = 0;
  void setExpandLeft(qreal left) {
    if (left == expandLeft) return;
    // Only the icon's old and new places are painted again.
    update(iconRect().toAlignedRect());
    expandLeft = left;
    update(iconRect().toAlignedRect());
  }
  // expandLeft counts from the area's leading edge (its right one right to left).
  QRectF iconRect() const {
    return kit::mirroredIn(QRectF(expandLeft, height() / 2.0 - 10, 20, 20), width(), layoutDirection());
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // A title that cannot be tapped is a disabled button: no shade and no expand icon.
    if (!isEnabled()) return;
    const bool shade = underMouse() || isDown();
    // A repaint of the second line under it leaves the icon out.
    const bool icon = e->rect().intersects(iconRect().toAlignedRect());
    if (!shade && !icon) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor on = kit::ThemeData::of(this).colors.onSurface;
    if (shade) {
      p.setPen(Qt::NoPen);
      p.setBrush(kit::withAlpha(on, isDown() ? 0.12 : 0.06));
      p.drawRoundedRect(QRectF(rect()), 24, 24);
    }
    if (icon) kit::paintIcon(p, kit::Icon::expandMore, iconRect(), on);
  }
  // The shade depends on underMouse(), which is read only while painting, so entering and leaving
  // must ask for a repaint.
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }
};

}  // namespace

BarIconButton::BarIconButton(kit::Icon icon, QWidget* parent, bool mirrored)
    : QAbstractButton(parent), _icon(icon), _mirrored(mirrored) {
  setCursor(Qt::PointingHandCursor);
  // Tab can reach the button, but a click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::TabFocus);
}

void BarIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  paintBarButtonShade(p, *this);
  if (_mirrored) {
    // Flips the icon about the button's middle: at width 40, x = 10 lands on 30.
    p.translate(width(), 0);
    p.scale(-1, 1);
  }
  // A colour of its own applies only while the button is enabled.
  const QColor c = isEnabled() ? color.value_or(theme.colors.onSurface) : theme.colors.disabled;
  kit::paintIcon(p, _icon, QRectF(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24), c);
}

// Draws a circle 2 px inside the button while it is hovered or pressed. The pen and brush set here
// stay set on the caller's painter.
void paintBarButtonShade(QPainter& p, const QAbstractButton& b) {
  if (!b.isEnabled() || !(b.underMouse() || b.isDown())) return;
  p.setPen(Qt::NoPen);
  p.setBrush(kit::withAlpha(kit::ThemeData::of(&b).colors.onSurface, 0.08));
  p.drawEllipse(QRectF(b.rect()).adjusted(2, 2, -2, -2));
}

ChatAppBar::ChatAppBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ChatAppBar"));
  // The bar fills itself with the opaque surface: what lies under it (the wallpaper) is not painted for it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  const AppLocalizations t = textsFor(this);
  _back = new kit::AppBarBackButton(t.back(), t.close());
  _back->setParent(this);
  _back->setObjectName(QStringLiteral("ChatBackButton"));
  _titleTap = new TitleTapArea(this);
  _titleTap->setObjectName(QStringLiteral("ChatTitleArea"));
  _title = new QLabel(_titleTap);
  _title->setObjectName(QStringLiteral("ChatTitle"));
  // Mouse events pass through the label, so a press on the name is a press on the title area.
  _title->setAttribute(Qt::WA_TransparentForMouseEvents);
  _avatar = new ChatTitleAvatar(_titleTap);
  _lock = new HvLockButton(this);
  _lock->setToolTip(t.hvEncryptToggle() + QStringLiteral(" (Ctrl+Shift+L)"));
  _strip = new ChatAppBarStrip(this);
  _call = new BarIconButton(kit::Icon::phone, this);
  _call->setObjectName(QStringLiteral("ChatCallButton"));
  _call->setToolTip(t.callAction());
  _more = new BarIconButton(kit::Icon::moreVert, this);
  _more->setObjectName(QStringLiteral("ChatMoreButton"));
  _more->setToolTip(t.tooltipMore());
  _search = new QLineEdit(this);
  _search->setObjectName(QStringLiteral("ChatSearchField"));
  _search->setPlaceholderText(t.searchInChat());
  _search->setFrame(false);
  _close = new BarIconButton(kit::Icon::close, this);
  _close->setObjectName(QStringLiteral("ChatBarClose"));
  _close->setToolTip(t.close());
  _selectionCount = new QLabel(this);
  _selectionCount->setObjectName(QStringLiteral("ChatSelectionCount"));

  connect(_titleTap, &QAbstractButton::clicked, this, &ChatAppBar::titleTapped);
  connect(_call, &QAbstractButton::clicked, this, &ChatAppBar::callTapped);
  connect(_more, &QAbstractButton::clicked, this, &ChatAppBar::moreTapped);
  connect(_lock, &QAbstractButton::clicked, this, &ChatAppBar::lockTapped);
  connect(_search, &QLineEdit::textChanged, this, &ChatAppBar::searchQueryChanged);
  // Search and selection share this button; the mode in force decides which signal is sent.
  connect(_close, &QAbstractButton::clicked, this, [this] {
    if (_mode == ChatScreenMode::search) emit searchClosed();
    if (_mode == ChatScreenMode::selection) emit selectionClosed();
  });
  // Must follow the creation of all the widgets above, because relayout uses them without a null
  // check. The second line and the accessory come later, and are checked.
  showNormal({});
  // The title and the search field take their fonts at the text scale in force.
  kit::followTextScale(this, [this] { relayout(); });
}

QString ChatAppBar::titleText() const { return _title->text(); }

void ChatAppBar::setSecondLine(ChatTitleSecondLine* line) {
  _secondLine = line;
  line->setParent(_titleTap);
  // setParent hides a widget, so it has to be shown again.
  line->show();
  // New text in the second line can move only the expand icon, so the whole bar is not laid out
  // again.
  connect(line, &ChatTitleSecondLine::textChanged, this, &ChatAppBar::placeExpandIcon);
  relayout();
}

qreal ChatAppBar::titleExpandLeft() const { return static_cast<const TitleTapArea*>(_titleTap)->expandLeft; }

void ChatAppBar::setTitleAccessory(QWidget* accessory) {
  _accessory = accessory;
  accessory->setParent(this);
  accessory->show();
  relayout();
}

// Lays the bar out only when the accessory needs another width, so a change that keeps its width
// costs nothing. Outside the normal mode its width is 0.
void ChatAppBar::titleAccessoryChanged() {
  if (!_accessory) return;
  const int wanted = _mode == ChatScreenMode::normal ? _accessory->sizeHint().width() : 0;
  if (_accessory->width() != wanted) relayout();
}

namespace {
QFont barTitleFont(const QWidget* bar) {
  return kit::ThemeData::of(bar).text.titleMedium.withSize(16).withWeight(600).scaledFor(bar).font();
}
}  // namespace

// Large text can make the row taller than kHeight: a title 21 high over a second line of 16 needs
// 21 + 16 + 16 = 53. Search and selection show neither line and keep kHeight.
int ChatAppBar::rowHeight() const {
  if (_mode != ChatScreenMode::normal && _mode != ChatScreenMode::readOnly) return kHeight;
  const int lines = QFontMetrics(barTitleFont(this)).height() + (_secondLine ? _secondLine->sizeHint().height() : 0);
  return std::max(kHeight, lines + 16);
}

int ChatAppBar::barHeight() const {
  return rowHeight() + (_mode == ChatScreenMode::normal || _mode == ChatScreenMode::readOnly ? _strip->stripHeight() : 0);
}

// For a chat not known yet the title is "Chat" and the avatar shows no online mark, whatever the
// facts say.
void ChatAppBar::showNormal(const Normal& bar) {
  _mode = ChatScreenMode::normal;
  _normal = bar;
  const AppLocalizations t = textsFor(this);
  const QString title = bar.chatKnown ? bar.facts.title : QStringLiteral("Chat");
  if (_title->text() != title) _title->setText(title);
  (void)t;
  _avatar->set(bar.facts.iconUrl, title, bar.chatKnown && bar.facts.online);
  _lock->setOn(bar.facts.secretModeShown);
  // Disabling the area both stops titleTapped and makes its paintEvent draw nothing.
  _titleTap->setEnabled(bar.facts.titleTappable);
  _titleTap->setCursor(bar.facts.titleTappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  relayout();
}

// Changes the avatar alone, without a layout. The title is read back from the label, which already
// holds the fallback for an unknown chat.
void ChatAppBar::showPeerOnline(bool online) {
  _normal.facts.online = online;
  _avatar->set(_normal.facts.iconUrl, _title->text(), _normal.chatKnown && online);
}

void ChatAppBar::showSearch(const QString& query) {
  _mode = ChatScreenMode::search;
  _close->setToolTip(textsFor(this).close());
  // setText would emit searchQueryChanged and move the cursor, so a query the field already holds,
  // such as one just typed, is left alone.
  if (_search->text() != query) _search->setText(query);
  relayout();
}

void ChatAppBar::showSelection(int count) {
  _mode = ChatScreenMode::selection;
  _close->setToolTip(textsFor(this).cancel());
  _selectionCount->setText(textsFor(this).selectedCount(count));
  relayout();
}

void ChatAppBar::resizeEvent(QResizeEvent*) { relayout(); }

bool ChatAppBar::event(QEvent* e) {
  // A new text scale: the title's font and, with it, the row's height.
  if (e->type() == kit::textScaleChangeEvent()) relayout();
  return QWidget::event(e);
}

void ChatAppBar::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // relayout mirrors positions itself, so a new direction needs a new pass.
  if (e->type() == QEvent::LayoutDirectionChange) relayout();
}

// Takes space from both ends and gives the title the rest. In a bar 400 wide, outside the pane,
// with back, more and call but no lock or accessory, the buttons stand at 352 and 312, so the
// title area runs from 48 to 308.
void ChatAppBar::relayout() {
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const bool normal = _mode == ChatScreenMode::normal;
  const bool search = _mode == ChatScreenMode::search;
  const bool selection = _mode == ChatScreenMode::selection;
  const int w = width();
  const bool back = normal && !_normal.inChatPane;
  _back->setVisible(back);
  _titleTap->setVisible(normal);
  _call->setVisible(normal && _normal.chatKnown && _normal.facts.callButton);
  _more->setVisible(normal);
  _lock->setVisible(normal && _normal.chatKnown && _normal.facts.oneToOne);
  _search->setVisible(search);
  _close->setVisible(search || selection);
  _selectionCount->setVisible(selection);
  _strip->setVisible(normal && _strip->stripHeight() > 0);
  const int h = rowHeight();
  _strip->setGeometry(0, h, w, _strip->stripHeight());
  // Places are worked out left to right and mirrored in a right-to-left bar:
  // the title at the right, the buttons at the left.
  const Qt::LayoutDirection dir = layoutDirection();
  // Mirrors a box within its parent's present size: in a parent 400 wide, x = 352 with width 40
  // becomes 8. A parent must therefore be placed before its children, as the title area is before
  // its avatar and labels.
  const auto place = [dir](QWidget* widget, const QRect& box) {
    const QWidget* parent = widget->parentWidget();
    widget->setGeometry(QStyle::visualRect(dir, QRect(QPoint(), parent->size()), box));
  };

  int right = w - 8;
  auto placeRight = [&](QWidget* b) {
    // A hidden button takes no space. isVisibleTo also works before the bar itself is on screen,
    // when isVisible would be false for every child.
    if (!b->isVisibleTo(this)) return;
    right -= 40;
    place(b, QRect(right, (h - 40) / 2, 40, 40));
  };
  // Placed from the edge inwards. In search and selection the first two are hidden, so the close
  // button gets the outermost place.
  placeRight(_more);
  placeRight(_call);
  placeRight(_close);
  int left = 8;
  if (back) {
    place(_back, QRect(left, (h - 40) / 2, 40, 40));
    left += 40;
  }
  // Title spacing: 16 in the pane, 0 outside (after the back control).
  left += _normal.inChatPane ? 8 : 0;
  // The pull spinner (its gap included; no width while it shows nothing).
  if (_accessory) {
    const int aw = normal ? _accessory->sizeHint().width() : 0;
    right -= aw;
    place(_accessory, QRect(right, (h - 16) / 2, aw, 16));
  }
  // The lock with 12 px after it, before the call button.
  if (_lock->isVisibleTo(this)) {
    // The lock is 36 wide and keeps 12 free after it, so it takes 48 from the title.
    right -= 12 + 36;
    place(_lock, QRect(right, (h - 36) / 2, 36, 36));
  }
  const int titleRight = right - 4;
  place(_titleTap, QRect(left, 4, std::max(0, titleRight - left), h - 8));
  const int areaH = _titleTap->height();
  place(_avatar, QRect(8, (areaH - 36) / 2, 36, 36));
  QFont titleFont = barTitleFont(this);
  // Fonts and palettes of the title are set only when they differ, which spares the label needless
  // updates.
  if (_title->font() != titleFont) _title->setFont(titleFont);
  QPalette pal = _title->palette();
  pal.setColor(QPalette::WindowText, theme.colors.onSurface);
  if (_title->palette() != pal) _title->setPalette(pal);
  const bool tappable = _normal.facts.titleTappable;
  const int textLeft = kTitleTextLeft;
  const int expand = tappable ? 12 + 20 + 4 : 0;
  // The width left for text: a tappable area 260 wide gives 260 - 56 - 36 - 8 = 160.
  const int tw = std::max(0, _titleTap->width() - textLeft - expand - 8);
  const int sh = _secondLine ? _secondLine->sizeHint().height() : 0;
  const int th = QFontMetrics(titleFont).height();
  // Centres the two lines as one block: 21 and 16 high in an area of 48 start at (48 - 37) / 2 =
  // 5.
  const int top = (areaH - th - sh) / 2;
  // The title takes only the width of its text, so the expand icon follows it.
  const int titleW = std::min(tw, int(std::ceil(_titleWidth.width(_title->text(), titleFont))) + 2);
  place(_title, QRect(textLeft, top, titleW, th));
  // The second line gets the whole text width, not just that of its text, so its widget's width
  // alone does not tell where the text ends.
  if (_secondLine) place(_secondLine, QRect(textLeft, top + th, tw, sh));
  // Needs the widths just given to the title and the second line.
  placeExpandIcon();
  // Ends 8 px before the close button: in a bar 400 wide, right is 352 and the field runs from 16
  // to 344.
  place(_search, QRect(16, (h - 36) / 2, std::max(0, right - 24), 36));
  QPalette sp = _search->palette();
  // Lets the bar's own surface show through the field.
  sp.setColor(QPalette::Base, Qt::transparent);
  sp.setColor(QPalette::Text, theme.colors.onSurface);
  _search->setPalette(sp);
  _search->setFont(theme.text.bodyLarge.scaledFor(this).font());
  place(_selectionCount, QRect(16, 0, std::max(0, right - 24), h));
  _selectionCount->setFont(titleFont);
  _selectionCount->setPalette(pal);
  // The bar's own fill follows its size and the theme, which repaint it; its parts repaint themselves.
}

void ChatAppBar::placeExpandIcon() {
  // 12 px after the wider of the two lines, as far as the area allows.
  const int lineW = _secondLine ? std::min(_secondLine->width(), _secondLine->textWidth()) : 0;
  // With a title 100 wide and second-line text of 140, the text ends at 56 + 140 = 196 and the
  // icon starts at 208. In an area 260 wide it can go no further than 236, which leaves its 20 px
  // and a gap of 4.
  const int textRight = kTitleTextLeft + std::max(_title->width(), lineW);
  static_cast<TitleTapArea*>(_titleTap)->setExpandLeft(std::min(textRight + 12, _titleTap->width() - 24));
}

void ChatAppBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  // Has to cover the whole bar: with WA_OpaquePaintEvent set, Qt does not clear the background
  // first.
  p.fillRect(rect(), theme.colors.surface);
  // The separator is the bar's own last pixel row, so it adds nothing to the height.
  p.fillRect(QRect(0, height() - 1, width(), 1), kit::ListColors::separator(this));
}

}  // namespace app
