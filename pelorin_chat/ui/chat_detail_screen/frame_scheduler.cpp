/*
 * Turns the paint and update events seen by an event filter into one queued run of callbacks per
 * frame. The filter sits on the host and on its current window, which is looked up again at each
 * request because the host may have moved to another one. The first event of a frame sets
 * _runPosted, and runQueued clears it before it calls anything.
 */
#include "ui/chat_detail_screen/frame_scheduler.h"

#include <QEvent>
#include <QMetaObject>

namespace app {

FrameScheduler::FrameScheduler(QWidget* host) : QObject(host), _host(host) { host->installEventFilter(this); }

void FrameScheduler::afterNextFrame(std::function<void()> callback) {
  _queued.push_back(std::move(callback));
  requestFrame();
}

void FrameScheduler::requestFrame() {
  if (!_host) return;
  watchWindow();
  const QRect area = frameArea ? frameArea() : QRect();
  _host->update(QRect(area.isEmpty() ? QPoint(0, 0) : area.topLeft(), QSize(1, 1)));
}

void FrameScheduler::watchWindow() {
  QWidget* window = _host->window();
  if (window == _window) return;
  // When the host is its own window, the filter installed by the constructor has to stay.
  if (_window && _window != _host) _window->removeEventFilter(this);
  _window = window;
  if (_window != _host) _window->installEventFilter(this);
}

bool FrameScheduler::eventFilter(QObject* watched, QEvent* event) {
  if (!_host) return false;
  const bool windowFrame = watched == _window && event->type() == QEvent::UpdateRequest && _host->isVisible();
  const bool hostPaint = watched == _host && event->type() == QEvent::Paint;
  // The host's paint inside the window's frame is that frame.
  if (windowFrame || (hostPaint && !_runPosted)) noteFrame();
  return false;
}

void FrameScheduler::noteFrame() {
  ++_frames;
  if (_runPosted) return;
  _runPosted = true;
  QMetaObject::invokeMethod(this, &FrameScheduler::runQueued, Qt::QueuedConnection);
}

void FrameScheduler::runQueued() {
  _runPosted = false;
  // The queue is emptied first, so a callback that queues another cannot disturb this loop.
  std::vector<std::function<void()>> due = std::exchange(_queued, {});
  for (auto& callback : due) callback();
  emit frameEnded();
}

}  // namespace app
