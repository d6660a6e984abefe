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
  const QRect area = frameArea ? frameArea() : QRect();
  if (area.isEmpty()) _host->update();
  else _host->update(area);
}

bool FrameScheduler::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _host && event->type() == QEvent::Paint) {
    ++_frames;
    if (!_runPosted) {
      _runPosted = true;
      QMetaObject::invokeMethod(this, &FrameScheduler::runQueued, Qt::QueuedConnection);
    }
  }
  return false;
}

void FrameScheduler::runQueued() {
  _runPosted = false;
  std::vector<std::function<void()>> due = std::exchange(_queued, {});
  for (auto& callback : due) callback();
  emit frameEnded();
}

}  // namespace app
