/*
 * Keeps the newest valid frame of a video sink and paints it stretched over the whole widget. An
 * arriving frame is only stored and a repaint requested; the costly conversion waits until
 * currentImage() is called and is then cached until the next frame.
 */
#include "video_view.h"

#include <QPainter>
#include <QVideoSink>

namespace app {

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the background under this attribute, so paintEvent() must fill the whole
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VideoView::setSink(QVideoSink* sink) {
  if (sink == _sink) return;
  disconnect(_connection);
  _sink = sink;
  if (_sink) {
    _connection = connect(_sink, &QVideoSink::videoFrameChanged, this, &VideoView::onFrame);
    // A sink that already holds a frame need not signal again soon, so its current frame is taken
    // at once.
    const QVideoFrame frame = _sink->videoFrame();
    if (frame.isValid()) onFrame(frame);
  }
}

void VideoView::onFrame(const QVideoFrame& frame) {
  if (!frame.isValid()) return;
  _frame = frame;
  _imageStale = true;
  update();
}

QImage VideoView::currentImage() const {
  if (_imageStale) {
    // toImage maps the frame and converts it to RGB on the CPU.
    _image = _frame.toImage();
    _imageStale = false;
  }
  return _image;
}

void VideoView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  const QImage image = currentImage();
  if (image.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(rect()), image);
  ++_framesShown;
}

}  // namespace app
