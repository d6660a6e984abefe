#pragma once
// What a message bubble decides before it lays anything out: the facts it
// derives from the message, its form, its width, its delivery mark, where its
// reactions go, whether it shrinks to its widest part, and the texts of the
// system chip. Pure functions, tested without painting.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/chat_message.h"
#include "models/message_meta.h"
#include "utils/jumbo_emoji.h"

namespace app {

class AppLocalizations;

struct MessageBubbleFacts {
  bool own = false;
  bool forward = false;
  std::optional<FileMessageMeta> file;
  std::optional<LocationMessageMeta> location;
  std::optional<ContactMessageMeta> contact;
  bool hasText = false;
  QString locationName;  // trimmed; empty when absent
  bool armored = false;
  bool containerFile = false;
  bool secretChat = false;  // only for an armored text or a container file
  bool media = false;
  QString shownText;
  bool plain = false;
  bool reply = false;  // the message names a replied-to message
};

// `chatInSecretMode`: the message's chat is in the account's secret-mode set.
MessageBubbleFacts deriveBubbleFacts(const ChatMessage& message, bool chatInSecretMode);

enum class BubbleForm { deleted, jumbo, media, regular };
BubbleForm bubbleFormOf(const ChatMessage& message, const MessageBubbleFacts& facts);

// The widest a bubble may be in a chat content of that width.
qreal bubbleMaxWidth(qreal contentWidth, bool inChatPane, bool table = false);

// The grapheme clusters of the trimmed text.
int graphemeCount(const QString& text);
// 56, 44 or 36 px for one, two or more clusters.
int jumboFontSize(const QString& text);

// The (start, length) of each emoji cluster of a text, for the emoji font.
QVector<QPair<int, int>> emojiRanges(const QString& text);

enum class DeliveryMark { none, failed, sending, read, delivered, sent };
DeliveryMark deliveryMarkOf(const ChatMessage& message);

// Whether the reaction chips go inside the bubble (else 2 px under it).
bool reactionsInside(BubbleForm form, const MessageBubbleFacts& facts);

// Whether a regular bubble shrinks to its widest part. `senderIsOwner` is the
// owner flag of the bubble's sender.
bool shrinksToWidest(const ChatMessage& message, const MessageBubbleFacts& facts, bool senderIsOwner);

// Whether an avatar address may be loaded: http(s) always; anything else only
// when it names a file inside one of the app's own folders (data, cache).
// Other local and UNC paths fall back to initials.
bool avatarAddressUsable(const QString& address, const QStringList& ownFolders);
// One or two initials of a name (first letters of its first two words).
QString avatarInitials(const QString& name);

// The name of a system message's actor: the user info's trimmed name for a
// user id of 1 or more, else the meta's trimmed name, else empty.
using UserNameLookup = std::function<QString(qint64 internalUserId)>;
QString resolveActorName(const SystemMessageMeta& meta, const UserNameLookup& lookup);
// The text of a system chip.
QString systemChipText(const ChatMessage& message, const std::optional<SystemMessageMeta>& meta,
                       const AppLocalizations& texts, const UserNameLookup& lookup);

// The opacity of sending dot i (0, 1, 2) at the repeating value t (0 to 1
// every 900 ms): 0.3 + 0.7 × the dot's brightness, so a light runs across.
qreal sendingDotOpacity(qreal t, int i);

// "1.2 / 3.4 MB": both amounts in the unit of the total.
QString formatSentOfTotal(qint64 sent, qint64 total);

// A file message's upload as its bubble shows it.
struct BubbleUploadProgress {
  std::optional<qint64> processingSinceMicros;  // the server is processing the file since
  qint64 sent = 0;
  qint64 total = 0;
  bool operator==(const BubbleUploadProgress&) const = default;
};
// "processing mm:ss" since the start (whole minutes, at least two digits).
QString processingElapsedText(qint64 sinceMicros, qint64 nowMicros, const AppLocalizations& texts);
// The upload label: empty without a total; the processing time once the
// server processes; else "uploaded" with sent / total (showBytes) or the percentage.
QString uploadProgressText(const BubbleUploadProgress& progress, bool showBytes, qint64 nowMicros,
                           const AppLocalizations& texts);

// The appear animation of a new bubble at t (0 to 1 over 380 ms).
struct BubbleAppear {
  qreal opacity = 1;
  qreal shiftDown = 0;  // px
  qreal scale = 1;      // about the bubble's bottom corner on its side
};
BubbleAppear bubbleAppearAt(qreal t);
constexpr qint64 kBubbleAppearMs = 380;

// The opacity of the flash over a bubble after a jump, `elapsed` into its `duration`.
qreal anchorFlashOpacity(qint64 elapsedMs, qint64 durationMs);

}  // namespace app
