/*
 * Turns timeline items into plain painted rows, a centred chip or a message bubble, and splits the
 * item list into the two segments the layout scrolls. A row measures itself in computeLayout, with
 * rectangles relative to its top left, and paint shifts these to the row's place. Both steps must
 * use the same text, font and wrapping, or the words would no longer fit the measured box.
 */
#include "ui/chat_detail_screen/timeline/timeline_stand_in_rows.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include "app_ui_kit/theme.h"

namespace app {

namespace {

QFont fontOf(const TimelineRowEnvironment& env, qreal size, int weight = 400, bool italic = false) {
  kit::TextStyle style;
  style.size = size * env.textScale;
  style.weight = weight;
  QFont font = style.font();
  font.setItalic(italic);
  return font;
}

struct TextLayout : TimelineRowLayout {
  QRectF box;  // the chip or bubble, relative to the row
  QRectF text;
  QRectF time;
};

class ChipRow : public TimelineRow {
 public:
  ChipRow(QString revision, QString text, bool divider) : _revision(std::move(revision)), _text(std::move(text)), _divider(divider) {}
  QString revision() const override { return _revision; }
  std::shared_ptr<const TimelineRowLayout> computeLayout(const TimelineRowEnvironment& env) const override {
    auto layout = std::make_shared<TextLayout>();
    const QFontMetricsF metrics(fontOf(env, 13, _divider ? 600 : 500));
    // The 24 is the box's side padding, so wrapped text keeps the chip within 80% of the row: at
    // width 400 it wraps at 296. Below width 80 the floor of 40 keeps the wrap width from
    // shrinking to nothing.
    const qreal maxText = std::max<qreal>(40, env.width * 0.8 - 24);
    const QRectF text = metrics.boundingRect(QRectF(0, 0, maxText, 1e6), Qt::TextWordWrap | Qt::AlignCenter, _text);
    const QSizeF box(text.width() + 24, text.height() + 10);
    layout->box = QRectF((env.width - box.width()) / 2, 8, box.width(), box.height());
    layout->text = layout->box.adjusted(12, 5, -12, -5);
    layout->height = layout->box.bottom() + 8;
    return layout;
  }
  void paint(QPainter& p, const QRectF& rect, const TimelineRowLayout& base, const TimelineRowEnvironment& env) const override {
    // The cast is unchecked: `base` must be a layout this class computed, and the same goes for
    // MessageRow.
    const auto& layout = static_cast<const TextLayout&>(base);
    const kit::ThemeData& theme = *env.theme;
    const QRectF box = layout.box.translated(rect.topLeft());
    if (_divider) {
      p.setPen(QPen(theme.colors.primary, 1));
      const qreal y = box.center().y();
      p.drawLine(QPointF(rect.left(), y), QPointF(box.left() - 4, y));
      p.drawLine(QPointF(box.right() + 4, y), QPointF(rect.right(), y));
      p.setPen(theme.colors.primary);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.colors.surfaceVariant);
      p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
      p.setPen(theme.colors.onSurfaceVariant);
    }
    p.setFont(fontOf(env, 13, _divider ? 600 : 500));
    p.drawText(layout.text.translated(rect.topLeft()), Qt::TextWordWrap | Qt::AlignCenter, _text);
  }

 private:
  QString _revision;
  QString _text;
  bool _divider;
};

class MessageRow : public TimelineRow {
 public:
  MessageRow(ChatMessage message, QString deletedText) : _m(std::move(message)), _deletedText(std::move(deletedText)) {}
  // The status values stand beside the update time, so a change of status alone also gives a new
  // revision and with it a new layout.
  QString revision() const override {
    return _m->id + QLatin1Char('#') + QString::number(_m->updatedAt.microsecondsSinceEpoch()) + QLatin1Char('#') +
           QString::number(int(_m->status)) + QString::number(int(_m->state)) + QString::number(int(_m->localSendStatus));
  }
  bool deleted() const { return _m->status == ChatMessageStatus::deleted; }
  QString shownText() const { return deleted() ? _deletedText : _m->text; }
  std::shared_ptr<const TimelineRowLayout> computeLayout(const TimelineRowEnvironment& env) const override {
    auto layout = std::make_shared<TextLayout>();
    // At width 400 the bubble limit is 300 and the text wraps at 276; from a width of about 747
    // the cap of 560 holds.
    const qreal maxBubble = std::min<qreal>(560, env.width * 0.75);
    const QFontMetricsF metrics(fontOf(env, 15, 400, deleted()));
    const QFontMetricsF small(fontOf(env, 11));
    const QString time = formatTimelineTime(_m->sentAt.toQDateTime());
    const qreal timeWidth = small.horizontalAdvance(time) + 8;
    QRectF text = metrics.boundingRect(QRectF(0, 0, maxBubble - 24, 1e6), Qt::TextWordWrap, shownText());
    // A very short text is narrower than the time below it, so the wider of the two sets the
    // bubble's width.
    text.setWidth(std::max(text.width(), timeWidth));
    const QSizeF box(text.width() + 24, text.height() + small.height() + 16);
    const qreal x = _m->isMe ? env.width - box.width() : 0;
    layout->box = QRectF(x, 3, box.width(), box.height());
    layout->text = QRectF(x + 12, 3 + 8, text.width(), text.height());
    // The time takes its own line under the text, ending at the text's right edge, 12 inside the
    // bubble, and leaves 8 below it.
    layout->time = QRectF(layout->box.right() - 12 - timeWidth, layout->text.bottom(), timeWidth, small.height());
    layout->height = layout->box.bottom() + 3;
    return layout;
  }
  void paint(QPainter& p, const QRectF& rect, const TimelineRowLayout& base, const TimelineRowEnvironment& env) const override {
    const auto& layout = static_cast<const TextLayout&>(base);
    const kit::ColorScheme& c = env.theme->colors;
    const bool own = _m->isMe;
    p.setPen(Qt::NoPen);
    p.setBrush(own ? c.primary : c.surfaceContainerHighest);
    p.drawRoundedRect(layout.box.translated(rect.topLeft()), 14, 14);
    const QColor ink = own ? c.onPrimary : c.onSurface;
    p.setPen(ink);
    p.setFont(fontOf(env, 15, 400, deleted()));
    p.drawText(layout.text.translated(rect.topLeft()), Qt::TextWordWrap, shownText());
    QColor faint = ink;
    faint.setAlphaF(0.7);
    p.setPen(faint);
    p.setFont(fontOf(env, 11));
    p.drawText(layout.time.translated(rect.topLeft()), Qt::AlignRight | Qt::AlignVCenter,
               formatTimelineTime(_m->sentAt.toQDateTime()));
  }
  // Only the bubble answers; the empty space beside it and the 3 above and below do not count as
  // the row.
  bool hitTest(const QPointF& local, const TimelineRowLayout& base) const override {
    return static_cast<const TextLayout&>(base).box.contains(local);
  }

 private:
  ChatMessage _m;
  QString _deletedText;
};

}  // namespace

std::unique_ptr<TimelineRow> makeStandInRow(const TimelineItem& item, const StandInRowTexts& texts) {
  switch (item.kind) {
    case TimelineItemKind::dayChip:
      return std::make_unique<ChipRow>(item.key, formatTimelineDate(item.day), false);
    case TimelineItemKind::unreadDivider:
      // The label is part of the revision, so a new wording is measured again instead of taking
      // the cached layout of the old one.
      return std::make_unique<ChipRow>(item.key + QLatin1Char('#') + texts.unreadDivider, texts.unreadDivider, true);
    case TimelineItemKind::systemChip: {
      const ChatMessage& m = *item.message;
      return std::make_unique<ChipRow>(m->id + QLatin1Char('#') + QString::number(m->updatedAt.microsecondsSinceEpoch()),
                                       m->text, false);
    }
    case TimelineItemKind::message:
      return std::make_unique<MessageRow>(*item.message, texts.messageDeleted);
  }
  return nullptr;
}

// The anchor item itself belongs to the centre, hence the + 1: anchorIndex 2 gives 3 centre items.
// Without an anchor the whole list is centre.
int timelineCentreCount(const TimelineItemList& list) {
  return list.anchorIndex ? *list.anchorIndex + 1 : int(list.items.size());
}

// Child 0 of each segment touches the scroll origin, so the centre is filled backwards: items a to
// e with anchorIndex 2 give centre c, b, a and newer d, e. An empty list without an anchor makes c
// -1, and both loops are skipped.
TimelineSegments timelineSegments(const TimelineItemList& list) {
  TimelineSegments out;
  const int n = list.items.size();
  const int c = timelineCentreCount(list) - 1;
  out.centre.reserve(c + 1);
  for (int i = c; i >= 0; --i) out.centre.append(list.items[i].key);
  out.newer.reserve(n - c - 1);
  for (int i = c + 1; i < n; ++i) out.newer.append(list.items[i].key);
  return out;
}

}  // namespace app
