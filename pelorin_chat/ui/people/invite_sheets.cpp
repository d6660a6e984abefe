#include "ui/people/invite_sheets.h"

#include <QHBoxLayout>
#include <QPointer>

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/shell/shell_slots.h"

namespace app::people {

QString inviteSentSubtitle(const AppLocalizations& t, InviteChannel channel, const QString& address, const QDateTime& sentAt) {
  QString line = t.sentInvitation() + QLatin1Char(' ') + t.historyAtTime(sentAt.toString(QStringLiteral("HH:mm")));
  if (!address.trimmed().isEmpty()) line += QLatin1Char(' ') + t.historyToAddress(address.trimmed());
  if (channel == InviteChannel::application) line += QLatin1Char(' ') + t.openInApp();
  return line;
}

namespace {

// The name (two lines at most), an optional subtitle, the initials avatar and the hint.
QList<QWidget*> inviteHead(QWidget* context, const QString& name, const QString& subtitle) {
  const AppLocalizations t = textsFor(context);
  auto* title = new kit::StyledLabel(name, kit::StyledLabel::Role::custom, Qt::AlignCenter, 2);
  title->setStyle([](const QWidget* w) { return kit::nameStyle(w); });
  QList<QWidget*> parts{title};
  if (!subtitle.isEmpty()) {
    auto* sub = new kit::StyledLabel(subtitle, kit::StyledLabel::Role::bodySmall, Qt::AlignCenter);
    sub->setObjectName(QStringLiteral("InviteSentSubtitle"));
    parts << kit::gap(4) << sub;
  }
  auto* avatarArea = new QWidget;
  avatarArea->setFixedHeight(168);
  auto* al = new QHBoxLayout(avatarArea);
  al->addWidget(kit::buildAsyncAvatar(context, QString(), name, 72), 0, Qt::AlignCenter);
  parts << kit::gap(12) << avatarArea << kit::gap(12)
        << new kit::StyledLabel(t.inviteLinkHint(), kit::StyledLabel::Role::bodyMedium, Qt::AlignCenter);
  return parts;
}

}  // namespace

QCoro::Task<std::optional<InviteLinkShareAction>> showInviteLinkShareSheet(QWidget* context, QString name) {
  kit::WidgetBuilder body = [name](QWidget* parent) -> QWidget* {
    QList<QWidget*> parts = inviteHead(parent, name, QString());
    auto* copy = new kit::SecondaryButton(
        kit::SecondaryButton::Options{.label = textsFor(parent).copyLink(), .icon = kit::Icon::copy});
    copy->setObjectName(QStringLiteral("InviteCopyLink"));
    copy->setOnPressed([copy] { kit::closeRoute(copy, int(InviteLinkShareAction::copy)); });
    parts << kit::gap(12) << copy;
    return new kit::AppBottomSheetBody(kit::column(parts), QMargins(16, 8, 16, 16));
  };
  auto showing = kit::showAppBottomSheet<int>(context, body, kit::AppSheetOptions{});
  const std::optional<int> chosen = co_await showing;
  if (!chosen) co_return std::nullopt;
  co_return *chosen == int(InviteLinkShareAction::copy) ? InviteLinkShareAction::copy : InviteLinkShareAction::share;
}

QCoro::Task<std::optional<InviteLinkShareAction>> showInviteLinkActionMenu(QWidget* context) {
  const AppLocalizations t = textsFor(context);
  const QList<kit::MenuEntry> entries = {
      kit::AppBottomSheetMenuItem(kit::Icon::copy, t.copyLink(), [](QWidget* row) { kit::closeRoute(row, 0); }),
      kit::AppBottomSheetMenuItem(kit::Icon::share, t.shareSendLink(), [](QWidget* row) { kit::closeRoute(row, 1); }),
  };
  kit::WidgetBuilder menu = [entries](QWidget*) { return new kit::AppBottomSheetMenu(entries); };
  auto choosing = kit::showAppBottomSheet<int>(context, menu, kit::AppSheetOptions{});
  const std::optional<int> chosen = co_await choosing;
  if (!chosen) co_return std::nullopt;
  // Any member after copy counts as share.
  co_return *chosen == 0 ? InviteLinkShareAction::copy : InviteLinkShareAction::share;
}

void scheduleInviteSentBottomSheet(InviteChannel channel, QString name, QString address, QDateTime sentAt) {
  QMetaObject::invokeMethod(qApp, [channel, name, address, sentAt] {
    QWidget* root = appNavigator().data();
    if (!root) return;
    kit::openAppBottomSheet(root, [channel, name, address, sentAt](QWidget* parent) -> QWidget* {
      const AppLocalizations t = textsFor(parent);
      QList<QWidget*> parts = inviteHead(parent, name, inviteSentSubtitle(t, channel, address, sentAt));
      auto* close = new kit::SecondaryButton(t.close());
      close->setOnPressed([close] { kit::closeRoute(close); });
      parts << kit::gap(12) << close;
      return new kit::AppBottomSheetBody(kit::column(parts), QMargins(16, 8, 16, 16));
    }, kit::AppSheetOptions{});
  }, Qt::QueuedConnection);
}

}  // namespace app::people
