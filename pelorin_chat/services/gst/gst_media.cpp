/*
 * Wraps GStreamer for Qt code: start-up, element lookup, and a pipeline whose bus messages become
 * signals. A message arrives in onSyncMessage on the thread that posted it, is filtered there and
 * is queued to the MediaPipeline's own thread, where handle emits the matching signal. Receivers
 * therefore need no knowledge of streaming threads. The lookup helpers initialise GStreamer
 * themselves, so they can be called first.
 */
#include "services/gst/gst_media.h"

#include <gst/gst.h>

#include <QMetaObject>
#include <QThread>
#include <cmath>
#include <mutex>

namespace app::gst {

void ensureInitialized() {
  static std::once_flag once;
  // Later and concurrent calls wait for the first to finish and then do nothing.
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

bool hasElement(const char* factoryName) {
  ensureInitialized();
  GstElementFactory* factory = gst_element_factory_find(factoryName);
  if (!factory) return false;
  gst_object_unref(factory);
  return true;
}

int loadElementFactories(std::initializer_list<const char*> factoryNames) {
  ensureInitialized();
  int loaded = 0;
  for (const char* name : factoryNames) {
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory) continue;
    // Loading returns a new reference to the feature, released separately from the factory's. The
    // count covers loaded factories, whether or not the trial instance could be made; unknown
    // names are skipped.
    if (GstPluginFeature* feature = gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory))) {
      ++loaded;
      gst_object_unref(feature);
      // One instance sets the element's class up (its first use pays for that otherwise).
      if (GstElement* element = gst_element_factory_create(factory, nullptr)) gst_object_unref(gst_object_ref_sink(element));
    }
    gst_object_unref(factory);
  }
  return loaded;
}

QString errorText(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  // Both results are copies that belong to this function, hence the two frees below. The debug
  // text, if there is some, follows the message in brackets.
  gst_message_parse_error(message, &error, &debug);
  QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
  if (debug && *debug) text += QStringLiteral(" (") + QString::fromUtf8(debug) + QLatin1Char(')');
  if (error) g_error_free(error);
  g_free(debug);
  return text;
}

namespace {

// Reads a list, array or GValueArray field. A missing field gives an empty vector; an entry that
// is not a double becomes NaN, so later entries keep their index.
QVector<double> doublesOf(const GstStructure* s, const char* field) {
  QVector<double> values;
  const GValue* list = gst_structure_get_value(s, field);
  if (!list) return values;
  if (GST_VALUE_HOLDS_LIST(list) || GST_VALUE_HOLDS_ARRAY(list)) {
    const guint n = GST_VALUE_HOLDS_LIST(list) ? gst_value_list_get_size(list) : gst_value_array_get_size(list);
    for (guint i = 0; i < n; ++i) {
      const GValue* v = GST_VALUE_HOLDS_LIST(list) ? gst_value_list_get_value(list, i) : gst_value_array_get_value(list, i);
      values << (G_VALUE_HOLDS_DOUBLE(v) ? g_value_get_double(v) : std::nan(""));
    }
    return values;
  }
  // The level element posts GValueArrays.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (G_VALUE_HOLDS_BOXED(list)) {
    auto* array = static_cast<GValueArray*>(g_value_get_boxed(list));
    for (guint i = 0; array && i < array->n_values; ++i) {
      const GValue* v = g_value_array_get_nth(array, i);
      values << (G_VALUE_HOLDS_DOUBLE(v) ? g_value_get_double(v) : std::nan(""));
    }
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  return values;
}

}  // namespace

// Takes over the caller's reference to the pipeline, which the destructor releases. The sync
// handler holds a bare pointer to this object and has to be removed before the object goes.
MediaPipeline::MediaPipeline(GstElement* pipeline, QObject* parent) : QObject(parent), _pipeline(pipeline) {
  ensureInitialized();
  GstBus* bus = gst_element_get_bus(_pipeline);
  gst_bus_set_sync_handler(bus, reinterpret_cast<GstBusSyncHandler>(&MediaPipeline::onSyncMessage), this, nullptr);
  gst_object_unref(bus);
}

MediaPipeline::~MediaPipeline() {
  // Stopping comes first: it ends the streaming threads that post messages, so the handler can
  // then be removed and the pipeline released.
  gst_element_set_state(_pipeline, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(_pipeline);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(_pipeline);
}

// True means only that the change was not refused. It may still be in progress; the playing signal
// tells when it is complete.
bool MediaPipeline::setPlaying() { return gst_element_set_state(_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }

bool MediaPipeline::setNull() { return gst_element_set_state(_pipeline, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE; }

// Returns before the stream has drained. Wait for endOfStream before setNull, or a muxer may not
// finish its file.
void MediaPipeline::sendEndOfStream() { gst_element_send_event(_pipeline, gst_event_new_eos()); }

int MediaPipeline::onSyncMessage(GstBus*, GstMessage* message, void* data) {
  // Usually on a streaming thread, so it emits nothing itself and only posts a call.
  auto* self = static_cast<MediaPipeline*>(data);
  // Only the messages this layer turns into signals travel; the rest are dropped here.
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_STATE_CHANGED:
    case GST_MESSAGE_ELEMENT:
      break;
    default:
      return GST_BUS_DROP;
  }
  // Each element in the pipeline posts its own state changes; only the pipeline's own say that the
  // whole has changed.
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STATE_CHANGED &&
      GST_MESSAGE_SRC(message) != GST_OBJECT(self->_pipeline))
    return GST_BUS_DROP;
  // The message travels with its reference; a call dropped with a destroyed receiver unrefs it.
  std::shared_ptr<GstMessage> held(gst_message_ref(message), [](GstMessage* m) { gst_message_unref(m); });
  QMetaObject::invokeMethod(self, [self, held] { self->handle(held.get()); }, Qt::QueuedConnection);
  return GST_BUS_DROP;
}

void MediaPipeline::handle(GstMessage* message) {
  // Also counts messages that emit no signal, such as a change to PAUSED.
  ++_handled;
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
      emit error(errorText(message));
      break;
    case GST_MESSAGE_EOS:
      emit endOfStream();
      break;
    case GST_MESSAGE_STATE_CHANGED: {
      GstState oldState, newState, pending;
      gst_message_parse_state_changed(message, &oldState, &newState, &pending);
      // Emitted again each time the pipeline returns to PLAYING, for example after a pause.
      if (newState == GST_STATE_PLAYING) emit playing();
      break;
    }
    case GST_MESSAGE_ELEMENT: {
      const GstStructure* s = gst_message_get_structure(message);
      // Elements of other kinds post element messages too; only those named "level" carry the
      // fields read below.
      if (!s || !gst_structure_has_name(s, "level")) break;
      LevelReading reading;
      gchar* name = gst_object_get_name(GST_MESSAGE_SRC(message));
      reading.element = QString::fromUtf8(name);
      g_free(name);
      reading.rms = doublesOf(s, "rms");
      reading.peak = doublesOf(s, "peak");
      GstClockTime time = 0;
      // Without this field the reading keeps its initial running time and is still emitted.
      if (gst_structure_get_clock_time(s, "running-time", &time)) reading.runningTime = std::chrono::nanoseconds(time);
      emit level(reading);
      break;
    }
    default:
      break;
  }
}

}  // namespace app::gst
