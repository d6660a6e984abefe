/*
 * Splits one tee's media into independent branches, each ending in an appsink whose samples go to
 * a callback. addTap builds a branch and links it to the tee last; onSample then runs for each
 * sample on that branch's streaming thread. Removal goes through detach, which first silences the
 * callback, then unlinks the tee pad when it is idle, and finally dismantles the branch from a
 * call queued to the UI thread. The shared Tap outlives its entry in the feed's map until those
 * steps are done.
 */
#include "services/webrtc/gst/track_feed.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <vector>

namespace app::webrtc::gstengine {

struct TrackFeed::Tap {
  SampleCallback callback;
  std::atomic<bool> open{true};
  // Points at the feed's own flag, so setEnabled acts on existing taps at once.
  const std::atomic<bool>* feedEnabled = nullptr;
  std::vector<GstElement*> elements;  // queue first, appsink last
  GstPad* teePad = nullptr;
};

namespace {

GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
  auto* tap = static_cast<std::shared_ptr<TrackFeed::Tap>*>(data);
  // The sample is pulled even when it will not be delivered, so the appsink is drained. The
  // callback only borrows it and must take a reference to keep it.
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  if ((*tap)->open && (*tap)->feedEnabled->load()) (*tap)->callback(sample);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

}  // namespace

void pushRetimed(GstAppSrc* source, GstSample* sample) {
  // The copy has its own timestamps to clear, leaving the tapped buffer unchanged for its other
  // readers.
  GstBuffer* buffer = gst_buffer_copy(gst_sample_get_buffer(sample));
  GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
  GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
  GstCaps* caps = gst_sample_get_caps(sample);
  GstCaps* current = gst_app_src_get_caps(source);
  // Caps are set only when they differ, so a steady stream does not renegotiate on each buffer.
  if (caps && (!current || !gst_caps_is_equal(current, caps))) gst_app_src_set_caps(source, caps);
  if (current) gst_caps_unref(current);
  gst_app_src_push_buffer(source, buffer);
}

TrackFeed::TrackFeed(GstElement* bin, GstElement* tee, QString kind)
    : _bin(GST_ELEMENT(gst_object_ref(bin))), _tee(GST_ELEMENT(gst_object_ref(tee))), _kind(std::move(kind)) {}

TrackFeed::~TrackFeed() {
  close();
  gst_object_unref(_tee);
  gst_object_unref(_bin);
}

int TrackFeed::addTap(const QString& capsText, SampleCallback callback) {
  if (_closed) return 0;
  auto tap = std::make_shared<Tap>();
  tap->callback = std::move(callback);
  tap->feedEnabled = &_enabled;
  const bool video = _kind == QLatin1String("video");
  GstElement* queue = gst_element_factory_make("queue", nullptr);
  // The queue gives the branch its own thread. At three buffers it drops the oldest, so a slow
  // callback loses frames instead of stalling the tee; a limit of 0 switches the byte and time
  // limits off.
  g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", 3u, "max-size-bytes", 0u, "max-size-time",
               guint64(0), nullptr);
  GstElement* convert = gst_element_factory_make(video ? "videoconvert" : "audioconvert", nullptr);
  GstElement* scale = gst_element_factory_make(video ? "videoscale" : "audioresample", nullptr);
  GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (!queue || !convert || !scale || !filter || !sink) {
    for (GstElement* e : {queue, convert, scale, filter, sink})
      if (e) gst_object_unref(gst_object_ref_sink(e));
    return 0;
  }
  GstCaps* caps = gst_caps_from_string(capsText.toUtf8().constData());
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // Samples are handed over on arrival rather than at their clock time, and a sink joining a
  // running pipeline does not make it wait for preroll.
  g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 2u, "drop", TRUE, "emit-signals", FALSE, nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onSample;
  // The sink owns this heap-held shared_ptr and deletes it with its callbacks, which keeps the Tap
  // alive while onSample can still use it.
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<Tap>(tap),
                             [](gpointer p) { delete static_cast<std::shared_ptr<Tap>*>(p); });
  tap->elements = {queue, convert, scale, filter, sink};
  gst_bin_add_many(GST_BIN(_bin), queue, convert, scale, filter, sink, nullptr);
  if (!gst_element_link_many(queue, convert, scale, filter, sink, nullptr)) {
    for (GstElement* e : tap->elements) gst_bin_remove(GST_BIN(_bin), e);
    return 0;
  }
  // The branch is brought to the bin's state before the tee is linked; a buffer pushed into an
  // inactive pad would return a flow error to the tee.
  for (GstElement* e : tap->elements) gst_element_sync_state_with_parent(e);
  tap->teePad = gst_element_request_pad_simple(_tee, "src_%u");
  GstPad* queueSink = gst_element_get_static_pad(queue, "sink");
  gst_pad_link(tap->teePad, queueSink);
  gst_object_unref(queueSink);
  const int id = _nextId++;
  _taps.emplace(id, tap);
  return id;
}

void TrackFeed::removeTap(int id) {
  const auto found = _taps.find(id);
  if (found == _taps.end()) return;
  std::shared_ptr<Tap> tap = found->second;
  _taps.erase(found);
  detach(tap);
}

void TrackFeed::close() {
  _closed = true;
  // The map is emptied first, so a later removeTap with an old id finds nothing and returns.
  auto taps = std::exchange(_taps, {});
  for (auto& [id, tap] : taps) detach(tap);
}

void TrackFeed::detach(const std::shared_ptr<Tap>& tap) {
  tap->open = false;
  // The tee's pad is unlinked and released once no buffer is on it; the
  // branch is then stopped and taken out on the UI thread.
  struct Removal {
    GstElement* bin;
    GstElement* tee;
    std::shared_ptr<Tap> tap;
  };
  // These references let the removal finish even when the feed is destroyed right after this call.
  auto* removal = new Removal{GST_ELEMENT(gst_object_ref(_bin)), GST_ELEMENT(gst_object_ref(_tee)), tap};
  // An idle probe runs at once on the calling thread if no buffer is passing, otherwise on the
  // streaming thread after the current push.
  gst_pad_add_probe(
      tap->teePad, GST_PAD_PROBE_TYPE_IDLE,
      [](GstPad* pad, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
        auto* removal = static_cast<Removal*>(data);
        GstPad* peer = gst_pad_get_peer(pad);
        if (peer) {
          gst_pad_unlink(pad, peer);
          gst_object_unref(peer);
        }
        GstElement* bin = removal->bin;
        GstElement* tee = removal->tee;
        std::shared_ptr<Tap> tap = removal->tap;
        // The queued call takes over the bin and tee references; removing the probe then deletes
        // only the Removal struct.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [bin, tee, tap] {
              gst_element_release_request_pad(tee, tap->teePad);
              gst_object_unref(tap->teePad);
              for (GstElement* e : tap->elements) {
                // An element must be in the NULL state before its last reference goes, and leaving
                // the bin may drop that one.
                gst_element_set_state(e, GST_STATE_NULL);
                gst_bin_remove(GST_BIN(bin), e);
              }
              gst_object_unref(tee);
              gst_object_unref(bin);
            },
            Qt::QueuedConnection);
        return GST_PAD_PROBE_REMOVE;
      },
      removal, [](gpointer data) { delete static_cast<Removal*>(data); });
}

}  // namespace app::webrtc::gstengine
