/*
 * Turns a shared contact's stored meta into a title, an avatar and a tap, and leaves the drawing
 * to a contact pill. Construction resolves the facts, builds the pill's look from them and copies
 * the sheet callback, so the pointer to the sources is not kept. `tapAt` tests against the pill's
 * measured size, so `layOut` has to come first.
 */
#include "ui/user_pills/contact_message_tile.h"

#include <QStringList>

#include "app_ui_kit/theme.h"

namespace app {

namespace {
// Returns the trimmed text: "", "  ", " Stored " gives "Stored".
QString firstNonEmpty(std::initializer_list<QString> texts) {
  for (const QString& text : texts)
    if (const QString t = text.trimmed(); !t.isEmpty()) return t;
  return {};
}
}  // namespace

ContactTileFacts resolveContactTile(const ContactMessageMeta& meta, const UserPillState* sources) {
  std::optional<vcapp::UserInfo> record;
  if (sources && sources->userInfoByInternalId && meta.userId > 0) record = sources->userInfoByInternalId(meta.userId, true);
  ContactTileFacts f;
  f.publicId = record ? record->id.value_or(QString()).trimmed() : QString();
  const PelorinContact* contact = nullptr;
  if (sources && !f.publicId.isEmpty())
    for (const PelorinContact& c : sources->data.pelorinContacts)
      if (c.id == f.publicId) {
        // Points into the sources' own list, so it is used only within this call; the first match
        // wins.
        contact = &c;
        break;
      }
  const QString recordName = record ? record->name.value_or(QString()) : QString();
  const QString recordAvatar = record ? record->avatar.value_or(QString()) : QString();
  // The last entry is never blank, so there is always a title: "#42" for id 42.
  f.title = firstNonEmpty({contact ? contact->name : QString(), recordName, meta.userName,
                           QLatin1Char('#') + QString::number(meta.userId)});
  f.avatarUrl = firstNonEmpty({contact ? contact->avatarUrl : QString(), recordAvatar});
  f.enabled = !f.publicId.isEmpty() || meta.userId > 0;
  return f;
}

QColor contactTileTint(const QColor& textColor, const QColor& bubbleColor) {
  QColor tint = textColor;
  tint.setAlphaF(kit::relativeLuminance(bubbleColor) > 0.5 ? 0.05f : 0.14f);
  return tint;
}

// `inputs` is copied, not moved, because the same argument list also reads `inputs.meta` and the
// order of evaluation is not fixed.
ContactMessageTile::ContactMessageTile(ContactTileInputs inputs, const UserPillState* sources)
    : ContactMessageTile(inputs, resolveContactTile(inputs.meta, sources), sources) {}

// Reads `_facts`, as the parameter has been moved from; `_facts` must stay declared before
// `_pill`.
ContactMessageTile::ContactMessageTile(ContactTileInputs inputs, ContactTileFacts facts, const UserPillState* sources)
    : _facts(std::move(facts)), _pill(lookOf(inputs, _facts, sources)) {}

ContactPill::Look ContactMessageTile::lookOf(const ContactTileInputs& in, const ContactTileFacts& facts,
                                             const UserPillState* sources) {
  ContactPill::Look look;
  look.name = facts.title;
  look.avatarUrl = facts.avatarUrl;
  look.textColor = in.textColor;
  look.background = contactTileTint(in.textColor, in.bubbleColor);
  if (sources) look.colors = sources->colors;
  if (facts.enabled && sources && sources->openContactSheet)
    look.onTap = [open = sources->openContactSheet, id = facts.publicId, internalId = in.meta.userId,
                  withoutApp = in.onUserWithoutApp] { open(id, internalId, withoutApp); };
  return look;
}

QString revisionOf(const ContactTileFacts& facts) {
  // The separator keeps neighbouring fields apart: "ab" and "c" differ from "a" and "bc".
  return facts.title + QLatin1Char('\x1f') + facts.avatarUrl + QLatin1Char('\x1f') + facts.publicId +
         (facts.enabled ? u'+' : u'-');
}

QSizeF ContactMessageTile::layOut(qreal maxWidth, const QFont& baseFont, qreal fontSize) {
  ContactPill::Look look = _pill.look();
  // The size is part of the look, so the pill is rebuilt only when it changes.
  if (look.fontSize != fontSize) {
    look.fontSize = fontSize;
    _pill = ContactPill(std::move(look));
  }
  return _pill.layOut(maxWidth, baseFont);
}

void ContactMessageTile::paint(QPainter& painter, const QPointF& topLeft) const { _pill.paint(painter, topLeft); }

std::function<void()> ContactMessageTile::tapAt(const QPointF& local) const {
  if (!_pill.tappable() || !QRectF(QPointF(0, 0), _pill.size()).contains(local)) return {};
  return _pill.look().onTap;
}

}  // namespace app
