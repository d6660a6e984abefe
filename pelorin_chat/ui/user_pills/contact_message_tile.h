#pragma once
// The content of a message that shares a contact: the shared user resolved
// to a title and an avatar (the app contact first, then the user record of
// the internal id, then the name the sender stored, then "#" and the id),
// drawn as a contact pill at the bubble's start that opens the user's sheet.
// A painted piece: laid out for a width, painted, asked what a tap does.

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>

#include "models/message_meta.h"
#include "ui/user_pills/user_pill_boxes.h"
#include "ui/user_pills/user_pills.h"

namespace app {

struct ContactTileInputs {
  ContactMessageMeta meta;
  std::function<void()> onUserWithoutApp;  // none: the sheet's own error
  QColor textColor;
  QColor bubbleColor;  // decides the tint
};

// What the tile shows, resolved from the meta and the sources.
struct ContactTileFacts {
  QString publicId;  // the record's id, trimmed; empty while it loads or without one
  QString title;
  QString avatarUrl;
  bool enabled = false;  // a public id, or an internal id above 0
};

// `sources` may be null (the stored name only). The user record is watched:
// the caller is built again when it arrives.
ContactTileFacts resolveContactTile(const ContactMessageMeta& meta, const UserPillState* sources);
// Changes whenever the facts would look different.
QString revisionOf(const ContactTileFacts& facts);
// The text colour at 5 % on a light bubble (relative luminance above 0.5), else at 14 %.
QColor contactTileTint(const QColor& textColor, const QColor& bubbleColor);

class ContactMessageTile {
 public:
  ContactMessageTile(ContactTileInputs inputs, const UserPillState* sources);
  ContactMessageTile(ContactTileInputs inputs, ContactTileFacts facts, const UserPillState* sources);

  const ContactTileFacts& facts() const { return _facts; }
  const ContactPill& pill() const { return _pill; }
  // The pill's size at most `maxWidth` wide; `fontSize` is the medium body style's.
  QSizeF layOut(qreal maxWidth, const QFont& baseFont, qreal fontSize = 14);
  QSizeF size() const { return _pill.size(); }
  void paint(QPainter& painter, const QPointF& topLeft) const;
  // What a tap at a point (relative to the top left) runs; empty: nothing.
  std::function<void()> tapAt(const QPointF& local) const;

 private:
  static ContactPill::Look lookOf(const ContactTileInputs& in, const ContactTileFacts& facts,
                                  const UserPillState* sources);
  ContactTileFacts _facts;
  ContactPill _pill;
};

}  // namespace app
