// The message bubble's painting over its layout.
#include <QPainter>
#include <QPainterPath>

#include "ui/chat_detail_screen/bubbles/message_bubble_row_internal.h"

namespace app {

using namespace bubble_row_detail;

namespace {

// One radius serves the bubble's fill, its clip, the open-menu mark and the flash, so the overlays
// cover exactly the shape beneath them.
constexpr qreal kCorner = 14;
const QColor kBadgePurple = QColor::fromRgb(0xAB23D8);
const QColor kBrand = QColor::fromRgb(0x326AFB);
const QColor kReadGreen = QColor::fromRgb(0x4CAF50);

// `dots` is the sending dots' repeating value (0 to 1 every 900 ms).
void paintDeliveryMark(QPainter& p, const QRectF& box, DeliveryMark mark, const QColor& colour, const QColor& error,
                       const QColor& readColour, qreal dots = 0) {
  // Pen, brush and hint changes are undone on the way out, so the caller's painter keeps its state
  // whichever mark was drawn.
  p.save();
  // The hint is set here because this function also draws into the painter that paintSprite hands
  // over, not just into the row's own.
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = box.center();
  // The shapes are designed on a box 16 units high and s is the size of one unit. A box 16 px high
  // gives s = 1 and a 13 px wide failure circle; one 24 px high gives s = 1.5 and 19.5 px.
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
        // The light multiplies the colour's own alpha, so a half-transparent ink stays at most
        // half opaque.
        dot.setAlphaF(colour.alphaF() * sendingDotOpacity(dots, i));
        p.setBrush(dot);
        p.drawEllipse(QPointF(c.x() + (i - 1) * 5 * s, c.y()), 1.5 * s, 1.5 * s);
      }
      break;
    }
    case DeliveryMark::read:
    case DeliveryMark::delivered:
    case DeliveryMark::sent: {
      // Read and delivered share the double tick and differ by ink alone; readColour has no effect
      // on any other mark.
      const QColor ink = mark == DeliveryMark::read ? readColour : colour;
      p.setPen(QPen(ink, 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      // A tick runs from 6 units left of the centre to 3 units right of it; dx slides the whole
      // shape sideways.
      const auto tick = [&](qreal dx) {
        QPainterPath path;
        path.moveTo(c.x() - 6 * s + dx, c.y());
        path.lineTo(c.x() - 3 * s + dx, c.y() + 3 * s);
        path.lineTo(c.x() + 3 * s + dx, c.y() - 3.5 * s);
        p.drawPath(path);
      };
      if (mark == DeliveryMark::sent) {
        // Unshifted, the tick spans -6 to 3 and its middle lies at -1.5. Moving it by 1.5 gives
        // -4.5 to 4.5, which centres a lone tick in the box.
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
  // Ten points 36 degrees apart, starting straight up at -90 degrees. Even ones lie on the outer
  // radius (half the width) and odd ones on the inner (0.22 of it), which gives five tips. Point 0
  // opens the path and the rest extend it.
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
  // The cast is unchecked, so base has to be a layout made for this kind of row.
  const auto& L = static_cast<const BubbleLayout&>(base);
  const MessageBubbleGeometry& g = L.g;
  // The layout's rectangles are relative to the row, so each is moved by this origin before it is
  // painted.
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
    // The pull is negative, so it is negated first. Halfway to kArmAt gives progress 0.5, a circle
    // of 34 * 0.85 = 28.9 px and half opacity; pulling beyond kArmAt changes the icon no further.
    const qreal progress = std::clamp<qreal>(-pull / BubbleSwipe::kArmAt, 0, 1);
    const qreal size = 34 * (0.7 + 0.3 * progress);
    // The centre is fixed for the full size: 17 is half of 34, which leaves an 8 px margin at the
    // edge. The icon therefore grows in place instead of drifting.
    const QPointF c(rtl ? rect.left() + 8 + 17 : rect.right() - 8 - 17, rect.center().y());
    QColor fill = cs.surfaceContainerHighest;
    fill.setAlphaF(0.92);
    // The fade and pens belong to the icon alone. They are restored before the translate below, so
    // the icon stands still at full strength of its own while the bubble slides past it.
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
    // This shift stays in force until the final restore, so everything painted from here on
    // follows the pull. The pull is negative: it moves left as it is, and right once negated.
    p.translate(rtl ? -pull : pull, 0);
  }

  // A new bubble appears: it fades in, rises 16 px into place and grows from
  // its bottom corner on its side.
  if (_in.appear && _in.clock && _in.appearStarts) {
    const qint64 now = nowMs();
    // The first paint finds no entry, takes now as the start and stores it, so the age begins at
    // 0. Later paints with the same key go on from that time. The entry is not removed here, so a
    // finished appearance does not play again.
    const qint64 start = _in.appearStarts->contains(_in.appearKey) ? _in.appearStarts->value(_in.appearKey) : now;
    if (!_in.appearStarts->contains(_in.appearKey)) _in.appearStarts->insert(_in.appearKey, now);
    if (now - start < kBubbleAppearMs) {
      const BubbleAppear a = bubbleAppearAt(qreal(now - start) / kBubbleAppearMs);
      moving = true;
      const QRectF b = g.bubble.translated(o);
      // The corner at the row's edge: mirrored right to left.
      const bool atRight = _facts.own != (env.direction == Qt::RightToLeft);
      const QPointF pivot = atRight ? b.bottomRight() : b.bottomLeft();
      // Opacity, rise and scale also last until the final restore, so the parts painted after this
      // point appear together with the bubble.
      p.setOpacity(a.opacity);
      p.translate(0, a.shiftDown);
      // Points are moved so that the pivot is the origin, scaled, then moved back, which keeps the
      // pivot still. With the pivot at x = 100 and a scale of 0.9, a point at x = 0 lands at 10.
      p.translate(pivot);
      p.scale(a.scale, a.scale);
      p.translate(-pivot);
    }
  }

  // The selection frame: the check indicator, or an empty slot for a deleted message.
  if (_in.selectionMode && _form != BubbleForm::deleted) {
    // The 1 px inset leaves room for the outline's stroke within the slot.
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
  // Lays its parts out from the left with a running x: pin, star, edited label, time, then the
  // delivery mark of an own message. An absent part takes no space, so the steps here have to
  // agree with the width the layout gave the row.
  const auto paintTimeRow = [&](const QRectF& row, const QColor& ink, const QColor& deliveryInk, const QColor& readInk) {
    qreal x = row.left();
    // The ink, alpha included, is part of the sprite's key, because the same icon in another
    // colour is a different picture.
    const QString inkKey = QString::number(ink.rgba(), 16);
    // Sprite callbacks draw from the origin; the target rectangle passed to paintSprite places the
    // result in the row.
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
    // A non-empty upload line relies on _in.upload being set, since it is dereferenced below. The
    // label has its own rectangle and does not advance x.
    if (!L.upload.isEmpty()) {
      // The processing time counts on between layouts.
      const QString now = uploadProgressText(*_in.upload, _in.uploadShowBytes, _in.clock ? _in.clock->nowMicros() : 0, *_texts);
      // The line from the layout is reused while its text still matches; otherwise a new one is
      // made in the same font.
      drawLine(p, now == L.upload.text ? L.upload : paintedLine(now, L.timeFont), g.uploadLabel.translated(o), Qt::AlignLeft);
    }
    x += L.time.width;
    if (_facts.own) {
      const DeliveryMark mark = deliveryMarkOf(_m);
      const QRectF box(x + 4, row.center().y() - kDelivery / 2, kDelivery, kDelivery);
      if (mark == DeliveryMark::sending) {
        // The dots differ from frame to frame, so they are drawn directly rather than as a keyed
        // sprite. At 1350 ms the remainder is 450, so the phase is 0.5.
        paintDeliveryMark(p, box, mark, deliveryInk, pal.error, readInk, qreal(nowMs() % 900) / 900);
      } else {
        // The key names everything that changes the picture: the mark and all three colours. A new
        // input to the drawing has to be added here too.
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

  // A deleted message gets just its box and one line of text, with no time row.
  if (_form == BubbleForm::deleted) {
    paintRoundedBox(p, bubble, kCorner, cs.surfaceContainerHighest);
    p.setPen(cs.onSurfaceVariant);
    drawLine(p, L.deleted, bubble.adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::AlignTop);
  } else if (_form == BubbleForm::jumbo) {
    p.setPen(pal.text);
    // The emoji line stands without a box behind it. Its height follows the text scale: 40 px at a
    // scale of 1.5 gives 40 * 1.5 * 1.05 = 63 px.
    const QRectF text(bubble.left(), bubble.top(), bubble.width(), g.jumboPx * env.textScale * 1.05);
    drawLine(p, L.jumbo, text, _facts.own ? Qt::AlignRight : Qt::AlignLeft);
    paintTimeRow(g.timeRow.translated(o), pal.listSecondary, pal.listSecondary, kReadGreen);
  } else {
    // Stays an invalid colour for own bubbles and in the dark theme; just the other side's bubbles
    // in the light theme get an outline colour.
    QColor edge;
    if (!env.theme->isDark() && !_facts.own) {
      edge = cs.outlineVariant;
      edge.setAlphaF(0.35);
    }
    paintRoundedBox(p, bubble, kCorner, pal.fill, edge, 0.8);
    // Holds the rounded clip for the bubble's contents. The matching restore comes before the
    // media badge and the time row, which are painted without it.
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
        // The label ends kPadX inside the bubble's right edge, on the same line as the sender's
        // name.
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
      // The text starts after an 8 px margin, the 3 px bar and an 8 px gap. In a quote 200 px wide
      // that is 19 px in, and with 8 px kept free on the right 173 px remain.
      const qreal tx = q.left() + 8 + 3 + 8;
      const qreal tw = q.right() - 8 - tx;
      qreal ty = q.top() + 6;
      // Name and text share this line height. Without a name ty does not advance, so the text
      // takes the first line.
      const qreal lineH = QFontMetricsF(fontOf(env, 13, 600)).height();
      if (!L.replyName.isEmpty()) {
        p.setPen(cs.primary);
        drawLine(p, L.replyName, QRectF(tx, ty, tw, lineH), Qt::AlignLeft);
        ty += lineH;
      }
      p.setPen(pal.text);
      drawLine(p, L.replyText, QRectF(tx, ty, tw, lineH), Qt::AlignLeft);
    }
    // At most one card is painted, and the order decides: a contact, then a file with a tile
    // layout, then a forward. A file tile shown as media is painted further down instead.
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
      // Inset media has its own 11 px corners. Media flush with the edge gets a square clip and
      // takes its rounding from the bubble's clip, which is why the clips below intersect instead
      // of replacing it.
      clip.addRoundedRect(m, L.mediaInset ? 11 : 0, L.mediaInset ? 11 : 0);
      if (L.tileLayout) {
        p.save();
        p.setClipPath(clip, Qt::IntersectClip);  // inside the bubble's rounded edge
        L.tile->paint(p, g.fileTile.translated(o), *L.tileLayout, *env.theme);
        p.restore();
      } else {
        // Media without a tile layout is taken to be a location, so _facts.location has to be set
        // here.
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
    // One kind of body is painted at most: rich text first, then a plain body, then the
    // placeholder. The kept picture includes the fill colour, so a translucent fill, like a moving
    // bubble, takes the direct way.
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
      // The phase runs from 0 up to 1 and starts over each cycle; without a clock the placeholder
      // stands still at phase 0.
      const qreal t = _in.clock ? qreal(nowMs() % kHvPlaceholderCycleMs) / kHvPlaceholderCycleMs : 0;
      p.save();
      p.setClipRect(g.hvPlaceholder.translated(o).adjusted(-1, -1, 1, 1), Qt::IntersectClip);
      paintHvPlaceholder(p, g.hvPlaceholder.translated(o).topLeft(), pal.text, t);
      p.restore();
    }
    if (!g.hvPill.isEmpty())
      paintHvPill(p, g.hvPill.translated(o), _secret.readPill ? HvPill::read : HvPill::decrypt, L.pillFont, L.pillLabel);
    // Ends the bubble's clip and any state the contents left behind.
    p.restore();
    // Over media the time row needs its own dark box and white ink. The two branches exclude each
    // other, so the row is painted once.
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
    // Painted after the contents so that it tints them too. The painter is still shifted, so the
    // mark stays on a bubble that is being pulled.
    QColor mark = kBrand;
    mark.setAlphaF(0.14);
    paintRoundedBox(p, g.bubble.translated(o), kCorner, mark);
  }

  // The flash after a jump: #326AFB over the bubble, from 18 % to nothing.
  if (_in.flashKey != 0 && _in.clock) {
    // The opacity comes from the time since the flash began; once it reaches zero nothing is
    // painted, even if the key is still set.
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
    // The half-pixel inset keeps the 1 px border inside the circle's rectangle.
    p.drawEllipse(c.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QPen(cs.onSurfaceVariant, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF m = c.center();
    p.drawLine(QPointF(m.x(), m.y() - 6), QPointF(m.x(), m.y() + 6));
    QPainterPath head;
    // Both strokes of the head meet at the shaft's lower end, 6 px below the centre, and rise 5 px
    // over 5 px, so they stand at 45 degrees.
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
  // Drops the pull, the fade and the scale together, so the next row starts from the painter state
  // the caller passed in.
  p.restore();
}

}  // namespace app
