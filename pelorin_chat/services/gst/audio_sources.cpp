#include "services/gst/audio_sources.h"

#include <gst/gst.h>

#include <cmath>
#include <mutex>

#include "gst_camera_kit/gst_cameras.h"
#include "services/gst/gst_media.h"

namespace app::gst {

namespace {

std::mutex& audioSourceLock() {
  static std::mutex lock;
  return lock;
}

std::optional<AudioTestSource>& testSource() {
  static std::optional<AudioTestSource> source;
  return source;
}

// Zeroes every buffer from the given stream time on (runs on the streaming thread).
GstPadProbeReturn silenceAfter(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const GstClockTime after = *static_cast<GstClockTime*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer) || GST_BUFFER_PTS(buffer) < after) return GST_PAD_PROBE_OK;
  buffer = gst_buffer_make_writable(buffer);
  gst_buffer_memset(buffer, 0, 0, gst_buffer_get_size(buffer));
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  return GST_PAD_PROBE_OK;
}

GstElement* makeTestSource(const AudioTestSource& spec, QString* error) {
  if (spec.kind == AudioTestSource::Kind::failsToStart) {
    // A file source on a path that does not exist fails when the pipeline starts.
    GstElement* file = gst_element_factory_make("filesrc", nullptr);
    GstElement* parse = gst_element_factory_make("rawaudioparse", nullptr);
    if (!file || !parse) {
      if (error) *error = QStringLiteral("filesrc or rawaudioparse is missing");
      return nullptr;
    }
    g_object_set(file, "location", "/nonexistent/pelorin-test-microphone", nullptr);
    g_object_set(parse, "num-channels", 1, "sample-rate", 44100, nullptr);
    return gst_camera::BinOf("test-microphone", {file, parse});
  }
  GstElement* sine = gst_element_factory_make("audiotestsrc", nullptr);
  if (!sine) {
    if (error) *error = QStringLiteral("audiotestsrc is missing");
    return nullptr;
  }
  // Buffers of 10 ms as pulsesrc delivers them, so a level element's 100 ms
  // interval is met on a buffer edge (1024-sample buffers give gaps of 93 and 116 ms).
  g_object_set(sine, "is-live", TRUE, "wave", 0 /* sine */, "freq", spec.frequency, "volume",
               std::pow(10.0, spec.levelDb / 20.0), "samplesperbuffer", 441, nullptr);
  if (spec.kind == AudioTestSource::Kind::silentAfter) {
    auto* after = new GstClockTime(GstClockTime(std::chrono::nanoseconds(spec.silentAfter).count()));
    GstPad* pad = gst_element_get_static_pad(sine, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, silenceAfter, after,
                      [](gpointer p) { delete static_cast<GstClockTime*>(p); });
    gst_object_unref(pad);
  }
  return gst_camera::BinOf("test-microphone", {sine});
}

}  // namespace

void setAudioTestSource(std::optional<AudioTestSource> source) {
  std::lock_guard guard(audioSourceLock());
  testSource() = source;
}

std::optional<AudioTestSource> audioTestSource() {
  std::lock_guard guard(audioSourceLock());
  return testSource();
}

GstElement* makeMicrophoneSource(QString* error) {
  ensureInitialized();
  if (const std::optional<AudioTestSource> test = audioTestSource()) return makeTestSource(*test, error);
  GstElement* mic = makePlatformMicrophoneElement(error);
  return mic ? gst_camera::BinOf("microphone", {mic}) : nullptr;
}

}  // namespace app::gst
