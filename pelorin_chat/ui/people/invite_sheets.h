#pragma once
// The sheets around invitations by link: the share sheet for a named person
// (its hint and "Copy link"), the copy-or-send menu, and the invitation-sent
// sheet shown on the root navigator after the next frame.

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "models/contacts.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app::people {

enum class InviteLinkShareAction { copy, share };

// "Invitation sent at HH:mm", then "to" the trimmed address when there is
// one, then "In app" for the application channel.
QString inviteSentSubtitle(const AppLocalizations& t, InviteChannel channel, const QString& address, const QDateTime& sentAt);

QCoro::Task<std::optional<InviteLinkShareAction>> showInviteLinkShareSheet(QWidget* context, QString name);
QCoro::Task<std::optional<InviteLinkShareAction>> showInviteLinkActionMenu(QWidget* context);
// Shown after the next frame on the root navigator, not awaited.
void scheduleInviteSentBottomSheet(InviteChannel channel, QString name, QString address, QDateTime sentAt);

}  // namespace app::people
