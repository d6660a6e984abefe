#pragma once
// The placeholder of a deleted message folds away once it has been seen:
// 700 ms after it first shows it collapses (fading and shrinking from the
// top over 350 ms) and reports `animated`; when it leaves the screen before
// that it reports `silent` without animating. It reports once, and a view
// that goes before either outcome reports nothing. Timers run on the Clock.
//
// The chat screen keeps one DeletedTombstoneDismiss per deleted message (the
// placeholder row is rebuilt freely), wraps the placeholder's row in
// TombstoneDismissRow and lets TombstoneVisibilityReports feed each one the
// visible fraction and height of its row in the timeline's viewport.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "app_core_kit/clock.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/timeline/timeline_items.h"  // TombstoneDismissReason
#include "ui/chat_detail_screen/timeline/timeline_row.h"
#include "ui/message_actions/clock_animation.h"

namespace app {

class DeletedTombstoneDismiss {
 public:
  static constexpr std::chrono::milliseconds kSeenDelay{700};
  static constexpr std::chrono::milliseconds kCollapse{350};

  DeletedTombstoneDismiss(Clock& clock, std::function<void(TombstoneDismissReason)> onDismiss);
  ~DeletedTombstoneDismiss();
  DeletedTombstoneDismiss(const DeletedTombstoneDismiss&) = delete;
  DeletedTombstoneDismiss& operator=(const DeletedTombstoneDismiss&) = delete;

  // More than 0.001 of it, or more than 6 pixels of it, on screen.
  static bool countsAsVisible(qreal visibleFraction, qreal visibleHeight);
  // One visibility report of the placeholder's row.
  void report(qreal visibleFraction, qreal visibleHeight);

  bool seen() const { return _seen; }
  bool collapsing() const { return _collapsing; }
  bool dismissed() const { return _dismissed; }
  bool timerRunning() const { return _timer != 0; }
  // The collapse, 0..1, and the share of the placeholder still drawn (1 - easeOut).
  double collapseValue() const { return _ctrl.value(); }
  double shownFraction() const;
  // Asks for a frame while collapsing.
  std::function<void()> onChanged;

 private:
  void startCollapse();
  void finish(TombstoneDismissReason reason);
  Clock& _clock;
  std::function<void(TombstoneDismissReason)> _onDismiss;
  ClockAnimation _ctrl;
  TimerId _timer = 0;
  bool _seen = false, _collapsing = false, _dismissed = false;
};

// The placeholder's row drawn at the share still shown: that opacity, cut to
// that share of its height from the top (the rows below move up).
class TombstoneDismissRow : public TimelineRow {
 public:
  TombstoneDismissRow(std::unique_ptr<TimelineRow> child, std::shared_ptr<const DeletedTombstoneDismiss> state);
  QString revision() const override;
  QString paintKey() const override;
  std::shared_ptr<const TimelineRowLayout> computeLayout(const TimelineRowEnvironment& env) const override;
  void paint(QPainter& painter, const QRectF& rect, const TimelineRowLayout& layout,
             const TimelineRowEnvironment& env) const override;
  bool hitTest(const QPointF& local, const TimelineRowLayout& layout) const override;
  const TimelineRow& child() const { return *_child; }

 private:
  QString foldMark() const;  // the share still shown while folding, else nothing
  std::unique_ptr<TimelineRow> _child;
  std::shared_ptr<const DeletedTombstoneDismiss> _state;
};

// Feeds the placeholders their visibility reports: after each paint or
// resize of the viewport (and when asked) every watched row's visible
// fraction and height are read, and a placeholder gets a report whenever
// they changed since its last one.
class TombstoneVisibilityReports : public QObject {
 public:
  using Query = std::function<std::pair<qreal, qreal>(const QString& rowKey)>;
  TombstoneVisibilityReports(QWidget* viewport, Query visibility);
  void watch(const QString& rowKey, std::weak_ptr<DeletedTombstoneDismiss> tombstone);
  void unwatch(const QString& rowKey);
  int watchedCount() const { return int(_watched.size()); }
  // Reads the rows now and reports the changes.
  void check();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Watched {
    std::weak_ptr<DeletedTombstoneDismiss> tombstone;
    bool reported = false;
    qreal fraction = 0, height = 0;
  };
  QPointer<QWidget> _viewport;
  Query _query;
  QHash<QString, Watched> _watched;
  bool _checkPosted = false;
};

// What a message list keeps for its placeholders: one DeletedTombstoneDismiss
// per deleted message while its item is listed, its row wrapped to fold, and
// the viewport's reports for it. The list calls wrap() from its row factory
// for items that watch a tombstone and retain() after each new item list.
class TombstoneRows {
 public:
  TombstoneRows(Clock& clock, QWidget* viewport, TombstoneVisibilityReports::Query visibility);
  // The row of a placeholder, wrapped so that it folds; its state is made on first use.
  std::unique_ptr<TimelineRow> wrap(const QString& rowKey, const ChatMessage& message, std::unique_ptr<TimelineRow> row);
  // Keeps the states of these row keys only.
  void retain(const QSet<QString>& rowKeys);
  std::shared_ptr<DeletedTombstoneDismiss> find(const QString& rowKey) const { return _states.value(rowKey); }
  // None once the viewport is gone.
  TombstoneVisibilityReports* reports() const { return _reports; }
  // A placeholder's outcome, once per message (the list asks the store).
  std::function<void(const ChatMessage& message, TombstoneDismissReason reason)> onDismiss;
  // A folding placeholder changed its height: the list lays its rows out again.
  std::function<void()> onFold;

 private:
  Clock& _clock;
  QPointer<TombstoneVisibilityReports> _reports;  // owned by the viewport
  QHash<QString, std::shared_ptr<DeletedTombstoneDismiss>> _states;
};

}  // namespace app
