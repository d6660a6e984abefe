/*
 * Turns a video track's samples into pictures shown on the UI thread. setSrcObject taps the track;
 * the tap's callback wraps each sample as an image on the streaming thread, leaves it in the
 * shared Inbox and queues a call that passes the latest one to show. The Inbox is held by the
 * renderer and by the callbacks, and its lock guards everything the two threads exchange, so a
 * late callback still has valid memory to look at.
 */
#include "services/webrtc/gst/video_renderer.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <QMetaObject>

namespace app::webrtc::gstengine {

// Where the streaming thread leaves the latest frame: one posted call per
// frame at most, and none once the renderer let go.
struct VideoRendererImpl::Inbox {
  std::mutex lock;
  VideoRendererImpl* renderer = nullptr;
  QImage pending;
  bool posted = false;
};

namespace {

std::atomic<qint64> nextTexture{1};

struct MappedFrame {
  GstSample* sample;
  GstVideoFrame frame;
};

// A QImage over the sample's mapped memory, released with the image.
QImage imageOf(GstSample* sample) {
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) return {};
  // The extra reference keeps the pixels alive after the tap drops its own; the image's cleanup
  // function unmaps before releasing it.
  auto* mapped = new MappedFrame{gst_sample_ref(sample), {}};
  if (!gst_video_frame_map(&mapped->frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
    gst_sample_unref(mapped->sample);
    delete mapped;
    return {};
  }
  // The stride is passed because rows may be padded. BGRx bytes match Format_RGB32 on a
  // little-endian machine, where the blue byte comes first.
  return QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)), GST_VIDEO_FRAME_WIDTH(&mapped->frame),
                GST_VIDEO_FRAME_HEIGHT(&mapped->frame), GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0),
                QImage::Format_RGB32,
                [](void* p) {
                  auto* m = static_cast<MappedFrame*>(p);
                  gst_video_frame_unmap(&m->frame);
                  gst_sample_unref(m->sample);
                  delete m;
                },
                mapped);
}

}  // namespace

VideoRendererImpl::VideoRendererImpl() : _inbox(std::make_shared<Inbox>()) { _inbox->renderer = this; }

VideoRendererImpl::~VideoRendererImpl() { dispose(); }

void VideoRendererImpl::throwIfDisposed() const {
  if (_disposed) throw DisposedError(QStringLiteral("the renderer was disposed"));
}

QCoro::Task<> VideoRendererImpl::initialize() {
  throwIfDisposed();
  // A repeated call keeps the number already given; dispose clears it.
  if (!_texture) _texture = nextTexture++;
  co_return;
}

std::optional<qint64> VideoRendererImpl::textureId() const { return _texture; }

StreamPtr VideoRendererImpl::srcObject() const { return _source; }

void VideoRendererImpl::setSrcObject(StreamPtr stream) {
  throwIfDisposed();
  std::shared_ptr<Track> track;
  if (stream) {
    const QList<TrackPtr> videos = stream->getVideoTracks();
    if (!videos.isEmpty()) track = std::dynamic_pointer_cast<Track>(videos.first());
  }
  _source = std::move(stream);
  // A different stream with the same first video track keeps the running tap.
  if (track == _track) return;
  detach();
  _track = track;
  if (!_track) return;
  std::shared_ptr<Inbox> inbox = _inbox;
  _tap = _track->feed()->addTap(QStringLiteral("video/x-raw,format=BGRx"), [inbox](GstSample* sample) {
    QImage image = imageOf(sample);
    if (image.isNull()) return;
    std::lock_guard guard(inbox->lock);
    if (!inbox->renderer) return;
    inbox->pending = std::move(image);
    // If three frames arrive before the UI thread runs, the first queues the call, the next two
    // only replace the pending image, and show runs once with the third.
    if (inbox->posted) return;
    inbox->posted = true;
    QMetaObject::invokeMethod(
        inbox->renderer,
        [inbox] {
          QImage next;
          VideoRendererImpl* renderer = nullptr;
          {
            std::lock_guard guard(inbox->lock);
            inbox->posted = false;
            next = std::move(inbox->pending);
            inbox->pending = QImage();
            renderer = inbox->renderer;
          }
          // Called after the lock is released, so listeners do not hold up the streaming thread.
          if (renderer && !next.isNull()) renderer->show(std::move(next));
        },
        Qt::QueuedConnection);
  });
}

void VideoRendererImpl::show(QImage image) {
  const bool resized = image.width() != int(_value.width) || image.height() != int(_value.height);
  // The frame is stored before either signal, so a listener that reads it gets the new picture.
  _frame = std::move(image);
  ++_shown;
  if (resized) {
    _value = FrameValue{double(_frame.width()), double(_frame.height()), 0};
    emit frameValueChanged();
  }
  emit frameChanged();
}

void VideoRendererImpl::detach() {
  if (_track && _tap) _track->feed()->removeTap(_tap);
  // 0 means no tap: addTap numbers from 1 and returns 0 on failure.
  _tap = 0;
  _track.reset();
  std::lock_guard guard(_inbox->lock);
  // A call already queued then finds a null image and shows nothing.
  _inbox->pending = QImage();
}

void VideoRendererImpl::dispose() {
  if (_disposed) return;
  _disposed = true;
  detach();
  {
    std::lock_guard guard(_inbox->lock);
    // Cleared under the lock, so a callback either finishes posting to a live renderer first or
    // sees null and gives up.
    _inbox->renderer = nullptr;
  }
  _texture.reset();
  _source.reset();
  _frame = QImage();
}

}  // namespace app::webrtc::gstengine
