/*
 * Times a window's update requests by filtering its events and delivering those requests itself.
 * The filter is installed when a listener is added and removed with the last one, so an unobserved
 * window runs untouched.
 */
#include "utils/widget_frame_timing_feed.h"

#include <QEvent>

namespace app {

WidgetFrameTimingFeed::WidgetFrameTimingFeed(QWidget* widget, Clock& clock) : _widget(widget), _clock(clock) {}

WidgetFrameTimingFeed::~WidgetFrameTimingFeed() { watch(false); }

FrameTimingFeed::ListenerId WidgetFrameTimingFeed::addTimingsListener(Listener listener) {
  // Ids start at 1 and are not reused, which leaves 0 free to mean no listener.
  const ListenerId id = _nextId++;
  _listeners.emplace(id, std::move(listener));
  watch(true);
  return id;
}

void WidgetFrameTimingFeed::removeTimingsListener(ListenerId id) {
  _listeners.erase(id);
  if (_listeners.empty()) watch(false);
}

// Removing the old filter first keeps at most one window watched. The window is looked up anew
// each time, so adding a listener also follows a widget that has moved to another window.
void WidgetFrameTimingFeed::watch(bool on) {
  if (_window) _window->removeEventFilter(this);
  _window = nullptr;
  if (on && _widget) {
    _window = _widget->window();
    _window->installEventFilter(this);
  }
}

// Calling event() directly bypasses event filters, so this does not call itself again.
bool WidgetFrameTimingFeed::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _window || event->type() != QEvent::UpdateRequest) return false;
  FrameTiming timing;
  timing.vsyncStartMicros = _clock.nowMicros();
  timing.buildStartMicros = timing.vsyncStartMicros;
  // QObject::event is public; the window paints and flushes here.
  static_cast<QObject*>(watched)->event(event);
  timing.buildEndMicros = _clock.nowMicros();
  timing.rasterStartMicros = timing.buildEndMicros;
  timing.rasterEndMicros = timing.buildEndMicros;
  // A listener may remove itself (or others) while being told.
  const auto listeners = _listeners;
  // The copy keeps a listener alive while it removes itself. One removed by another during this
  // round is still told of this frame.
  for (const auto& [id, listener] : listeners) listener(timing);
  // The request has already been delivered; returning false would make Qt deliver it again.
  return true;
}

}  // namespace app
