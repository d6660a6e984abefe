#pragma once
// Users named inside message text (mention tokens, card links, the internal
// ids of missed-call quotes) resolved to a name and an avatar, and drawn as
// small inline pills that open the user's details sheet when tapped.
// Local sources come first (app contacts, one-to-one chats, the member
// cache), then the server's user info; a watched look-up asks the caller to
// rebuild when it arrives.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app_ui_kit/rich_text/text_span.h"
#include "app_ui_kit/theme.h"
#include "models/app_data.h"
#include "utils/message_markdown.h"
#include "vc_app_api/vc_app_people_records.h"

namespace app {

struct MentionUserDisplay {
  QString name;
  QString avatarUrl;  // empty when unknown
  bool operator==(const MentionUserDisplay&) const = default;
};

// What the resolvers read: the application data, the member cache and the
// user-info look-ups, with what a tap on a pill does.
struct UserPillState {
  AppData data;  // contacts and chats, in their stored order
  // The member cache's entry of a user id (name and avatar), none when absent.
  std::function<std::optional<std::pair<QString, QString>>(const QString& userId)> member;
  // The server's user info now: none while it loads or when it failed (the
  // look-up starts when it was never asked). `watch`: the caller is rebuilt
  // when it arrives.
  std::function<std::optional<vcapp::UserInfo>(const QString& userId, bool watch)> userInfoByExternalId;
  std::function<std::optional<vcapp::UserInfo>(qint64 internalId, bool watch)> userInfoByInternalId;
  // Only local sources: ids in decrypted secret-mode text never reach the server.
  bool localOnly = false;
  std::function<void(const QString& userId)> openUserSheet;
  // A shared contact's sheet: by its public id, else (empty id) by its
  // internal id; `onUserWithoutApp` runs when the user has no account in the app.
  std::function<void(const QString& userId, qint64 internalId, std::function<void()> onUserWithoutApp)> openContactSheet;
  // What the chat offers for a shared contact without the app (none: the sheet's own error).
  std::function<void()> onContactWithoutApp;
  // The colours of initials while an avatar loads.
  kit::ColorScheme colors = kit::ThemeData::light().colors;
  qreal pillFontSize = 12;  // the small body style
};

std::optional<MentionUserDisplay> lookupLocalUserDisplay(const UserPillState& state, const QString& userId);
MentionUserDisplay resolveMentionUserDisplay(const UserPillState& state, const QString& userId);
MentionUserDisplay watchMentionUserDisplay(const UserPillState& state, const QString& userId);
QString resolveMentionDisplayName(const UserPillState& state, const QString& userId);
// Without the id tail: empty when the user is not known.
QString resolveCardLinkDisplayName(const UserPillState& state, const QString& userId);
MentionUserDisplay resolveDisplayForUserInfo(const UserPillState& state, const std::optional<vcapp::UserInfo>& info);

// The two name resolvers of message summaries, search and re-edited text:
// mention names (the id's tail when unknown) and card-link names (empty when
// unknown), trimmed, over the pill state.
struct UserNameResolvers {
  UserNameResolver mention;
  UserNameResolver cardLink;
};
UserNameResolvers userNameResolvers(std::shared_ptr<const UserPillState> state);
// Over the application data alone: no member cache, no server look-up.
UserNameResolvers userNameResolvers(const AppData& data);

// Inline spans of a pill, none when the user cannot be drawn.
std::optional<kit::TextSpan> buildMentionInlineSpan(const QColor& color, const UserPillState& state,
                                                    const QString& userId);
std::optional<kit::TextSpan> buildCardLinkInlineSpan(const QColor& color, const UserPillState& state,
                                                     const QString& userId);
std::optional<kit::TextSpan> buildInternalUserInlineSpan(qint64 internalId, const UserPillState& state);

inline const QColor kMentionColor = QColor(0x32, 0x6A, 0xFB);

// The callbacks of message text shown in the app (bubbles, forward cards,
// the form wizard): a tapped link through the app's link guard, and with
// `pills`, mentions and card links as pills in `pillColor`. `pills` must
// outlive the span tree.
MessageSpanCallbacks messageTextCallbacks(const QColor& pillColor, const UserPillState* pills);

}  // namespace app
