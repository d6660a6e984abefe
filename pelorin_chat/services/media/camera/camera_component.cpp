/*
 * Runs the program's cameras: a preview pipeline per camera keeps the newest frame, still pictures
 * are saved from that frame, and a recording is a second pipeline fed with the preview's buffers.
 * The streaming thread leaves its results in Frames under a mutex and posts a queued call to
 * onFrame. Opening, starting and stopping are coroutines that wait for a Completion, settled by a
 * pipeline signal, a time limit or the camera's release. The order is createCamera, initialize,
 * pictures or recordings, then dispose. A camera can go during a wait, so these three look it up
 * again afterwards.
 */
#include "services/media/camera/camera_component.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>
#include <qcorofuture.h>

#include "services/gst/audio_sources.h"
#include "services/gst/completion.h"
#include "services/gst/gst_media.h"

namespace app {

namespace {

using Outcome = std::optional<QString>;  // none: done, else the failure's text

// What the camera's streaming thread shares with the UI thread.
struct Frames {
  // Guards `latest`, `recordSource` and `pending`. The owner, id and function are set in
  // createCamera, before a pipeline exists, and only read later, so they need no lock.
  std::mutex lock;
  QImage latest;
  GstElement* recordSource = nullptr;  // the recording's appsrc while one runs (a reference)
  // True from the posting of a call until onFrame runs, so one camera has at most one call
  // waiting.
  bool pending = false;
  CameraComponent* owner = nullptr;
  int id = -1;
  std::function<void(CameraComponent*, int)> deliver;
};

// Runs on the streaming thread for each preview sample. Without a buffer or readable caps the
// picture stays null, and then nothing is posted.
GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
  auto* frames = static_cast<std::shared_ptr<Frames>*>(data)->get();
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  QImage picture;
  if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
    GstVideoFrame frame;
    // The image first only borrows the mapped memory, so it is copied before the unmap. The stride
    // is passed along because rows may be padded.
    if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
      // BGRx in memory is Qt's RGB32 on a little-endian machine.
      picture = QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                       GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32)
                    .copy();
      gst_video_frame_unmap(&frame);
    }
  }
  bool post = false;
  {
    std::lock_guard guard(frames->lock);
    if (!picture.isNull()) frames->latest = picture;
    // The lock is held during the push, so a stop cannot give the source back halfway. Only the
    // memory is taken over, not the preview's timestamps, and the push takes ownership of the new
    // buffer.
    if (frames->recordSource && buffer) {
      // The recording stamps the frame with its own running time.
      gst_app_src_push_buffer(GST_APP_SRC(frames->recordSource), gst_buffer_copy_region(buffer, GST_BUFFER_COPY_MEMORY, 0, -1));
    }
    // A frame that finds a call waiting still replaces `latest`: if frames 5, 6 and 7 arrive
    // before the UI thread runs, one call is queued and it shows frame 7.
    post = !frames->pending && !picture.isNull();
    if (post) frames->pending = true;
  }
  gst_sample_unref(sample);
  if (post) {
    // The pipeline goes to NULL (joining this thread) before the component or the camera goes.
    CameraComponent* owner = frames->owner;
    // The call carries the id and not the camera, so onFrame finds nothing and returns if the
    // camera was disposed in between.
    const int id = frames->id;
    auto deliver = frames->deliver;
    QMetaObject::invokeMethod(owner, [owner, id, deliver] { deliver(owner, id); }, Qt::QueuedConnection);
  }
  return GST_FLOW_OK;
}

// Collects the names of absent factories, so the caller can report them all in one failure.
GstElement* make(const char* factory, const char* name, QStringList& missing) {
  GstElement* e = gst_element_factory_make(factory, name);
  if (!e) missing << QString::fromLatin1(factory);
  return e;
}

// The H.264 encoder there is: openh264enc, else x264enc.
GstElement* makeH264Encoder(QStringList& missing) {
  if (GstElement* e = gst_element_factory_make("openh264enc", nullptr)) {
    g_object_set(e, "bitrate", guint(2'500'000), nullptr);
    return e;
  }
  if (GstElement* e = gst_element_factory_make("x264enc", nullptr)) {
    // This helper turns the text into the property's enum or flags value; g_object_set would need
    // the number.
    gst_util_set_object_arg(G_OBJECT(e), "tune", "zerolatency");
    gst_util_set_object_arg(G_OBJECT(e), "speed-preset", "veryfast");
    // x264enc counts in kbit/s and openh264enc in bit/s, so both encoders are set to 2.5 Mbit/s.
    g_object_set(e, "bitrate", guint(2500), nullptr);
    return e;
  }
  missing << QStringLiteral("openh264enc or x264enc");
  return nullptr;
}

}  // namespace

// The result is a wish: on a device that offers only 1920x1080, medium asks for 640x480 and still
// gets 1920x1080.
QSize presetSize(ResolutionPreset preset) {
  switch (preset) {
    case ResolutionPreset::low: return QSize(352, 288);
    case ResolutionPreset::medium: return QSize(640, 480);
    case ResolutionPreset::high: break;
  }
  return QSize(1280, 720);
}

// One camera's state, kept on the component's thread; the streaming thread works on the shared
// Frames alone.
struct CameraComponent::Camera {
  explicit Camera(Clock& clock) : limit(clock) {}
  ~Camera() { release(); }
  // The order matters: the frame source goes first, so onSample stops pushing; then the signals
  // are cut, so the teardown reaches no handler; then the pipeline stops. The waiting coroutine is
  // told last.
  void releaseRecorder() {
    {
      std::lock_guard guard(frames->lock);
      if (frames->recordSource) gst_object_unref(std::exchange(frames->recordSource, nullptr));
    }
    if (recorder) QObject::disconnect(recorder.get(), nullptr, nullptr, nullptr);
    recorder.reset();
    // A start or stop still awaited ends with the recorder, so its coroutine is not left waiting.
    if (recording) std::exchange(recording, {})->complete(QStringLiteral("the camera was closed"));
  }
  // A disposed camera passes here twice, from dispose and from the destructor; the second time no
  // pipeline or recorder is left.
  void release() {
    limit.cancel();
    releaseRecorder();
    if (pipeline) QObject::disconnect(pipeline.get(), nullptr, nullptr, nullptr);
    // Joins the streaming threads, so no onSample for this camera runs past this point.
    pipeline.reset();
    if (opening) opening->complete(QStringLiteral("the camera was closed while opening"));
  }

  int id = -1;
  gst::CameraDevice device;
  QSize preferred;
  bool audio = false;
  bool initialized = false;
  QSize size;
  // The preview sink's callback holds a second share, so the frames live as long as either side
  // needs them.
  std::shared_ptr<Frames> frames = std::make_shared<Frames>();
  std::unique_ptr<gst::MediaPipeline> pipeline;
  std::shared_ptr<Completion<Outcome>> opening;
  std::unique_ptr<gst::MediaPipeline> recorder;
  // The recorder's start or stop being awaited (its waiter holds only the result).
  std::shared_ptr<Completion<Outcome>> recording;
  QString recordPath;
  std::optional<QString> recordFailure;
  // One timer serves the opening and the recording's start and stop, so each step cancels it when
  // settled.
  ScopedTimer limit;
};

// GStreamer starts with the first camera list or source (gst::listCameras,
// gst::makeCameraSource), not here: the program makes its component at start.
CameraComponent::CameraComponent(Clock& clock, QObject* parent)
    : QObject(parent), _clock(clock), _folder(QDir::tempPath()) {}

// Cleared in the body, while the component is still whole, because the streaming threads joined
// here post calls to it.
CameraComponent::~CameraComponent() { _cameras.clear(); }

QCoro::Task<QList<gst::CameraDevice>> CameraComponent::availableCameras() {
  // Runs on a pool thread because probing devices can block. Nothing of the component is used
  // after the wait, so it may go in the meantime.
  QFuture<QList<gst::CameraDevice>> listing = QtConcurrent::run(&gst::listCameras);
  const QList<gst::CameraDevice> cameras = co_await listing;
  co_return cameras;
}

// Only registers the camera; the device opens in initialize. Ids count up and are not reused, so a
// late call for a disposed camera cannot reach a newer one.
int CameraComponent::createCamera(const gst::CameraDevice& device, ResolutionPreset preset, bool enableAudio) {
  auto camera = std::make_shared<Camera>(_clock);
  camera->id = _nextId++;
  camera->device = device;
  camera->preferred = presetSize(preset);
  camera->audio = enableAudio;
  camera->frames->owner = this;
  camera->frames->id = camera->id;
  camera->frames->deliver = [](CameraComponent* owner, int id) { owner->onFrame(id); };
  _cameras.insert(camera->id, camera);
  return camera->id;
}

// The pointer holds only until the next wait, since the camera can be disposed while a coroutine
// is suspended.
CameraComponent::Camera* CameraComponent::find(int cameraId) const {
  const auto it = _cameras.find(cameraId);
  return it == _cameras.end() ? nullptr : it->get();
}

CameraComponent::Camera& CameraComponent::get(int cameraId) const {
  Camera* camera = find(cameraId);
  if (!camera) throw CameraException(QStringLiteral("CameraClosed"), QStringLiteral("no camera with id %1").arg(cameraId));
  return *camera;
}

bool CameraComponent::isOpen(int cameraId) const {
  const Camera* camera = find(cameraId);
  return camera && camera->initialized;
}

// The returned image shares its pixels and stays as it is: onSample puts a new image in place and
// never paints into the old one.
QImage CameraComponent::latestFrame(int cameraId) const {
  const Camera* camera = find(cameraId);
  if (!camera) return {};
  std::lock_guard guard(camera->frames->lock);
  return camera->frames->latest;
}

void CameraComponent::onFrame(int cameraId) {
  Camera* camera = find(cameraId);
  if (!camera) return;
  QSize size;
  {
    std::lock_guard guard(camera->frames->lock);
    // Cleared before the signal, so a frame that arrives while frameReady is handled can queue the
    // next call.
    camera->frames->pending = false;
    size = camera->frames->latest.size();
  }
  // The first picture settles the opening, not the PLAYING state. Its real size is kept, because
  // the recording's caps are built from it.
  if (!camera->initialized) {
    camera->initialized = true;
    camera->size = size;
    camera->limit.cancel();
    if (camera->opening) camera->opening->complete(std::nullopt);
  }
  emit frameReady(cameraId);
}

QCoro::Task<QSize> CameraComponent::initialize(int cameraId) {
  QPointer<CameraComponent> self(this);
  Camera& camera = get(cameraId);
  if (camera.pipeline) throw CameraException(QStringLiteral("AlreadyInitialized"), std::nullopt);
  QString error;
  QSize chosen;
  GstElement* source = gst::makeCameraSource(camera.device, camera.preferred, &chosen, &error);
  if (!source) throw CameraException(QStringLiteral("CameraAccess"), error);
  QStringList missing;
  GstElement* queue = make("queue", nullptr, missing);
  GstElement* sink = make("appsink", "preview", missing);
  GstElement* pipeline = gst_pipeline_new("camera");
  // Elements join the pipeline before the check, so one unref frees whatever was made when another
  // is missing or a link fails.
  gst_bin_add(GST_BIN(pipeline), source);
  for (GstElement* e : {queue, sink})
    if (e) gst_bin_add(GST_BIN(pipeline), e);
  if (!missing.isEmpty() || !gst_element_link_many(source, queue, sink, nullptr)) {
    gst_object_unref(pipeline);
    throw CameraException(QStringLiteral("CameraAccess"),
                          missing.isEmpty() ? QStringLiteral("the camera pipeline does not link")
                                            : "missing GStreamer elements: " + missing.join(QStringLiteral(", ")));
  }
  // Only the newest frame matters to the preview.
  g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", 2, nullptr);
  // Without sync a frame is handed on at once instead of at its clock time; an unread sample is
  // dropped for a newer one and never holds up the camera.
  g_object_set(sink, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = onSample;
  // The sink owns this heap-held share of Frames and deletes it through the notify function, so
  // onSample's data is valid for as long as it can be called.
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<Frames>(camera.frames),
                             [](gpointer p) { delete static_cast<std::shared_ptr<Frames>*>(p); });
  camera.pipeline = std::make_unique<gst::MediaPipeline>(pipeline);
  // The local share keeps the completion alive through the wait, even if the camera is released
  // meanwhile.
  auto opening = std::make_shared<Completion<Outcome>>(QStringLiteral("the camera component went away"));
  camera.opening = opening;
  // Until the first picture an error fails the opening; after it the same signal is reported as
  // cameraError.
  connect(camera.pipeline.get(), &gst::MediaPipeline::error, this, [this, cameraId](const QString& text) {
    Camera* c = find(cameraId);
    if (!c) return;
    if (!c->initialized) {
      if (c->opening) c->opening->complete(text);
      return;
    }
    emit cameraError(cameraId, text);
  });
  // The weak pointer lets a late timeout find nothing once the opening is over.
  camera.limit.start(kSettleLimit, [weak = std::weak_ptr(opening)] {
    if (auto o = weak.lock()) o->complete(QStringLiteral("the camera sent no picture within 5 s"));
  });
  // A failing state change also posts its error, which completes the opening.
  camera.pipeline->setPlaying();
  const Outcome outcome = co_await *opening;
  // The component is checked first, since find() needs it alive. The reference `camera` from
  // before the wait may dangle, so only `after` is used below.
  if (!self) throw CameraException(QStringLiteral("CameraClosed"), QStringLiteral("the camera component went away"));
  Camera* after = find(cameraId);
  if (!after) throw CameraException(QStringLiteral("CameraClosed"), QStringLiteral("the camera was closed while opening"));
  after->opening.reset();
  if (outcome) {
    // Stops the pipeline but leaves the camera registered, so initialize can be tried again with
    // the same id.
    after->release();
    throw CameraException(QStringLiteral("CameraAccess"), *outcome);
  }
  const QSize size = after->size;
  co_return size;
}

QString CameraComponent::outputPath(const QString& prefix, const QString& ext) const {
  const QDir dir(_folder);
  const QString stem = prefix + QString::number(_clock.nowMicros());
  QString path = dir.filePath(stem + ext);
  for (int n = 1; QFile::exists(path); ++n) path = dir.filePath(stem + QLatin1Char('_') + QString::number(n) + ext);
  return path;
}

QCoro::Task<QString> CameraComponent::takePicture(int cameraId) {
  QPointer<CameraComponent> self(this);
  const QImage frame = latestFrame(cameraId);
  if (!isOpen(cameraId)) throw CameraException(QStringLiteral("CameraClosed"), QStringLiteral("the camera is not open"));
  if (frame.isNull()) throw CameraException(QStringLiteral("NoFrame"), QStringLiteral("the camera has sent no picture"));
  const QString path = outputPath(QStringLiteral("CAP_"), QStringLiteral(".jpg"));
  // The worker holds its own image and path, so neither a new frame nor the camera's disposal
  // disturbs the writing. 92 is the JPEG quality.
  QFuture<bool> writing = QtConcurrent::run([](QImage picture, QString file) { return picture.save(file, "JPEG", 92); },
                                            frame, path);
  const bool written = co_await writing;
  if (!written) throw CameraException(QStringLiteral("IOError"), "could not write " + path);
  co_return path;
}

// Builds a second pipeline from an appsrc through the encoder to an MP4 file, with a microphone
// branch when the camera was created with audio, and returns once it is playing.
QCoro::Task<> CameraComponent::startVideoRecording(int cameraId) {
  QPointer<CameraComponent> self(this);
  Camera& camera = get(cameraId);
  if (!camera.initialized) throw CameraException(QStringLiteral("CameraClosed"), QStringLiteral("the camera is not open"));
  if (camera.recorder) throw CameraException(QStringLiteral("AlreadyRecording"), QStringLiteral("a recording is running"));
  QStringList missing;
  GstElement* input = make("appsrc", "frames", missing);
  GstElement* queue = make("queue", nullptr, missing);
  GstElement* convert = make("videoconvert", nullptr, missing);
  GstElement* format = make("capsfilter", nullptr, missing);
  GstElement* encoder = makeH264Encoder(missing);
  GstElement* parse = make("h264parse", nullptr, missing);
  GstElement* mux = make("mp4mux", nullptr, missing);
  GstElement* file = make("filesink", nullptr, missing);
  QList<GstElement*> soundChain;
  if (camera.audio) {
    QString error;
    GstElement* mic = gst::makeMicrophoneSource(&error);
    if (!mic) missing << error;
    // The chain may hold nulls at this point; the check of `missing` throws before any of them is
    // linked.
    soundChain = {mic, make("audioconvert", nullptr, missing), make("audioresample", nullptr, missing),
                  make("avenc_aac", nullptr, missing), make("queue", nullptr, missing)};
  }
  GstElement* pipeline = gst_pipeline_new("camera-recording");
  for (GstElement* e : {input, queue, convert, format, encoder, parse, mux, file})
    if (e) gst_bin_add(GST_BIN(pipeline), e);
  for (GstElement* e : soundChain)
    if (e) gst_bin_add(GST_BIN(pipeline), e);
  // Frees the pipeline with all it holds and returns the exception for the caller to throw. Only
  // for use until the recorder takes the pipeline over.
  auto fail = [pipeline](const QString& text) {
    gst_object_unref(pipeline);
    return CameraException(QStringLiteral("RecordingFailed"), text);
  };
  if (!missing.isEmpty()) throw fail("missing GStreamer elements: " + missing.join(QStringLiteral(", ")));
  // Raw buffers do not state their layout, so these caps have to match what onSample pushes: BGRx
  // at the size of the first picture.
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                      camera.size.width(), "height", G_TYPE_INT, camera.size.height(), "framerate",
                                      GST_TYPE_FRACTION, 30, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  // Frames are stamped as they arrive, which needs the time format, as appsrc counts in bytes by
  // default.
  g_object_set(input, "caps", caps, "is-live", TRUE, "do-timestamp", TRUE, "format", GST_FORMAT_TIME, nullptr);
  gst_caps_unref(caps);
  // Holds the encoder to 4:2:0 video, which common players decode; without it x264enc could be
  // given 4:4:4.
  GstCaps* i420 = gst_caps_from_string("video/x-raw,format=I420");
  g_object_set(format, "caps", i420, nullptr);
  gst_caps_unref(i420);
  const QString path = outputPath(QStringLiteral("REC_"), QStringLiteral(".mp4"));
  g_object_set(file, "location", path.toUtf8().constData(), nullptr);
  if (!gst_element_link_many(input, queue, convert, format, encoder, parse, mux, file, nullptr))
    throw fail(QStringLiteral("the recording pipeline does not link"));
  for (int i = 1; i < soundChain.size(); ++i) {
    if (!gst_element_link(soundChain[i - 1], soundChain[i])) throw fail(QStringLiteral("the sound chain does not link"));
  }
  // Requests a sound pad from the muxer, which has to happen before the pipeline starts.
  if (!soundChain.isEmpty() && !gst_element_link(soundChain.last(), mux))
    throw fail(QStringLiteral("the sound does not reach the muxer"));
  camera.recorder = std::make_unique<gst::MediaPipeline>(pipeline);
  camera.recordPath = path;
  camera.recordFailure.reset();
  camera.recording = std::make_shared<Completion<Outcome>>(QStringLiteral("the camera was closed"));
  std::weak_ptr<Completion<Outcome>> started = camera.recording;
  gst::MediaPipeline* recorder = camera.recorder.get();
  connect(recorder, &gst::MediaPipeline::playing, this, [started] {
    if (auto s = started.lock()) s->complete(std::nullopt);
  });
  // Serves two phases. Until the start is settled, an error fails the start; later the first error
  // is kept for stopVideoRecording and reported once, and further ones are ignored.
  connect(recorder, &gst::MediaPipeline::error, this, [this, cameraId, started](const QString& text) {
    if (auto s = started.lock(); s && !s->done()) {
      s->complete(text);
      return;
    }
    Camera* c = find(cameraId);
    if (c && !c->recordFailure) {
      c->recordFailure = text;
      emit cameraError(cameraId, text);
    }
  });
  camera.limit.start(kSettleLimit, [started] {
    if (auto s = started.lock()) s->complete(QStringLiteral("the recording did not start within 5 s"));
  });
  // Frames flow from now on: the file sink reaches PLAYING with the first of them.
  {
    std::lock_guard guard(camera.frames->lock);
    // Frames owns this extra reference; stopVideoRecording or releaseRecorder gives it back under
    // the same lock.
    camera.frames->recordSource = GST_ELEMENT(gst_object_ref(input));
  }
  recorder->setPlaying();
  // The awaiter stays in this coroutine's frame, because releaseRecorder can take `recording` away
  // while the wait lasts.
  Completion<Outcome>::Awaiter starting = camera.recording->operator co_await();
  const Outcome outcome = co_await starting;
  if (!self) throw CameraException(QStringLiteral("CameraClosed"), QStringLiteral("the camera component went away"));
  Camera* after = find(cameraId);
  if (!after) throw CameraException(QStringLiteral("CameraClosed"), QStringLiteral("the camera was closed while starting"));
  after->limit.cancel();
  after->recording.reset();
  if (outcome) {
    // The recorder goes first, so the file is closed before it is removed; Windows does not delete
    // a file that is open.
    after->releaseRecorder();
    QFile::remove(path);
    throw CameraException(QStringLiteral("RecordingFailed"), *outcome);
  }
}

QCoro::Task<QString> CameraComponent::stopVideoRecording(int cameraId) {
  QPointer<CameraComponent> self(this);
  Camera& camera = get(cameraId);
  if (!camera.recorder) throw CameraException(QStringLiteral("NotRecording"), QStringLiteral("no recording is running"));
  {
    // Ends the feed before the end of stream is sent; taking the lock waits for a push in
    // progress.
    std::lock_guard guard(camera.frames->lock);
    if (camera.frames->recordSource) gst_object_unref(std::exchange(camera.frames->recordSource, nullptr));
  }
  camera.recording = std::make_shared<Completion<Outcome>>(QStringLiteral("the camera was closed"));
  std::weak_ptr<Completion<Outcome>> finished = camera.recording;
  connect(camera.recorder.get(), &gst::MediaPipeline::endOfStream, this, [finished] {
    if (auto f = finished.lock()) f->complete(std::nullopt);
  });
  connect(camera.recorder.get(), &gst::MediaPipeline::error, this, [finished](const QString& t) {
    if (auto f = finished.lock()) f->complete(t);
  });
  // A recording that already failed settles the stop here, so the wait below returns the earlier
  // error.
  if (camera.recordFailure) camera.recording->complete(*camera.recordFailure);
  camera.limit.start(kSettleLimit, [finished] {
    if (auto f = finished.lock()) f->complete(QStringLiteral("the recording did not finish within 5 s"));
  });
  // The sources end their streams; the muxer writes its index once the end reaches it.
  camera.recorder->sendEndOfStream();
  Completion<Outcome>::Awaiter stopping = camera.recording->operator co_await();
  const Outcome outcome = co_await stopping;
  if (!self) throw CameraException(QStringLiteral("CameraClosed"), QStringLiteral("the camera component went away"));
  Camera* after = find(cameraId);
  if (!after) throw CameraException(QStringLiteral("CameraClosed"), QStringLiteral("the camera was closed while stopping"));
  after->limit.cancel();
  // Closes the file before its path is handed out; `recordPath` is not touched by this release.
  after->releaseRecorder();
  if (outcome) throw CameraException(QStringLiteral("RecordingFailed"), *outcome);
  const QString path = after->recordPath;
  co_return path;
}

QCoro::Task<> CameraComponent::dispose(int cameraId) {
  // The camera's pipelines stop here (their streaming threads are joined).
  std::shared_ptr<Camera> camera = _cameras.take(cameraId);
  // The camera has left the map by now, so a coroutine resumed by the release below no longer
  // finds it and reports it closed. An unknown id is no error.
  if (!camera) co_return;
  // An unfinished recording has no index: its file goes with the camera.
  const QString unfinished = camera->recorder ? camera->recordPath : QString();
  // Resets the recorder, so whether a recording was running had to be read before this call.
  camera->release();
  if (!unfinished.isEmpty()) QFile::remove(unfinished);
  co_return;
}

}  // namespace app
