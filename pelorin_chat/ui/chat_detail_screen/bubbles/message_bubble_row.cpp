#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/bubbles/bubble_location_map.h"
#include "ui/chat_detail_screen/bubbles/bubble_paint.h"
#include "ui/chat_detail_screen/bubbles/bubble_rich_body.h"
#include "ui/chat_detail_screen/bubbles/bubble_text.h"
#include "ui/chat_detail_screen/bubbles/forward_origin_card.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "ui/file_tiles/file_tile_host.h"
#include "utils/message_markdown.h"

namespace app {

namespace {

constexpr qreal kPadX = 12, kPadY = 10, kCorner = 14, kMarginY = 4;
constexpr qreal kAvatar = 28, kAvatarGap = 6, kFreeRight = 32;
constexpr qreal kSelectionIndent = 8, kCheck = 22, kCheckGap = 8;
constexpr qreal kMark = 13, kDelivery = 16;
constexpr qreal kSidecar = 36, kSidecarGap = 8;
constexpr qint64 kAnimationFrameMs = 16;
const QColor kBadgePurple = QColor::fromRgb(0xAB23D8);
const QColor kBrand = QColor::fromRgb(0x326AFB);
const QColor kReadGreen = QColor::fromRgb(0x4CAF50);

// Fonts are made once per size, weight and slant: building and resolving a
// font for every piece of every bubble is most of a layout's cost otherwise.
QFont fontOf(const TimelineRowEnvironment& env, qreal size, int weight = 400, bool italic = false, bool emoji = false) {
  static QHash<quint64, QFont> cache;
  const quint64 key = quint64(qRound(size * env.textScale * 100)) << 20 | quint64(weight) << 2 | quint64(italic) << 1 | quint64(emoji);
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  kit::TextStyle style;
  style.size = size * env.textScale;
  style.weight = weight;
  QFont font = style.font();
  font.setItalic(italic);
  if (emoji) {
    QStringList families = kit::emojiFontFamilies();
    families += font.families();
    font.setFamilies(families);
  }
  cache.insert(key, font);
  return font;
}

QFont emojiFont(const TimelineRowEnvironment& env, qreal px) { return fontOf(env, px, 400, false, true); }

// "HH:mm" of a sent time, remembered per minute (local time conversion is slow).
QString timeOf(const ChatMessage& m) {
  static QHash<qint64, QString> cache;
  const qint64 minute = m->sentAt.microsecondsSinceEpoch() / 60'000'000;
  if (const auto it = cache.constFind(minute); it != cache.constEnd()) return *it;
  if (cache.size() > 20'000) cache.clear();
  const QString text = formatTimelineTime(m->sentAt.toQDateTime());
  cache.insert(minute, text);
  return text;
}

struct Palette {
  QColor fill, text, secondary, listSecondary, error;
};

Palette paletteOf(const TimelineRowEnvironment& env, bool own) {
  Palette p;
  const bool dark = env.theme->isDark();
  p.fill = own ? kit::BubbleColors::outgoingBubble(dark ? kit::Brightness::dark : kit::Brightness::light)
               : (dark ? QColor::fromRgb(0x1F1F1F) : QColor(Qt::white));
  p.text = kit::BubbleColors::bubbleTextColor(p.fill);
  p.secondary = p.text;
  p.secondary.setAlphaF(0.7);
  const kit::AppKitTheme kitSet =
      env.theme->kitExtension ? *env.theme->kitExtension : (dark ? kit::AppKitTheme::darkSet() : kit::AppKitTheme::lightSet());
  p.listSecondary = kitSet.secondary;
  p.error = env.theme->colors.error;
  return p;
}

// A summary line of the replied-to message.
QString replySummary(const MessageBubbleInputs& in, const AppLocalizations& t) {
  if (in.replyTarget) {
    const ChatMessage& target = *in.replyTarget;
    if (target->status == ChatMessageStatus::deleted) return t.messageDeleted();
    if (const auto file = FileMessageMeta::tryParse(target->meta); file && target->text.trimmed().isEmpty())
      return file->filename;
    if (LocationMessageMeta::tryParse(target->meta)) return t.replyContentLocation();
    return target->text.simplified();
  }
  if (in.replySnapshot) {
    if (const auto file = FileMessageMeta::tryParse(in.replySnapshot->meta); file && in.replySnapshot->text.trimmed().isEmpty())
      return file->filename;
    return in.replySnapshot->text.simplified();
  }
  return t.replyOriginalUnavailable();
}

enum class CardKind { none, forward, file, contact };

// The upload an incoming forward's bytes are fetched by: its own forward meta's.
std::optional<qint64> forwardUploadOverride(const ChatMessage& m, const MessageBubbleFacts& facts) {
  if (facts.own) return std::nullopt;
  const std::optional<ForwardMessageMeta> forward = ForwardMessageMeta::tryParse(m->meta);
  return forward ? forward->uploadId : std::nullopt;
}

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

ForwardOriginInputs forwardCardInputs(const ChatMessage& m, const MessageBubbleInputs& in, const MessageBubbleFacts& facts,
                                      const QColor& text, const QColor& fill, qreal width) {
  ForwardOriginInputs card;
  if (const ChatMessage* source = m.forwarded()) card.message = *source;
  card.textColor = text;
  card.bubbleColor = fill;
  card.width = width;
  card.uploadIdOverride = forwardUploadOverride(m, facts);
  card.tileKey = m->id;
  card.fileTiles = in.fileTiles;
  card.ignoresPointer = in.selectionMode;
  card.hvEncryptedChat = facts.secretChat;
  card.userPills = in.userPills;
  if (const UserPillState* pills = in.userPills.get()) {
    card.onOpenUser = pills->openUserSheet;
    // Watched: the bubble is built again when the answer arrives.
    if (const auto lookUp = pills->userInfoByExternalId)
      card.userInfo = [lookUp](const QString& userId) -> std::optional<ForwardSenderInfo> {
        const std::optional<vcapp::UserInfo> info = lookUp(userId, true);
        if (!info) return std::nullopt;
        return ForwardSenderInfo{info->name.value_or(QString()), info->avatar.value_or(QString())};
      };
  }
  // A location opens from the row's own hit (the screen opens the source's place).
  return card;
}

// What a point of the forward card (relative to it) lands on; none: the bubble's.
BubbleHit forwardCardHit(const ForwardOriginCard& card, const QPointF& local) {
  switch (card.hitAt(local)) {
    case ForwardOriginCard::HitPart::senderPill:
      if (std::function<void()> tap = card.tapAt(local)) return {BubbleHitPart::senderPill, {}, {}, std::move(tap)};
      return {};
    case ForwardOriginCard::HitPart::location: return {BubbleHitPart::locationMap, {}};
    case ForwardOriginCard::HitPart::file:
      if (std::function<void()> tap = card.tapAt(local))
        return {BubbleHitPart::fileTile, {}, {}, std::move(tap), bool(card.secondaryTapAt(local))};
      return {};
    case ForwardOriginCard::HitPart::contact:
      if (std::function<void()> tap = card.tapAt(local)) return {BubbleHitPart::contactTile, {}, {}, std::move(tap)};
      return {};
    case ForwardOriginCard::HitPart::link: return {BubbleHitPart::link, {}, card.linkAt(local)};
    case ForwardOriginCard::HitPart::none: return {};
  }
  return {};
}

}  // namespace

MessageBubbleRow::MessageBubbleRow(ChatMessage message, MessageBubbleInputs inputs,
                                   std::shared_ptr<const AppLocalizations> texts)
    : _m(std::move(message)), _in(std::move(inputs)), _texts(std::move(texts)) {
  _facts = deriveBubbleFacts(_m, _in.chatInSecretMode);
  _form = bubbleFormOf(_m, _facts);
  if ((_facts.armored || _facts.containerFile) && _in.hvLink) _secret = bubbleSecretLookOf(_m, _facts, *_in.hvLink);
  if (_facts.file) _tile.emplace(FileTileInputs{_m->id, *_facts.file, QColor(), _facts.secretChat}, _in.fileTiles);
  if (_in.isGroupChat && !_facts.own) {
    // The picture is checked once per build: a local path may name any file.
    _avatar = senderAvatarLook({_in.senderName, _in.senderAvatarUrl}, _in.cachedSender, _in.chatTitle, _in.chatIconUrl);
    _avatar.avatarUrl = usableAvatarAddress(_avatar.avatarUrl, _in.avatarFolders);
  }
  if (_facts.contact) _contact = resolveContactTile(*_facts.contact, _in.userPills.get());
  if (const ChatMessage* fwd = _facts.forward ? _m.forwarded() : nullptr) {
    // The forward card's file tile and contact, for the row's revision (the card draws them).
    if (const auto file = forwardedFileMeta(*fwd, forwardUploadOverride(_m, _facts)))
      _tile.emplace(FileTileInputs{_m->id, *file, QColor(), _facts.secretChat}, _in.fileTiles);
    else if (const auto contact = forwardedContact(*fwd))
      _contact = resolveContactTile(*contact, _in.userPills.get());
  }
  if (!_m->reactions.isEmpty() && _form != BubbleForm::deleted) {
    _chips = _in.reactionChips;
    if (!_chips) {
      // Without the list's pieces (another screen, a test): chips at rest.
      static RealClock restClock;
      _chips = std::make_shared<MessageReactionChipsRow>(
          _in.clock ? *_in.clock : restClock,
          ReactionChipsInputs{.reactions = _m->reactions, .myUserId = _in.reactionUserId, .isMe = _facts.own,
                              .avatarBuilder = _in.reactorAvatar});
    }
  }
}

QString MessageBubbleRow::revision() const {
  const ChatMessageFields& m = *_m;
  QString r = m.id;
  r += QLatin1Char('#') + QString::number(m.updatedAt.microsecondsSinceEpoch());
  r += QLatin1Char('#') + QString::number(int(m.status)) + QString::number(int(m.state)) +
       QString::number(int(m.localSendStatus)) + (m.starred ? u'*' : u'-');
  for (const MessageReaction& x : m.reactions) r += x.symbol + x.userId;
  if (_chips) r += QLatin1Char('#') + _chips->entriesKey();
  r += QLatin1Char('#') + QString::number(int(_in.isSelected) | int(_in.selectionMode) << 1 | int(_in.isPinned) << 2 |
                                          int(_in.showSenderName) << 3 | int(_in.isGroupChat) << 4 |
                                          int(_in.senderIsOwner) << 5 | int(_in.mediaDownloading) << 6 |
                                          int(_in.inChatPane) << 7 | int(_in.chatInSecretMode) << 8 |
                                          int(_in.menuOpen) << 9);
  r += QLatin1Char('#') + _in.senderName + QLatin1Char('#') + _avatar.name + QLatin1Char('#') + _avatar.avatarUrl +
       QLatin1Char('#') + _in.replySenderName + QLatin1Char('#') +
       (_in.replyTarget ? (*_in.replyTarget)->id + QString::number((*_in.replyTarget)->updatedAt.microsecondsSinceEpoch())
                        : QString()) +
       QLatin1Char('#') + _texts->localeName();
  if (_in.upload)
    r += QStringLiteral("#up%1/%2%3").arg(_in.upload->sent).arg(_in.upload->total).arg(_in.upload->processingSinceMicros ? "p" : "") +
         (_in.uploadShowBytes ? u'b' : u'%');
  if (_in.jumpBack) r += QStringLiteral("#back%1").arg(_in.jumpBackDepth);
  if (_secret != BubbleSecretLook{})
    r += QStringLiteral("#hv%1%2%3").arg(int(_secret.body)).arg(int(_secret.readPill)).arg(int(_secret.decryptPill)) +
         _secret.plaintext;
  if (_tile) r += QStringLiteral("#tile") + _tile->revision();
  if (_contact) r += QStringLiteral("#contact") + revisionOf(*_contact);
  if (const ChatMessage* fwd = _facts.forward ? _m.forwarded() : nullptr)
    r += QStringLiteral("#fwd") + (*fwd)->id + QString::number((*fwd)->updatedAt.microsecondsSinceEpoch());
  // A forward card names its source's author and the users in its text.
  if (_in.userPills && (mayNameUsers(_facts.shownText) || isMissedCallQuote(_m->meta) || _facts.forward))
    r += QStringLiteral("#users%1").arg(_in.userPillAnswers);
  return r;
}

QString MessageBubbleRow::paintKey() const {
  // (A swipe, the file tiles and avatar pictures repaint the list themselves
  // when they change; the animations ask for their frames.)
  return revision() + QStringLiteral("#appear%1%2#flash%3/%4/%5#hl%6/")
                          .arg(int(_in.appear))
                          .arg(_in.appearKey)
                          .arg(_in.flashKey)
                          .arg(_in.flashStartMs)
                          .arg(_in.flashDurationMs)
                          .arg(_in.flashReactionSeq) +
         _in.flashReactionSymbol;
}

namespace {

void mirrorRow(BubbleLayout& L, qreal width) {
  // Right to left the row is mirrored: incoming bubbles at the right, own
  // ones at the left, the avatar, check and sidecar on the far side. The
  // bubble moves as a whole: its inside keeps its order and each text its
  // own direction.
  MessageBubbleGeometry& g = L.g;
  const auto mirrored = [width](QRectF& r) {
    if (!r.isNull()) r = kit::mirroredIn(r, width, Qt::RightToLeft);
  };
  const qreal dx = width - g.bubble.right() - g.bubble.left();
  for (QRectF* r : {&g.bubble, &g.senderRow, &g.replyQuote, &g.timeRow, &g.mediaMenu, &g.mediaBadge, &g.uploadLabel,
                    &g.fileTile, &g.locationMap, &g.contactTile, &g.forwardCard, &g.hvPlaceholder, &g.hvPill,
                    &L.cardRect, &L.media, &L.locationName}) {
    if (!r->isNull()) r->translate(dx, 0);
  }
  L.bodyAt.rx() += dx;
  // The chips move with their row: inside the bubble with it, under it to its edge.
  const qreal chipsDx = g.reactionsInside ? dx : width - g.reactions.right() - g.reactions.left();
  if (!g.reactions.isNull()) {
    g.reactions.translate(chipsDx, 0);
    for (auto& chip : g.chips) chip.second.translate(chipsDx, 0);
  }
  for (QRectF* r : {&g.avatar, &g.checkSlot, &g.jumpBack, &g.jumpBackBadge}) mirrored(*r);
}

}  // namespace

std::shared_ptr<const TimelineRowLayout> MessageBubbleRow::computeLayout(const TimelineRowEnvironment& env) const {
  auto L = std::make_shared<BubbleLayout>();
  MessageBubbleGeometry& g = L->g;
  const AppLocalizations& t = *_texts;
  const bool own = _facts.own;
  L->pal = paletteOf(env, own);
  if (_tile && !_facts.forward)  // (a forward card makes its own)
    L->tile.emplace(FileTileInputs{_tile->inputs().key, _tile->inputs().meta, L->pal.text, _tile->inputs().hvEncryptedChat},
                    _in.fileTiles);
  L->bodyFont = fontOf(env, env.theme->text.bodyMedium.size + 1);
  L->smallFont = fontOf(env, 11);
  L->timeFont = fontOf(env, 11);
  L->nameFont = fontOf(env, 12, 500);
  const QFontMetricsF small(L->smallFont);

  // The horizontal frame: selection slot, avatar, the room left for the bubble.
  qreal left = 0;
  if (_in.selectionMode) {
    g.checkSlot = QRectF(kSelectionIndent, 0, kCheck, kCheck);
    left = kSelectionIndent + kCheck + kCheckGap;
  }
  const bool avatar = !own && _in.isGroupChat;
  if (avatar) left += kAvatar + kAvatarGap;
  // The jump-back sidecar stands 8 px from the bubble on the side away from its edge.
  const qreal sidecarRoom = _in.jumpBack ? kSidecarGap + kSidecar : 0;
  if (own) left += sidecarRoom;
  const qreal right = own ? 0 : (_in.jumpBack ? sidecarRoom : (avatar ? kFreeRight : 0));
  const bool decrypted = _secret.body == ArmoredBody::plaintext;
  const bool table = MessageMarkdown::containsTable(decrypted ? _secret.plaintext : _facts.shownText);
  const qreal maxW = std::max<qreal>(80, std::min(bubbleMaxWidth(env.width, _in.inChatPane, table), env.width - left - right));

  // The time row.
  L->time = paintedLine(timeOf(_m), L->timeFont);
  L->time.width = small.horizontalAdvance(L->time.text);
  const bool edited = _m->status == ChatMessageStatus::updated;
  if (edited) L->edited = paintedLine(t.messageEdited(), L->timeFont, small.horizontalAdvance(t.messageEdited()));
  qreal timeW = L->time.width;
  if (_in.isPinned) timeW += kMark + 4;
  if (_m->starred) timeW += kMark + 4;
  if (edited) timeW += L->edited.width + 10;
  if (own) timeW += 4 + kDelivery;
  const qreal timeH = std::max<qreal>(kDelivery, small.height());
  // An own file being sent: its upload progress before the time row.
  qreal uploadW = 0;
  const bool pill = _form == BubbleForm::regular && (_secret.readPill || _secret.decryptPill);
  if (uploading() && !pill) {
    const QString label = uploadProgressText(*_in.upload, _in.uploadShowBytes, _in.clock ? _in.clock->nowMicros() : 0, t);
    if (!label.isEmpty()) {
      uploadW = small.horizontalAdvance(label);
      L->upload = paintedLine(label, L->timeFont, uploadW);
    }
  }

  // The reaction chips: their boxes now; the piece paints them as they animate.
  const MessageReactionChipsRow* chips = _chips.get();
  L->chipScale = env.textScale;
  g.reactionsInside = chips && reactionsInside(_form, _facts);
  const qreal chipsNatural = chips ? chips->naturalWidth(L->chipScale) : 0;  // the chips on one line
  const auto layoutChips = [&](qreal x0, qreal y0, qreal width) {
    g.chips.clear();
    qreal widest = 0, height = 0;
    for (const MessageReactionChipsRow::Chip& c : chips->layout(width, L->chipScale)) {
      g.chips.append({c.emoji, c.box.translated(x0, y0)});
      height = std::max(height, c.box.bottom());
    }
    widest = std::min(width, chipsNatural);
    return QSizeF(widest, height);
  };

  const auto placeX = [&](qreal w) { return own ? env.width - w : left; };
  qreal y = kMarginY;

  if (_form == BubbleForm::deleted) {
    const QFont italic = fontOf(env, 15, 400, true);
    const QFontMetricsF fm(italic);
    const QRectF text = fm.boundingRect(QRectF(0, 0, maxW - 2 * kPadX, 1e6), Qt::TextWordWrap, t.messageDeleted());
    L->deleted = wrappedLines(t.messageDeleted(), italic, maxW - 2 * kPadX);
    const QSizeF box(std::ceil(text.width()) + 2 * kPadX, std::ceil(text.height()) + 2 * kPadY);
    g.bubble = QRectF(placeX(box.width()), y, box.width(), box.height());
  } else if (_form == BubbleForm::jumbo) {
    g.jumboPx = jumboFontSize(_m->text);
    L->jumbo = emojiLine(emojiFont(env, g.jumboPx), _m->text.trimmed());
    const qreal textW = L->jumbo.width;
    const qreal textH = g.jumboPx * env.textScale * 1.05;
    const qreal w = std::min(maxW, std::max(textW, timeW));
    g.bubble = QRectF(placeX(w), y, w, textH + 2 + timeH);
    g.timeRow = QRectF(g.bubble.right() - timeW, g.bubble.top() + textH + 2, timeW, timeH);
  } else {
    // Media bubbles take the whole maximum width; regular ones shrink to their widest part.
    const bool media = _form == BubbleForm::media;
    QVector<qreal> widths;
    qreal cy = 0;  // inside the bubble
    const qreal innerMax = maxW - 2 * kPadX;
    if (_in.showSenderName && !own && !_in.senderName.isEmpty()) {
      g.ownerLabel = _in.senderIsOwner;
      if (g.ownerLabel) {
        QFont italic = L->smallFont;
        italic.setItalic(true);
        const QString owner = t.groupOwner().toLower();
        L->owner = paintedLine(owner, italic, QFontMetricsF(italic).horizontalAdvance(owner));
        L->ownerW = small.horizontalAdvance(owner);
      }
      const QFontMetricsF nm(L->nameFont);
      qreal w = nm.horizontalAdvance(_in.senderName);
      if (g.ownerLabel) w += 12 + L->ownerW;
      cy += media ? 8 : kPadY;
      g.senderRow = QRectF(kPadX, cy, std::min(w, innerMax), nm.height());
      widths.append(g.senderRow.width());
      cy += nm.height() + (media ? 6 : 2);
    } else if (!media) {
      cy += kPadY;
    }
    if (_facts.reply || !_in.replyToMessageId.trimmed().isEmpty()) {
      const QString replyName = _in.replySenderName.trimmed();
      const QString replyText = replySummary(_in, t);
      const QFontMetricsF rm(fontOf(env, 13, 600));
      const qreal lines = (replyName.isEmpty() ? 0 : rm.height()) + rm.height();
      const qreal w = std::min(innerMax, 8 + 3 + 8 + std::max(rm.horizontalAdvance(replyName),
                                                             QFontMetricsF(fontOf(env, 13)).horizontalAdvance(replyText)) + 8);
      // The quote's texts fit between its bar and its right padding.
      const qreal textW = w - (8 + 3 + 8) - 8;
      if (!replyName.isEmpty()) L->replyName = elidedLine(replyName, fontOf(env, 13, 600), textW);
      L->replyText = elidedLine(replyText, fontOf(env, 13), textW);
      if (media) cy += 8;
      g.replyQuote = QRectF(kPadX, cy, w, lines + 12);
      widths.append(w);
      cy += g.replyQuote.height() + 6;
    }
    if (media) {
      const qreal mediaW = maxW;
      qreal h = mediaW / kLocationMapAspect;  // a location's map
      L->mediaInset = _facts.file && !_facts.hasText;
      if (L->tile) {
        // The thumbnail takes the width it is offered and sizes itself.
        const qreal inset = L->mediaInset ? 3 : 0;
        L->tileLayout = L->tile->layout(mediaW - 2 * inset, *env.theme, env.textScale);
        h = L->tileLayout->size.height() + 2 * inset;
      }
      L->media = L->mediaInset ? QRectF(3, cy + 3, mediaW - 6, h - 6) : QRectF(0, cy, mediaW, h);
      cy += h;
      if (!_facts.locationName.isEmpty()) {
        const QFontMetricsF fm(fontOf(env, 14, 600));
        L->locationName = QRectF(kPadX, cy + 8, innerMax, fm.height());
        L->locationText = elidedLine(_facts.locationName, fontOf(env, 14, 600), innerMax);
        cy += 8 + fm.height();
      }
    } else {
      CardKind kind = _facts.forward ? CardKind::forward : _facts.file ? CardKind::file : _facts.contact ? CardKind::contact : CardKind::none;
      const auto contactTile = [&](const ContactMessageMeta& meta) {
        const UserPillState* sources = _in.userPills.get();
        L->contact.emplace(ContactTileInputs{meta, sources ? sources->onContactWithoutApp : nullptr, L->pal.text, L->pal.fill},
                           *_contact, sources);
        return L->contact->layOut(innerMax, L->bodyFont, env.theme->text.bodyMedium.size * env.textScale);
      };
      if (kind == CardKind::contact) {
        // The shared contact: a pill at the bubble's start.
        L->card = kind;
        const QSizeF size = contactTile(*_facts.contact);
        L->cardRect = QRectF(QPointF(kPadX, cy), size);
        widths.append(size.width());
        cy += size.height() + (_facts.hasText ? 8 : 0);
      } else if (kind == CardKind::forward) {
        // The forward card, as wide as the bubble's content less 24.
        L->card = kind;
        static const AppData kNoData;
        const AppData& data = _in.userPills ? _in.userPills->data : kNoData;
        L->forward.emplace(data, t, forwardCardInputs(_m, _in, _facts, L->pal.text, L->pal.fill, innerMax), *env.theme,
                           env.textScale);
        L->cardRect = QRectF(kPadX, cy, innerMax, L->forward->height());
        widths.append(innerMax);
        cy += L->cardRect.height() + (_facts.hasText ? 8 : 0);
      } else if (kind == CardKind::file && L->tile) {
        // The file's tile: a voice bubble or a card, as wide as it needs.
        L->card = kind;
        L->tileLayout = L->tile->layout(innerMax, *env.theme, env.textScale);
        L->cardRect = QRectF(QPointF(kPadX, cy), L->tileLayout->size);
        widths.append(L->cardRect.width());
        cy += L->cardRect.height() + (_facts.hasText ? 8 : 0);
      }
    }
    const bool showText = media ? _facts.hasText : (_facts.hasText || _facts.plain);
    const bool placeholder = showText && _secret.body == ArmoredBody::placeholder;
    if (placeholder) {
      // The particles hide an armoured text until secret mode is on.
      g.hvPlaceholder = QRectF(kPadX, cy, std::min(kHvPlaceholderWidth, innerMax), kHvPlaceholderHeight);
      widths.append(g.hvPlaceholder.width());
      cy += g.hvPlaceholder.height();
    } else if (showText) {
      if (media) cy += L->locationName.isEmpty() ? 8 : 4;
      const QString& text = decrypted ? _secret.plaintext : _facts.shownText;
      if (decrypted) {
        L->rich = decryptedBubbleBody(text, L->bodyFont, L->pal.text, env.themeId == 1, innerMax, _in.userPills.get());
      } else {
        L->rich = missedCallQuoteBody(_m->meta, t.systemMissedCall(), L->bodyFont, L->pal.text, innerMax,
                                      _in.userPills.get());
        if (!L->rich)
          L->rich = richBubbleBody(text, L->bodyFont, L->pal.text, env.themeId == 1, innerMax, _in.userPills.get());
      }
    }
    if (showText && L->rich) {
      L->bodyAt = QPointF(kPadX, cy);
      widths.append(std::ceil(L->rich->naturalWidth()));
      cy += L->rich->size().height();
    } else if (showText && !placeholder) {
      // Line feeds break lines in a text layout only as line separators.
      QString shown = _facts.shownText;
      shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
      // Emoji in the colour emoji font; the rest of the text keeps the body font.
      L->body = layOutBody(shown, emojiRanges(shown), L->bodyFont, emojiFont(env, L->bodyFont.pixelSize() / env.textScale),
                           innerMax, _facts.shownText.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
      L->bodyAt = QPointF(kPadX, cy);
      widths.append(std::ceil(L->body.naturalWidth));
      cy += L->body.height;
    }
    const bool timeInside = !media || _facts.hasText || !_facts.locationName.isEmpty();
    qreal bubbleW = media ? maxW : 0;
    // The secret-mode time row: the pill at the start, the time at the end.
    QSizeF pillSize;
    if (pill) {
      L->pillFont = fontOf(env, 11, 600);
      L->pillLabel = _secret.readPill ? t.hvReadAction() : t.hvDecryptRetry();
      pillSize = hvPillSize(_secret.readPill ? HvPill::read : HvPill::decrypt, L->pillFont, L->pillLabel);
    }
    if (!media) {
      widths.append(pill ? pillSize.width() + kHvPillGapAfter + timeW : uploadW > 0 ? uploadW + 8 + timeW : timeW);
      for (qreal w : widths) bubbleW = std::max(bubbleW, w);
      if (g.reactionsInside) bubbleW = std::max(bubbleW, std::min(innerMax, chipsNatural));
      const bool stretchIncoming = !own && !shrinksToWidest(_m, _facts, _in.senderIsOwner);
      bubbleW = stretchIncoming ? maxW : std::min(maxW, bubbleW + 2 * kPadX);
    }
    // Right-to-left lines end at the right of the text's room in the bubble,
    // also where the bubble is narrower than the width they were laid out at.
    const qreal textRoom = bubbleW - 2 * kPadX;
    if (L->rich) L->rich->fitTo(textRoom);
    if (L->body.layout && L->body.layout->textOption().textDirection() == Qt::RightToLeft)
      L->bodyAt.rx() += textRoom - innerMax;
    if (g.reactionsInside) {
      cy += 4;
      const QSizeF size = layoutChips(kPadX, cy, bubbleW - 2 * kPadX);
      g.reactions = QRectF(kPadX, cy, bubbleW - 2 * kPadX, size.height());
      cy += size.height();
    }
    if (timeInside) {
      cy += 4;
      const qreal rowH = std::max(timeH, pillSize.height());
      g.timeRow = QRectF(bubbleW - kPadX - timeW, cy + (rowH - timeH) / 2, timeW, timeH);
      // Spread to both ends: the upload label or the pill at the start.
      if (uploadW > 0) g.uploadLabel = QRectF(kPadX, cy, uploadW, timeH);
      if (pill) g.hvPill = QRectF(QPointF(kPadX, cy + (rowH - pillSize.height()) / 2), pillSize);
      cy += rowH + (media ? 8 : kPadY);
    }
    const qreal x = placeX(bubbleW);
    g.bubble = QRectF(x, y, bubbleW, cy);
    L->clip = media || L->cardRect.right() > bubbleW;
    if (!_in.senderName.isEmpty() && !g.senderRow.isNull()) {
      // The name gives way to the owner label at the bubble's right.
      const qreal nameW = g.ownerLabel ? std::max<qreal>(0, bubbleW - 2 * kPadX - L->ownerW - 12) : g.senderRow.width();
      L->senderName = elidedLine(_in.senderName, L->nameFont, nameW);
    }
    // Everything above was relative to the bubble; move it into the row.
    const QPointF at = g.bubble.topLeft();
    g.senderRow.translate(at);
    g.replyQuote.translate(at);
    L->cardRect.translate(at);
    L->media.translate(at);
    L->locationName.translate(at);
    L->bodyAt += at;
    g.reactions.translate(at);
    for (auto& chip : g.chips) chip.second.translate(at);
    g.timeRow.translate(at);
    g.uploadLabel.translate(at);
    g.hvPlaceholder.translate(at);
    g.hvPill.translate(at);
    if (L->tileLayout) g.fileTile = media ? L->media : L->cardRect;
    if (media && !L->tileLayout && _facts.location) g.locationMap = L->media;
    if (L->contact) g.contactTile = L->cardRect;
    if (L->forward) {
      g.forwardCard = L->cardRect;
      const QRectF body = L->forward->layout().body.translated(L->cardRect.topLeft());
      switch (L->forward->bodyKind()) {
        case ForwardOriginCard::BodyKind::file: g.fileTile = body; break;
        case ForwardOriginCard::BodyKind::contact: g.contactTile = body; break;
        case ForwardOriginCard::BodyKind::location: g.locationMap = body; break;
        case ForwardOriginCard::BodyKind::none: break;
      }
    }
    if (media && !timeInside) {
      // The time badge over the media, the upload progress and 6 px before the time.
      const qreal labelW = uploadW > 0 ? uploadW + 6 : 0;
      const qreal badgeW = labelW + timeW + 12, badgeH = timeH + 6;
      g.mediaBadge = QRectF(L->media.right() - 6 - badgeW, L->media.bottom() - 6 - badgeH, badgeW, badgeH);
      g.timeRow = g.mediaBadge.adjusted(6 + labelW, 3, -6, -3);
      if (uploadW > 0) g.uploadLabel = QRectF(g.mediaBadge.left() + 6, g.timeRow.top(), uploadW, timeH);
    }
    if (media && _facts.file && !_in.selectionMode && !_in.mediaDownloading)
      g.mediaMenu = QRectF(L->media.right() - 6 - 28, L->media.top() + 6, 28, 28);
  }

  qreal bottom = g.bubble.bottom();
  if (chips && !g.reactionsInside) {
    const qreal width = std::min(maxW, chipsNatural);
    const QSizeF size = layoutChips(0, 0, width);
    const qreal x = own ? g.bubble.right() - size.width() : g.bubble.left();
    for (auto& chip : g.chips) chip.second.translate(x, bottom + 2);
    g.reactions = QRectF(x, bottom + 2, size.width(), size.height());
    bottom = g.reactions.bottom();
  }
  if (avatar) {
    g.avatar = QRectF(g.bubble.left() - kAvatarGap - kAvatar, g.bubble.top() + 4, kAvatar, kAvatar);
  }
  if (_in.selectionMode) g.checkSlot.moveTop(g.bubble.top() + (std::min<qreal>(g.bubble.height(), 60) - kCheck) / 2);
  if (_in.jumpBack) {
    // Beside a group bubble 8 px from its top, else centred on it.
    const qreal x = own ? g.bubble.left() - kSidecarGap - kSidecar : g.bubble.right() + kSidecarGap;
    const qreal y = avatar ? g.bubble.top() + 8 : g.bubble.center().y() - kSidecar / 2;
    g.jumpBack = QRectF(x, y, kSidecar, kSidecar);
    if (_in.jumpBackDepth > 1) {
      QFont bold = fontOf(env, 10, 700);
      const QString depth = QString::number(_in.jumpBackDepth);
      const qreal w = std::max<qreal>(18, QFontMetricsF(bold).horizontalAdvance(depth) + 10);
      L->jumpBackDepth = paintedLine(depth, bold);
      g.jumpBackBadge = QRectF(g.jumpBack.right() + 8 - w, g.jumpBack.top() - 6, w, 16);
    }
  }
  if (env.direction == Qt::RightToLeft) mirrorRow(*L, env.width);
  L->height = bottom + kMarginY;
  return L;
}

const MessageBubbleGeometry& bubbleGeometry(const TimelineRowLayout& layout) {
  return static_cast<const BubbleLayout&>(layout).g;
}

namespace {

// `dots` is the sending dots' repeating value (0 to 1 every 900 ms).
void paintDeliveryMark(QPainter& p, const QRectF& box, DeliveryMark mark, const QColor& colour, const QColor& error,
                       const QColor& readColour, qreal dots = 0) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = box.center();
  const qreal s = box.height() / 16;
  switch (mark) {
    case DeliveryMark::none:
      break;
    case DeliveryMark::failed: {
      p.setPen(QPen(error, 1.6 * s));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c, 6.5 * s, 6.5 * s);
      p.drawLine(QPointF(c.x(), c.y() - 3.5 * s), QPointF(c.x(), c.y() + 0.8 * s));
      p.drawPoint(QPointF(c.x(), c.y() + 3.2 * s));
      break;
    }
    case DeliveryMark::sending: {
      // Three 3 px dots, 2 px apart; the light runs across them as time goes on.
      p.setPen(Qt::NoPen);
      for (int i = 0; i < 3; ++i) {
        QColor dot = colour;
        dot.setAlphaF(colour.alphaF() * sendingDotOpacity(dots, i));
        p.setBrush(dot);
        p.drawEllipse(QPointF(c.x() + (i - 1) * 5 * s, c.y()), 1.5 * s, 1.5 * s);
      }
      break;
    }
    case DeliveryMark::read:
    case DeliveryMark::delivered:
    case DeliveryMark::sent: {
      const QColor ink = mark == DeliveryMark::read ? readColour : colour;
      p.setPen(QPen(ink, 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      const auto tick = [&](qreal dx) {
        QPainterPath path;
        path.moveTo(c.x() - 6 * s + dx, c.y());
        path.lineTo(c.x() - 3 * s + dx, c.y() + 3 * s);
        path.lineTo(c.x() + 3 * s + dx, c.y() - 3.5 * s);
        p.drawPath(path);
      };
      if (mark == DeliveryMark::sent) {
        tick(1.5 * s);
      } else {
        tick(0);
        tick(4 * s);
      }
      break;
    }
  }
  p.restore();
}

void paintPin(QPainter& p, const QRectF& r, const QColor& c) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c, 1.4));
  p.setBrush(c);
  p.drawEllipse(QPointF(r.center().x(), r.top() + 4), 3, 3);
  p.drawLine(QPointF(r.center().x(), r.top() + 7), QPointF(r.center().x(), r.bottom() - 1));
  p.restore();
}

void paintStar(QPainter& p, const QRectF& r, const QColor& c) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath star;
  const QPointF o = r.center();
  for (int i = 0; i < 10; ++i) {
    const qreal radius = i % 2 ? r.width() * 0.22 : r.width() * 0.5;
    const qreal a = -M_PI / 2 + i * M_PI / 5;
    const QPointF pt(o.x() + radius * std::cos(a), o.y() + radius * std::sin(a));
    i ? star.lineTo(pt) : star.moveTo(pt);
  }
  star.closeSubpath();
  p.fillPath(star, c);
  p.restore();
}

}  // namespace

void MessageBubbleRow::paint(QPainter& p, const QRectF& rect, const TimelineRowLayout& base,
                             const TimelineRowEnvironment& env) const {
  const auto& L = static_cast<const BubbleLayout&>(base);
  const MessageBubbleGeometry& g = L.g;
  const QPointF o = rect.topLeft();
  const kit::ColorScheme& cs = env.theme->colors;
  const Palette& pal = L.pal;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // While the bubble moves, its text is painted directly (each new offset
  // would be a new picture to keep).
  bool moving = false;
  // Swipe to reply: the reply icon at the row's trailing edge grows in as the
  // bubble is pulled toward the reading start; the bubble follows the pull,
  // unclipped. Right to left the icon stands at the left edge, its arrow
  // points right and the bubble moves right.
  if (const qreal pull = _in.swipe ? _in.swipe->offsetFor(_m->id) : 0; pull < -1) {
    moving = true;
    const bool rtl = env.direction == Qt::RightToLeft;
    const qreal progress = std::clamp<qreal>(-pull / BubbleSwipe::kArmAt, 0, 1);
    const qreal size = 34 * (0.7 + 0.3 * progress);
    const QPointF c(rtl ? rect.left() + 8 + 17 : rect.right() - 8 - 17, rect.center().y());
    QColor fill = cs.surfaceContainerHighest;
    fill.setAlphaF(0.92);
    p.save();
    p.setOpacity(progress);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(c, size / 2, size / 2);
    const qreal s = size / 34;
    // The arrow's x offsets from the centre: mirrored right to left.
    const qreal sx = rtl ? -s : s;
    p.setPen(QPen(cs.primary, 1.8 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath arrow;  // a reply arrow: a hook pointing toward the reading start
    arrow.moveTo(c + QPointF(-2 * sx, -7 * s));
    arrow.lineTo(c + QPointF(-7 * sx, -2 * s));
    arrow.lineTo(c + QPointF(-2 * sx, 3 * s));
    arrow.moveTo(c + QPointF(-7 * sx, -2 * s));
    arrow.cubicTo(c + QPointF(2 * sx, -2 * s), c + QPointF(7 * sx, 0), c + QPointF(7 * sx, 6 * s));
    p.drawPath(arrow);
    p.restore();
    p.translate(rtl ? -pull : pull, 0);
  }

  // A new bubble appears: it fades in, rises 16 px into place and grows from
  // its bottom corner on its side.
  if (_in.appear && _in.clock && _in.appearStarts) {
    const qint64 now = nowMs();
    const qint64 start = _in.appearStarts->contains(_in.appearKey) ? _in.appearStarts->value(_in.appearKey) : now;
    if (!_in.appearStarts->contains(_in.appearKey)) _in.appearStarts->insert(_in.appearKey, now);
    if (now - start < kBubbleAppearMs) {
      const BubbleAppear a = bubbleAppearAt(qreal(now - start) / kBubbleAppearMs);
      moving = true;
      const QRectF b = g.bubble.translated(o);
      // The corner at the row's edge: mirrored right to left.
      const bool atRight = _facts.own != (env.direction == Qt::RightToLeft);
      const QPointF pivot = atRight ? b.bottomRight() : b.bottomLeft();
      p.setOpacity(a.opacity);
      p.translate(0, a.shiftDown);
      p.translate(pivot);
      p.scale(a.scale, a.scale);
      p.translate(-pivot);
    }
  }

  // The selection frame: the check indicator, or an empty slot for a deleted message.
  if (_in.selectionMode && _form != BubbleForm::deleted) {
    const QRectF check = g.checkSlot.translated(o).adjusted(1, 1, -1, -1);
    if (_in.isSelected) {
      p.setPen(Qt::NoPen);
      p.setBrush(kBrand);
      p.drawEllipse(check);
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath tick;
      tick.moveTo(check.left() + 5, check.center().y());
      tick.lineTo(check.center().x() - 1, check.bottom() - 6);
      tick.lineTo(check.right() - 5, check.top() + 6);
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    } else {
      p.setPen(QPen(cs.onSurfaceVariant, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(check);
    }
  }

  if (!g.avatar.isEmpty()) {
    const QRectF a = g.avatar.translated(o);
    kit::paintAvatar(p, a.topLeft(), {_avatar.avatarUrl, _avatar.name, a.width() / 2, false, {}, 0}, cs);
  }

  const QRectF bubble = g.bubble.translated(o);
  const auto paintTimeRow = [&](const QRectF& row, const QColor& ink, const QColor& deliveryInk, const QColor& readInk) {
    qreal x = row.left();
    const QString inkKey = QString::number(ink.rgba(), 16);
    const QRectF markBox(0, 0, kMark, kMark);
    if (_in.isPinned) {
      paintSprite(p, QRectF(x, row.center().y() - kMark / 2, kMark, kMark), QStringLiteral("pin") + inkKey,
                  [&](QPainter& sp) { paintPin(sp, markBox, ink); });
      x += kMark + 4;
    }
    if (_m->starred) {
      paintSprite(p, QRectF(x, row.center().y() - kMark / 2, kMark, kMark), QStringLiteral("star") + inkKey,
                  [&](QPainter& sp) { paintStar(sp, markBox, ink); });
      x += kMark + 4;
    }
    p.setPen(ink);
    if (!L.edited.isEmpty()) {
      drawLine(p, L.edited, QRectF(x, row.top(), L.edited.width + 1, row.height()), Qt::AlignLeft);
      x += L.edited.width + 10;
    }
    drawLine(p, L.time, QRectF(x, row.top(), L.time.width + 1, row.height()), Qt::AlignLeft);
    if (!L.upload.isEmpty()) {
      // The processing time counts on between layouts.
      const QString now = uploadProgressText(*_in.upload, _in.uploadShowBytes, _in.clock ? _in.clock->nowMicros() : 0, *_texts);
      drawLine(p, now == L.upload.text ? L.upload : paintedLine(now, L.timeFont), g.uploadLabel.translated(o), Qt::AlignLeft);
    }
    x += L.time.width;
    if (_facts.own) {
      const DeliveryMark mark = deliveryMarkOf(_m);
      const QRectF box(x + 4, row.center().y() - kDelivery / 2, kDelivery, kDelivery);
      if (mark == DeliveryMark::sending) {
        paintDeliveryMark(p, box, mark, deliveryInk, pal.error, readInk, qreal(nowMs() % 900) / 900);
      } else {
        const QString key = QStringLiteral("mark%1-%2-%3-%4")
                                .arg(int(mark))
                                .arg(deliveryInk.rgba(), 0, 16)
                                .arg(pal.error.rgba(), 0, 16)
                                .arg(readInk.rgba(), 0, 16);
        paintSprite(p, box, key, [&](QPainter& sp) {
          paintDeliveryMark(sp, QRectF(0, 0, kDelivery, kDelivery), mark, deliveryInk, pal.error, readInk);
        });
      }
    }
  };

  if (_form == BubbleForm::deleted) {
    paintRoundedBox(p, bubble, kCorner, cs.surfaceContainerHighest);
    p.setPen(cs.onSurfaceVariant);
    drawLine(p, L.deleted, bubble.adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignTop);
  } else if (_form == BubbleForm::jumbo) {
    p.setPen(pal.text);
    const QRectF text(bubble.left(), bubble.top(), bubble.width(), g.jumboPx * env.textScale * 1.05);
    drawLine(p, L.jumbo, text, _facts.own ? Qt::AlignRight : Qt::AlignLeft);
    paintTimeRow(g.timeRow.translated(o), pal.listSecondary, pal.listSecondary, kReadGreen);
  } else {
    QColor edge;
    if (!env.theme->isDark() && !_facts.own) {
      edge = cs.outlineVariant;
      edge.setAlphaF(0.35);
    }
    paintRoundedBox(p, bubble, kCorner, pal.fill, edge, 0.8);
    p.save();
    if (L.clip) {
      QPainterPath shape;
      shape.addRoundedRect(snappedBox(bubble), kCorner, kCorner);
      p.setClipPath(shape);
    }
    if (!g.senderRow.isEmpty()) {
      const QRectF r = g.senderRow.translated(o);
      QColor nameInk = kBrand;
      nameInk.setAlphaF(env.theme->isDark() ? 0.55 : 0.75);
      p.setPen(nameInk);
      drawLine(p, L.senderName, r, Qt::AlignLeft);
      if (g.ownerLabel) {
        p.setPen(pal.secondary);
        drawLine(p, L.owner, QRectF(bubble.right() - kPadX - L.ownerW - 2, r.top(), L.ownerW + 2, r.height()),
                 Qt::AlignRight);
      }
    }
    if (!g.replyQuote.isEmpty()) {
      const QRectF q = g.replyQuote.translated(o);
      QColor fill = cs.primary;
      fill.setAlphaF(0.10);
      paintRoundedBox(p, q, 8, fill);
      p.setPen(Qt::NoPen);
      p.setBrush(cs.primary);
      p.drawRoundedRect(QRectF(q.left() + 8, q.top() + 6, 3, q.height() - 12), 1.5, 1.5);
      const qreal tx = q.left() + 8 + 3 + 8;
      const qreal tw = q.right() - 8 - tx;
      qreal ty = q.top() + 6;
      const qreal lineH = QFontMetricsF(fontOf(env, 13, 600)).height();
      if (!L.replyName.isEmpty()) {
        p.setPen(cs.primary);
        drawLine(p, L.replyName, QRectF(tx, ty, tw, lineH), Qt::AlignLeft);
        ty += lineH;
      }
      p.setPen(pal.text);
      drawLine(p, L.replyText, QRectF(tx, ty, tw, lineH), Qt::AlignLeft);
    }
    if (L.contact && L.card == CardKind::contact) {
      L.contact->paint(p, g.contactTile.translated(o).topLeft());
    } else if (L.card == CardKind::file && L.tileLayout) {
      L.tile->paint(p, g.fileTile.translated(o), *L.tileLayout, *env.theme);
    } else if (L.forward) {
      L.forward->paint(p, L.cardRect.translated(o).topLeft(), *env.theme);
    }
    if (!L.media.isEmpty()) {
      const QRectF m = L.media.translated(o);
      QPainterPath clip;
      clip.addRoundedRect(m, L.mediaInset ? 11 : 0, L.mediaInset ? 11 : 0);
      if (L.tileLayout) {
        p.save();
        p.setClipPath(clip, Qt::IntersectClip);  // inside the bubble's rounded edge
        L.tile->paint(p, g.fileTile.translated(o), *L.tileLayout, *env.theme);
        p.restore();
      } else {
        p.save();
        p.setClipPath(clip, Qt::IntersectClip);  // inside the bubble's rounded edge
        paintLocationBubbleMap(p, m, *_facts.location, cs);
        p.restore();
      }
      if (!L.locationName.isEmpty()) {
        p.setPen(pal.text);
        drawLine(p, L.locationText, L.locationName.translated(o), Qt::AlignLeft);
      }
      if (!g.mediaMenu.isEmpty()) {
        const QRectF b = g.mediaMenu.translated(o);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 102));
        p.drawEllipse(b);
        p.setBrush(Qt::white);
        for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(b.center().x(), b.center().y() + i * 5), 1.6, 1.6);
      }
    }
    if (L.rich) {
      p.setPen(pal.text);
      // Over the bubble's own opaque fill, its picture is kept and reused.
      if (moving || pal.fill.alpha() != 255)
        L.rich->paint(p, L.bodyAt + o);
      else
        L.rich->paintOnBackdrop(p, L.bodyAt + o, pal.fill);
    } else if (L.body.layout) {
      p.setPen(pal.text);
      drawBody(p, L.body, L.bodyAt + o);
    } else if (!g.hvPlaceholder.isEmpty()) {
      const qreal t = _in.clock ? qreal(nowMs() % kHvPlaceholderCycleMs) / kHvPlaceholderCycleMs : 0;
      p.save();
      p.setClipRect(g.hvPlaceholder.translated(o).adjusted(-1, -1, 1, 1), Qt::IntersectClip);
      paintHvPlaceholder(p, g.hvPlaceholder.translated(o).topLeft(), pal.text, t);
      p.restore();
    }
    if (!g.hvPill.isEmpty())
      paintHvPill(p, g.hvPill.translated(o), _secret.readPill ? HvPill::read : HvPill::decrypt, L.pillFont, L.pillLabel);
    p.restore();
    if (!g.mediaBadge.isEmpty()) {
      paintRoundedBox(p, g.mediaBadge.translated(o), 10, QColor(0, 0, 0, 77));
      const bool read = _m->state == ChatMessageState::read;
      paintTimeRow(g.timeRow.translated(o), Qt::white, Qt::white, read ? kBrand : QColor(Qt::white));
    } else if (!g.timeRow.isEmpty()) {
      paintTimeRow(g.timeRow.translated(o), pal.listSecondary, pal.listSecondary, kReadGreen);
    }
  }

  // The mark of a bubble whose menu is open: #326AFB at 14 % over it.
  if (_in.menuOpen) {
    QColor mark = kBrand;
    mark.setAlphaF(0.14);
    paintRoundedBox(p, g.bubble.translated(o), kCorner, mark);
  }

  // The flash after a jump: #326AFB over the bubble, from 18 % to nothing.
  if (_in.flashKey != 0 && _in.clock) {
    const qreal opacity = anchorFlashOpacity(nowMs() - _in.flashStartMs, _in.flashDurationMs);
    if (opacity > 0) {
      QColor flash = kBrand;
      flash.setAlphaF(opacity);
      paintRoundedBox(p, g.bubble.translated(o), kCorner, flash);
    }
  }

  // The jump-back sidecar: a circle with a downward arrow, its depth on a badge.
  if (!g.jumpBack.isEmpty()) {
    const QRectF c = g.jumpBack.translated(o);
    QColor fill = cs.surface;
    fill.setAlphaF(0.85);
    QColor border = cs.outlineVariant;
    border.setAlphaF(0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawEllipse(c.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QPen(cs.onSurfaceVariant, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF m = c.center();
    p.drawLine(QPointF(m.x(), m.y() - 6), QPointF(m.x(), m.y() + 6));
    QPainterPath head;
    head.moveTo(m.x() - 5, m.y() + 1);
    head.lineTo(m.x(), m.y() + 6);
    head.lineTo(m.x() + 5, m.y() + 1);
    p.drawPath(head);
    if (!g.jumpBackBadge.isEmpty()) {
      paintRoundedBox(p, g.jumpBackBadge.translated(o), 10, kBadgePurple);
      p.setPen(Qt::white);
      drawLine(p, L.jumpBackDepth, g.jumpBackBadge.translated(o), Qt::AlignHCenter);
    }
  }

  // The reaction chips as they stand now (growing, shrinking, pulsing).
  if (_chips && !g.reactions.isEmpty()) _chips->paint(p, g.reactions.topLeft() + o, g.reactions.width(), *env.theme, L.chipScale);
  p.restore();
}

BubbleHit MessageBubbleRow::hitAt(const QPointF& local, const TimelineRowLayout& base) const {
  const MessageBubbleGeometry& g = bubbleGeometry(base);
  if (!_in.selectionMode && !g.jumpBack.isEmpty() && g.jumpBack.contains(local)) return {BubbleHitPart::jumpBack, {}};
  if (_form == BubbleForm::deleted) return {};  // no tap, long press or selection
  if (_in.selectionMode) {
    // A tap anywhere on the row, the check included, goes to the screen's handler.
    if (local.y() >= 0 && local.y() < base.height) return {BubbleHitPart::bubble, {}};
    return {};
  }
  if (_chips && g.reactions.contains(local)) {
    // A shrinking chip takes no tap: its place answers with no symbol.
    const auto* L = dynamic_cast<const BubbleLayout*>(&base);
    const std::optional<QString> emoji =
        _chips->chipAt(local - g.reactions.topLeft(), g.reactions.width(), L ? L->chipScale : 1);
    if (emoji) return {BubbleHitPart::reaction, *emoji};
    for (const auto& chip : g.chips)
      if (chip.second.contains(local)) return {BubbleHitPart::reaction, {}};
  }
  if (!g.mediaMenu.isEmpty() && g.mediaMenu.contains(local)) return {BubbleHitPart::mediaMenu, {}};
  if (!g.avatar.isEmpty() && g.avatar.contains(local) && !_m->userId.value_or(QString()).trimmed().isEmpty())
    return {BubbleHitPart::avatar, {}};
  if (!g.replyQuote.isEmpty() && g.replyQuote.contains(local)) return {BubbleHitPart::replyQuote, {}};
  if (const auto* L = dynamic_cast<const BubbleLayout*>(&base);
      L && !g.locationMap.isEmpty() && g.locationMap.contains(local) && !_in.selectionMode)
    return {BubbleHitPart::locationMap, {}};
  if (!g.hvPill.isEmpty() && g.hvPill.contains(local)) {
    if (_secret.readPill) return {BubbleHitPart::hvRead, {}};
    // The container's decryption runs on the screen's file tiles.
    FileTileHost* host = _in.fileTiles;
    if (host && _facts.file)
      return {BubbleHitPart::hvDecrypt, {}, {}, [host, key = _m->id, meta = *_facts.file] { host->decryptTap(key, meta); }};
  }
  if (g.bubble.contains(local)) {
    const auto* L = dynamic_cast<const BubbleLayout*>(&base);
    if (L && L->forward && g.forwardCard.contains(local))
      if (BubbleHit hit = forwardCardHit(*L->forward, local - g.forwardCard.topLeft()); hit.part != BubbleHitPart::none)
        return hit;
    if (L && L->tileLayout && g.fileTile.contains(local))
      if (std::function<void()> tap = L->tile->tapAt(local - g.fileTile.topLeft(), *L->tileLayout))
        return {BubbleHitPart::fileTile, {}, {}, std::move(tap),
                bool(L->tile->secondaryTapAt(local - g.fileTile.topLeft(), *L->tileLayout))};
    if (L && L->contact && g.contactTile.contains(local))
      if (std::function<void()> tap = L->contact->tapAt(local - g.contactTile.topLeft()))
        return {BubbleHitPart::contactTile, {}, {}, std::move(tap)};
    if (L && L->rich)
      if (std::optional<kit::SpanLink> link = L->rich->linkAt(local - L->bodyAt)) return {BubbleHitPart::link, {}, link};
    return {BubbleHitPart::bubble, {}};
  }
  return {};
}

std::optional<int> MessageBubbleRow::bodyPositionAt(const QPointF& local, const TimelineRowLayout& base) const {
  const auto* L = dynamic_cast<const BubbleLayout*>(&base);
  if (!L) return std::nullopt;
  if (L->rich) return L->rich->positionAt(local - L->bodyAt);
  if (L->body.layout) return kit::textPositionAt(*L->body.layout, local - L->bodyAt);
  return std::nullopt;
}

QString MessageBubbleRow::bodyTextBetween(int from, int to, const TimelineRowLayout& base) const {
  const auto* L = dynamic_cast<const BubbleLayout*>(&base);
  if (!L) return {};
  if (L->rich) return L->rich->textBetween(from, to);
  if (!L->body.layout) return {};
  // The laid out text holds one stand-in per emoji and line separators.
  const QString laid = L->body.layout->text();
  if (from > to) std::swap(from, to);
  from = std::clamp(from, 0, int(laid.size()));
  to = std::clamp(to, 0, int(laid.size()));
  QString out;
  int emoji = 0;
  while (emoji < L->body.emoji.size() && L->body.emoji[emoji].position < from) ++emoji;
  for (int i = from; i < to; ++i) {
    if (emoji < L->body.emoji.size() && L->body.emoji[emoji].position == i) {
      out += L->body.emoji[emoji++].text;
      continue;
    }
    out += laid[i] == QChar::LineSeparator ? QChar(u'\n') : laid[i];
  }
  return out;
}

QVector<QRectF> MessageBubbleRow::bodyRangeRects(int from, int to, const TimelineRowLayout& base) const {
  const auto* L = dynamic_cast<const BubbleLayout*>(&base);
  QVector<QRectF> rects;
  if (!L) return rects;
  if (L->rich)
    rects = L->rich->selectionRects(from, to);
  else if (L->body.layout)
    rects = kit::textRangeRects(*L->body.layout, from, to);
  for (QRectF& r : rects) r.translate(L->bodyAt);
  return rects;
}

bool MessageBubbleRow::hitTest(const QPointF& local, const TimelineRowLayout& layout) const {
  return hitAt(local, layout).part != BubbleHitPart::none;
}

bool MessageBubbleRow::uploading() const {
  return _facts.own && _facts.file && _in.upload && _m->localSendStatus == LocalSendStatus::sending;
}

qint64 MessageBubbleRow::nextFrameInMs(const TimelineRowLayout& base) const {
  // (A swipe asks for its frames itself.)
  if (const auto* L = dynamic_cast<const BubbleLayout*>(&base);
      L && ((L->tileLayout && L->tile->animating(*L->tileLayout)) || (L->forward && L->forward->animating())))
    return 40;  // a spinner of the file tile
  if (!_in.clock) return -1;
  const qint64 now = nowMs();
  qint64 next = -1;
  const auto soonest = [&next](qint64 ms) { next = next < 0 ? ms : std::min(next, ms); };
  if (_facts.own && deliveryMarkOf(_m) == DeliveryMark::sending) soonest(kAnimationFrameMs);
  if (_in.appear && _in.appearStarts) {
    const auto start = _in.appearStarts->constFind(_in.appearKey);
    if (start == _in.appearStarts->constEnd() || now - *start < kBubbleAppearMs) soonest(kAnimationFrameMs);
  }
  if (_in.flashKey != 0 && now - _in.flashStartMs < _in.flashDurationMs) soonest(kAnimationFrameMs);
  if (_secret.body == ArmoredBody::placeholder) soonest(kAnimationFrameMs);
  if (_chips && _chips->isAnimating()) soonest(kAnimationFrameMs);
  if (uploading() && _in.upload->processingSinceMicros) {
    // The processing time's next whole second.
    const qint64 elapsed = std::max<qint64>(0, _in.clock->nowMicros() - *_in.upload->processingSinceMicros) / 1000;
    soonest(1000 - elapsed % 1000);
  }
  return next;
}

}  // namespace app
