#pragma once
// The media of one track inside the engine: a tee in a running pipeline (a
// local source's own pipeline, or a peer connection's for a remote track),
// and taps on it. Each tap is a branch that converts to the caps it asks for
// and hands each sample to a callback on the streaming thread; senders and
// renderers read tracks this way. While the track is disabled no tap gets
// anything. Taps are added and removed on the UI thread.

#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstSample GstSample;
typedef struct _GstPad GstPad;
typedef struct _GstAppSrc GstAppSrc;

namespace app::webrtc::gstengine {

class TrackFeed : public std::enable_shared_from_this<TrackFeed> {
 public:
  using SampleCallback = std::function<void(GstSample*)>;
  struct Tap;

  // `bin` holds `tee`; both stay referenced by the caller's pipeline.
  TrackFeed(GstElement* bin, GstElement* tee, QString kind);
  ~TrackFeed();
  TrackFeed(const TrackFeed&) = delete;
  TrackFeed& operator=(const TrackFeed&) = delete;

  const QString& kind() const { return _kind; }
  // A branch converting to `caps` ("video/x-raw,format=BGRx"); 0 when it could not be made.
  int addTap(const QString& caps, SampleCallback callback);
  void removeTap(int id);
  // Removes every tap; later taps are refused.
  void close();

  void setEnabled(bool enabled) { _enabled = enabled; }
  bool enabled() const { return _enabled; }

 private:
  void detach(const std::shared_ptr<Tap>& tap);

  GstElement* _bin;
  GstElement* _tee;
  QString _kind;
  std::atomic<bool> _enabled{true};
  bool _closed = false;
  int _nextId = 1;
  std::map<int, std::shared_ptr<Tap>> _taps;
};

// Pushes a tapped sample into another pipeline's appsrc, which stamps it with
// its own running time (the tap's timestamps belong to the source's clock).
void pushRetimed(GstAppSrc* source, GstSample* sample);

}  // namespace app::webrtc::gstengine
