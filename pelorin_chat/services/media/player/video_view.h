#pragma once
// Paints the frames of a player's video sink, in software, scaled to fill
// the widget (its owner gives it the video's aspect ratio).

#include <QImage>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

class QVideoSink;

namespace app {

class VideoView : public QWidget {
  Q_OBJECT
 public:
  explicit VideoView(QWidget* parent = nullptr);

  // Follows another sink (or none); the last frame stays until one arrives.
  void setSink(QVideoSink* sink);
  QVideoSink* sink() const { return _sink; }
  // The picture of the newest frame (null before the first).
  QImage currentImage() const;
  int framesShown() const { return _framesShown; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onFrame(const QVideoFrame& frame);

  QPointer<QVideoSink> _sink;
  QMetaObject::Connection _connection;
  QVideoFrame _frame;
  mutable QImage _image;
  mutable bool _imageStale = false;
  int _framesShown = 0;
};

}  // namespace app
