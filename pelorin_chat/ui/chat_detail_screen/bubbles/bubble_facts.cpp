/*
 * Turns a chat message into the facts and small decisions its bubble is drawn from: content kind,
 * form, width, delivery mark, system chip text, upload text and animation values.
 * deriveBubbleFacts comes first; bubbleFormOf, reactionsInside and shrinksToWidest decide from its
 * result. The emoji helpers split text into grapheme clusters, through ICU where it is built in
 * and Qt's boundary finder otherwise, and the jumbo font size follows from the cluster count. The
 * functions keep no changing state: clock values, the name lookup and localized texts come in as
 * arguments. avatarAddressUsable is the one that asks the file system.
 */
#include "ui/chat_detail_screen/bubbles/bubble_facts.h"

#include <QDir>
#include <QEasingCurve>
#include <QFileInfo>
#include <QUrl>
#include <cmath>

#include "domain/hv/hv_helpers.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "utils/message_markdown.h"

#ifdef PELORIN_HAVE_ICU
#include <unicode/uchar.h>
#else
#include <QTextBoundaryFinder>
#endif

namespace app {

// The kinds are tried in the order forward, file, location, contact, and a match stops the later
// ones, so at most one of them is set. The form and layout functions rely on that.
MessageBubbleFacts deriveBubbleFacts(const ChatMessage& message, bool chatInSecretMode) {
  MessageBubbleFacts f;
  const ChatMessageFields& m = *message;
  f.own = m.isMe;
  f.forward = m.type == QStringLiteral("forward") || m.forwardedMessage != nullptr;
  if (!f.forward) f.file = FileMessageMeta::tryParse(m.meta);
  if (!f.forward && !f.file) f.location = LocationMessageMeta::tryParse(m.meta);
  if (!f.forward && !f.file && !f.location) f.contact = ContactMessageMeta::tryParse(m.meta);
  f.hasText = !m.text.trimmed().isEmpty();
  if (f.location && f.location->name) f.locationName = f.location->name->trimmed();
  f.armored = hvLooksArmored(m.text);
  // An optimistic file does not count as a container, whatever its name looks like.
  f.containerFile = f.file && !f.file->isOptimistic() && hvLooksHvfFilename(f.file->filename);
  f.secretChat = (f.armored || f.containerFile) && chatInSecretMode;
  f.media = f.location.has_value() || (f.file && (f.file->isImage() || f.file->isVideo()));
  f.shownText = m.text;
  // A message without text and with an unknown declared type shows the type's name instead of an
  // empty bubble: blank text with the type "poll" gives "poll". Known types have their own content
  // and keep the empty text.
  if (m.text.trimmed().isEmpty()) {
    static const QStringList kKnown = {"text", "file", "location", "contact", "forward"};
    const std::optional<QString> declared = readDeclaredMetaType(m.meta);
    if (declared && !declared->isEmpty() && !kKnown.contains(*declared)) f.shownText = *declared;
  }
  // A location stays plain here, unlike a file or a contact; its bubble gets the media form, which
  // looks at hasText and locationName instead.
  f.plain = !f.forward && !f.file && !f.contact;
  const std::optional<ReplyMessageMeta> reply = ReplyMessageMeta::tryParse(m.meta);
  // Reply meta with a blank message id points nowhere and does not count as a reply.
  f.reply = reply && !reply->messageId.trimmed().isEmpty();
  return f;
}

// The order decides. Deleted comes first, since such a message may still carry media or emoji.
// Jumbo needs a message of emoji alone that has not been edited; an edited one falls through to
// the regular form.
BubbleForm bubbleFormOf(const ChatMessage& message, const MessageBubbleFacts& facts) {
  if (message->status == ChatMessageStatus::deleted) return BubbleForm::deleted;
  if (!facts.media && !facts.forward && !facts.file && !facts.contact && !facts.reply &&
      message->status != ChatMessageStatus::updated && isJumboEmojiText(message->text))
    return BubbleForm::jumbo;
  if (facts.media) return BubbleForm::media;
  return BubbleForm::regular;
}

// A table gets 92 % and no cap; other bubbles get 75 %, at most 480 in the chat pane. For a
// content width of 1000 that is 920, 480 in the pane and 750 elsewhere.
qreal bubbleMaxWidth(qreal contentWidth, bool inChatPane, bool table) {
  if (table) return contentWidth * 0.92;
  const qreal w = contentWidth * 0.75;
  return inChatPane ? std::min<qreal>(w, 480) : w;
}

namespace {

bool isBlank(const QString& cluster) { return cluster.trimmed().isEmpty(); }

#ifdef PELORIN_HAVE_ICU
// The first code point decides for the whole cluster, so joined sequences and skin tones follow
// their base character. The cluster must not be empty; the caller filters blank ones out first.
bool clusterIsEmoji(const QString& cluster) {
  const char32_t first = cluster.at(0).isHighSurrogate() && cluster.size() > 1
                             ? QChar::surrogateToUcs4(cluster.at(0), cluster.at(1))
                             : cluster.at(0).unicode();
  if (u_hasBinaryProperty(UChar32(first), UCHAR_EXTENDED_PICTOGRAPHIC)) return true;
  if (u_hasBinaryProperty(UChar32(first), UCHAR_REGIONAL_INDICATOR)) return true;
  return cluster.contains(QChar(0x20E3));  // a keycap: 1️⃣, #️⃣
}

QVector<QPair<int, int>> clusterBounds(const QString& text) { return graphemeClusterBounds(text); }
#else
// Without ICU's properties, fixed code point ranges stand in for them, so the result can differ
// from the ICU build for characters at the edges.
bool clusterIsEmoji(const QString& cluster) {
  const char32_t c = cluster.at(0).isHighSurrogate() && cluster.size() > 1
                         ? QChar::surrogateToUcs4(cluster.at(0), cluster.at(1))
                         : cluster.at(0).unicode();
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) ||
         c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 || (c >= 0x2190 && c <= 0x21FF) ||
         (c >= 0x2300 && c <= 0x23FF) || cluster.contains(QChar(0x20E3));
}

QVector<QPair<int, int>> clusterBounds(const QString& text) {
  QVector<QPair<int, int>> out;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  // The finder starts at 0 and returns -1 after the last boundary, so the pairs cover the text
  // without gaps, as UTF-16 start and end.
  for (qsizetype end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary())
    if (end > start) out.append({int(start), int(end)});
  return out;
}
#endif

// The non-blank grapheme clusters of the trimmed text.
QStringList clustersOf(const QString& text) {
  QStringList out;
  const QString trimmed = text.trimmed();
  // The bounds refer to the trimmed copy, so the pieces must be cut from that copy and not from
  // the original text.
  for (const auto& [start, end] : clusterBounds(trimmed)) {
    const QString cluster = trimmed.mid(start, end - start);
    if (!isBlank(cluster)) out.append(cluster);
  }
  return out;
}

// Whether a text may hold an emoji at all (a quick test before the cluster walk).
bool mayHoldEmoji(const QString& text) {
  for (const QChar c : text)
    if (c.isHighSurrogate() || (c.unicode() >= 0x2190 && c.unicode() <= 0x2BFF) || c.unicode() == 0x00A9 ||
        c.unicode() == 0x00AE || c.unicode() == 0x203C || c.unicode() == 0x2049)
      return true;
  return false;
}

}  // namespace

// Returns start and length, while clusterBounds gives start and end: in "a😀" the bounds (1, 3)
// become the range (1, 2). Offsets are UTF-16 units of the untrimmed text.
QVector<QPair<int, int>> emojiRanges(const QString& text) {
  QVector<QPair<int, int>> out;
  if (!mayHoldEmoji(text)) return out;
  for (const auto& [start, end] : clusterBounds(text)) {
    const QString cluster = text.mid(start, end - start);
    if (!isBlank(cluster) && clusterIsEmoji(cluster)) out.append({start, end - start});
  }
  return out;
}

int graphemeCount(const QString& text) { return int(clustersOf(text).size()); }

int jumboFontSize(const QString& text) {
  const int n = graphemeCount(text);
  // One cluster gives 56, two give 44 and three or more 36; a text with no clusters also gets 56.
  return n <= 1 ? 56 : n == 2 ? 44 : 36;
}

// The local send status is asked before the state, so a failed or still running send shows even if
// the state says otherwise. An own message with none of these marks counts as sent.
DeliveryMark deliveryMarkOf(const ChatMessage& message) {
  if (!message->isMe) return DeliveryMark::none;
  if (message->localSendStatus == LocalSendStatus::failed) return DeliveryMark::failed;
  if (message->localSendStatus == LocalSendStatus::sending) return DeliveryMark::sending;
  if (message->state == ChatMessageState::read) return DeliveryMark::read;
  if (message->state == ChatMessageState::delivered) return DeliveryMark::delivered;
  return DeliveryMark::sent;
}

bool reactionsInside(BubbleForm form, const MessageBubbleFacts& facts) {
  switch (form) {
    case BubbleForm::deleted:
    case BubbleForm::jumbo:
      return false;
    case BubbleForm::media:
      // A picture without a caption and a location without a name have no text area to hold the
      // reactions, so they go outside.
      return facts.hasText || !facts.locationName.isEmpty();
    case BubbleForm::regular:
      return facts.plain || facts.hasText;
  }
  return false;
}

bool shrinksToWidest(const ChatMessage& message, const MessageBubbleFacts& facts, bool senderIsOwner) {
  const bool sendingFile = facts.file && message->localSendStatus == LocalSendStatus::sending;
  // An own message is a candidate in special cases only; one from someone else is a candidate in
  // any case. The checks at the end can still rule it out.
  const bool candidate = !facts.own || senderIsOwner || sendingFile || (facts.file && facts.hasText) ||
                         facts.armored || facts.containerFile;
  if (!candidate) return false;
  const auto pictureOrVideo = [](const std::optional<FileMessageMeta>& f) { return f && (f->isImage() || f->isVideo()); };
  bool hasPicture = pictureOrVideo(facts.file);
  // A forwarded message has no file of its own in the facts, so a picture inside it is looked up
  // here.
  if (const ChatMessage* fwd = message.forwarded()) hasPicture = hasPicture || pictureOrVideo(FileMessageMeta::tryParse((*fwd)->meta));
  return !MessageMarkdown::containsTable(facts.shownText) && !MessageMarkdown::containsList(facts.shownText) && !hasPicture;
}

// Accepts a web address with a host, or an existing file whose real location is inside one of the
// given folders; anything else is refused.
bool avatarAddressUsable(const QString& address, const QStringList& ownFolders) {
  const QString a = address.trimmed();
  if (a.isEmpty()) return false;
  const QUrl url(a);
  const QString scheme = url.scheme().toLower();
  if ((scheme == u"http" || scheme == u"https") && !url.host().isEmpty()) return true;
  QString path = a;
  if (scheme == u"file") {
    if (!url.host().isEmpty()) return false;  // file://server/share is a network path
    path = url.toLocalFile();
  } else if (scheme.size() > 1) {
    return false;  // any other scheme (one letter is a Windows drive)
  }
  // Comes before QFileInfo, which would otherwise ask the network for the file.
  if (path.startsWith(u"\\\\") || path.startsWith(u"//")) return false;  // UNC
  const QFileInfo info(QDir::fromNativeSeparators(path));
  if (!info.isAbsolute() || !info.isFile()) return false;
  // The canonical path has links and ".." resolved, so a link inside an own folder is judged by
  // its target.
  const QString canonical = info.canonicalFilePath();
  for (const QString& folder : ownFolders) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    // A folder that does not exist has an empty canonical path, and "" + "/" would match any
    // absolute Unix path. The added slash keeps "/data/pics-old" from counting as inside
    // "/data/pics".
    if (!root.isEmpty() && canonical.startsWith(root + QLatin1Char('/'))) return true;
  }
  return false;
}

// Takes the first letter of the first two words: "north sea port" gives "NS", a single word one
// letter, and a blank name "?".
QString avatarInitials(const QString& name) {
  const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QString out;
  for (const QString& w : words) {
    if (out.size() >= 2) break;
    out += w.at(0).toUpper();
  }
  return out.isEmpty() ? QStringLiteral("?") : out;
}

// The looked-up name wins over the one stored in the message. A missing id, an id below 1, an
// empty lookup or a blank answer falls back to the stored name, which may be empty too.
QString resolveActorName(const SystemMessageMeta& meta, const UserNameLookup& lookup) {
  if (meta.userId && *meta.userId >= 1 && lookup) {
    const QString name = lookup(*meta.userId).trimmed();
    if (!name.isEmpty()) return name;
  }
  return meta.name ? meta.name->trimmed() : QString();
}

// Joined and pinned chips go from the most specific text to the most general: with the actor's
// name, then the message's own text, then a generic phrase. Missed calls ignore the own text.
// Other types show their text, else the type, else "system".
QString systemChipText(const ChatMessage& message, const std::optional<SystemMessageMeta>& meta,
                       const AppLocalizations& texts, const UserNameLookup& lookup) {
  const QString ownText = message->text.trimmed();
  if (meta && meta->isJoinedChat()) {
    const QString actor = resolveActorName(*meta, lookup);
    if (!actor.isEmpty()) return texts.chatMemberJoined(actor);
    return ownText.isEmpty() ? texts.chatMemberJoinedUnknown() : ownText;
  }
  if (meta && meta->type == u"message_pinned") {
    const QString actor = resolveActorName(*meta, lookup);
    const QString pinned = meta->text ? meta->text->trimmed() : QString();
    if (!actor.isEmpty() && !pinned.isEmpty()) return texts.systemMessagePinned(actor, pinned);
    if (!actor.isEmpty()) return texts.systemMessagePinnedNoText(actor);
    return ownText.isEmpty() ? texts.pinnedMessage() : ownText;
  }
  if (meta && meta->isMissedCall()) {
    if (message->isMe) return meta->isBusy() ? texts.systemOutgoingCallBusy() : texts.systemOutgoingCallNoAnswer();
    return meta->isVideo() ? texts.systemMissedVideoCall() : texts.systemMissedCall();
  }
  if (!ownText.isEmpty()) return ownText;
  if (meta && !meta->type.isEmpty()) return meta->type;
  return QStringLiteral("system");
}

// The dots run a third of a cycle apart, and floor() wraps a negative phase back into 0 to 1. The
// opacity rises from 0.3 to 1 and falls again: at t = 0.5 dot 0 has phase 0.5 and opacity 1, dot 1
// has phase 0.167 and about 0.53.
qreal sendingDotOpacity(qreal t, int i) {
  qreal phase = t - i / 3.0;
  phase -= std::floor(phase);
  const qreal b = std::clamp<qreal>(1 - std::abs(2 * phase - 1), 0, 1);
  return 0.3 + 0.7 * b;
}

// The total picks the unit and both numbers use it, so they stay comparable: 524288 of 1572864
// gives "0.5 / 1.5 MB". Values under 100 get one decimal, except in plain bytes.
QString formatSentOfTotal(qint64 sent, qint64 total) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
  double s = double(sent), t = double(total);
  int unit = 0;
  while (t >= 1024 && unit < 3) {
    t /= 1024;
    s /= 1024;
    ++unit;
  }
  const auto number = [unit](double v) { return QString::number(v, 'f', v < 100 && unit > 0 ? 1 : 0); };
  return number(s) + QStringLiteral(" / ") + number(t) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString processingElapsedText(qint64 sinceMicros, qint64 nowMicros, const AppLocalizations& texts) {
  // A clock that went backwards counts as 0. Minutes are not folded into hours: 75.9 s gives
  // "01:15" and an hour "60:00".
  const qint64 seconds = std::max<qint64>(0, nowMicros - sinceMicros) / 1'000'000;
  const QString elapsed = QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  return texts.uploadStageProcessing(elapsed);
}

QString uploadProgressText(const BubbleUploadProgress& progress, bool showBytes, qint64 nowMicros,
                           const AppLocalizations& texts) {
  // Without a known total there is nothing to show, and the division below would have no valid
  // divisor. Processing is checked next, because by then the sent bytes say nothing about the time
  // left.
  if (progress.total <= 0) return {};
  if (progress.processingSinceMicros) return processingElapsedText(*progress.processingSinceMicros, nowMicros, texts);
  if (showBytes) return texts.uploadStageUploaded(formatSentOfTotal(progress.sent, progress.total));
  const double share = std::clamp(double(progress.sent) / double(progress.total), 0.0, 1.0);
  return texts.uploadStageUploaded(QString::number(qRound(share * 100)) + QLatin1Char('%'));
}

// At t = 0 the values are 0, 16 and 0.4, at t = 1 they are 1, 0 and 1. The first is already full
// at t = 0.6, and the third overshoots 1 on the way because of OutBack.
BubbleAppear bubbleAppearAt(qreal t) {
  t = std::clamp<qreal>(t, 0, 1);
  const QEasingCurve outCubic(QEasingCurve::OutCubic), outBack(QEasingCurve::OutBack);
  return {std::clamp<qreal>(t / 0.6, 0, 1), (1 - outCubic.valueForProgress(t)) * 16, 0.4 + 0.6 * outBack.valueForProgress(t)};
}

qreal anchorFlashOpacity(qint64 elapsedMs, qint64 durationMs) {
  // Also keeps a zero duration out of the division below. A negative elapsed time counts as the
  // start, with the full 0.18.
  if (durationMs <= 0 || elapsedMs >= durationMs) return 0;
  const qreal t = std::clamp<qreal>(qreal(std::max<qint64>(0, elapsedMs)) / durationMs, 0, 1);
  // Fades fast at first: halfway through the duration OutCubic is at 0.875, which leaves 0.18 x
  // 0.125 = 0.0225.
  return 0.18 * (1 - QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t));
}

}  // namespace app
