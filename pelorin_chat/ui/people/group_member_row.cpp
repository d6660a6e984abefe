/*
 * Paints a group's members as one widget, with no child widget per row, and finds the row under
 * the mouse by dividing y by the row height. Row data comes from the builder callback through
 * makeRow, is kept by row index, and is built again by the refresh methods, which repaint just the
 * rows whose data differ. setMembers has to come first, since it fills the id list the indices
 * refer to and sets the widget's height. The accessibility classes hold no row data: they ask the
 * list for its members and the rows in view each time.
 */
#include "ui/people/group_member_row.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "app_ui_kit/cards.h"
#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/realtime/last_activity.h"

namespace app::people {

namespace {
const QColor kOnlineGreen = QColor::fromRgba(0xFF2FA84F);
constexpr qreal kAvatarRadius = 20;

// A painted member row for a screen reader: named by its member, so that it
// stays the same row while the list scrolls.
class MemberRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  MemberRowAccessible(GroupMembersList* list, QString userId) : _list(list), _userId(std::move(userId)) {}
  // A member who has left the list has no row, so the interface reports itself invalid; the same
  // happens once the list widget is gone, because the guarded pointer then reads null.
  bool isValid() const override { return row() >= 0; }
  // A painted row has no QObject behind it, which is why MembersListAccessible registers the
  // interface itself.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return _list ? QAccessible::queryAccessibleInterface(_list) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const int at = row();
    return t == QAccessible::Name && at >= 0 ? _list->accessibleRowName(at) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const int at = row();
    if (at < 0) return {};
    // Row 3 starts at y = 3 * 56 = 168 in the list; the result is then moved to screen
    // coordinates, which accessibility works in.
    const QRect local(0, at * GroupMembersList::kRowHeight, _list->width(), GroupMembersList::kRowHeight);
    return QRect(_list->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const int at = row();
    // With no list or nothing in view the range is 0 to -1, and every index, -1 included, falls
    // outside it, so the row reads as invisible.
    const auto [first, last] = _list ? _list->visibleRows() : std::pair{0, -1};
    s.invisible = at < first || at > last;
    s.offscreen = s.invisible;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Looked up at the moment of the action, as the member may have moved to another index since
    // the interface was made.
    const int at = row();
    if (name == pressAction() && at >= 0) _list->tapRow(at);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  int row() const { return _list ? int(_list->members().indexOf(_userId)) : -1; }
  QPointer<GroupMembersList> _list;
  QString _userId;
};

// The member list for a screen reader: one child per row in view.
class MembersListAccessible : public QAccessibleWidget {
 public:
  explicit MembersListAccessible(GroupMembersList* list) : QAccessibleWidget(list, QAccessible::List) {}
  ~MembersListAccessible() override {
    // Registering put the row interfaces into Qt's accessibility cache, so they are taken out of
    // it here by id. Until then an entry stays even for a member who left.
    for (const QAccessible::Id id : std::as_const(_rows)) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override {
    const auto [first, last] = list()->visibleRows();
    // The empty range 0 to -1 gives 0; rows 4 to 9 give 6.
    return std::max(0, last - first + 1);
  }
  QAccessibleInterface* child(int index) const override {
    const auto [first, last] = list()->visibleRows();
    // Child indices count from the first row in view: with rows 4 to 9 shown, child 2 is member 6
    // and child 6 does not exist.
    if (index < 0 || first + index > last) return nullptr;
    const QString& userId = list()->members()[first + index];
    if (const auto at = _rows.constFind(userId); at != _rows.constEnd()) return QAccessible::accessibleInterface(*at);
    auto* row = new MemberRowAccessible(list(), userId);
    _rows.insert(userId, QAccessible::registerAccessibleInterface(row));
    return row;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || child->role() != QAccessible::ListItem) return -1;
    // The id leads back to the member, and the member to its present row. One scrolled out of view
    // yields -1 although its interface still exists.
    const QString userId = _rows.key(QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)));
    const int at = userId.isEmpty() ? -1 : int(list()->members().indexOf(userId));
    const auto [first, last] = list()->visibleRows();
    return at >= first && at <= last ? at - first : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = list()->mapFromGlobal(QPoint(x, y));
    const auto [first, last] = list()->visibleRows();
    // Integer division rounds towards zero, so y = -5 would land on row 0 without the test for
    // negatives.
    const int at = local.y() < 0 ? -1 : local.y() / GroupMembersList::kRowHeight;
    return at >= first && at <= last && list()->rect().contains(local) ? child(at - first) : nullptr;
  }

 private:
  GroupMembersList* list() const { return static_cast<GroupMembersList*>(widget()); }
  mutable QHash<QString, QAccessible::Id> _rows;  // registered, by member
};

QAccessibleInterface* membersListAccessible(const QString& className, QObject* object) {
  // Qt offers the factory other classes too; null lets it go on looking elsewhere.
  if (className != QLatin1String(GroupMembersList::staticMetaObject.className())) return nullptr;
  auto* list = qobject_cast<GroupMembersList*>(object);
  return list ? new MembersListAccessible(list) : nullptr;
}
}  // namespace

std::optional<MemberSubtitle> memberSubtitle(const AppLocalizations& t, bool isMe, bool online,
                                             const std::optional<QDateTime>& lastSeen, const QDateTime& now) {
  if (isMe) return std::nullopt;
  if (online) return MemberSubtitle{t.onlineNow(), true};
  if (lastSeen) return MemberSubtitle{formatLastActivity(t, *lastSeen, now), false};
  return std::nullopt;
}

GroupMembersList::GroupMembersList(RowBuilder build, QWidget* parent) : QWidget(parent), _build(std::move(build)) {
  setObjectName(QStringLiteral("GroupMembersList"));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Qt keeps an installed factory for the whole process, so only the first list installs it.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(membersListAccessible);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  // Pictures arrive after the rows were painted; a new epoch moves every network avatar to a new key.
  connect(&kit::AvatarImageCache::shared(), &kit::AvatarImageCache::pictureChanged, this, qOverload<>(&QWidget::update));
  // This listener captures the widget and, unlike the connection above, does not end with it, so
  // its handle is kept for the destructor.
  _avatarEpochListener = kit::avatarCacheEpoch().listen([this](const int&) { update(); });
}

GroupMembersList::~GroupMembersList() { kit::avatarCacheEpoch().unlisten(_avatarEpochListener); }

void GroupMembersList::setMembers(QStringList ids) {
  _ids = std::move(ids);
  // Made rows and the pressed row are held by index, and an index may mean another member in the
  // new list.
  _made.clear();
  _pressed.reset();
  setFixedHeight(int(_ids.size()) * kRowHeight);
  updateGeometry();
  update();
}

// Calls the builder for each made row, those kept beyond the view included, and stores only
// results that differ. Rows not made are left alone, as makeRow will build them from current data.
// The iterator stays in use across the builder call, so the builder must not make or drop rows.
int GroupMembersList::refreshMadeRows() {
  int changed = 0;
  for (auto it = _made.begin(); it != _made.end(); ++it) {
    GroupMemberRowData next = _build(_ids[it.key()]);
    if (next == it.value()) continue;
    it.value() = std::move(next);
    ++changed;
    ++_rowsMade;
    update(0, it.key() * kRowHeight, width(), kRowHeight);
    rowNameChanged(it.key());
  }
  return changed;
}

void GroupMembersList::refreshMember(const QString& userId) {
  const int index = int(_ids.indexOf(userId));
  const auto at = _made.find(index);
  // An unknown member gives index -1, which is not a key of the made rows; a known one without a
  // made row needs nothing yet.
  if (index < 0 || at == _made.end()) return;
  GroupMemberRowData next = _build(userId);
  if (next == at.value()) return;
  at.value() = std::move(next);
  ++_rowsMade;
  update(0, index * kRowHeight, width(), kRowHeight);
  rowNameChanged(index);
}

std::pair<int, int> GroupMembersList::visibleRows() const {
  const QRect shown = isVisible() ? visibleRegion().boundingRect() : QRect();
  if (shown.isEmpty() || _ids.isEmpty()) return {0, -1};
  // Both ends are inclusive and partly shown rows count: with y from 100 to 299 showing, the rows
  // are 100 / 56 = 1 to 299 / 56 = 5.
  return {std::max(0, shown.top() / kRowHeight), std::min(int(_ids.size()) - 1, shown.bottom() / kRowHeight)};
}

// The reference points into the hash, so it holds only until a row is next inserted or erased;
// paintEvent finishes with one row before it asks for another. The index must lie within the
// member list.
const GroupMemberRowData& GroupMembersList::makeRow(int row) {
  auto at = _made.find(row);
  if (at == _made.end()) {
    at = _made.insert(row, _build(_ids[row]));
    ++_rowsMade;
  }
  return at.value();
}

QString GroupMembersList::accessibleRowName(int row) {
  if (row < 0 || row >= _ids.size()) return {};
  const GroupMemberRowData& r = makeRow(row);
  return r.subtitle ? r.name + QStringLiteral(", ") + r.subtitle->text : r.name;
}

void GroupMembersList::tapRow(int row) {
  if (row >= 0 && row < _ids.size()) emit memberTapped(_ids[row]);
}

void GroupMembersList::rowNameChanged(int row) {
  if (!QAccessible::isActive()) return;
  const auto [first, last] = visibleRows();
  if (row < first || row > last) return;
  QAccessibleEvent event(this, QAccessible::NameChanged);
  // The child number must count as MembersListAccessible does: row 12 with row 10 first in view is
  // child 2.
  event.setChild(row - first);
  QAccessible::updateAccessibility(&event);
}

const GroupMemberRowData* GroupMembersList::madeRow(const QString& userId) const {
  const auto at = _made.constFind(int(_ids.indexOf(userId)));
  return at == _made.constEnd() ? nullptr : &at.value();
}

QSize GroupMembersList::sizeHint() const { return QSize(240, int(_ids.size()) * kRowHeight); }

std::optional<int> GroupMembersList::rowAt(int y) const {
  if (y < 0) return std::nullopt;
  const int row = y / kRowHeight;
  return row < _ids.size() ? std::optional<int>(row) : std::nullopt;
}

void GroupMembersList::paintEvent(QPaintEvent* event) {
  // The exposed part is what a scrolling parent shows of the list.
  const QRect shown = event->rect();
  const int first = std::max(0, shown.top() / kRowHeight);
  const int last = std::min(int(_ids.size()) - 1, shown.bottom() / kRowHeight);
  // Rows far from the shown ones are given up (a scrolled-away row is made again when it comes back).
  for (auto it = _made.begin(); it != _made.end();) {
    if (it.key() < first - kKeptRows || it.key() > last + kKeptRows) it = _made.erase(it);
    else ++it;
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const kit::ThemeData& theme = kit::ThemeData::of(this);
  const kit::TextStyle title = kit::listItemTitleStyle(this);
  const kit::TextStyle second = theme.text.bodySmall;
  const QColor ring = kit::ListColors::background(this);
  for (int i = first; i <= last; ++i) {
    // A row shown for the first time is built here, so the builder runs inside painting and has to
    // put off anything that would refresh the list.
    const GroupMemberRowData& r = makeRow(i);
    const qreal top = i * kRowHeight;
    if (_pressed && *_pressed == i) p.fillRect(QRectF(0, top, width(), kRowHeight), kit::withAlpha(theme.colors.primary, 0.08));
    kit::AvatarPaint avatar;
    avatar.url = r.avatarUrl.trimmed();
    avatar.name = r.avatarName;
    avatar.radius = kAvatarRadius;
    avatar.online = r.online;
    avatar.ringColor = ring;
    // The 40 px avatar is centred in the 56 px row, leaving 8 px above and below.
    kit::paintAvatar(p, QPointF(16, top + (kRowHeight - 2 * kAvatarRadius) / 2), avatar, theme);
    // Text starts at 16 + 40 + 12 = 68 and leaves 16 on the right, so a list 360 px wide gives it
    // 276.
    const qreal x = 16 + 2 * kAvatarRadius + 12;
    const qreal w = width() - x - 16;
    if (!r.subtitle) {
      kit::paintText(p, QRectF(x, top, w, kRowHeight), r.name, title, Qt::AlignLeft | Qt::AlignVCenter);
      continue;
    }
    // With two lines the name sits at the bottom of the upper 29 px and the second line starts at
    // 30, which keeps the pair close around the middle.
    const qreal mid = kRowHeight / 2.0;
    kit::paintText(p, QRectF(x, top, w, mid + 1), r.name, title, Qt::AlignLeft | Qt::AlignBottom);
    const QColor color = r.subtitle->online ? kOnlineGreen : theme.colors.onSurfaceVariant;
    kit::paintText(p, QRectF(x, top + mid + 2, w, mid - 2), r.subtitle->text, second.withColor(color),
                   Qt::AlignLeft | Qt::AlignTop);
  }
}

void GroupMembersList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  _pressed = rowAt(event->position().toPoint().y());
  if (_pressed) update(0, *_pressed * kRowHeight, width(), kRowHeight);
}

void GroupMembersList::mouseReleaseEvent(QMouseEvent* event) {
  // Cleared before the signal goes out, so a slot finds no press pending. The index still fits the
  // ids because setMembers drops the press together with the old list.
  const std::optional<int> pressed = std::exchange(_pressed, std::nullopt);
  if (!pressed) return;
  update(0, *pressed * kRowHeight, width(), kRowHeight);
  // Sliding to another row before letting go cancels the tap.
  if (event->button() == Qt::LeftButton && rowAt(event->position().toPoint().y()) == pressed) {
    emit memberTapped(_ids[*pressed]);
  }
}

void GroupMembersList::contextMenuEvent(QContextMenuEvent* event) {
  // A context menu request stands for the long press and does not pass through _pressed.
  if (const std::optional<int> row = rowAt(event->pos().y())) emit memberLongPressed(_ids[*row]);
}

}  // namespace app::people
