#include "ui/people/group_member_row.h"

#include <QPainter>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/realtime/last_activity.h"

namespace app::people {

namespace {
const QColor kOnlineGreen = QColor::fromRgba(0xFF2FA84F);
}  // namespace

std::optional<MemberSubtitle> memberSubtitle(const AppLocalizations& t, bool isMe, bool online,
                                             const std::optional<QDateTime>& lastSeen, const QDateTime& now) {
  if (isMe) return std::nullopt;
  if (online) return MemberSubtitle{t.onlineNow(), true};
  if (lastSeen) return MemberSubtitle{formatLastActivity(t, *lastSeen, now), false};
  return std::nullopt;
}

GroupMemberRow::GroupMemberRow(QString name, QWidget* avatar, std::optional<MemberSubtitle> subtitle)
    : kit::ContactRow(QString(), avatar), _name(std::move(name)), _subtitle(std::move(subtitle)) {
  setAccessibleName(_subtitle ? _name + QStringLiteral(", ") + _subtitle->text : _name);
}

void GroupMemberRow::paintEvent(QPaintEvent* event) {
  kit::ContactRow::paintEvent(event);  // the row without its name
  QPainter p(this);
  const QWidget* avatar = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  const int avatarWidth = avatar ? avatar->width() : 0;
  const qreal x = 16 + avatarWidth + 12;
  const qreal w = width() - x - 16;
  const kit::TextStyle title = kit::listItemTitleStyle(this);
  if (!_subtitle) {
    kit::paintText(p, QRectF(x, 0, w, height()), _name, title, Qt::AlignLeft | Qt::AlignVCenter);
    return;
  }
  const kit::ThemeData& theme = kit::ThemeData::of(this);
  const qreal mid = height() / 2.0;
  kit::paintText(p, QRectF(x, 0, w, mid + 1), _name, title, Qt::AlignLeft | Qt::AlignBottom);
  const QColor color = _subtitle->online ? kOnlineGreen : theme.colors.onSurfaceVariant;
  kit::paintText(p, QRectF(x, mid + 2, w, mid - 2), _subtitle->text, theme.text.bodySmall.withColor(color),
                 Qt::AlignLeft | Qt::AlignTop);
}

}  // namespace app::people
