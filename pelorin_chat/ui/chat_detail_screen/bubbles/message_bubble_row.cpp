/*
 * Resolves a message and its inputs once, on construction, into facts, form, secret look, avatar,
 * tile, contact and chips, from which the other methods answer. revision() folds what the row
 * shows into one string, and paintKey() adds the appear and flash state to it. Hit testing and
 * body selection work on a layout passed in, with points relative to the row's top left; they read
 * its geometry and its laid-out tile, contact, forward card and text. nextFrameInMs() gives the
 * wait until the picture next changes by itself, -1 when nothing moves.
 */
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"

#include "ui/chat_detail_screen/bubbles/message_bubble_row_internal.h"

// The row's inputs, its revision and paint keys, hit testing and its frames;
// the layout and painting are in message_bubble_layout.cpp and
// message_bubble_paint.cpp.
namespace app {

using namespace bubble_row_detail;

namespace {

constexpr qint64 kAnimationFrameMs = 16;

// What a point of the forward card (relative to it) lands on; none: the bubble's.
BubbleHit forwardCardHit(const ForwardOriginCard& card, const QPointF& local) {
  // A part whose tap is empty gives a none hit, so hitAt() goes on to the parts behind the card
  // and ends at the bubble itself. A location carries no tap: only the part is reported.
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
  // The arguments have been moved from, so the body reads only the members. The facts come first
  // because the form, the secret look, the tile and the contact are derived from them.
  _facts = deriveBubbleFacts(_m, _in.chatInSecretMode);
  _form = bubbleFormOf(_m, _facts);
  // Without a companion link the look keeps its default value, and revision() then adds no secret
  // part.
  if ((_facts.armored || _facts.containerFile) && _in.hvLink) _secret = bubbleSecretLookOf(_m, _facts, *_in.hvLink);
  // The colour is left unset here; the layout holds its own tile in the bubble's text colour, and
  // that one answers taps in hitAt().
  if (_facts.file) _tile.emplace(FileTileInputs{_m->id, *_facts.file, QColor(), _facts.secretChat}, _in.fileTiles);
  if (_in.isGroupChat && !_facts.own) {
    // The picture is checked once per build: a local path may name any file.
    _avatar = senderAvatarLook({_in.senderName, _in.senderAvatarUrl}, _in.cachedSender, _in.chatTitle, _in.chatIconUrl);
    // A refused address becomes empty before revision() reads it, so the revision follows the
    // picture that may be drawn and not the address that was given.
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
      // The fallback clock is static so that it outlives the rows whose chips were made with it.
      _chips = std::make_shared<MessageReactionChipsRow>(
          _in.clock ? *_in.clock : restClock,
          ReactionChipsInputs{.reactions = _m->reactions, .myUserId = _in.reactionUserId, .isMe = _facts.own,
                              .avatarBuilder = _in.reactorAvatar});
    }
  }
}

// Whatever changes the bubble's layout must find its way into this string, because a row is laid
// out once per revision: an input left out here would keep showing its old value.
QString MessageBubbleRow::revision() const {
  const ChatMessageFields& m = *_m;
  QString r = m.id;
  r += QLatin1Char('#') + QString::number(m.updatedAt.microsecondsSinceEpoch());
  r += QLatin1Char('#') + QString::number(int(m.status)) + QString::number(int(m.state)) +
       QString::number(int(m.localSendStatus)) + (m.starred ? u'*' : u'-');
  for (const MessageReaction& x : m.reactions) r += x.symbol + x.userId;
  if (_chips) r += QLatin1Char('#') + _chips->entriesKey();
  // Each flag has its own bit. A selected row in selection mode inside the chat pane gives 1 + 2 +
  // 128 = 131. A new flag needs the next free bit, 10, or two different states could share a
  // number.
  r += QLatin1Char('#') + QString::number(int(_in.isSelected) | int(_in.selectionMode) << 1 | int(_in.isPinned) << 2 |
                                          int(_in.showSenderName) << 3 | int(_in.isGroupChat) << 4 |
                                          int(_in.senderIsOwner) << 5 | int(_in.mediaDownloading) << 6 |
                                          int(_in.inChatPane) << 7 | int(_in.chatInSecretMode) << 8 |
                                          int(_in.menuOpen) << 9);
  // The avatar is taken as resolved, so a change in the cached member or the chat's icon counts
  // only when it alters what is drawn. The locale is included because the row's texts depend on
  // it.
  r += QLatin1Char('#') + _in.senderName + QLatin1Char('#') + _avatar.name + QLatin1Char('#') + _avatar.avatarUrl +
       QLatin1Char('#') + _in.replySenderName + QLatin1Char('#') +
       (_in.replyTarget ? (*_in.replyTarget)->id + QString::number((*_in.replyTarget)->updatedAt.microsecondsSinceEpoch())
                        : QString()) +
       QLatin1Char('#') + _texts->localeName();
  // With 512 of 2048 sent and percentages shown this adds "#up512/2048%". Of the processing only
  // its start is noted, so the counting seconds leave the revision alone; nextFrameInMs() asks for
  // their repaints.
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

// Starts from the revision, so a new layout also means a new paint. Starting a flash or pulsing a
// reaction again changes only this key and needs no new layout.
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

// The order of the tests decides which part wins where areas overlap: parts beside or on top of
// the bubble come first, then the parts inside it, and the plain bubble last.
BubbleHit MessageBubbleRow::hitAt(const QPointF& local, const TimelineRowLayout& base) const {
  const MessageBubbleGeometry& g = bubbleGeometry(base);
  // Tested before the deleted form, so the sidecar still answers beside a deleted bubble; in
  // selection mode it gives way to selecting the row.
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
    // Chips are asked in coordinates of their own row, with the width and scale they were laid out
    // at; another scale would shift the hits away from the painted chips.
    const std::optional<QString> emoji =
        _chips->chipAt(local - g.reactions.topLeft(), g.reactions.width(), L ? L->chipScale : 1);
    if (emoji) return {BubbleHitPart::reaction, *emoji};
    for (const auto& chip : g.chips)
      if (chip.second.contains(local)) return {BubbleHitPart::reaction, {}};
  }
  if (!g.mediaMenu.isEmpty() && g.mediaMenu.contains(local)) return {BubbleHitPart::mediaMenu, {}};
  // A sender without a user id has nobody to open, so the point falls through to the later tests.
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

// Positions count in the text of this layout, and rich and plain bodies count differently. Pass a
// position back only with the layout it came from.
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
  // A selection dragged backwards arrives with its ends reversed. Clamping then keeps positions
  // beyond the text from reading outside it: 0 to 99 in a text of 5 becomes 0 to 5.
  if (from > to) std::swap(from, to);
  from = std::clamp(from, 0, int(laid.size()));
  to = std::clamp(to, 0, int(laid.size()));
  QString out;
  // Walks the emoji list alongside the text, which needs its positions in ascending order. With
  // emoji at 1 and 4 and a range from 2, the first is skipped and the second is written out when i
  // reaches 4.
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
  // The rectangles arrive relative to the body; adding its origin reverses the subtraction done in
  // bodyPositionAt().
  for (QRectF& r : rects) r.translate(L->bodyAt);
  return rects;
}

bool MessageBubbleRow::hitTest(const QPointF& local, const TimelineRowLayout& layout) const {
  return hitAt(local, layout).part != BubbleHitPart::none;
}

// Being true implies that an upload is present, which nextFrameInMs() relies on when it
// dereferences it.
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
  // Keeps the shortest wait asked for; -1 stands for none yet and must not take part in the
  // minimum.
  const auto soonest = [&next](qint64 ms) { next = next < 0 ? ms : std::min(next, ms); };
  if (_facts.own && deliveryMarkOf(_m) == DeliveryMark::sending) soonest(kAnimationFrameMs);
  if (_in.appear && _in.appearStarts) {
    const auto start = _in.appearStarts->constFind(_in.appearKey);
    // A bubble with no recorded start has not been painted yet, so it needs a frame for its
    // animation to begin.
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
