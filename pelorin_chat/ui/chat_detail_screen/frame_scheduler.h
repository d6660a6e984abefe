#pragma once
// Callbacks after the next painted frame of a widget: afterNextFrame queues
// a callback and asks the widget for a frame; once the widget's window has
// painted (or the widget itself was painted, as an offscreen grab does), the
// queued callbacks run in the order they were queued, from the event loop
// (never inside the paint). A callback queued by another one waits for the
// next frame. Tests pump it by painting the widget offscreen (grab) and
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
  // Asks the host's window for a frame. The window repaints what changed in
  // it anyway, so the request itself marks only one pixel of the host: at
  // the top left of `frameArea` (of the host when it gives none).
  void requestFrame();
  std::function<QRect()> frameArea;
  int pending() const { return int(_queued.size()); }
  // Frames painted so far while the host was shown.
  int frames() const { return _frames; }

 signals:
  void frameEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  void noteFrame();
  void runQueued();
  QPointer<QWidget> _host;
  // The host's window, whose update requests are its frames: they come
  // whatever covers the requested pixel (an opaque child or sheet), where
  // the host's own paint may not.
  QPointer<QWidget> _window;
  std::vector<std::function<void()>> _queued;
  bool _runPosted = false;  // also: this frame is counted
  int _frames = 0;
};

}  // namespace app
