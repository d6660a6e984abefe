#pragma once
// The reaction chips under (or inside) a message bubble as a painted piece of
// a timeline row: one chip per distinct emoji with its count (or the single
// reactor's avatar), the account's own emoji highlighted, ordered by count
// and then by the emoji's UTF-16 code units. The piece keeps its chips across
// updates of the message, so a new emoji grows in (280 ms), a gone one shrinks
// out, one that comes back while shrinking grows back, and a chip can pulse
// (900 ms) on request; all animations run on the Clock.
//
// A host (the bubble row) keeps one piece per message id (ReactionChipsRows),
// calls update() with each new message, asks layout() for the chip boxes at
// its width, paints the piece at its origin and hands taps and long presses
// on chipAt() to tap()/longPress(). onChanged asks the host to repaint.

#include <QHash>
#include <QSet>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <vector>

#include "app_core_kit/clock.h"
#include "models/message_reaction.h"
#include "ui/message_actions/clock_animation.h"

class QPainter;

namespace kit {
struct ThemeData;
}

namespace app {

struct ReactionChipsInputs {
  QList<MessageReaction> reactions;
  QString myUserId;  // empty: no chip is the account's own
  bool isMe = false;  // chips line up at the end of the row
  std::function<void(const QString& emoji)> onTap;
  std::function<QCoro::Task<>(QString emoji)> onLongPress;
  // The avatar of a single reactor at that size, or none.
  std::function<std::optional<QPixmap>(const QString& userId, qreal size)> avatarBuilder;
  std::optional<QString> highlightSymbol;  // the chip that pulses
  int highlightToken = 0;                  // a new token pulses again
};

class MessageReactionChipsRow {
 public:
  static constexpr std::chrono::milliseconds kGrow{280};
  static constexpr std::chrono::milliseconds kPulse{900};
  static constexpr qreal kGap = 4;

  MessageReactionChipsRow(Clock& clock, ReactionChipsInputs inputs);
  ~MessageReactionChipsRow();

  // Distinct emoji by count, highest first, ties by UTF-16 code units.
  static QStringList orderedSymbols(const QList<MessageReaction>& reactions);

  // New inputs (a new revision of the message): the chips follow.
  void update(ReactionChipsInputs inputs);

  struct Chip {
    QString emoji;
    int count = 1;
    bool mine = false;
    std::optional<QPixmap> avatar;  // count 1 with an avatar from the builder
    bool removing = false;
    double grow = 1;   // 0..1, the grow/shrink value
    double pulse = 0;  // 0..1, the pulse value
    QRectF box;        // relative to the row's top left
  };
  // The chips at that width, wrapped, with their boxes.
  QList<Chip> layout(qreal width, qreal textScale = 1) const;
  // The height of the wrapped chips at that width (0 without chips).
  qreal heightFor(qreal width, qreal textScale = 1) const;
  // The width the chips need on one line (for bubbles that shrink to their content).
  qreal naturalWidth(qreal textScale = 1) const;
  void paint(QPainter& p, const QPointF& origin, qreal width, const kit::ThemeData& theme, qreal textScale = 1) const;

  // The emoji of a chip that takes a tap at the point (none on shrinking chips).
  std::optional<QString> chipAt(const QPointF& local, qreal width, qreal textScale = 1) const;
  void tap(const QString& emoji);
  QCoro::Task<> longPress(QString emoji);

  bool isEmpty() const { return _entries.empty(); }
  bool isAnimating() const;
  QStringList entryEmojis() const;  // in display order, shrinking ones last
  // The chips' emoji in order with a mark on shrinking ones: a host that lays
  // the chips out once keeps this with its layout and lays out again when it changes.
  QString entriesKey() const;
  // Whether these inputs show the same chips as the current ones (callbacks aside).
  bool sameChips(const ReactionChipsInputs& inputs) const;
  // Asks the host for a frame.
  std::function<void()> onChanged;
  // A shrunk chip left the row: the chips take less room now.
  std::function<void()> onEntryRemoved;

 private:
  struct Entry;
  void sync(bool initial);
  void syncPulses(bool created);
  Entry* find(const QString& emoji);
  void changed();
  Clock& _clock;
  ReactionChipsInputs _in;
  std::vector<std::unique_ptr<Entry>> _entries;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The pieces of a screen, one per message id, kept while the message is shown.
class ReactionChipsRows {
 public:
  explicit ReactionChipsRows(Clock& clock) : _clock(clock) {}
  ~ReactionChipsRows();  // pieces still held elsewhere stop calling back
  // The piece of the message, made with these inputs or brought up to them
  // (inputs that show the same chips change nothing).
  MessageReactionChipsRow& sync(const QString& messageId, ReactionChipsInputs inputs);
  std::shared_ptr<MessageReactionChipsRow> share(const QString& messageId, ReactionChipsInputs inputs);
  MessageReactionChipsRow* find(const QString& messageId) const;
  // Drops the pieces of messages that are no longer shown.
  void retain(const QSet<QString>& messageIds);
  void drop(const QString& messageId);
  qsizetype size() const { return _rows.size(); }
  // Repaint requests of every piece.
  std::function<void(const QString& messageId)> onChanged;
  // A piece whose shrunk chip left it (its host lays it out again).
  std::function<void(const QString& messageId)> onEntryRemoved;

 private:
  Clock& _clock;
  QHash<QString, std::shared_ptr<MessageReactionChipsRow>> _rows;
};

// A reactor's avatar as a chip shows it, painted once per look and size
// (chips repaint on every frame of their animations).
QPixmap reactorAvatarPixmap(const QString& url, const QString& name, qreal size);

// The piece as a widget, for places outside the timeline (under a viewed
// picture): it follows its inputs, paints the chips and takes their taps and
// long presses (500 ms without moving).
class ReactionChipsView : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kLongPress{500};
  ReactionChipsView(Clock& clock, ReactionChipsInputs inputs, QWidget* parent = nullptr);
  MessageReactionChipsRow& row() { return _row; }
  void setInputs(ReactionChipsInputs inputs);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  MessageReactionChipsRow _row;
  ScopedTimer _longPress;
  std::optional<QString> _pressed;  // the chip under a press that has not been long
  QPointF _pressAt;
};

// The badge of a chat with unread reactions: a purple 16 x 16 circle with a white heart.
void paintReactionBadge(QPainter& p, const QPointF& topLeft);
class ReactionBadge : public QWidget {
 public:
  explicit ReactionBadge(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(16, 16); }

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace app
