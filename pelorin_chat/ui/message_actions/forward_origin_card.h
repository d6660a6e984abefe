#pragma once
// The card a forwarded message carries in its bubble, as a painted piece of
// the bubble row: a header (the mirrored reply arrow, "Forwarded from" and
// the author's pill, or "Forwarded message" when no author is known) over
// the source message's content: a location, a file, a contact or its text.
// The bubble gives the source message (when the store holds it), its colours
// and the width (its content width less 24); the card does the rest.
//
// The text is the source's message markdown in a rich paragraph (mentions
// and card links as user pills when the host gives their state; a tapped
// link goes through the app's link guard, as in bubbles). Until the file
// tile, contact tile and map preview of their own issues exist, the body
// draws their plain forms: a file line, a contact line, a map placeholder.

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

class QPainter;

namespace kit {
struct ThemeData;
}

namespace app {

class AppLocalizations;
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
  std::function<void(const FileMessageMeta& meta)> onOpenMedia;
  std::function<void(const FileMessageMeta& meta)> onMediaMenu;  // left out in multi-select
  bool ignoresPointer = false;  // multi-select: the card takes no pointer input
  bool hvEncryptedChat = false;
  // What the server told about a user so far (the host looks it up and lays
  // the card out again when the answer arrives), or none.
  std::function<std::optional<ForwardSenderInfo>(const QString& userId)> userInfo;
  std::function<void(const QString& userId)> onOpenUser;  // the user sheet, with its loading overlay
  std::function<void(const LocationMessageMeta& location)> onOpenMaps;
  // Users in the text as pills in the text colour; none: as typed.
  std::shared_ptr<const UserPillState> userPills;
};

class ForwardOriginCard {
 public:
  ForwardOriginCard(const AppData& data, const AppLocalizations& texts, ForwardOriginInputs inputs);

  enum class BodyKind { none, location, file, contact };
  enum class HitPart { none, senderPill, location, file, link };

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
  const std::optional<ContactMessageMeta>& contact() const { return _contact; }

  struct Layout {
    qreal height = 0;
    QRectF header, pill, body, text;
  };
  Layout layout() const;
  qreal height() const { return layout().height; }
  void paint(QPainter& p, const QPointF& origin, const kit::ThemeData& theme) const;
  HitPart hitAt(const QPointF& local) const;
  // The link or user pill of the text at the point.
  std::optional<kit::SpanLink> linkAt(const QPointF& local) const;
  // Runs what a tap at the point does; false when nothing takes it.
  bool tap(const QPointF& local) const;

 private:
  ForwardOriginInputs _in;
  QString _name, _userId, _avatar, _header, _text, _contactLine;
  BodyKind _kind = BodyKind::none;
  bool _showsText = false;
  std::optional<FileMessageMeta> _file;
  std::optional<LocationMessageMeta> _location;
  std::optional<ContactMessageMeta> _contact;
  std::shared_ptr<kit::RichParagraph> _rich;
  std::shared_ptr<SenderInlinePill> _pill;
};

}  // namespace app
