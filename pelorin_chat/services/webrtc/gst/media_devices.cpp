// Tracks, streams, the audio output and the media devices of the engine.
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_core_kit/console_line.h"
#include "services/gst/audio_sources.h"
#include "services/gst/completion.h"
#include "services/gst/video_sources.h"
#include "services/webrtc/gst/engine_parts.h"
#include "services/webrtc/gst/media_devices.h"

namespace app::webrtc::gstengine {

// The prefix, a dash and the first 12 of the UUID's 32 hex digits: newId("track") gives something
// like "track-3f9a0c1b2d4e".
QString newId(const char* prefix) {
  return QLatin1String(prefix) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// ---- tracks and streams ----

Track::Track(QString kind, QString label, std::shared_ptr<TrackFeed> feed, std::unique_ptr<gst::MediaPipeline> source,
             MediaTrackSettings settings)
    : _id(newId("track")),
      _kind(std::move(kind)),
      _label(std::move(label)),
      _feed(std::move(feed)),
      _source(std::move(source)),
      _settings(std::move(settings)) {}

// A local track dropped without stop() still closes its feed and shuts its pipeline down here;
// after an earlier stop() this does nothing.
Track::~Track() { stop(); }

// The flag lives in the feed, so everyone who shares the feed sees the same state.
bool Track::enabled() const { return _feed->enabled(); }

void Track::setEnabled(bool enabled) { _feed->setEnabled(enabled); }

void Track::stop() {
  // A local track passes here once, since its source is reset below. A remote track has no source,
  // so _ended alone decides, and after endRemote() the call returns here.
  if (_ended && !_source) return;
  _ended = true;
  // The feed was made on this pipeline and its tee (see startLocal), so it is closed while both
  // still exist.
  _feed->close();
  if (_source) {
    _source->setNull();
    _source.reset();
  }
}

// The list is a copy, so a caller may add or remove tracks while walking it. After dispose() this
// throws, as adding and removing do, instead of looking like an empty stream.
QList<TrackPtr> Stream::getTracks() const {
  if (_disposed) throw DisposedError(QStringLiteral("the stream was disposed"));
  return _tracks;
}

void Stream::addTrack(TrackPtr track) {
  if (_disposed) throw DisposedError(QStringLiteral("the stream was disposed"));
  // Adding a track twice keeps one entry; tracks are compared by pointer, not by id.
  if (!_tracks.contains(track)) _tracks << track;
}

void Stream::removeTrack(const TrackPtr& track) {
  if (_disposed) throw DisposedError(QStringLiteral("the stream was disposed"));
  _tracks.removeAll(track);
}

// ---- the audio output ----

struct AudioOutput::Player {
  std::unique_ptr<gst::MediaPipeline> pipeline;
  // Owned by the pipeline's bin; valid only while pipeline is.
  GstElement* sink = nullptr;
  // Weak, so that playing a track does not keep its feed alive; the destructor skips the tap when
  // the feed has already gone.
  std::weak_ptr<TrackFeed> feed;
  int tap = 0;
  // The body runs before the members are destroyed, so the tap is taken off the feed first and the
  // pipeline goes after it.
  ~Player() {
    if (auto f = feed.lock()) f->removeTap(tap);
  }
};

QString AudioOutput::device() const {
  std::lock_guard guard(_lock);
  return _device;
}

void AudioOutput::setDevice(const QString& device) {
  std::lock_guard guard(_lock);
  // Choosing the current device again leaves the playing streams alone; going on would interrupt
  // each of them for nothing.
  if (device == _device) return;
  _device = device;
  // A playing remote track is reopened on the new device: the speaker takes
  // its device only while stopped (moving pulsesink's live stream before the
  // sound server had made it kept the sound server's lock, which hung every
  // later call into it).
  for (const auto& weak : _players) {
    // The locked pointer keeps the player alive through the reopening, even if its handle is
    // released meanwhile. Players whose handle has gone are skipped.
    if (auto player = weak.lock()) {
      player->pipeline->setNull();
      gst::setPlatformSpeakerDevice(player->sink, device);
      player->pipeline->setPlaying();
    }
  }
}

// Builds appsrc, queue, audioconvert and speaker as a pipeline of its own and feeds it through a
// tap on the track. The returned handle is the only lasting owner of the player: _players holds it
// weakly, so releasing the handle ends the playback. Null when no speaker element could be made.
std::shared_ptr<void> AudioOutput::play(const std::shared_ptr<TrackFeed>& feed) {
  QString error;
  // device() takes and releases _lock by itself; the mutex is not recursive, so play() must not
  // hold it here.
  GstElement* sink = gst::makePlatformSpeakerElement(device(), &error);
  if (!sink) {
    printConsoleLine(QStringLiteral("[webrtc] no audio output: ") + error);
    return nullptr;
  }
  GstElement* pipeline = gst_pipeline_new("remote-audio");
  GstElement* source = gst_element_factory_make("appsrc", nullptr);
  GstElement* queue = gst_element_factory_make("queue", nullptr);
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  // The source is live and stamps buffers with the pipeline's running time as they arrive, so the
  // samples need not carry times that fit this pipeline's clock.
  g_object_set(source, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE, nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, queue, convert, sink, nullptr);
  gst_element_link_many(source, queue, convert, sink, nullptr);
  auto player = std::make_shared<Player>();
  player->pipeline = std::make_unique<gst::MediaPipeline>(pipeline);
  player->sink = sink;
  player->feed = feed;
  GstAppSrc* appsrc = GST_APP_SRC(source);
  // The tap's callback holds its own reference to the appsrc, so the element outlives the pipeline
  // if the callback does. It does not hold the player, which would keep the player from ending
  // with its handle.
  gst_object_ref(appsrc);
  std::shared_ptr<GstAppSrc> held(appsrc, [](GstAppSrc* s) { gst_object_unref(s); });
  // The tap asks for 48 kHz stereo in 16 bits. audioconvert can change the sample format and the
  // channels for the speaker, but not the rate.
  player->tap = feed->addTap(QStringLiteral("audio/x-raw,format=S16LE,rate=48000,channels=2"),
                             [held](GstSample* sample) { pushRetimed(held.get(), sample); });
  player->pipeline->setPlaying();
  {
    std::lock_guard guard(_lock);
    // Entries of ended players are cleared on each new play, so the list does not grow with every
    // track ever played.
    std::erase_if(_players, [](const std::weak_ptr<Player>& p) { return p.expired(); });
    _players.push_back(player);
  }
  return player;
}

// ---- devices ----

namespace {

struct AudioDevice {
  QString id;
  QString label;
  bool isDefault = false;
};

// Lists the monitor's devices of one class. The returned list and each device in it belong to the
// caller, so both are freed at the end.
QList<AudioDevice> monitoredAudio(GstDeviceMonitor* monitor, const char* deviceClass) {
  QList<AudioDevice> out;
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* d = devices; d; d = d->next) {
    auto* device = GST_DEVICE(d->data);
    // The monitor watches sinks and sources together, so the other class is left out here.
    if (!gst_device_has_classes(device, deviceClass)) continue;
    gchar* name = gst_device_get_display_name(device);
    AudioDevice entry;
    entry.label = QString::fromUtf8(name);
    g_free(name);
    // Not every device type has this property, and reading a missing one makes GLib warn; without
    // it, or when it is empty, the label serves as the id.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
      gchar* internal = nullptr;
      g_object_get(device, "internal-name", &internal, nullptr);
      entry.id = QString::fromUtf8(internal);
      g_free(internal);
    }
    if (entry.id.isEmpty()) entry.id = entry.label;
    if (GstStructure* props = gst_device_get_properties(device)) {
      gboolean isDefault = FALSE;
      if (gst_structure_get_boolean(props, "is-default", &isDefault)) entry.isDefault = isDefault;
      gst_structure_free(props);
    }
    out << entry;
  }
  g_list_free_full(devices, gst_object_unref);
  return out;
}

// Puts a "default" entry before the real ones, named after the device marked default, or after the
// first when none is. Speakers A and B with B marked give "Default - B", A, B. No devices give no
// entry at all, not even the default.
void appendAudio(QList<MediaDeviceInfo>& list, const QList<AudioDevice>& devices, const QString& kind) {
  if (devices.isEmpty()) return;
  const AudioDevice* chosen = &devices.first();
  for (const AudioDevice& d : devices) {
    if (d.isDefault) chosen = &d;
  }
  list << MediaDeviceInfo{QStringLiteral("default"), QStringLiteral("Default - ") + chosen->label, kind, {}};
  for (const AudioDevice& d : devices) list << MediaDeviceInfo{d.id, d.label, kind, {}};
}

// Waits for the pipeline to play; the error text when it failed or did not start in time.
QCoro::Task<std::optional<QString>> started(gst::MediaPipeline& pipeline) {
  auto done = std::make_shared<Completion<std::optional<QString>>>(std::optional<QString>(QStringLiteral("abandoned")));
  // Owns the connections and the timer: when the coroutine ends they go with it, so a late signal
  // or the 5 second limit cannot fire afterwards.
  QObject context;
  QObject::connect(&pipeline, &gst::MediaPipeline::playing, &context, [done] { done->complete(std::nullopt); });
  QObject::connect(&pipeline, &gst::MediaPipeline::error, &context, [done](const QString& text) { done->complete(text); });
  QTimer::singleShot(5000, &context, [done] { done->complete(QStringLiteral("the device did not start")); });
  // The signals are connected before this call, so a pipeline that plays or fails at once is not
  // missed.
  if (!pipeline.setPlaying()) done->complete(QStringLiteral("the device could not be started"));
  const std::optional<QString> result = co_await *done;
  co_return result;
}

// A local track's pipeline: the source, then the chain, then a tee; started
// (or the reason it did not start).
struct LocalSource {
  std::unique_ptr<gst::MediaPipeline> media;
  std::shared_ptr<TrackFeed> feed;
};

QCoro::Task<LocalSource> startLocal(const char* name, const QString& kind, GstElement* source,
                                    std::initializer_list<GstElement*> chain) {
  GstElement* pipeline = gst_pipeline_new(name);
  GstElement* tee = gst_element_factory_make("tee", nullptr);
  // Before the first tap is added the tee has no branch; without this it would report not-linked
  // upstream and the source would stop with an error.
  g_object_set(tee, "allow-not-linked", TRUE, nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, tee, nullptr);
  GstElement* previous = source;
  // For the microphone this links source, audioconvert, audioresample, tee. The chain is walked
  // before the first co_await, because the list's elements live only as long as the caller's call
  // expression.
  for (GstElement* e : chain) {
    gst_bin_add(GST_BIN(pipeline), e);
    gst_element_link(previous, e);
    previous = e;
  }
  gst_element_link(previous, tee);
  LocalSource local{std::make_unique<gst::MediaPipeline>(pipeline), std::make_shared<TrackFeed>(pipeline, tee, kind)};
  QCoro::Task<std::optional<QString>> starting = started(*local.media);
  if (const std::optional<QString> failed = co_await std::move(starting)) {
    // Throwing destroys local, and the pipeline with it, so a failed start does not leave the
    // device open.
    throw EngineError(QStringLiteral("NotReadableError: ") + *failed);
  }
  co_return local;
}

}  // namespace

MediaDevicesImpl::MediaDevicesImpl(std::shared_ptr<AudioOutput> output) : _output(std::move(output)) {
  gst::ensureInitialized();
  _monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(_monitor, "Audio/Sink", nullptr);
  gst_device_monitor_add_filter(_monitor, "Audio/Source", nullptr);
  GstBus* bus = gst_device_monitor_get_bus(_monitor);
  // The handler runs on whichever thread posts the message, so the signal is queued to this
  // object's own thread. Every message is dropped after that, as nobody reads this bus and they
  // would pile up.
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* message, gpointer data) -> GstBusSyncReply {
        switch (GST_MESSAGE_TYPE(message)) {
          case GST_MESSAGE_DEVICE_ADDED:
          case GST_MESSAGE_DEVICE_REMOVED:
          case GST_MESSAGE_DEVICE_CHANGED: {
            auto* self = static_cast<MediaDevicesImpl*>(data);
            if (self->_started) QMetaObject::invokeMethod(self, [self] { emit self->devicechange(); }, Qt::QueuedConnection);
            break;
          }
          default:
            break;
        }
        return GST_BUS_DROP;
      },
      this, nullptr);
  gst_object_unref(bus);
  // Starting probes the sound server; off the UI thread.
  GstDeviceMonitor* monitor = _monitor;
  // The worker uses the raw monitor pointer, so the destructor waits for this future before it
  // releases the monitor.
  _starting = QtConcurrent::run([monitor] { return bool(gst_device_monitor_start(monitor)); });
}

MediaDevicesImpl::~MediaDevicesImpl() {
  _starting.waitForFinished();
  GstBus* bus = gst_device_monitor_get_bus(_monitor);
  // The handler holds a bare this, so it is removed before the monitor is stopped and released.
  // Calls already queued are discarded by Qt when the object goes.
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  if (_starting.result()) gst_device_monitor_stop(_monitor);
  gst_object_unref(_monitor);
}

// Each caller awaits a copy of the same future, so the monitor starts once however many ask. Until
// one of them gets past the wait, _started is false and device messages raise no devicechange.
QCoro::Task<> MediaDevicesImpl::ready() {
  QFuture<bool> starting = _starting;
  co_await starting;
  _started = true;
}

QCoro::Task<QList<MediaDeviceInfo>> MediaDevicesImpl::enumerateDevices() {
  QCoro::Task<> waiting = ready();
  co_await std::move(waiting);
  GstDeviceMonitor* monitor = _monitor;
  // Listing cameras and audio devices can block, so it runs on a worker. The order is cameras,
  // inputs, outputs; a test audio source replaces the real inputs, while the outputs stay real.
  QFuture<QList<MediaDeviceInfo>> listing = QtConcurrent::run([monitor] {
    QList<MediaDeviceInfo> list;
    for (const gst::CameraDevice& camera : gst::listCameras()) {
      list << MediaDeviceInfo{camera.id, camera.name, QStringLiteral("videoinput"), {}};
    }
    if (gst::audioTestSource()) {
      list << MediaDeviceInfo{QStringLiteral("test:audio"), QStringLiteral("Test microphone"), QStringLiteral("audioinput"), {}};
    } else {
      appendAudio(list, monitoredAudio(monitor, "Audio/Source"), QStringLiteral("audioinput"));
    }
    appendAudio(list, monitoredAudio(monitor, "Audio/Sink"), QStringLiteral("audiooutput"));
    return list;
  });
  const QList<MediaDeviceInfo> list = co_await listing;
  co_return list;
}

// Checks the id against a fresh listing, so an output that has been unplugged gives false and the
// current choice stays.
QCoro::Task<bool> MediaDevicesImpl::selectAudioOutput(QString deviceId) {
  QCoro::Task<QList<MediaDeviceInfo>> listing = enumerateDevices();
  const QList<MediaDeviceInfo> devices = co_await std::move(listing);
  for (const MediaDeviceInfo& device : devices) {
    if (device.kind == QLatin1String("audiooutput") && device.deviceId == deviceId) {
      _output->setDevice(deviceId == QLatin1String("default") ? QString() : deviceId);
      co_return true;
    }
  }
  co_return false;
}

// Opens the microphone first, then the camera, and gives one stream with both. It is all or
// nothing: any failure throws an EngineError whose text begins with NotReadableError or
// NotFoundError.
QCoro::Task<StreamPtr> MediaDevicesImpl::getUserMedia(MediaConstraints constraints) {
  auto stream = std::make_shared<Stream>();
  if (constraints.audio) {
    QString error;
    GstElement* source = gst::makeMicrophoneSource(&error);
    if (!source) throw EngineError(QStringLiteral("NotReadableError: ") + error);
    QCoro::Task<LocalSource> starting =
        startLocal("microphone", QStringLiteral("audio"), source,
                   {gst_element_factory_make("audioconvert", nullptr), gst_element_factory_make("audioresample", nullptr)});
    LocalSource local = co_await std::move(starting);
    const QString id = gst::audioTestSource() ? QStringLiteral("test:audio") : QStringLiteral("default");
    stream->addTrack(std::make_shared<Track>(QStringLiteral("audio"), QStringLiteral("Microphone"), local.feed,
                                             std::move(local.media), MediaTrackSettings{id, 0, 0, 0}));
  }
  if (constraints.video) {
    const VideoConstraints wanted = *constraints.video;
    QFuture<QList<gst::CameraDevice>> listing = QtConcurrent::run([] { return gst::listCameras(); });
    const QList<gst::CameraDevice> cameras = co_await listing;
    if (cameras.isEmpty()) throw EngineError(QStringLiteral("NotFoundError: no camera"));
    // The first camera stands in when no id is asked for or the asked one is absent;
    // settings().deviceId tells which was really opened.
    gst::CameraDevice camera = cameras.first();
    for (const gst::CameraDevice& c : cameras) {
      if (!wanted.sourceId.isEmpty() && c.id == wanted.sourceId) camera = c;
    }
    QSize chosen;
    QString error;
    GstElement* source = gst::makeCameraSource(camera, QSize(wanted.width, wanted.height), &chosen, &error);
    if (!source) throw EngineError(QStringLiteral("NotReadableError: ") + error);
    GstElement* rate = gst_element_factory_make("videorate", nullptr);
    // Frames are only dropped, never repeated, to come down to the wanted rate.
    g_object_set(rate, "drop-only", TRUE, nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    // A wanted rate of 0 or less becomes 1/1, since 0/1 would mean a variable rate in caps.
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "framerate", GST_TYPE_FRACTION, std::max(1, wanted.frameRate), 1, nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    LocalSource local;
    try {
      QCoro::Task<LocalSource> starting = startLocal("camera", QStringLiteral("video"), source, {rate, filter});
      local = co_await std::move(starting);
    } catch (...) {
      // The microphone may be running already; stopping its track frees the device before the
      // error reaches the caller.
      for (const TrackPtr& t : stream->getTracks()) t->stop();
      throw;
    }
    stream->addTrack(std::make_shared<Track>(QStringLiteral("video"), camera.name, local.feed, std::move(local.media),
                                             MediaTrackSettings{camera.id, chosen.width(), chosen.height(),
                                                                double(wanted.frameRate)}));
  }
  co_return stream;
}

}  // namespace app::webrtc::gstengine
