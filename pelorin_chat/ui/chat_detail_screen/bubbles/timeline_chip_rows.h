#pragma once
// The centred rows of the timeline that are not bubbles: the system message
// chip, the date chip and the unread divider.

#include <QDate>
#include <memory>

#include "ui/chat_detail_screen/timeline/timeline_row.h"

namespace app {

enum class TimelineChipKind { system, date, unreadDivider };

class TimelineChipRow : public TimelineRow {
 public:
  TimelineChipRow(TimelineChipKind kind, QString revision, QString text, bool tappable = false)
      : _kind(kind), _revision(std::move(revision)), _text(std::move(text)), _tappable(tappable) {}
  QString revision() const override { return _revision + QLatin1Char('#') + _text; }
  QString paintKey() const override { return revision() + (_tappable ? u'+' : u'-'); }
  std::shared_ptr<const TimelineRowLayout> computeLayout(const TimelineRowEnvironment& env) const override;
  void paint(QPainter& painter, const QRectF& rect, const TimelineRowLayout& layout,
             const TimelineRowEnvironment& env) const override;
  // Only a tappable chip (a pinned-message chip that names its message, a date chip) takes a tap.
  bool hitTest(const QPointF& local, const TimelineRowLayout& layout) const override;

  TimelineChipKind kind() const { return _kind; }
  const QString& text() const { return _text; }
  bool tappable() const { return _tappable; }

 private:
  TimelineChipKind _kind;
  QString _revision;
  QString _text;
  bool _tappable;
};

}  // namespace app
