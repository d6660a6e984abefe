#pragma once
// A timeline row for tests: its height depends on its key (40..80 px), the
// text scale and the width; it counts its layouts.

#include <QHash>
#include <QPainter>
#include <memory>

#include "ui/chat_detail_screen/timeline/timeline_row.h"

namespace app::test {

class FakeRow : public TimelineRow {
 public:
  FakeRow(QString key, int revision, int* layouts) : _key(std::move(key)), _revision(revision), _layouts(layouts) {}
  QString revision() const override { return _key + "#" + QString::number(_revision); }
  std::shared_ptr<const TimelineRowLayout> computeLayout(const TimelineRowEnvironment& env) const override {
    ++*_layouts;
    auto layout = std::make_shared<TimelineRowLayout>();
    layout->height = (40 + (qHash(_key) % 5) * 10) * env.textScale + (env.width < 600 ? 20 : 0);
    return layout;
  }
  void paint(QPainter& painter, const QRectF& rect, const TimelineRowLayout&, const TimelineRowEnvironment&) const override {
    painter.fillRect(rect.adjusted(0, 1, 0, -1), Qt::gray);
  }

 private:
  QString _key;
  int _revision;
  int* _layouts;
};

}  // namespace app::test
