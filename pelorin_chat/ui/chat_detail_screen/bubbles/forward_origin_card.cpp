/*
 * Prepares, lays out, paints and hit-tests the card of a forwarded message. The constructor
 * settles the sender, the one body kind and the text, then runs the layout, which nothing else
 * calls; a new width, theme or sender answer therefore needs a new card. Painting, hit tests and
 * taps read the rectangles stored by that layout, all relative to the card's top left. Taps first
 * ask the hit test which part lies at the point, then hand back a function for the caller to run.
 */
#include "ui/chat_detail_screen/bubbles/forward_origin_card.h"

#include <QPainter>
#include <QPainterPath>

#include "app_ui_kit/files/location_map_preview.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/message_actions/forward_preview.h"
#include "ui/message_actions/message_menu_icons.h"
#include "ui/user_pills/user_pill_boxes.h"
#include "ui/user_pills/user_pills.h"
#include "utils/message_markdown.h"

namespace app {

namespace {

const QColor kAccent(kit::kBrandBlue);
constexpr qreal kPad = 8, kBorder = 3, kHeaderH = 22, kGap = 6, kTextSize = 14;
constexpr qreal kMapAspect = 1.6;  // the location's map, width to height

// The source's text in the text colour: links in it too, quotes in the muted colour.
std::shared_ptr<kit::RichParagraph> richBody(const QString& text, const QColor& color, const UserPillState* pills,
                                             qreal width, qreal fontSize) {
  kit::SpanStyle base;
  base.color = color;
  base.fontSize = fontSize;
  const QColor muted = kit::withAlpha(color, 0.65);
  const MessageSpanCallbacks callbacks = messageTextCallbacks(color, pills);
  QFont font;
  // The font takes whole pixels while the span keeps the exact size: at text scale 1.1 the span
  // has 15.4 and the font 15.
  font.setPixelSize(qRound(fontSize));
  auto paragraph = std::make_shared<kit::RichParagraph>(
      MessageMarkdown::toTextSpan(text, base, kit::withAlpha(color, 0.1), color, color, muted, kit::withAlpha(muted, 0.1),
                                  muted, callbacks),
      font);
  // On a very narrow card the width passed in is 0, so the paragraph gets at least 1.
  paragraph->layOut(std::max<qreal>(1, width));
  return paragraph;
}

}  // namespace

std::optional<FileMessageMeta> forwardedFileMeta(const ChatMessage& source, std::optional<qint64> uploadIdOverride) {
  std::optional<FileMessageMeta> file = FileMessageMeta::tryParse(source->meta);
  // Only the upload id is replaced, in this parsed copy; the source's meta stays as it is.
  if (file && uploadIdOverride) file->uploadId = *uploadIdOverride;
  return file;
}

std::optional<LocationMessageMeta> forwardedLocation(const ChatMessage& source) {
  // The file wins, then the location, then the contact. Each reader checks the kinds before it, so
  // at most one of the three has a value for a source.
  if (FileMessageMeta::tryParse(source->meta)) return std::nullopt;
  return LocationMessageMeta::tryParse(source->meta);
}

std::optional<ContactMessageMeta> forwardedContact(const ChatMessage& source) {
  if (FileMessageMeta::tryParse(source->meta) || LocationMessageMeta::tryParse(source->meta)) return std::nullopt;
  return ContactMessageMeta::tryParse(source->meta);
}

ForwardOriginCard::ForwardOriginCard(const AppData& data, const AppLocalizations& t, ForwardOriginInputs inputs,
                                     const kit::ThemeData& theme, qreal textScale)
    : _in(std::move(inputs)), _textScale(textScale) {
  // Without a source message the name stays empty, there is no body and no text, and only the
  // plain header is shown.
  if (_in.message) {
    const ChatMessage& m = *_in.message;
    _userId = m->userId.value_or(QString()).trimmed();
    _name = resolveForwardSenderName(data, t, m);
    if (!_userId.isEmpty() && _in.userInfo) {
      if (const std::optional<ForwardSenderInfo> info = _in.userInfo(_userId)) {
        // The looked-up name only fills in for a blank one, while the avatar has no other source
        // than this lookup.
        if (_name.trimmed().isEmpty()) _name = info->name.trimmed();
        _avatar = info->avatarUrl.trimmed();
      }
    }
    _file = forwardedFileMeta(m, _in.uploadIdOverride);
    _location = forwardedLocation(m);
    _contact = forwardedContact(m);
    _kind = _location ? BodyKind::location : _file ? BodyKind::file : _contact ? BodyKind::contact : BodyKind::none;
    _text = MessageMarkdown::strip(m->text);
    // A source with neither text nor body still gets a text part, so the card keeps an empty line
    // under its header.
    _showsText = !m->text.trimmed().isEmpty() || _kind == BodyKind::none;
    if (_file) _tile.emplace(FileTileInputs{_in.tileKey, *_file, _in.textColor, _in.hvEncryptedChat}, _in.fileTiles);
    if (_contact) {
      const UserPillState* sources = _in.userPills.get();
      _contactTile.emplace(ContactTileInputs{*_contact, sources ? sources->onContactWithoutApp : nullptr, _in.textColor,
                                             _in.bubbleColor},
                           sources);
    }
  }
  // The name is tested trimmed here and below, so a name of blanks gives the authorless header and
  // no pill.
  _header = _name.trimmed().isEmpty() ? t.forwardedMessage() : t.forwardedFromPrefix();
  if (!_name.trimmed().isEmpty()) {
    SenderInlinePill::Look look;
    look.color = kAccent;
    look.name = _name;
    look.avatarUrl = _avatar;
    look.userId = _userId;
    if (_in.userPills) look.colors = _in.userPills->colors;
    _pill = std::make_shared<SenderInlinePill>(std::move(look));
  }
  // This comes last because the layout measures the pill and tiles and reads the kind and text
  // flag set above.
  layOut(theme, textScale);
}

void ForwardOriginCard::layOut(const kit::ThemeData& theme, qreal textScale) {
  Layout& l = _layout;
  // A width of 300 leaves 300 - 11 - 8 = 281 for the content; below 19 it stays at 0 instead of
  // going negative.
  const qreal left = kBorder + kPad, inner = std::max<qreal>(0, _in.width - left - kPad);
  // The header grows with the text scale but never shrinks: 1.5 gives 33, 0.8 still 22.
  const qreal headerH = std::max(kHeaderH, std::ceil(kHeaderH * textScale));
  l.header = QRectF(left, kPad, inner, headerH);
  if (_pill) {
    const kit::TextStyle prefix{.size = kTextSize * textScale, .weight = 700, .color = kAccent};
    // The 20 is the arrow's room and must equal the header text's inset in paint, or the pill no
    // longer follows the prefix; 6 is the gap between them.
    const qreal pillX = left + 20 + kit::textWidth(_header, prefix) + 6;
    const QSizeF pill = _pill->layOut(std::max<qreal>(0, left + inner - pillX), QFont());
    l.pill = QRectF(pillX, kPad + (headerH - pill.height()) / 2, pill.width(), pill.height());
  }
  qreal y = l.header.bottom();
  if (!_in.message) {
    // At text scale 1 this is 8 + 22 + 8 = 38.
    l.height = y + kPad;  // an empty strip under the header
    return;
  }
  if (_kind != BodyKind::none) {
    y += kGap;
    // This is the map's box, 281 wide and about 175.6 high; a file or contact tile replaces it
    // with its own size below.
    QSizeF body(inner, inner / kMapAspect);
    if (_tile) {
      l.tile = _tile->layout(inner, theme, textScale);
      body = l.tile->size;
    } else if (_contactTile) {
      QFont font;
      font.setPixelSize(qRound(theme.text.bodyMedium.size * textScale));
      body = _contactTile->layOut(inner, font, theme.text.bodyMedium.size * textScale);
    }
    l.body = QRectF(QPointF(left, y), body);
    y = l.body.bottom();
  }
  if (_showsText) {
    y += kGap;
    // The message has a value here, since the layout returned above without one.
    _rich = richBody(_in.message.value()->text, _in.textColor, _in.userPills.get(), inner, kTextSize * textScale);
    // The minimum height keeps one line's room when the text is empty.
    l.text = QRectF(left, y, inner, std::max<qreal>(_rich->size().height(), 18 * textScale));
    y = l.text.bottom();
  }
  l.height = y + kPad;
}

void ForwardOriginCard::paint(QPainter& p, const QPointF& origin, const kit::ThemeData& theme) const {
  const Layout& l = _layout;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(origin);
  const QRectF frame(0, 0, _in.width, l.height);
  QPainterPath shape;
  shape.addRoundedRect(frame, 8, 8);
  // The clip rounds the corners of the tint and the accent bar alike, and intersecting keeps any
  // clip the caller has set.
  p.setClipPath(shape, Qt::IntersectClip);
  p.fillRect(frame, kit::withAlpha(kAccent, theme.isDark() ? 0.16 : 0.08));
  p.fillRect(QRectF(0, 0, kBorder, l.height), kAccent);
  // Header.
  const qreal icon = 16 * _textScale;
  paintMessageMenuIcon(p, MessageMenuIcon::forward,
                       QRectF(l.header.left(), l.header.center().y() - icon / 2, icon, icon), kAccent);
  const kit::TextStyle header{.size = kTextSize * _textScale, .weight = 700, .color = kAccent};
  kit::paintText(p, l.header.adjusted(20, 0, 0, 0), _header, header, Qt::AlignLeft | Qt::AlignVCenter, 1);
  if (_pill) _pill->paint(p, l.pill.topLeft());
  // Body.
  if (_kind == BodyKind::location) {
    QPainterPath box;
    box.addRoundedRect(l.body, 6, 6);
    // The map's clip gets its own save and restore, so the text below is not cut to the map's box.
    p.save();
    p.setClipPath(box, Qt::IntersectClip);
    kit::paintLocationMap(p, l.body, {_location->latitude, _location->longitude}, theme.colors);
    p.restore();
  } else if (_tile && l.tile) {
    _tile->paint(p, l.body, *l.tile, theme);
  } else if (_contactTile) {
    _contactTile->paint(p, l.body.topLeft());
  }
  if (_rich) {
    p.setPen(_in.textColor);
    _rich->paint(p, l.text.topLeft());
  }
  p.restore();
}

ForwardOriginCard::HitPart ForwardOriginCard::hitAt(const QPointF& local) const {
  if (_in.ignoresPointer) return HitPart::none;
  const Layout& l = _layout;
  // A pill without a user id is shown but takes no taps, as there is no user to open.
  if (!l.pill.isEmpty() && l.pill.contains(local) && !_userId.isEmpty()) return HitPart::senderPill;
  if (_kind != BodyKind::none && l.body.contains(local)) {
    switch (_kind) {
      case BodyKind::location: return HitPart::location;
      case BodyKind::file: return HitPart::file;
      case BodyKind::contact: return HitPart::contact;
      case BodyKind::none: break;
    }
  }
  // Plain text is no hit; only a link or user pill in it is.
  if (_rich && l.text.contains(local) && _rich->linkAt(local - l.text.topLeft())) return HitPart::link;
  return HitPart::none;
}

std::optional<kit::SpanLink> ForwardOriginCard::linkAt(const QPointF& local) const {
  if (_in.ignoresPointer || !_rich) return std::nullopt;
  // The point is not checked against the text's rectangle here; hitAt does that before a tap gets
  // this far.
  return _rich->linkAt(local - _layout.text.topLeft());
}

std::function<void()> ForwardOriginCard::tapAt(const QPointF& local) const {
  switch (hitAt(local)) {
    case HitPart::senderPill:
      if (!_in.onOpenUser) return {};
      // The callback and id are copied, so the function does not depend on the card still existing
      // when it runs. The location and link cases do the same.
      return [open = _in.onOpenUser, id = _userId] { open(id); };
    case HitPart::location:
      if (!_in.onOpenMaps) return {};
      return [open = _in.onOpenMaps, location = *_location] { open(location); };
    case HitPart::file:
      // The tile expects points relative to its own top left, together with the layout it was
      // measured with.
      return _layout.tile ? _tile->tapAt(local - _layout.body.topLeft(), *_layout.tile) : std::function<void()>();
    case HitPart::contact: return _contactTile->tapAt(local - _layout.body.topLeft());
    case HitPart::link:
      // A link that is not tappable still counts as a hit but yields an empty function.
      if (std::optional<kit::SpanLink> link = linkAt(local); link && link->tappable()) return [link = *link] { link.tap(); };
      return {};
    case HitPart::none: return {};
  }
  return {};
}

std::function<void()> ForwardOriginCard::secondaryTapAt(const QPointF& local) const {
  // Only the file tile has a secondary tap.
  if (hitAt(local) != HitPart::file || !_layout.tile) return {};
  return _tile->secondaryTapAt(local - _layout.body.topLeft(), *_layout.tile);
}

// The stored tile layout exists only when the tile does, so testing it also guards the tile's use.
bool ForwardOriginCard::animating() const { return _layout.tile && _tile->animating(*_layout.tile); }

}  // namespace app
