/*
 * Resolves user ids to a name and an avatar and wraps the result in tappable inline pills. The
 * resolvers share one chain: local data, then the server's user info, then, for mentions, the tail
 * of the id. The span builders watch their look-ups, so a pill first drawn from an id tail, or not
 * drawn at all, can be built again when the answer comes. An empty name means the user is unknown.
 */
#include "ui/user_pills/user_pills.h"

#include "ui/links/link_guard.h"
#include "ui/user_pills/user_pill_boxes.h"

namespace app {

namespace {

// The chain reaches the server through this function, so the localOnly test here is what keeps its
// ids on the device.
std::optional<vcapp::UserInfo> externalUserInfo(const UserPillState& state, const QString& id, bool watch) {
  if (state.localOnly || !state.userInfoByExternalId) return std::nullopt;
  return state.userInfoByExternalId(id, watch);
}

// `watch` asks for a rebuild when the answer arrives; `idTail` picks between a piece of the id and
// an empty result for an unknown user.
MentionUserDisplay resolveCommon(const UserPillState& state, const QString& userId, bool watch, bool idTail) {
  const QString id = userId.trimmed();
  if (id.isEmpty()) return {};
  if (std::optional<MentionUserDisplay> local = lookupLocalUserDisplay(state, id)) return *local;
  if (const std::optional<vcapp::UserInfo> info = externalUserInfo(state, id, watch)) {
    // User info without a name counts as unknown, and its avatar is dropped with it.
    const QString name = info->name.value_or(QString()).trimmed();
    if (!name.isEmpty()) return {name, info->avatar.value_or(QString())};
  }
  if (!idTail) return {};
  // "user_123456" becomes "123456", while an id of six characters or fewer is shown whole.
  return {id.size() <= 6 ? id : id.right(6), QString()};
}

// `readsAs` is kept apart from the drawn name because selected text can differ from it: a mention
// shows the name but reads with an "@" in front.
kit::TextSpan userPillSpan(const UserPillState& state, const QString& userId, const MentionUserDisplay& display,
                           const QColor& color, const QString& readsAs) {
  SenderInlinePill::Look look;
  look.color = color;
  look.name = display.name;
  look.avatarUrl = display.avatarUrl;
  look.userId = userId;
  look.readsAs = readsAs;
  look.colors = state.colors;
  look.fontSize = state.pillFontSize;
  // The tap captures copies of the callback and the id, so it does not reach back into `state`.
  if (state.openUserSheet) look.onTap = [open = state.openUserSheet, userId] { open(userId); };
  return kit::TextSpan::ofBox(std::make_shared<SenderInlinePill>(std::move(look)));
}

}  // namespace

// `userId` must come in trimmed, since it is compared with trimmed stored ids. An entry with a
// blank name is passed over, so a later source can still supply one.
std::optional<MentionUserDisplay> lookupLocalUserDisplay(const UserPillState& state, const QString& userId) {
  for (const PelorinContact& contact : state.data.pelorinContacts)
    if (contact.id.trimmed() == userId && !contact.name.trimmed().isEmpty())
      return MentionUserDisplay{contact.name, contact.avatarUrl};
  for (const Chat& chat : state.data.chats) {
    // The title of a larger chat names the group and not a participant, so only the two one-to-one
    // types count.
    if ((chat->type != ChatType::personal && chat->type != ChatType::p2P) || chat->title.trimmed().isEmpty()) continue;
    for (const QString& participant : chat->participantIds)
      if (participant.trimmed() == userId) return MentionUserDisplay{chat->title, chat->iconUrl};
  }
  if (state.member)
    if (const auto member = state.member(userId); member && !member->first.trimmed().isEmpty())
      return MentionUserDisplay{member->first.trimmed(), member->second};
  return std::nullopt;
}

// Does not watch: an answer that arrives later causes no rebuild on behalf of this caller.
MentionUserDisplay resolveMentionUserDisplay(const UserPillState& state, const QString& userId) {
  return resolveCommon(state, userId, false, true);
}

MentionUserDisplay watchMentionUserDisplay(const UserPillState& state, const QString& userId) {
  return resolveCommon(state, userId, true, true);
}

QString resolveMentionDisplayName(const UserPillState& state, const QString& userId) {
  return resolveMentionUserDisplay(state, userId).name;
}

QString resolveCardLinkDisplayName(const UserPillState& state, const QString& userId) {
  return resolveCommon(state, userId, false, false).name;
}

// Starts no look-up, as the info is already at hand. Local names still win over it, so a user is
// called the same here as in mentions.
MentionUserDisplay resolveDisplayForUserInfo(const UserPillState& state, const std::optional<vcapp::UserInfo>& info) {
  if (!info) return {};
  const QString id = info->id.value_or(QString()).trimmed();
  if (!id.isEmpty())
    if (std::optional<MentionUserDisplay> local = lookupLocalUserDisplay(state, id)) return *local;
  return {info->name.value_or(QString()).trimmed(), info->avatar.value_or(QString())};
}

// Each resolver holds the shared pointer and so keeps the state alive. The trim is needed because
// contact and chat names are returned as stored.
UserNameResolvers userNameResolvers(std::shared_ptr<const UserPillState> state) {
  return {[state](const QString& userId) { return resolveMentionDisplayName(*state, userId).trimmed(); },
          [state](const QString& userId) { return resolveCardLinkDisplayName(*state, userId).trimmed(); }};
}

UserNameResolvers userNameResolvers(const AppData& data) {
  auto state = std::make_shared<UserPillState>();
  state->data = data;
  // The state is private to the resolvers and has no look-up functions set; the flag makes the
  // local-only rule explicit.
  state->localOnly = true;
  return userNameResolvers(std::move(state));
}

std::optional<kit::TextSpan> buildMentionInlineSpan(const QColor& color, const UserPillState& state,
                                                    const QString& userId) {
  const MentionUserDisplay display = watchMentionUserDisplay(state, userId);
  if (display.name.isEmpty()) return std::nullopt;
  return userPillSpan(state, userId.trimmed(), display, color, QLatin1Char('@') + display.name);
}

// No id tail here: an unknown user gives no span, and the watch lets the pill appear once the
// answer is in.
std::optional<kit::TextSpan> buildCardLinkInlineSpan(const QColor& color, const UserPillState& state,
                                                     const QString& userId) {
  const MentionUserDisplay display = resolveCommon(state, userId, true, false);
  if (display.name.isEmpty()) return std::nullopt;
  return userPillSpan(state, userId.trimmed(), display, color, display.name);
}

std::optional<kit::TextSpan> buildInternalUserInlineSpan(qint64 internalId, const UserPillState& state) {
  if (!state.userInfoByInternalId || internalId <= 0) return std::nullopt;
  const std::optional<vcapp::UserInfo> info = state.userInfoByInternalId(internalId, true);
  if (!info) return std::nullopt;
  const QString id = info->id.value_or(QString()).trimmed();
  // The pill's tap opens the sheet by the public id, so info without one gives no pill.
  if (id.isEmpty()) return std::nullopt;
  const MentionUserDisplay display = resolveDisplayForUserInfo(state, info);
  if (display.name.isEmpty()) return std::nullopt;
  return userPillSpan(state, id, display, kMentionColor, display.name);
}

MessageSpanCallbacks messageTextCallbacks(const QColor& pillColor, const UserPillState* pills) {
  MessageSpanCallbacks callbacks;
  callbacks.onLinkTap = [](const kit::SpanLink& link) {
    LinkGuard::instance().tap(link.target, link.label, link.handWritten);
  };
  // Without `pills` both builders stay unset and only link taps are handled.
  if (!pills) return callbacks;
  // The state is read each time a span is built, so changes made to it in the meantime take
  // effect.
  callbacks.mentionSpanBuilder = [pills, pillColor](const QString& id, const kit::SpanStyle&) {
    return buildMentionInlineSpan(pillColor, *pills, id);
  };
  callbacks.cardLinkSpanBuilder = [pills, pillColor](const QString& id, const kit::SpanStyle&) {
    return buildCardLinkInlineSpan(pillColor, *pills, id);
  };
  return callbacks;
}

}  // namespace app
