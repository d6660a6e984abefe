/*
 * Prepares and paints the card that shows where a forwarded message came from, and maps taps on it
 * to the host's callbacks. The constructor settles name, body kind and text once; layout() then
 * derives the rectangles from them on every call. Painting and hit testing both start from that
 * layout, so what is drawn and what reacts stay aligned. Points and rectangles are relative to the
 * card's top left corner, and paint() shifts the painter to match.
 */
#include "ui/message_actions/forward_origin_card.h"

#include <QPainter>
#include <QPainterPath>

#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/message_actions/file_card_line.h"
#include "ui/message_actions/forward_preview.h"
#include "ui/message_actions/message_menu_icons.h"
#include "ui/user_pills/user_pill_boxes.h"
#include "ui/user_pills/user_pills.h"
#include "utils/message_markdown.h"

namespace app {

namespace {

const QColor kAccent(kit::kBrandBlue);
// Content starts at x = 11 (border 3 plus padding 8) and ends 8 before the right edge, so a card
// 300 wide has 281 for its content.
constexpr qreal kPad = 8, kBorder = 3, kHeaderH = 22, kLineBodyH = 40, kGap = 6;

kit::TextStyle textStyle(const QColor& c) { return kit::TextStyle{.size = 14, .weight = 400, .color = c}; }

// The source's text in the text colour: links in it too, quotes muted.
std::shared_ptr<kit::RichParagraph> richBody(const QString& text, const QColor& color, const UserPillState* pills,
                                             qreal width) {
  kit::SpanStyle base;
  base.color = color;
  base.fontSize = 14;
  const QColor muted = kit::withAlpha(color, 0.7);
  const MessageSpanCallbacks callbacks = messageTextCallbacks(color, pills);
  QFont font;
  font.setPixelSize(14);
  auto paragraph = std::make_shared<kit::RichParagraph>(
      MessageMarkdown::toTextSpan(text, base, kit::withAlpha(color, 0.1), color, color, muted, kit::withAlpha(muted, 0.1),
                                  muted, callbacks),
      font);
  // The paragraph must be laid out before its size is read or it is painted. The width is kept at
  // 1 or more, since a very narrow card can leave 0 for content.
  paragraph->layOut(std::max<qreal>(1, width));
  return paragraph;
}

}  // namespace

// Without a source message, only the header gets filled in. User details are asked for once, here,
// so an answer that arrives later needs a new card to show up.
ForwardOriginCard::ForwardOriginCard(const AppData& data, const AppLocalizations& t, ForwardOriginInputs inputs)
    : _in(std::move(inputs)) {
  if (_in.message) {
    const ChatMessage& m = *_in.message;
    _userId = m->userId.value_or(QString()).trimmed();
    _name = resolveForwardSenderName(data, t, m);
    if (!_userId.isEmpty() && _in.userInfo) {
      if (const std::optional<ForwardSenderInfo> info = _in.userInfo(_userId)) {
        // A name found locally wins over the one from the lookup, which only fills a blank. The
        // avatar comes from the lookup alone.
        if (_name.trimmed().isEmpty()) _name = info->name.trimmed();
        _avatar = info->avatarUrl.trimmed();
      }
    }
    _file = FileMessageMeta::tryParse(m->meta);
    // The override changes the card's own copy of the file details, which is also what onOpenMedia
    // receives.
    if (_file && _in.uploadIdOverride) _file->uploadId = *_in.uploadIdOverride;
    // At most one of file, location and contact is set: each is tried only when those before it
    // did not parse. The kind chosen below relies on that.
    if (!_file) _location = LocationMessageMeta::tryParse(m->meta);
    if (!_file && !_location) _contact = ContactMessageMeta::tryParse(m->meta);
    _kind = _location ? BodyKind::location : _file ? BodyKind::file : _contact ? BodyKind::contact : BodyKind::none;
    _text = MessageMarkdown::strip(m->text);
    // Blank text is left out when there is a body to show; with no body the text row stays, so the
    // card has some content.
    _showsText = !m->text.trimmed().isEmpty() || _kind == BodyKind::none;
    if (_contact) _contactLine = _contact->userName.trimmed().isEmpty() ? t.forwardedMessage() : _contact->userName;
    // Must equal the content width in layout(), or the text would wrap at one width and be placed
    // at another.
    const qreal inner = std::max<qreal>(0, _in.width - kBorder - 2 * kPad);
    if (_showsText) _rich = richBody(m->text, _in.textColor, _in.userPills.get(), inner);
  }
  _header = _name.trimmed().isEmpty() ? t.forwardedMessage() : t.forwardedFromPrefix();
  // The pill exists exactly when the name is not blank. layout() tests the name and then uses the
  // pill without a null check, so keep both conditions the same.
  if (!_name.trimmed().isEmpty()) {
    SenderInlinePill::Look look;
    look.color = kAccent;
    look.name = _name;
    look.avatarUrl = _avatar;
    look.userId = _userId;
    if (_in.userPills) look.colors = _in.userPills->colors;
    _pill = std::make_shared<SenderInlinePill>(std::move(look));
  }
}

// Stacks header, body and text from the top. The header ends at 30; a file card without text adds
// 6 + 40 and the bottom padding of 8, which makes 84. An 18 high text adds 6 + 18, which makes
// 108.
ForwardOriginCard::Layout ForwardOriginCard::layout() const {
  Layout l;
  const qreal left = kBorder + kPad, inner = std::max<qreal>(0, _in.width - left - kPad);
  l.header = QRectF(left, kPad, inner, kHeaderH);
  if (!_name.trimmed().isEmpty()) {
    // Measured with the same bold style that paint() uses, so that the pill lands right after the
    // prefix.
    const qreal prefixW = kit::textWidth(_header, textStyle(kAccent).withWeight(700));
    // The 20 covers the 16 wide arrow and a gap of 4; the 6 separates prefix and pill.
    const qreal pillX = left + 20 + prefixW + 6;
    QFont font;
    // Also lays out the shared pill object, which paint() draws later. With a prefix 100 wide on a
    // 300 wide card, the pill starts at 137 and may take up to 155.
    const QSizeF pill = _pill->layOut(std::max<qreal>(0, left + inner - pillX), font);
    l.pill = QRectF(pillX, kPad + (kHeaderH - pill.height()) / 2, pill.width(), pill.height());
  }
  qreal y = l.header.bottom();
  if (!_in.message) {
    l.height = y + kPad;  // an empty strip under the header
    return l;
  }
  if (_kind != BodyKind::none) {
    y += kGap;
    // The map area keeps a ratio of 1.6 to 1: 281 wide gives about 176 high.
    const qreal h = _kind == BodyKind::location ? inner / 1.6 : kLineBodyH;
    l.body = QRectF(left, y, inner, h);
    y = l.body.bottom();
  }
  if (_showsText) {
    y += kGap;
    // Keeps at least one row of 18, even when the paragraph is empty.
    const qreal h = std::max<qreal>(_rich ? _rich->size().height() : 0, 18);
    l.text = QRectF(left, y, inner, h);
    y = l.text.bottom();
  }
  l.height = y + kPad;
  return l;
}

void ForwardOriginCard::paint(QPainter& p, const QPointF& origin, const kit::ThemeData& theme) const {
  const Layout l = layout();
  // The matching restore keeps the shift, clip and pen from leaking into whatever the bubble
  // paints next.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(origin);
  const QRectF frame(0, 0, _in.width, l.height);
  QPainterPath shape;
  shape.addRoundedRect(frame, 8, 8);
  // The clip rounds the accent stripe too, which is filled as a plain rectangle.
  p.setClipPath(shape);
  p.fillRect(frame, kit::withAlpha(kAccent, theme.isDark() ? 0.16 : 0.08));
  p.fillRect(QRectF(0, 0, kBorder, l.height), kAccent);
  // Header.
  paintMessageMenuIcon(p, MessageMenuIcon::forward, QRectF(l.header.left(), l.header.top() + 3, 16, 16), kAccent);
  const QRectF headerText = l.header.adjusted(20, 0, 0, 0);
  if (!l.pill.isEmpty() || !_name.trimmed().isEmpty()) {
    kit::paintText(p, headerText, _header, textStyle(kAccent).withWeight(700), Qt::AlignLeft | Qt::AlignVCenter, 1);
    if (!l.pill.isEmpty()) _pill->paint(p, l.pill.topLeft());
  } else {
    kit::paintText(p, headerText, _header, textStyle(kAccent).withWeight(700), Qt::AlignLeft | Qt::AlignVCenter, 1);
  }
  // Body.
  if (_kind == BodyKind::location) {
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.surfaceVariant);
    p.drawRoundedRect(l.body, 6, 6);
    // Takes 60% of the map's height, up to 56: a 75 high area gets a 45 icon, a 176 high one gets
    // 56.
    const qreal icon = std::min<qreal>(56, l.body.height() * 0.6);
    paintMessageMenuIcon(p, MessageMenuIcon::map, QRectF(l.body.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                         theme.colors.onSurfaceVariant);
  } else if (_kind == BodyKind::file) {
    kit::paintIcon(p, kit::Icon::file, QRectF(l.body.left(), l.body.center().y() - 12, 24, 24), _in.textColor);
    const QString line = _file->filename + QStringLiteral(" · ") + formatFileSize(_file->filesize);
    kit::paintText(p, l.body.adjusted(32, 0, 0, 0), line, textStyle(_in.textColor), Qt::AlignLeft | Qt::AlignVCenter, 1);
  } else if (_kind == BodyKind::contact) {
    kit::paintIcon(p, kit::Icon::person, QRectF(l.body.left(), l.body.center().y() - 12, 24, 24), _in.textColor);
    kit::paintText(p, l.body.adjusted(32, 0, 0, 0), _contactLine, textStyle(_in.textColor), Qt::AlignLeft | Qt::AlignVCenter, 1);
  }
  if (_rich) {
    // Sets the pen anew because the location branch turned it off.
    p.setPen(_in.textColor);
    _rich->paint(p, l.text.topLeft());
  }
  p.restore();
}

// Expects card coordinates, as in layout(). The pill counts only when a user id is known, and a
// contact body has no hit part. Text reacts just where a link lies under the point.
ForwardOriginCard::HitPart ForwardOriginCard::hitAt(const QPointF& local) const {
  if (_in.ignoresPointer) return HitPart::none;
  const Layout l = layout();
  if (!l.pill.isEmpty() && l.pill.contains(local) && !_userId.isEmpty()) return HitPart::senderPill;
  if (_kind == BodyKind::location && l.body.contains(local)) return HitPart::location;
  if (_kind == BodyKind::file && l.body.contains(local)) return HitPart::file;
  if (_rich && l.text.contains(local) && _rich->linkAt(local - l.text.topLeft())) return HitPart::link;
  return HitPart::none;
}

std::optional<kit::SpanLink> ForwardOriginCard::linkAt(const QPointF& local) const {
  if (_in.ignoresPointer || !_rich) return std::nullopt;
  return _rich->linkAt(local - layout().text.topLeft());
}

// A part whose callback is unset returns false, so the caller can treat the tap as not taken. The
// file and location values are present here because hitAt() reports those parts only for the
// matching body kind.
bool ForwardOriginCard::tap(const QPointF& local) const {
  switch (hitAt(local)) {
    case HitPart::senderPill:
      if (!_in.onOpenUser) return false;
      _in.onOpenUser(_userId);
      return true;
    case HitPart::location:
      if (!_in.onOpenMaps) return false;
      _in.onOpenMaps(*_location);
      return true;
    case HitPart::file:
      if (!_in.onOpenMedia) return false;
      _in.onOpenMedia(*_file);
      return true;
    case HitPart::link:
      // Looks the link up again, as hitAt() reports only that there is one. A link without a tap
      // action is not taken.
      if (const std::optional<kit::SpanLink> link = linkAt(local); link && link->tappable()) {
        link->tap();
        return true;
      }
      return false;
    case HitPart::none: return false;
  }
  return false;
}

}  // namespace app
