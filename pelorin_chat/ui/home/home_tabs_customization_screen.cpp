/*
 * Paints the tab list by hand and turns mouse input into edits of _lists. rows() is the one source
 * of geometry: painting and hit testing both build it afresh, so what is drawn and what can be
 * pressed agree after every change. A press on an enabled tab records a drag in _dragFrom, where
 * -1 means none, moves shift the painted row, and the release either commits the reorder or acts
 * on the hint button or a toggle. Edits that changed something then go out through persist().
 */
#include "ui/home/home_tabs_customization_screen.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/home/home_menus.h"
#include "ui/home/home_nav.h"
#include "ui/home/home_tabs.h"

namespace app::home {

namespace {
// kRow also converts a drag distance into a number of places, so the rows have to stay equally
// tall.
constexpr int kBar = 56;
constexpr int kHeader = 40;
constexpr int kRow = 52;

QString listText(const QList<HomeTabId>& tabs) {
  QStringList names;
  for (HomeTabId t : tabs) names.append(tabName(t));
  return names.join(QLatin1Char(','));
}

// The knob is 4 px smaller than the track is high. For the 40x24 toggle it is 20 px wide and
// starts at left + 2 when off and left + 18 when on; the extra -1 is there because QRect::right()
// is left + width - 1.
void paintSwitch(QPainter& p, const QRect& r, bool on, bool enabled) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(enabled ? 1.0 : 0.4);
  p.setPen(Qt::NoPen);
  p.setBrush(on ? QColor(kit::kBrandBlue) : QColor(0xFFBDBDC2));
  p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
  p.setBrush(Qt::white);
  const qreal d = r.height() - 4;
  p.drawEllipse(QRectF(on ? r.right() - d - 1 : r.left() + 2, r.top() + 2, d, d));
  p.restore();
}
}  // namespace

// The lists are built from data once, here; the screen has no way to take newer data later.
HomeTabsCustomizationScreen::HomeTabsCustomizationScreen(const AppData& data, bool walletsAvailable,
                                                         TabsCustomizationServices services, QWidget* parent)
    : QWidget(parent), _lists(data.homeTabsOrder, data.homeProfileTabEnabled, walletsAvailable),
      _services(std::move(services)) {
  setObjectName(QStringLiteral("HomeTabsCustomizationScreen"));
}

// Centred in the 40 px header strip: 6 px above and below the 28 px square.
QRect HomeTabsCustomizationScreen::hintButton() const { return QRect(width() - 16 - 28, kBar + 6, 28, 28); }

// Enabled tabs must come first, because mousePressEvent keeps a row's index and the release passes
// it to reorder() as the position in _lists.enabled().
QList<HomeTabsCustomizationScreen::Row> HomeTabsCustomizationScreen::rows() const {
  QList<Row> out;
  int y = kBar + kHeader;
  const int w = width() - 24;
  // One flag serves all enabled rows: when nothing more may go off, their toggles are drawn dimmed
  // and the release skips them.
  const bool canOff = _lists.canDisableOneMore();
  auto toggleRect = [&](int top) { return QRect(12 + w - 16 - 40, top + (kRow - 24) / 2, 40, 24); };
  for (HomeTabId tab : _lists.enabled()) {
    // The drag area ends 72 px before the row's right edge and the toggle starts 56 px before it,
    // so pressing the toggle cannot start a drag.
    Row r{Row::Kind::enabledTab, tab, QRect(12, y, w, kRow), QRect(12, y, w - 72, kRow), toggleRect(y), canOff};
    out.append(r);
    y += kRow;
  }
  if (_lists.profileEnabled()) {
    // The profile has no tab id, so chats merely fills the field; check kind before using tab. The
    // empty drag area keeps this row from being dragged.
    out.append({Row::Kind::enabledProfile, HomeTabId::chats, QRect(12, y, w, kRow), {}, toggleRect(y), canOff});
    y += kRow;
  }
  if (!_lists.disabled().isEmpty() || !_lists.profileEnabled()) {
    // Leaves a 16 px gap and the strip into which paintEvent draws the second header, just above
    // the first available row.
    y += 16 + kHeader;
    for (HomeTabId tab : _lists.disabled()) {
      out.append({Row::Kind::availableTab, tab, QRect(12, y, w, kRow), {}, toggleRect(y), true});
      y += kRow;
    }
    if (!_lists.profileEnabled()) {
      out.append({Row::Kind::availableProfile, HomeTabId::chats, QRect(12, y, w, kRow), {}, toggleRect(y), true});
    }
  }
  return out;
}

void HomeTabsCustomizationScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData theme = kit::ThemeData::of(this);
  const AppLocalizations t = textsFor(this);
  p.fillRect(rect(), kit::ListColors::background(this));
  p.setPen(theme.colors.onSurface);
  p.setFont(theme.text.titleLarge.font());
  p.drawText(QRect(0, 0, width(), kBar), Qt::AlignCenter, t.homeTabsCustomization());
  const kit::TextStyle header = kit::sectionHeaderStyle(this);
  p.setFont(header.font());
  p.setPen(header.color);
  p.drawText(QRect(28, kBar, width() - 56, kHeader), Qt::AlignVCenter | Qt::AlignLeading, t.homeTabsSelectedSection());
  kit::paintIcon(p, kit::Icon::expandMore, QRectF(hintButton()).adjusted(2, 2, -2, -2), theme.colors.onSurfaceVariant);
  const QList<Row> all = rows();
  bool availableHeader = false;
  for (int i = 0; i < all.size(); ++i) {
    const Row& r = all.at(i);
    const bool available = r.kind == Row::Kind::availableTab || r.kind == Row::Kind::availableProfile;
    if (available && !availableHeader) {
      availableHeader = true;
      p.setFont(header.font());
      p.setPen(header.color);
      p.drawText(QRect(28, r.rect.top() - kHeader, width() - 56, kHeader), Qt::AlignVCenter | Qt::AlignLeading,
                 t.homeTabsAvailableSection());
    }
    QRect rr = r.rect;
    // Only the dragged row follows the pointer; the others keep their places until the release.
    if (i == _dragFrom) rr.translate(0, _dragY - _dragStartY);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::ListColors::item(this));
    p.drawRect(rr);
    const bool profile = r.kind == Row::Kind::enabledProfile || r.kind == Row::Kind::availableProfile;
    const QRectF icon(rr.left() + 16, rr.center().y() - 12, 24, 24);
    if (profile) kit::paintIcon(p, kit::Icon::person, icon, theme.colors.onSurfaceVariant);
    else paintTabIcon(p, r.tab, icon, theme.colors.onSurfaceVariant);
    p.setPen(theme.colors.onSurface);
    p.setFont(theme.text.bodyLarge.font());
    p.drawText(QRect(rr.left() + 56, rr.top(), rr.width() - 130, rr.height()), Qt::AlignVCenter | Qt::AlignLeading,
               profile ? t.profile() : homeTabTitle(r.tab, t));
    if (r.kind == Row::Kind::enabledProfile) {
      kit::paintIcon(p, kit::Icon::lock, QRectF(r.toggle.left() - 28, rr.center().y() - 10, 20, 20),
                     theme.colors.onSurfaceVariant);
    }
    const bool on = r.kind == Row::Kind::enabledTab || r.kind == Row::Kind::enabledProfile;
    // r.toggle holds the resting position, so it is shifted by the same distance as the dragged
    // row.
    paintSwitch(p, r.toggle.translated(0, rr.top() - r.rect.top()), on, r.toggleEnabled);
    p.fillRect(QRect(rr.left() + 56, rr.bottom(), rr.width() - 56, 1), kit::ListColors::separator(this));
  }
}

void HomeTabsCustomizationScreen::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const QList<Row> all = rows();
  for (int i = 0; i < all.size(); ++i) {
    const Row& r = all.at(i);
    if (r.kind == Row::Kind::enabledTab && r.dragArea.contains(pos)) {
      // Pressing the icon or the title starts dragging the row at once.
      qInfo().noquote() << "[HomeTabsCustom] press row=" << i << "tab=" << tabName(r.tab) << "pos=" << pos;
      _dragFrom = i;
      _dragStartY = _dragY = pos.y();
      return;
    }
  }
}

void HomeTabsCustomizationScreen::mouseMoveEvent(QMouseEvent* e) {
  if (_dragFrom < 0) return;
  const int y = e->position().toPoint().y();
  if (std::abs(y - _dragY) > 4) qInfo().noquote() << "[HomeTabsCustom] move row=" << _dragFrom << "dy=" << y - _dragY;
  _dragY = y;
  update();
}

void HomeTabsCustomizationScreen::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (_dragFrom >= 0) {
    const int from = _dragFrom;
    // Cleared before anything else, so the next paint puts the row at rest and a later release is
    // not taken for a drag.
    _dragFrom = -1;
    qInfo().noquote() << "[HomeTabsCustom] release row=" << from << "pos=" << pos;
    // The new index counts the dragged row still in place.
    const int offset = int(std::lround(double(pos.y() - _dragStartY) / kRow));
    // Half a row is enough to move one place. Row 1 dragged down 110 px gives offset 2 and to = 4,
    // the gap after row 3; row 2 dragged up 60 px gives offset -1 and to = 1, with no extra step.
    int to = from + offset;
    if (offset > 0) ++to;
    // The upper bound is the size itself, not size - 1, since that value means behind the last
    // tab.
    to = std::clamp(to, 0, int(_lists.enabled().size()));
    qInfo().noquote() << "[HomeTabsCustom] reorder" << from << to << listText(_lists.enabled());
    if (_lists.reorder(from, to)) {
      qInfo().noquote() << "[HomeTabsCustom] order" << listText(_lists.enabled());
      persist();
    }
    update();
    // A release that ends a drag never counts as a click, even over the hint button or a toggle.
    return;
  }
  if (hintButton().contains(pos)) {
    showHint();
    return;
  }
  for (const Row& r : rows()) {
    if (!r.toggle.contains(pos) || !r.toggleEnabled) continue;
    bool changed = false;
    if (r.kind == Row::Kind::enabledTab || r.kind == Row::Kind::availableTab) {
      qInfo().noquote() << "[HomeTabsCustom] toggle" << tabName(r.tab) << listText(_lists.enabled()) << "|"
                        << listText(_lists.disabled());
      changed = _lists.toggle(r.tab);
    } else {
      qInfo().noquote() << "[HomeTabsCustom] toggle profile" << _lists.profileEnabled() << listText(_lists.enabled());
      changed = _lists.toggleProfile();
    }
    if (changed) {
      update();
      persist();
    }
    // The loop must end here: its rows were computed before the toggle and no longer match _lists.
    return;
  }
}

void HomeTabsCustomizationScreen::persist() {
  if (!_lists.persistable()) return;
  // An empty order is not sent, as the home reads an empty saved order as all tabs. The profile
  // flag goes out regardless, and either callback may be unset.
  if (!_lists.enabled().isEmpty() && _services.setHomeTabsOrder) _services.setHomeTabsOrder(_lists.enabled());
  if (_services.setHomeProfileTabEnabled) _services.setHomeProfileTabEnabled(_lists.profileEnabled());
}

void HomeTabsCustomizationScreen::showHint() {
  const AppLocalizations t = textsFor(this);
  kit::InfoSheetOptions options;
  options.title = t.homeTabsHintTitle();
  kit::openInfoBottomSheet(this, t.ok(), kit::Icon::infoOutline, t.homeTabsCustomizationHint(), options);
}

}  // namespace app::home
