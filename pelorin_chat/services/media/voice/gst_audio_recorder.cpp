/*
 * Records the microphone into an MP4 file through a GStreamer pipeline built anew for each
 * recording, and turns the pipeline's signals into results a coroutine can await. start builds and
 * links the elements, waits until the pipeline plays and then watches for later errors; stop sends
 * end of stream and waits for it to arrive. Both waits go through settlement, which sets the
 * wanted signal against an error and a time limit. A non-null _pipeline marks a recording in
 * progress, and release is the common teardown of a finished, failed, cancelled or disposed one.
 */
#include "services/media/voice/gst_audio_recorder.h"

#include <gst/gst.h>

#include <QFile>
#include <QPointer>
#include <stdexcept>

#include "services/gst/audio_sources.h"
#include "services/gst/completion.h"
#include "services/gst/gst_media.h"

namespace app {

namespace {

using Outcome = std::optional<QString>;  // none: done, else the failure's text

// A factory that yields nothing is noted by name instead of failing at once, so start can list
// every absent element in one message.
GstElement* make(const char* factory, const char* name, QStringList& missing) {
  GstElement* e = gst_element_factory_make(factory, name);
  if (!e) missing << QString::fromLatin1(factory);
  return e;
}

}  // namespace

// GStreamer starts with the first microphone source (start), not here.
GstAudioRecorder::GstAudioRecorder(Clock& clock) : _clock(clock), _limit(clock) {}

GstAudioRecorder::~GstAudioRecorder() { release(); }

QCoro::Task<bool> GstAudioRecorder::hasPermission() { co_return true; }

void GstAudioRecorder::setLevelInterval(std::chrono::milliseconds interval) {
  _levelInterval = interval;
  if (!_pipeline) return;
  // The lookup relies on the element name given in start and returns a new reference, which is why
  // it is dropped below. The property counts nanoseconds: 100 ms is set as 100000000.
  GstElement* level = gst_bin_get_by_name(GST_BIN(_pipeline->element()), "level");
  if (!level) return;
  g_object_set(level, "interval", guint64(std::chrono::nanoseconds(interval).count()), nullptr);
  gst_object_unref(level);
}

QCoro::Task<> GstAudioRecorder::start(RecordConfig config, QString path) {
  QPointer<GstAudioRecorder> self(this);
  if (_disposed) throw std::runtime_error("the recorder was disposed");
  if (_pipeline) throw std::runtime_error("the recorder is already recording");
  QString error;
  GstElement* source = gst::makeMicrophoneSource(&error);
  if (!source) throw std::runtime_error(error.toStdString());
  QStringList missing;
  GstElement* convert = make("audioconvert", nullptr, missing);
  GstElement* resample = make("audioresample", nullptr, missing);
  GstElement* format = make("capsfilter", nullptr, missing);
  GstElement* level = make("level", "level", missing);
  GstElement* queue = make("queue", nullptr, missing);
  GstElement* encoderInput = make("audioconvert", nullptr, missing);
  GstElement* encoder = make("avenc_aac", nullptr, missing);
  GstElement* mux = make("mp4mux", nullptr, missing);
  GstElement* file = make("filesink", nullptr, missing);
  GstElement* pipeline = gst_pipeline_new("voice-recorder");
  gst_bin_add(GST_BIN(pipeline), source);
  // The bin takes over each element added to it. Those that could be made are added even when
  // others are missing, so dropping the pipeline below frees them all.
  for (GstElement* e : {convert, resample, format, level, queue, encoderInput, encoder, mux, file}) {
    if (e) gst_bin_add(GST_BIN(pipeline), e);
  }
  if (!missing.isEmpty()) {
    gst_object_unref(pipeline);
    throw std::runtime_error(("missing GStreamer elements: " + missing.join(QStringLiteral(", "))).toStdString());
  }
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, config.sampleRate, "channels", G_TYPE_INT,
                                      config.numChannels, nullptr);
  g_object_set(format, "caps", caps, nullptr);
  // The filter holds its own reference to the caps by now, so the local one is given up.
  gst_caps_unref(caps);
  g_object_set(level, "interval", guint64(std::chrono::nanoseconds(_levelInterval).count()), "post-messages", TRUE,
               nullptr);
  // avenc_aac encodes AAC-LC, its only profile.
  g_object_set(encoder, "bitrate", config.bitRate, nullptr);
  g_object_set(file, "location", path.toUtf8().constData(), nullptr);
  if (!gst_element_link_many(source, convert, resample, format, level, queue, encoderInput, encoder, mux, file,
                             nullptr)) {
    gst_object_unref(pipeline);
    throw std::runtime_error("the recording pipeline does not link");
  }
  _pipeline = std::make_unique<gst::MediaPipeline>(pipeline);
  _path = path;
  // The reading holds one peak per channel; the first channel stands for the whole input.
  connect(_pipeline.get(), &gst::MediaPipeline::level, this, [this](const gst::LevelReading& reading) {
    if (!reading.peak.isEmpty()) emit levelChanged(reading.peak.first());
  });
  // The completion is connected before the state change, so a start or an error that comes quickly
  // is not missed.
  std::shared_ptr<Completion<Outcome>> started =
      settlement(&gst::MediaPipeline::playing, QStringLiteral("the microphone did not start within 5 s"));
  // A failing state change also posts its error, which completes the start.
  _pipeline->setPlaying();
  const Outcome outcome = co_await *started;
  // The recorder may have been destroyed during the wait. From here on no member may be touched
  // unless self is still set.
  if (!self) throw std::runtime_error("the recorder went away while starting");
  _limit.cancel();
  if (outcome) {
    // The pipeline is torn down before the file is deleted, so no sink is still writing to it. The
    // caller gets no partial file from a failed start.
    release();
    QFile::remove(path);
    throw std::runtime_error(outcome->toStdString());
  }
  // From now on an error ends the recording: stop reports it.
  connect(_pipeline.get(), &gst::MediaPipeline::error, this, [this](const QString& text) {
    // Only the first error is kept; later ones do not replace it.
    if (!_failure) _failure = text;
  });
}

QCoro::Task<std::optional<QString>> GstAudioRecorder::stop() {
  QPointer<GstAudioRecorder> self(this);
  // Without a running recording the answer is none rather than an error, so a stop after cancel or
  // dispose does no harm.
  if (!_pipeline) co_return std::nullopt;
  std::shared_ptr<Completion<Outcome>> finished =
      settlement(&gst::MediaPipeline::endOfStream, QStringLiteral("the recording did not finish within 5 s"));
  // An error reported before this call came too early for the new completion to hear, so it is
  // handed over here instead of leaving stop to wait for the limit.
  if (_failure) finished->complete(*_failure);
  // The source ends its stream; the muxer writes its index once the end reaches it.
  _pipeline->sendEndOfStream();
  const Outcome outcome = co_await *finished;
  if (!self) throw std::runtime_error("the recorder went away while stopping");
  // release leaves _path alone, so the path can still be read afterwards.
  release();
  if (outcome) throw std::runtime_error(outcome->toStdString());
  const QString path = _path;
  co_return path;
}

QCoro::Task<> GstAudioRecorder::cancel() {
  // Noted before release clears _pipeline. A cancel after a completed stop therefore finds nothing
  // recording and leaves the finished file in place.
  const bool recorded = _pipeline != nullptr;
  release();
  if (recorded && !_path.isEmpty()) QFile::remove(_path);
  co_return;
}

QCoro::Task<> GstAudioRecorder::dispose() {
  release();
  _disposed = true;
  co_return;
}

// The completion's value is none for success and a text for failure. The signal connections share
// ownership of it and last until release disconnects them. There is a single _limit timer, so only
// one settlement can be timed at once: start cancels its timer after the wait, stop leaves that to
// release.
std::shared_ptr<Completion<std::optional<QString>>> GstAudioRecorder::settlement(void (gst::MediaPipeline::*done)(),
                                                                                const QString& lateText) {
  auto settled = std::make_shared<Completion<Outcome>>(QStringLiteral("the recorder was disposed"));
  connect(_pipeline.get(), done, this, [settled] { settled->complete(std::nullopt); });
  connect(_pipeline.get(), &gst::MediaPipeline::error, this, [settled](const QString& text) { settled->complete(text); });
  // The limit's timer holds the completion only weakly and ends with the recorder.
  _limit.start(kSettleLimit, [weak = std::weak_ptr(settled), lateText] {
    if (auto s = weak.lock()) s->complete(lateText);
  });
  return settled;
}

// Signals are disconnected before the pipeline is destroyed, so its teardown cannot call back into
// this object. Repeated calls are harmless.
void GstAudioRecorder::release() {
  _limit.cancel();
  if (!_pipeline) return;
  disconnect(_pipeline.get(), nullptr, this, nullptr);
  _pipeline.reset();
}

}  // namespace app
