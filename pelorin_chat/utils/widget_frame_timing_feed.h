#pragma once
// Frame timings of a Qt widget window. Qt widgets have no frame-timing feed of
// their own: a frame here is one update request of the widget's top-level
// window, during which Qt paints the dirty widgets into the backing store and
// flushes it to the screen. The feed delivers that request itself to time it.
// Painting and flushing happen in that one step, so the whole step is reported
// as the build phase and the raster phase is empty at its end.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>

#include "app_core_kit/clock.h"
#include "utils/frame_timing_feed.h"

namespace app {

class WidgetFrameTimingFeed : public QObject, public FrameTimingFeed {
 public:
  // Watches the window of `widget` while there are listeners.
  WidgetFrameTimingFeed(QWidget* widget, Clock& clock);
  ~WidgetFrameTimingFeed() override;

  ListenerId addTimingsListener(Listener listener) override;
  void removeTimingsListener(ListenerId id) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(bool on);

  QPointer<QWidget> _widget;
  QPointer<QWidget> _window;
  Clock& _clock;
  std::map<ListenerId, Listener> _listeners;
  ListenerId _nextId = 1;
};

}  // namespace app
