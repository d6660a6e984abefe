#pragma once
// What the message bubble's layout, painting and hit testing share: the
// row's measures, the fonts made once per size and the laid-out bubble.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <memory>
#include <optional>

#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/bubbles/bubble_location_map.h"
#include "ui/chat_detail_screen/bubbles/bubble_paint.h"
#include "ui/chat_detail_screen/bubbles/bubble_rich_body.h"
#include "ui/chat_detail_screen/bubbles/bubble_text.h"
#include "ui/chat_detail_screen/bubbles/forward_origin_card.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/file_tiles/file_tile_host.h"

namespace app::bubble_row_detail {

inline constexpr qreal kPadX = 12, kPadY = 10, kMarginY = 4;
inline constexpr qreal kAvatar = 28, kAvatarGap = 6, kFreeRight = 32;
inline constexpr qreal kSelectionIndent = 8, kCheck = 22, kCheckGap = 8;
inline constexpr qreal kMark = 13, kDelivery = 16;
inline constexpr qreal kSidecar = 36, kSidecarGap = 8;

// Fonts are made once per size, weight and slant: building and resolving a
// font for every piece of every bubble is most of a layout's cost otherwise.
QFont fontOf(const TimelineRowEnvironment& env, qreal size, int weight = 400, bool italic = false, bool emoji = false);

struct Palette {
  QColor fill, text, secondary, listSecondary, error;
};

enum class CardKind { none, forward, file, contact };

// The upload an incoming forward's bytes are fetched by: its own forward meta's.
std::optional<qint64> forwardUploadOverride(const ChatMessage& m, const MessageBubbleFacts& facts);

struct BubbleLayout : TimelineRowLayout {
  MessageBubbleGeometry g;
  Palette pal;
  BodyText body;  // the text, laid out at its width
  std::shared_ptr<kit::RichParagraph> rich;  // the text when its markdown shows more than plain text
  QPointF bodyAt;
  QFont bodyFont, smallFont, nameFont, timeFont;
  PaintedLine time, edited, deleted, jumbo, senderName, owner, upload, jumpBackDepth;
  qreal ownerW = 0;
  PaintedLine replyName, replyText;
  CardKind card = CardKind::none;
  QRectF cardRect;
  QRectF media;  // picture, video or map
  std::optional<FileMessageTile> tile;  // the file's tile in the bubble's text colour
  std::shared_ptr<const FileTileLayout> tileLayout;
  std::optional<ContactMessageTile> contact;  // the shared contact's pill
  std::optional<ForwardOriginCard> forward;  // a forwarded message's card
  bool mediaInset = false;
  bool clip = false;  // something reaches the bubble's rounded edge
  QRectF locationName;
  PaintedLine locationText;
  qreal chipScale = 1;
  QFont pillFont;  // the "Read" or "Decrypt" pill's label
  QString pillLabel;
};

}  // namespace app::bubble_row_detail
