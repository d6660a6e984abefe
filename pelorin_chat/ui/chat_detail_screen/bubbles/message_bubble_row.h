#pragma once
// A message of the timeline drawn as a bubble: a row laid out once per
// revision and painted, not a widget tree. The four forms (deleted, jumbo
// emoji, media, regular) with the sender row and owner label, the group
// avatar, the reply quote, the forward card, the file and contact tiles, the
// body text, the reactions inside or under the bubble, the time row with its
// marks, and the selection frame.

#include <QHash>
#include <functional>
#include <QStringList>
#include <memory>
#include <optional>

#include "app_core_kit/clock.h"
#include "app_ui_kit/rich_text/text_span.h"
#include "models/chat_message.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/chat_detail_screen/bubbles/bubble_facts.h"
#include "ui/chat_detail_screen/bubbles/bubble_secret_look.h"
#include "ui/chat_detail_screen/bubbles/bubble_swipe.h"
#include "ui/chat_detail_screen/bubbles/sender_avatar.h"
#include "ui/chat_detail_screen/timeline/timeline_row.h"
#include "ui/file_tiles/file_message_tile.h"
#include "ui/message_actions/message_reaction_chips_row.h"
#include "ui/user_pills/contact_message_tile.h"
#include "ui/user_pills/user_pills.h"

namespace app {

// What the list gives a bubble besides the message.
struct MessageBubbleInputs {
  bool showSenderName = false;
  bool isGroupChat = false;
  QString senderName;
  QString senderAvatarUrl;
  QString chatTitle;
  QString chatIconUrl;
  // The member cache's entry of the sender (the avatar's fallbacks).
  std::optional<SenderDisplay> cachedSender;
  bool senderIsOwner = false;
  std::optional<ChatMessage> replyTarget;
  std::optional<ReplyMessageSnapshot> replySnapshot;
  QString replySenderName;
  QString replyToMessageId;
  bool isSelected = false;
  bool menuOpen = false;  // its message menu is open: the bubble is marked
  bool selectionMode = false;
  bool isPinned = false;
  bool chatInSecretMode = false;  // the chat is in the secret-mode set
  // The companion link's facts (armoured texts and container files); none: never paired.
  std::shared_ptr<const BubbleHvLink> hvLink;
  bool inChatPane = true;         // the desktop chat pane (480 px cap)
  bool mediaDownloading = false;  // the file's download is running
  QString accountUserId;
  QStringList avatarFolders;      // the app's data and cache folders

  // Animations and counting texts run on this clock; without one the bubble
  // is drawn at rest.
  Clock* clock = nullptr;
  // An own file message being sent: its upload, and whether it shows bytes.
  std::optional<BubbleUploadProgress> upload;
  bool uploadShowBytes = false;
  // The appear animation of a new bubble, from when it is first painted; the
  // first-paint times are kept by the list (rows are rebuilt).
  bool appear = false;
  QString appearKey;
  std::shared_ptr<QHash<QString, qint64>> appearStarts;
  // The flash after a jump: a new key restarts it from its start time.
  int flashKey = 0;
  qint64 flashStartMs = 0;
  qint64 flashDurationMs = 0;
  // The reaction chip highlighted after a jump to a reaction (its symbol; empty: none)
  // and the number of that highlight (a new one pulses again).
  QString flashReactionSymbol;
  int flashReactionSeq = 0;
  // The reaction chips, kept by the list across rebuilds so that they animate;
  // none: the bubble makes its own, at rest.
  std::shared_ptr<MessageReactionChipsRow> reactionChips;
  QString reactionUserId;  // the account's public id (marks own chips)
  std::function<std::optional<QPixmap>(const QString& userId, qreal size)> reactorAvatar;
  // The jump-back sidecar and how many reply jumps it can undo.
  bool jumpBack = false;
  int jumpBackDepth = 0;
  // The swipe to reply of the list (one bubble at a time).
  std::shared_ptr<const BubbleSwipe> swipe;
  // The screen's file tiles (their state and work); none: tiles at rest.
  FileTileHost* fileTiles = nullptr;
  // Users in the text as pills (none: as typed), and the user-info answers
  // that arrived so far (a bubble naming users is built again when it grows).
  std::shared_ptr<const UserPillState> userPills;
  int userPillAnswers = 0;
};

// Where a pointer landed on a bubble.
enum class BubbleHitPart { none, bubble, avatar, replyQuote, reaction, mediaMenu, checkSlot, jumpBack, link, fileTile, locationMap, contactTile, senderPill, hvRead, hvDecrypt };
struct BubbleHit {
  BubbleHitPart part = BubbleHitPart::none;
  QString reactionSymbol;
  std::optional<kit::SpanLink> link;  // a link in the body text
  std::function<void()> tileTap;      // what a tap on the file or contact tile or the forward's sender pill does
  bool tileMediaMenu = false;         // a secondary tap on the tile opens the media menu (a picture)
};

class MessageBubbleRow : public TimelineRow {
 public:
  MessageBubbleRow(ChatMessage message, MessageBubbleInputs inputs, std::shared_ptr<const AppLocalizations> texts);

  QString revision() const override;
  // The revision with the appear animation, the flash and the highlighted reaction.
  QString paintKey() const override;
  std::shared_ptr<const TimelineRowLayout> computeLayout(const TimelineRowEnvironment& env) const override;
  void paint(QPainter& painter, const QRectF& rect, const TimelineRowLayout& layout,
             const TimelineRowEnvironment& env) const override;
  bool hitTest(const QPointF& local, const TimelineRowLayout& layout) const override;
  qint64 nextFrameInMs(const TimelineRowLayout& layout) const override;

  // What a point (relative to the row's top left) lands on.
  BubbleHit hitAt(const QPointF& local, const TimelineRowLayout& layout) const;

  // Selecting the body text: the position nearest to a point (relative to the
  // row; none without a body text), the text between two positions as it
  // reads (emoji, pills and boxes as their text, line feeds) and the
  // rectangles that cover it, relative to the row.
  std::optional<int> bodyPositionAt(const QPointF& local, const TimelineRowLayout& layout) const;
  QString bodyTextBetween(int from, int to, const TimelineRowLayout& layout) const;
  QVector<QRectF> bodyRangeRects(int from, int to, const TimelineRowLayout& layout) const;

  const ChatMessage& message() const { return _m; }
  const MessageBubbleFacts& facts() const { return _facts; }
  BubbleForm form() const { return _form; }
  const MessageBubbleInputs& inputs() const { return _in; }
  // What the group avatar draws (empty beside own and one-to-one bubbles).
  const SenderDisplay& avatar() const { return _avatar; }
  // The reaction chips the bubble paints (none without reactions).
  const MessageReactionChipsRow* reactionChips() const { return _chips.get(); }
  // What an armoured text or a container file shows.
  const BubbleSecretLook& secretLook() const { return _secret; }

 private:
  ChatMessage _m;
  MessageBubbleInputs _in;
  std::shared_ptr<const AppLocalizations> _texts;
  MessageBubbleFacts _facts;
  BubbleForm _form;
  std::optional<FileMessageTile> _tile;  // the file's tile
  SenderDisplay _avatar;
  std::optional<ContactTileFacts> _contact;  // the shared contact, resolved
  std::shared_ptr<MessageReactionChipsRow> _chips;  // none without reactions
  BubbleSecretLook _secret;
  bool uploading() const;
  qint64 nowMs() const { return _in.clock ? _in.clock->monotonicMs() : 0; }
};

// The geometry of a laid out bubble, relative to the row (for tests and hit tests).
struct MessageBubbleGeometry {
  QRectF bubble;         // the bubble box (jumbo: the emoji and its time row)
  QRectF avatar;         // empty when there is none
  QRectF senderRow;
  QRectF replyQuote;
  QRectF checkSlot;      // selection mode only
  QRectF reactions;      // the chips' row, inside or under the bubble
  QVector<QPair<QString, QRectF>> chips;
  QRectF timeRow;
  QRectF mediaMenu;      // empty when there is none
  QRectF mediaBadge;     // the time badge over media
  QRectF uploadLabel;    // the upload progress before the time (own files being sent)
  QRectF jumpBack;       // the jump-back sidecar's circle
  QRectF jumpBackBadge;  // its depth badge (depth above 1)
  QRectF fileTile;       // the file's tile (a thumbnail, voice bubble or card); empty when none
  QRectF locationMap;    // a location's map; empty when none
  QRectF contactTile;    // the shared contact's pill; empty when none
  QRectF forwardCard;    // a forwarded message's card; empty when none
  QRectF hvPlaceholder;  // the particles hiding an armoured text; empty when none
  QRectF hvPill;         // the "Read" or "Decrypt" pill before the time; empty when none
  bool ownerLabel = false;
  bool reactionsInside = false;
  qreal jumboPx = 0;
};
// The geometry of a layout computed by a MessageBubbleRow.
const MessageBubbleGeometry& bubbleGeometry(const TimelineRowLayout& layout);

}  // namespace app
