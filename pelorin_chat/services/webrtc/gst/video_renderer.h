#pragma once
// A renderer: taps its source stream's first video track as BGRx and hands
// each frame to the UI thread as a QImage over the sample's memory (no copy);
// the UI thread only swaps the picture and tells its listeners.

#include <QImage>
#include <mutex>

#include "services/webrtc/gst/engine_parts.h"

namespace app::webrtc::gstengine {

class VideoRendererImpl : public VideoRenderer {
 public:
  VideoRendererImpl();
  ~VideoRendererImpl() override;

  QCoro::Task<> initialize() override;
  std::optional<qint64> textureId() const override;
  StreamPtr srcObject() const override;
  void setSrcObject(StreamPtr stream) override;
  FrameValue currentFrame() const override { return _value; }
  QImage frame() const override { return _frame; }
  void dispose() override;

  // Frames shown so far (for tests and benches).
  int framesShown() const { return _shown; }

 private:
  struct Inbox;
  void detach();
  void show(QImage image);
  void throwIfDisposed() const;

  std::optional<qint64> _texture;
  bool _disposed = false;
  StreamPtr _source;
  std::shared_ptr<Track> _track;
  int _tap = 0;
  std::shared_ptr<Inbox> _inbox;
  QImage _frame;
  FrameValue _value;
  int _shown = 0;
};

}  // namespace app::webrtc::gstengine
