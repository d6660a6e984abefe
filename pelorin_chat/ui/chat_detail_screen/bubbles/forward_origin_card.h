#pragma once
// The card a forwarded message carries in its bubble, as a painted piece of
// the bubble row: a header (the mirrored reply arrow, "Forwarded from" and
// the author's pill, or "Forwarded message" when no author is known) over
// the source message's content: the map of a location, the file's tile, the
// shared contact's tile, and its text. The bubble gives the source message
// (when the store holds it), its colours and the width (its content width
// less 24); the card does the rest.
//
// The file is the same tile a file bubble shows, on the screen's tile host
// (its taps open, play or show the media menu through the host); the contact
// is the same pill. The text is the source's message markdown in a rich
// paragraph (mentions and card links as user pills when the host gives their
// state; a tapped link goes through the app's link guard, as in bubbles).

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app_ui_kit/rich_text/rich_paragraph.h"
#include "models/app_data.h"
#include "models/chat_message.h"
#include "models/message_meta.h"
#include "ui/file_tiles/file_message_tile.h"
#include "ui/user_pills/contact_message_tile.h"

class QPainter;

namespace kit {
struct ThemeData;
}

namespace app {

class AppLocalizations;
class FileTileHost;
struct UserPillState;
class SenderInlinePill;

struct ForwardSenderInfo {
  QString name;
  QString avatarUrl;
};

struct ForwardOriginInputs {
  std::optional<ChatMessage> message;  // the forwarded source message
  QColor textColor;
  QColor bubbleColor;
  qreal width = 0;
  std::optional<qint64> uploadIdOverride;  // from the forwarding message's own forward meta
  // The file tile's key and the screen's tiles, which open the file and show
  // its media menu; none: the tile at rest.
  QString tileKey;
  FileTileHost* fileTiles = nullptr;
  bool ignoresPointer = false;  // multi-select: the card takes no pointer input
  bool hvEncryptedChat = false;
  // What the server told about a user so far (the host looks it up and lays
  // the card out again when the answer arrives), or none.
  std::function<std::optional<ForwardSenderInfo>(const QString& userId)> userInfo;
  std::function<void(const QString& userId)> onOpenUser;  // the user sheet, with its loading overlay
  std::function<void(const LocationMessageMeta& location)> onOpenMaps;
  // Users in the text as pills in the text colour, and the shared contact's
  // sources; none: as typed, the contact by its stored name.
  std::shared_ptr<const UserPillState> userPills;
};

// The file a forwarded source shares, under the upload id the forward names.
std::optional<FileMessageMeta> forwardedFileMeta(const ChatMessage& source, std::optional<qint64> uploadIdOverride);
// The location, read when the source shares no file.
std::optional<LocationMessageMeta> forwardedLocation(const ChatMessage& source);
// The contact, read when the source shares neither a file nor a location.
std::optional<ContactMessageMeta> forwardedContact(const ChatMessage& source);

class ForwardOriginCard {
 public:
  // Laid out at once for the inputs' width in the theme, the text at the chat's text scale.
  ForwardOriginCard(const AppData& data, const AppLocalizations& texts, ForwardOriginInputs inputs,
                    const kit::ThemeData& theme, qreal textScale = 1);

  enum class BodyKind { none, location, file, contact };
  enum class HitPart { none, senderPill, location, file, contact, link };

  const QString& senderName() const { return _name; }
  const QString& senderUserId() const { return _userId; }
  const QString& avatarUrl() const { return _avatar; }
  // "Forwarded from" with a name, else "Forwarded message".
  const QString& headerText() const { return _header; }
  BodyKind bodyKind() const { return _kind; }
  bool showsText() const { return _showsText; }
  const QString& bodyText() const { return _text; }  // without its markdown
  // The text as shown (none when the card shows no text).
  const kit::RichParagraph* richText() const { return _rich.get(); }
  const std::optional<FileMessageMeta>& file() const { return _file; }
  const std::optional<LocationMessageMeta>& location() const { return _location; }
  const std::optional<ContactMessageMeta>& contact() const { return _contact; }
  // The file's tile (the file body only).
  const FileMessageTile* fileTile() const { return _tile ? &*_tile : nullptr; }

  struct Layout {
    qreal height = 0;
    QRectF header, pill, body, text;  // relative to the card's top left
    std::shared_ptr<const FileTileLayout> tile;  // the file body's
  };
  const Layout& layout() const { return _layout; }
  qreal height() const { return _layout.height; }
  void paint(QPainter& p, const QPointF& origin, const kit::ThemeData& theme) const;
  HitPart hitAt(const QPointF& local) const;
  // The link or user pill of the text at the point.
  std::optional<kit::SpanLink> linkAt(const QPointF& local) const;
  // What a tap or a secondary tap at the point runs; empty: nothing takes it.
  std::function<void()> tapAt(const QPointF& local) const;
  std::function<void()> secondaryTapAt(const QPointF& local) const;
  // Whether the file tile's spinner turns now.
  bool animating() const;

 private:
  void layOut(const kit::ThemeData& theme, qreal textScale);

  ForwardOriginInputs _in;
  QString _name, _userId, _avatar, _header, _text;
  BodyKind _kind = BodyKind::none;
  bool _showsText = false;
  std::optional<FileMessageMeta> _file;
  std::optional<LocationMessageMeta> _location;
  std::optional<ContactMessageMeta> _contact;
  std::optional<FileMessageTile> _tile;
  std::optional<ContactMessageTile> _contactTile;
  std::shared_ptr<kit::RichParagraph> _rich;
  std::shared_ptr<SenderInlinePill> _pill;
  qreal _textScale = 1;
  Layout _layout;
};

}  // namespace app
