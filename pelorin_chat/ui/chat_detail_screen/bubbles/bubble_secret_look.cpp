/*
 * Decides how a bubble presents encrypted content, then measures and paints the marks for it.
 * bubbleSecretLookOf only chooses and keeps no state; the painting functions take a colour, a time
 * or a label and know nothing of messages. One padlock routine serves the lock mark and both
 * pills. hvPillSize and paintHvPill share the same shape numbers, so a box measured by the first
 * fits what the second draws, given the same font and label.
 */
#include "ui/chat_detail_screen/bubbles/bubble_secret_look.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <random>

namespace app {

namespace {

const QColor kBrand = QColor::fromRgb(0x326AFB);
constexpr qreal kLock = 13, kLockGap = 4;

// A padlock filling `box`; open: its shackle's right leg stops short of the body.
void paintPadlock(QPainter& p, const QRectF& box, const QColor& colour, bool open) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The drawing sits on a 13-unit grid scaled by the width alone; the height is never read, so the
  // box has to be square.
  const qreal s = box.width() / 13;
  p.translate(box.topLeft());
  p.setPen(QPen(colour, 1.5 * s, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  shackle.moveTo(3.8 * s, 6.2 * s);
  shackle.lineTo(3.8 * s, 4.2 * s);
  // The arc runs from the left leg over the top and ends at (9.2, 4.2); an open lock stops there,
  // above the body's top at 6.
  shackle.arcTo(QRectF(3.8 * s, 1.5 * s, 5.4 * s, 5.4 * s), 180, -180);
  if (!open) shackle.lineTo(9.2 * s, 6.2 * s);
  p.drawPath(shackle);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(2 * s, 6 * s, 9 * s, 6.5 * s), 1.5 * s, 1.5 * s);
  p.restore();
}

class LockMarkBox : public kit::InlineBox {
 public:
  explicit LockMarkBox(QColor colour) : _colour(colour) {}
  QSizeF layOut(qreal, const QFont&) override { return size(); }
  QSizeF size() const override { return {kLock + kLockGap, kLock}; }
  void paint(QPainter& p, const QPointF& topLeft) const override {
    // In right-to-left text the gap goes left of the lock, where the following text lies.
    const qreal x = direction() == Qt::RightToLeft ? topLeft.x() + kLockGap : topLeft.x();
    paintPadlock(p, QRectF(x, topLeft.y(), kLock, kLock), _colour, false);
  }
  QString plainText() const override { return {}; }

 private:
  QColor _colour;
};

}  // namespace

BubbleSecretLook bubbleSecretLookOf(const ChatMessage& m, const MessageBubbleFacts& facts, const BubbleHvLink& link) {
  BubbleSecretLook look;
  if (m->status == ChatMessageStatus::deleted) return look;
  if (facts.armored) {
    if (!facts.secretChat) {
      if (link.linked && link.partnerKnown) look.body = ArmoredBody::placeholder;
    } else if (link.linked) {
      // The look-up key is the trimmed text; a missing callback counts as not decrypted yet.
      const std::optional<QString> plain = link.plaintextOf ? link.plaintextOf(m->text.trimmed()) : std::nullopt;
      if (plain) {
        look.body = ArmoredBody::plaintext;
        look.plaintext = *plain;
      } else {
        look.readPill = true;
        look.autoDecrypt = true;
      }
    }
  } else if (facts.containerFile && facts.secretChat && link.linked && facts.file) {
    // Without a fileDecrypted callback the pill shows, as it does for a copy that is not cached.
    look.decryptPill = !(link.fileDecrypted && link.fileDecrypted(facts.file->uploadId));
  }
  return look;
}

const std::array<QPolygonF, 6>& hvPlaceholderBuckets() {
  static const std::array<QPolygonF, 6> buckets = [] {
    std::array<QPolygonF, 6> out;
    std::mt19937 random(42);
    const auto fraction = [&random] { return qreal(random()) / 4294967296.0; };
    struct Line {
      qreal top, width;
    };
    for (const Line line : {Line{0, 200}, Line{18, 148}}) {
      const int count = int(std::lround(line.width * 12 / 4));
      for (int i = 0; i < count; ++i) {
        // The order of the draws (bucket, x, y) is part of the pattern: swapping them changes
        // every placeholder.
        const int bucket = int(random() % 6);
        const qreal x = fraction() * line.width;
        const qreal y = line.top + fraction() * 12;
        out[bucket].append(QPointF(x, y));
      }
    }
    return out;
  }();
  return buckets;
}

void paintHvPlaceholder(QPainter& p, const QPointF& topLeft, const QColor& colour, qreal t) {
  const std::array<QPolygonF, 6>& buckets = hvPlaceholderBuckets();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const int n = int(buckets.size());
  for (int i = 0; i < n; ++i) {
    if (buckets[i].isEmpty()) continue;
    // Buckets are a sixth of a turn apart, and t = 0 and t = 1 give the same position, so the
    // cycle repeats without a jump. Bucket 3 at t = 0.25 is at three quarters of a turn: sine -1,
    // alpha 0.15, shifted one pixel left.
    const qreal a = (qreal(i) / n + t) * 2 * M_PI;
    QColor dot = colour;
    dot.setAlphaF(0.35 + 0.2 * std::sin(a));
    p.setPen(QPen(dot, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawPoints(buckets[i].translated(topLeft + QPointF(std::sin(a), std::cos(a))));
  }
  p.restore();
}

std::shared_ptr<kit::InlineBox> hvLockMarkBox(const QColor& textColour) {
  QColor colour = textColour;
  colour.setAlphaF(textColour.alphaF() * 0.6);
  return std::make_shared<LockMarkBox>(colour);
}

namespace {
struct PillShape {
  qreal left, iconSize, iconGap;
};
PillShape pillShape(HvPill pill) { return pill == HvPill::read ? PillShape{4, 18, 6} : PillShape{8, 13, 5}; }
constexpr qreal kPillRight = 10, kPillPadY = 3;
}  // namespace

QSizeF hvPillSize(HvPill pill, const QFont& labelFont, const QString& label) {
  const PillShape shape = pillShape(pill);
  const QFontMetricsF fm(labelFont);
  // With a font 14 px high the read pill is its label plus 38 px wide and 24 px high, the decrypt
  // pill its label plus 36 px wide and 20 px high.
  return {shape.left + shape.iconSize + shape.iconGap + fm.horizontalAdvance(label) + kPillRight,
          2 * kPillPadY + std::max(shape.iconSize, fm.height())};
}

void paintHvPill(QPainter& p, const QRectF& box, HvPill pill, const QFont& labelFont, const QString& label) {
  const PillShape shape = pillShape(pill);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = kBrand;
  fill.setAlphaF(0.12);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  const QRectF icon(box.left() + shape.left, box.center().y() - shape.iconSize / 2, shape.iconSize, shape.iconSize);
  if (pill == HvPill::read) {
    // The companion's mark: a closed lock on a brand circle.
    p.setBrush(kBrand);
    p.drawEllipse(icon);
    paintPadlock(p, icon.adjusted(4, 4, -4, -4), Qt::white, false);
  } else {
    paintPadlock(p, icon, kBrand, true);
  }
  p.setPen(kBrand);
  p.setFont(labelFont);
  const qreal x = icon.right() + shape.iconGap;
  // The extra pixel keeps rounding from clipping the label's end.
  p.drawText(QRectF(x, box.top(), box.right() - kPillRight - x + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
  p.restore();
}

}  // namespace app
