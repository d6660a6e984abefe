/*
 * Works out the strings, delivery mark, counters and minimum height of one chat-list row from
 * plain data, with no widget involved. chatRowTexts is the full path: it settles the row mode
 * first, then the time and mark, then the subtitle, where the first matching case wins. The
 * preview and subtitle helpers also work alone, and the chat search filters by the subtitle they
 * build, so the text it matches is the text a search row shows.
 */
#include "ui/home/chat_row_texts.h"

#include <algorithm>

#include "app_ui_kit/cards.h"
#include "app_ui_kit/time_labels.h"
#include "ui/message_lines/message_chip_summary.h"

namespace app::home {

QString resolveChatListItemMode(const std::optional<QString>& stored) {
  if (stored && *stored == QLatin1String("twoLine")) return QStringLiteral("twoLine");
  return QStringLiteral("threeLine");
}

bool isGroupOrChannel(ChatType type) {
  return type == ChatType::privateGroup || type == ChatType::publicGroup || type == ChatType::privateChannel ||
         type == ChatType::publicChannel;
}

bool isMultiUserType(ChatType type) { return isGroupOrChannel(type) || type == ChatType::service; }

namespace {
// One line of text: line breaks become spaces.
QString oneLine(QString text) {
  // Each break character becomes its own space, so the length stays the same: "a\r\nb" turns into
  // "a", two spaces, "b".
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return text;
}

}  // namespace

QString chatListItemPreviewText(const Chat& chat, const AppLocalizations& texts, const UserNameResolver& resolveName) {
  const QString meta = chat->lastMessageMeta;
  // Empty metadata is passed on as no value, so the summary does not get an empty string to
  // interpret.
  return summarizeMessageContent(texts, meta.isEmpty() ? std::nullopt : std::optional<QString>(meta), resolveName,
                                 resolveName, chat->lastMessage, chat->lastMessageType, chat->lastMessageIsMe)
      .textWithEmoji();
}

QString chatListItemSubtitle(const Chat& chat, const AppLocalizations& texts, const UserNameResolver& resolveName) {
  const QString preview = chatListItemPreviewText(chat, texts, resolveName);
  // The check for an empty preview keeps a bare "Me: " from appearing. One-to-one and service
  // chats get no prefix even for own messages.
  if (chat->lastMessageIsMe && !preview.isEmpty() && isGroupOrChannel(chat->type)) {
    return texts.chatListMePrefix() + QStringLiteral(": ") + preview;
  }
  return preview;
}

QString typingLabel(const ChatRowInput& input, const ChatRowContext& context) {
  const AppLocalizations& t = context.texts;
  if (!isMultiUserType(input.chat->type) || input.typingUserIds.isEmpty()) return t.chatTyping();
  QStringList ids(input.typingUserIds.begin(), input.typingUserIds.end());
  // A QSet has no fixed order; sorting gives the same typers the same label on every call.
  std::sort(ids.begin(), ids.end());
  return formatTypingLabel(t, context.typingNames, ids).value_or(t.chatTyping());
}

QList<TextPiece> searchHighlights(const QString& text, const QString& query) {
  QList<TextPiece> out;
  if (query.trimmed().isEmpty()) return out;
  // The query is trimmed but the text is not, so the returned offsets fit only the exact string
  // passed in.
  for (const kit::HighlightRun& run : kit::highlightRuns(text, query.trimmed())) {
    if (run.highlighted) out.append({int(run.start), int(run.length)});
  }
  return out;
}

ChatRowTexts chatRowTexts(const ChatRowInput& input, const ChatRowContext& context) {
  const Chat& chat = input.chat;
  const AppLocalizations& t = context.texts;
  const UserNameResolver resolveName = [&context](const QString& id) {
    // Calling an empty std::function throws, hence the test; an unknown user resolves to an empty
    // name.
    const std::optional<QString> name = context.nameOf ? context.nameOf(id) : std::nullopt;
    return name.value_or(QString());
  };
  ChatRowTexts r;
  const bool twoLine = resolveChatListItemMode(input.rowMode) == QLatin1String("twoLine");
  r.subtitleLines = twoLine ? 1 : 2;
  r.minHeight = twoLine ? 60 : 72;
  r.title = chat->title;
  r.unreadCount = std::max(0, chat->unreadCount);
  r.reactionCount = std::max(0, chat->unreadReactionCount);
  const bool hasLast = chat.hasLastMessage();
  // Needed before the mark is chosen: a shown draft hides the delivery mark, while the time of the
  // last message stays.
  const bool draftShown = input.draft && input.draft->isNotEmpty();
  if (hasLast) {
    r.time = kit::formatChatListItemTime(chat->lastMessageAt.toQDateTime(), context.now, context.localeName);
    if (!draftShown && chat->lastMessageIsMe) {
      switch (chat->lastMessageState) {
        case ChatMessageState::undefined:
        case ChatMessageState::created: r.mark = DeliveryMark::single; break;
        case ChatMessageState::delivered: r.mark = DeliveryMark::doubleGrey; break;
        case ChatMessageState::read: r.mark = DeliveryMark::doubleGreen; break;
      }
    }
  }
  // Typing wins over a draft only in the subtitle. With both present the row shows the typing
  // label on one line, still without a mark, because the draft was counted above.
  if (input.typing) {
    r.kind = SubtitleKind::typing;
    r.body = typingLabel(input, context);
    r.subtitleLines = 1;
  } else if (draftShown) {
    r.kind = SubtitleKind::draft;
    // Trimming only decides whether there is text to show. A blank text leaves the prefix alone
    // without its colon; otherwise the body is the untrimmed draft put on one line.
    const QString text = input.draft->text.trimmed();
    if (text.isEmpty()) {
      r.prefix = t.chatListDraftPrefix();
      r.subtitleLines = 1;
    } else {
      r.prefix = t.chatListDraftPrefix() + QStringLiteral(": ");
      r.body = oneLine(input.draft->text);
    }
  } else if (!hasLast) {
    r.kind = SubtitleKind::noMessages;
    r.body = t.noMessages();
  } else if (!input.searchQuery.trimmed().isEmpty()) {
    r.kind = SubtitleKind::searchHit;
    // The own prefix stays inside the body here, unlike in the next case, so the body is the same
    // string the search filter compared.
    r.body = chatListItemSubtitle(chat, t, resolveName);
  } else if (chat->lastMessageIsMe && isGroupOrChannel(chat->type)) {
    r.kind = SubtitleKind::ownPrefix;
    r.prefix = t.chatListMePrefix() + QStringLiteral(": ");
    r.body = chatListItemPreviewText(chat, t, resolveName);
  } else {
    r.kind = SubtitleKind::preview;
    r.body = chatListItemSubtitle(chat, t, resolveName);
  }
  return r;
}

}  // namespace app::home
