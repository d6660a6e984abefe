#include "ui/people/group_member_row.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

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
  // Pictures arrive after the rows were painted; a new epoch moves every network avatar to a new key.
  connect(&kit::AvatarImageCache::shared(), &kit::AvatarImageCache::pictureChanged, this, qOverload<>(&QWidget::update));
  _avatarEpochListener = kit::avatarCacheEpoch().listen([this](const int&) { update(); });
}

GroupMembersList::~GroupMembersList() { kit::avatarCacheEpoch().unlisten(_avatarEpochListener); }

void GroupMembersList::setMembers(QStringList ids) {
  _ids = std::move(ids);
  _made.clear();
  _pressed.reset();
  setFixedHeight(int(_ids.size()) * kRowHeight);
  updateGeometry();
  update();
}

int GroupMembersList::refreshMadeRows() {
  int changed = 0;
  for (auto it = _made.begin(); it != _made.end(); ++it) {
    GroupMemberRowData next = _build(_ids[it.key()]);
    if (next == it.value()) continue;
    it.value() = std::move(next);
    ++changed;
    ++_rowsMade;
    update(0, it.key() * kRowHeight, width(), kRowHeight);
  }
  return changed;
}

void GroupMembersList::refreshMember(const QString& userId) {
  const int index = int(_ids.indexOf(userId));
  const auto at = _made.find(index);
  if (index < 0 || at == _made.end()) return;
  GroupMemberRowData next = _build(userId);
  if (next == at.value()) return;
  at.value() = std::move(next);
  ++_rowsMade;
  update(0, index * kRowHeight, width(), kRowHeight);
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
    auto at = _made.find(i);
    if (at == _made.end()) {
      at = _made.insert(i, _build(_ids[i]));
      ++_rowsMade;
    }
    const GroupMemberRowData& r = at.value();
    const qreal top = i * kRowHeight;
    if (_pressed && *_pressed == i) p.fillRect(QRectF(0, top, width(), kRowHeight), kit::withAlpha(theme.colors.primary, 0.08));
    kit::AvatarPaint avatar;
    avatar.url = r.avatarUrl.trimmed();
    avatar.name = r.avatarName;
    avatar.radius = kAvatarRadius;
    avatar.online = r.online;
    avatar.ringColor = ring;
    kit::paintAvatar(p, QPointF(16, top + (kRowHeight - 2 * kAvatarRadius) / 2), avatar, theme);
    const qreal x = 16 + 2 * kAvatarRadius + 12;
    const qreal w = width() - x - 16;
    if (!r.subtitle) {
      kit::paintText(p, QRectF(x, top, w, kRowHeight), r.name, title, Qt::AlignLeft | Qt::AlignVCenter);
      continue;
    }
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
  const std::optional<int> pressed = std::exchange(_pressed, std::nullopt);
  if (!pressed) return;
  update(0, *pressed * kRowHeight, width(), kRowHeight);
  if (event->button() == Qt::LeftButton && rowAt(event->position().toPoint().y()) == pressed) {
    emit memberTapped(_ids[*pressed]);
  }
}

void GroupMembersList::contextMenuEvent(QContextMenuEvent* event) {
  if (const std::optional<int> row = rowAt(event->pos().y())) emit memberLongPressed(_ids[*row]);
}

}  // namespace app::people
