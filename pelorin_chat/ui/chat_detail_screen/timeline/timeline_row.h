#pragma once
// A row of the timeline: a painter object, not a widget. The viewport builds
// rows by index only while they are near the viewport; a row's layout (its
// height for a width, and whatever it needs to paint) is computed once per
// revision, width, text scale and theme and shared through the layout cache.

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <list>
#include <memory>

class QPainter;

namespace kit {
struct ThemeData;
}

namespace app {

// What a row's layout depends on besides the row itself.
struct TimelineRowEnvironment {
  qreal width = 0;          // the row's width, without the list's side paddings
  qreal textScale = 1;
  int themeId = 0;          // 0 light, 1 dark
  const kit::ThemeData* theme = nullptr;
  // Right to left: incoming rows at the right, own ones at the left.
  Qt::LayoutDirection direction = Qt::LeftToRight;
};

// The computed layout of a row. Rows derive their own record with what they paint.
struct TimelineRowLayout {
  virtual ~TimelineRowLayout() = default;
  qreal height = 0;
};

class TimelineRow {
 public:
  virtual ~TimelineRow() = default;
  // Changes whenever the row would look different (for a message: id and revision).
  virtual QString revision() const = 0;
  virtual std::shared_ptr<const TimelineRowLayout> computeLayout(const TimelineRowEnvironment& env) const = 0;
  // What the row's picture depends on besides its layout and place: a row
  // built again with the same key and paint key paints the same pixels. Rows
  // that paint more than their revision (a flash) add it.
  virtual QString paintKey() const { return revision(); }
  // `rect` is the row's rectangle in viewport coordinates.
  virtual void paint(QPainter& painter, const QRectF& rect, const TimelineRowLayout& layout,
                     const TimelineRowEnvironment& env) const = 0;
  // Whether a point (relative to the row's top left) hits something of the row.
  virtual bool hitTest(const QPointF& local, const TimelineRowLayout& layout) const {
    return local.y() >= 0 && local.y() < layout.height;
  }
  // How long until the row, painted now, looks different (an animation, a
  // counting text): the viewport paints again then. Negative: never.
  virtual qint64 nextFrameInMs(const TimelineRowLayout& layout) const {
    (void)layout;
    return -1;
  }
};

// A bounded cache of row layouts, least recently used out first.
class TimelineRowLayoutCache {
 public:
  explicit TimelineRowLayoutCache(int capacity = 600) : _capacity(capacity) {}

  // The cached layout of the row in the environment, computing it on a miss.
  std::shared_ptr<const TimelineRowLayout> layoutFor(const TimelineRow& row, const TimelineRowEnvironment& env);
  int size() const { return int(_index.size()); }
  int capacity() const { return _capacity; }
  qint64 computed() const { return _computed; }  // layouts computed so far (cache misses)
  void clear();

 private:
  struct Entry {
    QString key;
    std::shared_ptr<const TimelineRowLayout> layout;
  };
  static QString keyFor(const TimelineRow& row, const TimelineRowEnvironment& env);
  int _capacity;
  std::list<Entry> _order;  // most recent first
  QHash<QString, std::list<Entry>::iterator> _index;
  qint64 _computed = 0;
};

}  // namespace app
