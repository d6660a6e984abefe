#pragma once
// Callbacks after the next painted frame of a widget: afterNextFrame queues
// a callback and asks the widget for a frame; once the widget has painted,
// the queued callbacks run in the order they were queued, from the event
// loop (never inside the paint). A callback queued by another one waits for
// the next frame. Tests pump it by painting the widget offscreen (grab) and
// letting the event loop turn.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace app {

class FrameScheduler : public QObject {
  Q_OBJECT
 public:
  explicit FrameScheduler(QWidget* host);
  void afterNextFrame(std::function<void()> callback);
  // Asks the host for a frame: a repaint of `frameArea` (the host's
  // rectangle when it gives none or an empty one).
  void requestFrame();
  std::function<QRect()> frameArea;
  int pending() const { return int(_queued.size()); }
  // Frames the host has painted so far.
  int frames() const { return _frames; }

 signals:
  void frameEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void runQueued();
  QPointer<QWidget> _host;
  std::vector<std::function<void()>> _queued;
  bool _runPosted = false;
  int _frames = 0;
};

}  // namespace app
