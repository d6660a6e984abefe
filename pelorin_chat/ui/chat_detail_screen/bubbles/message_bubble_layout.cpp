// The message bubble's layout: where each piece of the row goes at a width.
#include <QFontMetricsF>
#include <QTextLayout>

#include "ui/chat_detail_screen/bubbles/message_bubble_row_internal.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"
#include "utils/message_markdown.h"

namespace app {

namespace bubble_row_detail {

// Fonts are made once per size, weight and slant: building and resolving a
// font for every piece of every bubble is most of a layout's cost otherwise.
QFont fontOf(const TimelineRowEnvironment& env, qreal size, int weight, bool italic, bool emoji) {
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

// The upload an incoming forward's bytes are fetched by: its own forward meta's.
std::optional<qint64> forwardUploadOverride(const ChatMessage& m, const MessageBubbleFacts& facts) {
  if (facts.own) return std::nullopt;
  const std::optional<ForwardMessageMeta> forward = ForwardMessageMeta::tryParse(m->meta);
  return forward ? forward->uploadId : std::nullopt;
}

}  // namespace bubble_row_detail

using namespace bubble_row_detail;

namespace {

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

}  // namespace app
