#pragma once
// The one-line summary of a message that the chat list, reply and forward
// chips, search results, copies and prints show: a text, the glyph and
// thumbnail of the content kind, and the kind's emoji prefix.

#include <QString>
#include <optional>

#include "models/chat_message.h"
#include "models/message_meta.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "utils/mention_parser.h"

namespace app {

enum class MessageChipGlyph { missedCall, photo, movie, playArrow, playCircle, file, pdf, textDocument, place, person };

// What a chip's thumbnail shows: exactly one of a video, an image, a
// location or a glyph.
struct MessageChipThumbSpec {
  enum class Kind { video, image, location, icon };
  Kind kind = Kind::icon;
  std::optional<FileMessageMeta> file;  // video and image
  std::optional<LocationMessageMeta> location;
  MessageChipGlyph icon = MessageChipGlyph::file;

  static MessageChipThumbSpec ofVideo(const FileMessageMeta& meta) { return {Kind::video, meta, std::nullopt}; }
  static MessageChipThumbSpec ofImage(const FileMessageMeta& meta) { return {Kind::image, meta, std::nullopt}; }
  static MessageChipThumbSpec ofLocation(const LocationMessageMeta& meta) { return {Kind::location, std::nullopt, meta}; }
  static MessageChipThumbSpec ofIcon(MessageChipGlyph glyph) { return {Kind::icon, std::nullopt, std::nullopt, glyph}; }
};

struct MessageChipSummary {
  std::optional<MessageChipGlyph> icon;  // none for plain text
  QString text;
  std::optional<MessageChipThumbSpec> thumb;  // none for plain text and call lines
  QString emoji;                              // "" for plain text and missing or deleted targets

  // The chat list's form: the emoji, a blank and the text; the text alone without emoji.
  QString textWithEmoji() const { return emoji.isEmpty() ? text : emoji + QLatin1Char(' ') + text; }
};

// The call line of a system message, or none when it is no missed call.
std::optional<QString> missedCallSystemText(const AppLocalizations& texts, const std::optional<SystemMessageMeta>& meta,
                                            bool isMe);

// The glyph of a file that is neither picture nor video.
MessageChipGlyph iconForMessageChipMime(const QString& contentType);

// `isMe`: the current user sent the message (only call lines differ).
MessageChipSummary summarizeMessageContent(const AppLocalizations& texts, const std::optional<QString>& meta,
                                           const UserNameResolver& resolveCardLinkName,
                                           const UserNameResolver& resolveMentionName, const QString& text,
                                           const std::optional<QString>& type, bool isMe = false);

// The summary of a reply or forward target: the message when it is in the
// store, the snapshot the reply carries, either or neither.
MessageChipSummary summarizeMessageForChip(const AppLocalizations& texts, const ChatMessage* message,
                                           const std::optional<ReplyMessageSnapshot>& snapshot,
                                           const UserNameResolver& resolveMentionName = {},
                                           const UserNameResolver& resolveCardLinkName = {});

}  // namespace app
