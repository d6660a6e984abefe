#pragma once
// What the composer's header banner shows, decided without painting: which
// banner by priority and its identity (a new identity cross-fades), the
// labels of attached files, the accuracy line of a location, the reply's
// sender name, the forward banner's title and subtitle and the recipient
// pills. Message summaries and sender names come through BannerPorts.

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "models/app_data.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "app_ui_kit/paint.h"
#include "ui/chat_detail_screen/composer/composer_targets.h"
#include "ui/message_lines/message_chip_summary.h"
#include "ui/user_pills/user_pills.h"

namespace app::composer {

enum class BannerKind { none, edit, share, reply, contact, file, location, forward };

struct BannerChoice {
  BannerKind kind = BannerKind::none;
  QString identity = QStringLiteral("none");
};
BannerChoice chooseComposerBanner(const ComposerTargets& targets);

// The MIME type of a file by its name's extension; "application/octet-stream" when unknown.
QString mimeTypeForPath(const QString& path);
// Images and videos show as a 56 px tile, anything else as the compact banner.
bool showsAsTile(const QString& mimeType);
QString attachFileCompactLabel(const AppLocalizations& l10n, const QString& mimeType);
QString attachFileDocLabel(const AppLocalizations& l10n, const QString& path, const QString& mimeType);
// The location tile's stand-in type (its tile shows a pin).
inline constexpr QStringView kLocationTileType = u"application/x-location";
// The compact thumbnail's icon when it is not a decoded image.
kit::Icon compactThumbIcon(const QString& mimeType);

// "±13 m" for an accuracy above 0 (rounded to whole metres), else none.
std::optional<QString> locationAccuracyLine(const AppLocalizations& l10n, double accuracy);
QString locationLabel(const AppLocalizations& l10n, const PickedLocation& location);

struct BannerPorts {
  std::function<MessageChipSummary(const ChatMessage&)> summarize;
  std::function<QString(const ChatMessage&)> forwardSenderName;
  std::function<QString(const QString& userId, const QString& fallback)> displayNameByUserId;

  // Over the saved state: the summary line with the two name resolvers
  // (those of the data alone when none are given), the forward sender's
  // name, and sender names by the same local sources as card-link names.
  static BannerPorts over(const AppData& data, const AppLocalizations& l10n, UserNameResolvers names = {});
};

// "Me" for an own message, else the resolved sender name, else the chat's title; none when all are empty.
std::optional<QString> replySenderName(const ChatMessage& message, const BannerPorts& ports,
                                       const AppLocalizations& l10n, const QString& chatTitle);

struct ForwardBannerText {
  QString title;
  QString subtitle;
  MessageChipSummary summary;  // one message: its icon and thumbnail
};
ForwardBannerText forwardBannerText(const ForwardSource& source, const BannerPorts& ports,
                                    const AppLocalizations& l10n);

struct RecipientPill {
  QString chatId;
  QString title;
  QString iconUrl;
};
// A pill per recipient that is a known chat, in order; a forward shows them
// from one recipient on, a share from two on (one recipient is this chat).
QList<RecipientPill> forwardRecipientPills(const ForwardSource& source, const QList<Chat>& chats);
QList<RecipientPill> shareRecipientPills(const ShareSource& share, const QList<Chat>& chats);

}  // namespace app::composer
