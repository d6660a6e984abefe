/*
 * Reduces a message to what a small chip shows: one line of text, and where they apply a glyph, a
 * thumbnail and an emoji. The chip entry point first settles missing and deleted messages, then
 * merges the snapshot with the live message and hands the result to the content function. That one
 * tries a missed call, then the parsed metadata, then the bare type, and last the text itself. The
 * first match returns, so the order of the checks is the order of precedence.
 */
#include "ui/message_lines/message_chip_summary.h"

#include "utils/message_markdown.h"

namespace app {

namespace {
// For chips with a thumbnail; those without one are built directly. The emoji arrives as UTF-8
// bytes.
MessageChipSummary summary(MessageChipGlyph glyph, const QString& text, const MessageChipThumbSpec& thumb,
                           const char* emoji) {
  return MessageChipSummary{glyph, text, thumb, QString::fromUtf8(emoji)};
}

// The first line of the flattened text that is not blank, trimmed.
QString firstPlainLine(const QString& text) {
  // Stripping comes before the search, so a line made only of markup can turn out blank and be
  // passed over. With no markup, a blank line followed by "  Hi " gives "Hi".
  const QString plain = MessageMarkdown::strip(text);
  for (const QString& line : plain.split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    if (!t.isEmpty()) return t;
  }
  return QString();
}
}  // namespace

// The caller's side hears whether the line was busy or nobody answered; the called side hears
// whether it was a video call. None for anything but a missed call, so that the summary can go on
// to its other cases.
std::optional<QString> missedCallSystemText(const AppLocalizations& texts, const std::optional<SystemMessageMeta>& meta,
                                            bool isMe) {
  if (!meta || !meta->isMissedCall()) return std::nullopt;
  if (isMe) return meta->isBusy() ? texts.systemOutgoingCallBusy() : texts.systemOutgoingCallNoAnswer();
  return meta->isVideo() ? texts.systemMissedVideoCall() : texts.systemMissedCall();
}

// The comparison is case-sensitive. For example text/plain gives the text document, while
// application/zip and an empty type give the plain file.
MessageChipGlyph iconForMessageChipMime(const QString& contentType) {
  if (contentType.startsWith(QLatin1String("video/"))) return MessageChipGlyph::playCircle;
  if (contentType.startsWith(QLatin1String("audio/"))) return MessageChipGlyph::playArrow;
  if (contentType == QLatin1String("application/pdf")) return MessageChipGlyph::pdf;
  if (contentType.startsWith(QLatin1String("text/"))) return MessageChipGlyph::textDocument;
  return MessageChipGlyph::file;
}

MessageChipSummary summarizeMessageContent(const AppLocalizations& texts, const std::optional<QString>& meta,
                                           const UserNameResolver& resolveCardLinkName,
                                           const UserNameResolver& resolveMentionName, const QString& text,
                                           const std::optional<QString>& type, bool isMe) {
  using Thumb = MessageChipThumbSpec;
  // Lower-cased so that "File" and "file" match alike; a missing type becomes empty and matches no
  // case below.
  const QString kind = type.value_or(QString()).toLower();
  // A system message that is not a missed call falls through and is summarized like the rest.
  if (kind == QLatin1String("system")) {
    if (const std::optional<QString> line = missedCallSystemText(texts, SystemMessageMeta::tryParse(meta), isMe)) {
      return MessageChipSummary{MessageChipGlyph::missedCall, *line, std::nullopt, QStringLiteral("📞")};
    }
  }
  QString resolved = text;
  // Each step works on the result of the one before: mentions, then card links, then the bare ids
  // still left. An empty resolver skips its step and leaves that markup in the text.
  if (resolveMentionName) resolved = MentionParser::renderPlain(resolved, resolveMentionName);
  if (resolveCardLinkName) {
    resolved = MessageMarkdown::renderCardLinksPlain(resolved, resolveCardLinkName);
    resolved = MessageMarkdown::renderBareUserIdsPlain(resolved, resolveCardLinkName);
  }
  // A caption reads as its first line without markdown, as a text does.
  const QString caption = firstPlainLine(resolved);
  auto orCaption = [&](const QString& fallback) { return caption.isEmpty() ? fallback : caption; };

  // Metadata outranks the type: a message whose file metadata parses is shown as a file whatever
  // its type says.
  if (const std::optional<FileMessageMeta> file = FileMessageMeta::tryParse(meta)) {
    if (file->isImage()) return summary(MessageChipGlyph::photo, orCaption(texts.attachNewPhoto()), Thumb::ofImage(*file), "📷");
    if (file->isVideo()) return summary(MessageChipGlyph::movie, orCaption(texts.attachNewVideo()), Thumb::ofVideo(*file), "🎬");
    if (file->isAudio()) {
      return summary(MessageChipGlyph::playArrow, orCaption(texts.replyContentAudio()),
                     Thumb::ofIcon(MessageChipGlyph::playArrow), "🎧");
    }
    // The caption wins over the file name, and the name over the general label; a name of only
    // spaces counts as none.
    const QString name = file->filename.trimmed();
    return summary(MessageChipGlyph::file, orCaption(name.isEmpty() ? texts.selectFile() : name),
                   Thumb::ofIcon(iconForMessageChipMime(file->contentType)), "📎");
  }
  if (const std::optional<LocationMessageMeta> location = LocationMessageMeta::tryParse(meta)) {
    return summary(MessageChipGlyph::place, orCaption(texts.replyContentLocation()), Thumb::ofLocation(*location), "📍");
  }
  if (const std::optional<ContactMessageMeta> contact = ContactMessageMeta::tryParse(meta)) {
    // A contact shows its name, never the caption. A blank name with id 42 becomes "#42".
    const QString name = contact->userName.trimmed().isEmpty()
                             ? QStringLiteral("#") + QString::number(contact->userId)
                             : contact->userName;
    return summary(MessageChipGlyph::person, name, Thumb::ofIcon(MessageChipGlyph::person), "👤");
  }
  // Reached when no metadata parsed, so the type alone picks the chip and the thumbnail can only
  // be an icon.
  if (kind == QLatin1String("file")) {
    return summary(MessageChipGlyph::file, orCaption(texts.selectFile()), Thumb::ofIcon(MessageChipGlyph::file), "📎");
  }
  if (kind == QLatin1String("location")) {
    return summary(MessageChipGlyph::place, orCaption(texts.replyContentLocation()), Thumb::ofIcon(MessageChipGlyph::place),
                   "📍");
  }
  // Text that is blank, or blank once its markup is stripped, gets the unavailable label, so the
  // chip is not left empty.
  const QString line = resolved.isEmpty() ? QString() : firstPlainLine(resolved);
  return MessageChipSummary{std::nullopt, line.isEmpty() ? texts.replyOriginalUnavailable() : line, std::nullopt, QString()};
}

MessageChipSummary summarizeMessageForChip(const AppLocalizations& texts, const ChatMessage* message,
                                           const std::optional<ReplyMessageSnapshot>& snapshot,
                                           const UserNameResolver& resolveMentionName,
                                           const UserNameResolver& resolveCardLinkName) {
  if (!message && !snapshot) return MessageChipSummary{std::nullopt, texts.replyOriginalUnavailable(), std::nullopt, QString()};
  // Checked before the snapshot is read, so that a quoted copy does not bring back the text of a
  // deleted message.
  if (message && (*message)->status == ChatMessageStatus::deleted) {
    return MessageChipSummary{std::nullopt, texts.messageDeleted(), std::nullopt, QString()};
  }
  QString text;
  // Text and metadata are chosen separately: a snapshot with text but empty metadata keeps its
  // text and takes the live message's metadata.
  if (snapshot && !snapshot->text.isEmpty()) text = snapshot->text;
  else if (message) text = (*message)->text;
  std::optional<QString> meta;
  if (snapshot && !snapshot->meta.isEmpty()) meta = snapshot->meta;
  else if (message) meta = (*message)->meta;
  std::optional<QString> type;
  // Unlike the two above, the snapshot's type is taken whenever there is a snapshot.
  if (snapshot) type = snapshot->type;
  else if (message) type = (*message)->type;
  // The card link resolver goes before the mention resolver here, the reverse of this function's
  // own parameters. Both have the same type, so the compiler would not notice a swap. With isMe
  // false, a missed call gets the called side's wording.
  return summarizeMessageContent(texts, meta, resolveCardLinkName, resolveMentionName, text, type, false);
}

}  // namespace app
