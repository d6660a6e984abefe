#pragma once
// What a bubble shows for a text or a file that the companion encryption app
// encrypted: the bubble's secret look decided from the companion link's
// facts, the particle placeholder that hides an armoured text outside secret
// mode, the lock mark before a decrypted text, and the "Read" and "Decrypt"
// pills beside the time in secret mode.

#include <QColor>
#include <QFont>
#include <QPolygonF>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app_ui_kit/rich_text/text_span.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/bubbles/bubble_facts.h"

class QPainter;

namespace app {

// The companion link's facts that the bubbles of one chat read.
struct BubbleHvLink {
  bool linked = false;
  bool partnerKnown = false;  // the chat's partner has a companion address
  std::function<std::optional<QString>(const QString& armored)> plaintextOf;  // the cached decryption
  std::function<bool(qint64 uploadId)> fileDecrypted;                         // a decrypted copy is cached
  // Asks the companion to decrypt an armoured text (once per built bubble).
  std::function<void(const QString& messageId, const QString& armored)> autoDecrypt;
};

enum class ArmoredBody { text, placeholder, plaintext };
struct BubbleSecretLook {
  ArmoredBody body = ArmoredBody::text;  // the armoured text itself, hidden, or decrypted
  QString plaintext;
  bool readPill = false;     // an armoured text in secret mode, not decrypted yet
  bool decryptPill = false;  // a container file in secret mode without its decrypted copy
  bool autoDecrypt = false;  // the bubble asks the companion to decrypt its text
  bool operator==(const BubbleSecretLook&) const = default;
};
// Outside secret mode an armoured text hides behind the placeholder when the
// link is paired and the partner has an address; in secret mode, paired, it
// shows its cached plaintext, or its armoured text with the "Read" pill while
// the companion is asked; unpaired it shows as it is.
BubbleSecretLook bubbleSecretLookOf(const ChatMessage& message, const MessageBubbleFacts& facts, const BubbleHvLink& link);

// The particle placeholder: 200 × 30 px, one cycle every 1,800 ms.
inline constexpr qreal kHvPlaceholderWidth = 200, kHvPlaceholderHeight = 30;
inline constexpr qint64 kHvPlaceholderCycleMs = 1800;
// Six buckets of points: 600 on a line 200 px wide at y 0, 444 on a line
// 148 px wide at y 18, from a generator seeded with 42 (every placeholder
// shows the same pattern).
const std::array<QPolygonF, 6>& hvPlaceholderBuckets();
// Each bucket circles by a pixel and pulses with its own phase at `t` (0 to 1).
void paintHvPlaceholder(QPainter& painter, const QPointF& topLeft, const QColor& colour, qreal t);

// The lock mark before a decrypted text: 13 px in the text colour at 60 %,
// then 4 px, centred on the first line; it reads as nothing when selected.
std::shared_ptr<kit::InlineBox> hvLockMarkBox(const QColor& textColour);

// The pills beside the time of a secret-mode bubble.
enum class HvPill { read, decrypt };
inline constexpr qreal kHvPillGapAfter = 10;
QSizeF hvPillSize(HvPill pill, const QFont& labelFont, const QString& label);
void paintHvPill(QPainter& painter, const QRectF& box, HvPill pill, const QFont& labelFont, const QString& label);

}  // namespace app
