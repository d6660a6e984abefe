/*
 * Runs one peer connection on a webrtcbin element in its own GStreamer pipeline: local tracks are
 * encoded to VP8 or Opus and sent, remote streams are decoded and handed out as tracks. Signals
 * and promise replies from GStreamer are queued to the UI thread, where the connection's lists and
 * states are changed. start() must succeed before anything is negotiated. addTrack() only builds a
 * sending branch; createOffer() or createAnswer() links it to webrtcbin. Incoming pads are held
 * until a decoder is linked, and audio also goes to the output. After close() the negotiation and
 * stats calls throw.
 */
#include "services/webrtc/gst/peer_connection.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QUrl>

#include "app_core_kit/console_line.h"
#include "services/gst/completion.h"
#include "services/webrtc/gst/stats_shape.h"

namespace app::webrtc::gstengine {

namespace {

// Both numbers lie in RTP's dynamic range (96 to 127), so the SDP has to name the codec behind
// each. They go into the caps and into the payloader's "pt"; with different values the capsfilter
// would refuse the stream.
constexpr int kVideoPayload = 96;
constexpr int kAudioPayload = 97;

using Reply = std::shared_ptr<GstStructure>;
using Weak = std::weak_ptr<PeerConnectionImpl>;

// Runs on the UI thread with the connection, when it still exists.
template <typename F>
void post(const Weak& weak, F f) {
  // Queued on the application object rather than on the connection, which may be gone by the time
  // the call runs.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [weak, f = std::move(f)]() mutable {
        // Locked only here, on the UI thread: a waiting call does not keep the connection alive, a
        // running one cannot lose it, and the last reference is not dropped on a streaming thread
        // by this path.
        if (auto self = weak.lock()) f(*self);
      },
      Qt::QueuedConnection);
}

// The pointer is the heap copy made by connectWeak(), valid as long as its handler is connected.
Weak& weakOf(gpointer data) { return *static_cast<Weak*>(data); }

// Each handler owns its own Weak, freed by the closure's notify once the handler is disconnected.
// The returned id belongs in _handlers, so that close() can disconnect it.
gulong connectWeak(GstElement* element, const char* signal, GCallback callback, const Weak& weak) {
  return g_signal_connect_data(element, signal, callback, new Weak(weak),
                        [](gpointer data, GClosure*) { delete static_cast<Weak*>(data); }, GConnectFlags(0));
}

// A promise whose reply (a copy; an empty structure when none) completes the wait on the UI thread.
GstPromise* promiseFor(std::shared_ptr<Completion<Reply>> wait) {
  // The change function runs on whichever thread answers the promise, so it only copies the reply
  // and leaves the rest to a queued call.
  return gst_promise_new_with_change_func(
      [](GstPromise* promise, gpointer data) {
        // A second owner of the wait, so the queued call does not depend on the promise's data.
        auto wait = *static_cast<std::shared_ptr<Completion<Reply>>*>(data);
        // Answered without a value (a description set), or not answered at all (webrtcbin stopped).
        const bool replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
        const GstStructure* reply = replied ? gst_promise_get_reply(promise) : nullptr;
        Reply copy(reply ? gst_structure_copy(reply) : gst_structure_new_empty(replied ? "empty-reply" : "interrupted"),
                   gst_structure_free);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [wait, copy] { wait->complete(copy); },
                                  Qt::QueuedConnection);
      },
      new std::shared_ptr<Completion<Reply>>(std::move(wait)),
      [](gpointer data) { delete static_cast<std::shared_ptr<Completion<Reply>>*>(data); });
}

// The null Reply given here is one that throwOnError() treats like an interrupted one.
std::shared_ptr<Completion<Reply>> newWait() { return std::make_shared<Completion<Reply>>(Reply()); }

// Turns a failed reply into an EngineError that starts with the signal's name; a reply with
// neither the "interrupted" name nor a GError in "error" passes.
void throwOnError(const Reply& reply, const char* what) {
  if (!reply || gst_structure_has_name(reply.get(), "interrupted")) {
    throw EngineError(QStringLiteral("%1: the connection went away").arg(QLatin1String(what)));
  }
  GError* error = nullptr;
  // gst_structure_get() hands out a copy of the GError, so it is freed here, after its text has
  // been taken and before the throw.
  if (gst_structure_has_field(reply.get(), "error") && gst_structure_get(reply.get(), "error", G_TYPE_ERROR, &error, nullptr)) {
    const QString text = QString::fromUtf8(error->message);
    g_error_free(error);
    throw EngineError(QStringLiteral("%1: %2").arg(QLatin1String(what), text));
  }
}

// Values not listed, NEW among them, count as New.
PeerConnectionState pcState(int value) {
  switch (value) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return PeerConnectionState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return PeerConnectionState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return PeerConnectionState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return PeerConnectionState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return PeerConnectionState::Closed;
    default: return PeerConnectionState::New;
  }
}

// Same fallback as pcState(): what is not listed counts as New.
IceConnectionState iceState(int value) {
  switch (value) {
    case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING: return IceConnectionState::Checking;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED: return IceConnectionState::Connected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED: return IceConnectionState::Completed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED: return IceConnectionState::Failed;
    case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED: return IceConnectionState::Disconnected;
    case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED: return IceConnectionState::Closed;
    default: return IceConnectionState::New;
  }
}

// Anything but the three exact names, an empty string included, means inactive. adopt() does the
// mapping the other way.
GstWebRTCRTPTransceiverDirection directionOf(const QString& name) {
  if (name == QLatin1String("sendonly")) return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
  if (name == QLatin1String("recvonly")) return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
  if (name == QLatin1String("sendrecv")) return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
  return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
}

// Used for the sender's capsfilter and for receive-only transceivers, so both offer the same
// codecs. A kind other than "video" is taken as audio. Opus is described with a 48000 clock and
// two channels whatever it carries, and "(string)" keeps the 2 from being parsed as an integer,
// which would not match the field's type.
QString rtpCaps(const QString& kind) {
  return kind == QLatin1String("video")
             ? QStringLiteral("application/x-rtp,media=video,encoding-name=VP8,payload=%1,clock-rate=90000").arg(kVideoPayload)
             : QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,payload=%1,clock-rate=48000,encoding-params=(string)2")
                   .arg(kAudioPayload);
}

// "turn:host:port?transport=udp" with its user and password as webrtcbin takes it.
QString turnUri(const IceServer& server) {
  // Everything after the first colon, so a port stays in: "turn:host:99" gives "host:99".
  QString rest = server.url.section(QLatin1Char(':'), 1);
  while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
  const QString scheme = server.url.startsWith(QLatin1String("turns:")) ? QStringLiteral("turns") : QStringLiteral("turn");
  const QString user = QString::fromUtf8(QUrl::toPercentEncoding(server.username));
  const QString password = QString::fromUtf8(QUrl::toPercentEncoding(server.credential));
  // A transport already named in the URL is kept. Otherwise udp is added, with "&" when the URL
  // has a query and "?" when it has none.
  if (!rest.contains(QLatin1String("transport="))) rest += rest.contains(QLatin1Char('?')) ? QStringLiteral("&transport=udp") : QStringLiteral("?transport=udp");
  // One arg() call for the four parts: in a chain, the "%40" of an encoded name would be taken for
  // a place marker by the next arg().
  return QStringLiteral("%1://%2:%3@%4").arg(scheme, user, password, rest);
}

nlohmann::ordered_json jsonOf(const GValue* value) {
  const GType type = G_VALUE_TYPE(value);
  if (type == G_TYPE_STRING) {
    const char* s = g_value_get_string(value);
    // A null string becomes JSON null; building a JSON string from a null pointer would crash.
    return s ? nlohmann::ordered_json(s) : nlohmann::ordered_json(nullptr);
  }
  // gboolean is an int, so without the cast the JSON would hold 0 or 1 instead of false or true.
  if (type == G_TYPE_BOOLEAN) return bool(g_value_get_boolean(value));
  if (type == G_TYPE_INT) return g_value_get_int(value);
  if (type == G_TYPE_UINT) return g_value_get_uint(value);
  if (type == G_TYPE_INT64) return g_value_get_int64(value);
  if (type == G_TYPE_UINT64) return g_value_get_uint64(value);
  if (type == G_TYPE_DOUBLE) return g_value_get_double(value);
  if (type == G_TYPE_FLOAT) return g_value_get_float(value);
  if (G_TYPE_IS_ENUM(type)) {
    // The class reference keeps the enum's value table loaded during the lookup. The short name is
    // copied into the JSON before the reference is dropped, and a number the enum does not know
    // becomes null.
    GEnumClass* klass = G_ENUM_CLASS(g_type_class_ref(type));
    const GEnumValue* e = g_enum_get_value(klass, g_value_get_enum(value));
    nlohmann::ordered_json out = e ? nlohmann::ordered_json(e->value_nick) : nlohmann::ordered_json(nullptr);
    g_type_class_unref(klass);
    return out;
  }
  return nlohmann::ordered_json();  // discarded
}

// Lifts "type", "id" and "timestamp" out of one stats structure into their own members; other
// fields go to values under their camelCase() name.
StatsReport reportOf(const GstStructure* s) {
  StatsReport report;
  gst_structure_foreach(
      s,
      [](GQuark field, const GValue* value, gpointer data) -> gboolean {
        auto* report = static_cast<StatsReport*>(data);
        const QString name = QString::fromUtf8(g_quark_to_string(field));
        nlohmann::ordered_json v = jsonOf(value);
        if (v.is_discarded()) return TRUE;
        if (name == QLatin1String("type")) {
          // The type check comes first because get() throws on a value that is not a string, and
          // an exception must not pass through GStreamer's C code.
          report->type = QString::fromStdString(v.is_string() ? v.get<std::string>() : std::string());
        } else if (name == QLatin1String("id")) {
          report->id = QString::fromStdString(v.is_string() ? v.get<std::string>() : std::string());
        } else if (name == QLatin1String("timestamp")) {
          report->timestamp = v.is_number() ? v.get<double>() : 0;
        } else {
          report->values[camelCase(name).toStdString()] = std::move(v);
        }
        // FALSE would end the walk and lose the remaining fields.
        return TRUE;
      },
      &report);
  return report;
}

}  // namespace

// ---- senders and transceivers ----

class SenderImpl : public RtpSender, public std::enable_shared_from_this<SenderImpl> {
 public:
  // One outgoing stream. Raw samples are tapped from the track's feed and pushed into an appsrc,
  // whose branch encodes and packs them. The order is build(), setTrack(), linking to webrtcbin,
  // then markAttached(); before that last step nothing is tapped. The SSRC stays the same for the
  // sender's life, so a replaced track goes on in the same RTP stream.
  SenderImpl(QString kind, quint32 ssrc) : _kind(std::move(kind)), _ssrc(ssrc) {}
  ~SenderImpl() override { untap(); }

  TrackPtr track() const override { return _track; }
  QCoro::Task<> replaceTrack(TrackPtr track) override {
    auto next = std::dynamic_pointer_cast<Track>(track);
    // A null track is allowed and just stops the media. A wrong one is refused before anything
    // changes, so the old track keeps flowing.
    if (track && (!next || next->kind() != _kind)) throw EngineError(QStringLiteral("replaceTrack: a track of another kind"));
    untap();
    _track = next;
    // Before attachment the track is only remembered, and markAttached() taps it later.
    if (_attached) tap();
    co_return;
  }

  // The first track, before the sender is linked.
  void setTrack(std::shared_ptr<Track> track) { _track = std::move(track); }
  const QString& kind() const { return _kind; }
  quint32 ssrc() const { return _ssrc; }
  GstElement* out() const { return _out; }
  bool attached() const { return _attached; }
  // The flag is shared with the tap's callback, so a change applies from the next sample without
  // tapping again.
  void setSending(bool sending) { *_sending = sending; }

  // The branch appsrc ! encoder ! payloader ! capsfilter in the connection's pipeline.
  bool build(GstElement* pipeline) {
    const bool video = _kind == QLatin1String("video");
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    GstElement* convert = gst_element_factory_make(video ? "videoconvert" : "audioconvert", nullptr);
    GstElement* encoder = gst_element_factory_make(video ? "vp8enc" : "opusenc", nullptr);
    GstElement* payloader = gst_element_factory_make(video ? "rtpvp8pay" : "rtpopuspay", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    if (!source || !queue || !convert || !encoder || !payloader || !filter) {
      // Nothing is in the pipeline yet, so the elements that could be made are freed here. They
      // still have a floating reference: ref_sink takes it over and the unref then drops it.
      for (GstElement* e : {source, queue, convert, encoder, payloader, filter})
        if (e) gst_object_unref(gst_object_ref_sink(e));
      return false;
    }
    // Buffers without a timestamp get the pipeline's current running time. Being live, the source
    // does not make the pipeline wait for a first buffer, which may come much later or not at all.
    g_object_set(source, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE, nullptr);
    // Leaky mode 2 drops the oldest buffers. With at most 5 waiting and the byte and time limits
    // off, an encoder that falls behind loses old frames instead of adding delay: at 30 frames a
    // second the queue holds about 170 ms. The guint64 matters, as a variadic call needs a value
    // of the property's width.
    g_object_set(queue, "leaky", 2, "max-size-buffers", 5u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
    if (video) {
      // Tuned for speed over quality: the shortest deadline, the fast end of cpu-used, and 1.5
      // Mbit/s. A keyframe comes at least every 60 frames, two seconds at 30 a second, so a
      // receiver that lost its reference can recover.
      g_object_set(encoder, "deadline", gint64(1), "cpu-used", 8, "threads", 2, "target-bitrate", 1500000,
                   "keyframe-max-dist", 60, "error-resilient", 1, nullptr);
      // Mode 2 writes 15-bit picture IDs, by which a receiver can tell that a frame is missing.
      g_object_set(payloader, "picture-id-mode", 2, nullptr);
    }
    // The payloader would pick a random SSRC by itself, and the capsfilter below, which names
    // ours, would then refuse its packets.
    g_object_set(payloader, "pt", guint(video ? kVideoPayload : kAudioPayload), "ssrc", _ssrc, nullptr);
    // The SSRC in the caps from the start: webrtcbin writes it into the offer
    // even before the first buffer (a gateway drops packets of SSRCs it was not told).
    GstCaps* caps = gst_caps_from_string(rtpCaps(_kind).toUtf8().constData());
    gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, guint(_ssrc), nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline), source, queue, convert, encoder, payloader, filter, nullptr);
    if (!gst_element_link_many(source, queue, convert, encoder, payloader, filter, nullptr)) return false;
    // The pipeline is already playing while new elements start out stopped; without this the
    // branch would pass no data.
    for (GstElement* e : {source, queue, convert, encoder, payloader, filter}) gst_element_sync_state_with_parent(e);
    _source = GST_APP_SRC(gst_object_ref(source));
    _out = filter;
    return true;
  }

  // Linked to webrtcbin: the track's media flows from now on.
  void markAttached() {
    _attached = true;
    tap();
  }

 private:
  // Expects that nothing is tapped, since only one tap id is kept. Without a track or a source it
  // does nothing, which makes it harmless after releaseSource(). The callback captures its own
  // references to the appsrc and the flag, not the sender, so it does not rely on the sender's
  // lifetime.
  void tap() {
    if (!_track || !_source) return;
    GstAppSrc* source = _source;
    gst_object_ref(source);
    std::shared_ptr<GstAppSrc> held(source, [](GstAppSrc* s) { gst_object_unref(s); });
    std::shared_ptr<std::atomic<bool>> sending = _sending;
    const QString caps = _kind == QLatin1String("video") ? QStringLiteral("video/x-raw,format=I420")
                                                         : QStringLiteral("audio/x-raw,format=S16LE,rate=48000,channels=2");
    _tap = _track->feed()->addTap(caps, [held, sending](GstSample* sample) {
      // While the direction does not send, samples are dropped here, before the encoder, and the
      // branch stays linked and ready.
      if (*sending) pushRetimed(held.get(), sample);
    });
    // Kept apart from _track, because the tap id is only good for the feed that gave it, even
    // after _track has changed.
    _tappedTrack = _track;
  }
  // Can be called repeatedly: a tap id of 0 means there is none.
  void untap() {
    if (_tappedTrack && _tap) _tappedTrack->feed()->removeTap(_tap);
    _tap = 0;
    _tappedTrack.reset();
  }

  QString _kind;
  quint32 _ssrc;
  std::shared_ptr<Track> _track;
  std::shared_ptr<Track> _tappedTrack;
  int _tap = 0;
  // Owned reference, set by build() and given up by releaseSource().
  GstAppSrc* _source = nullptr;
  // Borrowed: the pipeline owns the capsfilter, so this is only good while the pipeline exists.
  GstElement* _out = nullptr;
  bool _attached = false;
  std::shared_ptr<std::atomic<bool>> _sending = std::make_shared<std::atomic<bool>>(true);

 public:
  // Called by close() before the pipeline goes. The tap is removed first, then the appsrc
  // reference is dropped; a later replaceTrack() still stores its track but taps nothing.
  void releaseSource() {
    untap();
    if (_source) gst_object_unref(std::exchange(_source, nullptr));
  }
};

class TransceiverImpl : public RtpTransceiver {
 public:
  // Pairs an SDP direction with an optional sender; receive-only entries have none. _gst stays
  // null until bind() or adopt() supplies webrtcbin's object, and until then the direction is only
  // kept here and passed to the sender.
  TransceiverImpl(QString kind, std::shared_ptr<SenderImpl> sender, QString direction)
      : _kind(std::move(kind)), _sender(std::move(sender)), _direction(std::move(direction)) {
    if (_sender) _sender->setSending(sends());
  }
  ~TransceiverImpl() override {
    if (_gst) gst_object_unref(_gst);
  }

  // Empty while there is no webrtcbin transceiver or it has no mid yet.
  QString mid() const override {
    if (!_gst) return {};
    gchar* mid = nullptr;
    g_object_get(_gst, "mid", &mid, nullptr);
    const QString out = QString::fromUtf8(mid);
    g_free(mid);
    return out;
  }
  QString kind() const override { return _kind; }
  QString direction() const override { return _direction; }
  // For the remote side the new direction counts from the next negotiation, but the sender obeys
  // at once: going from "sendrecv" to "recvonly" stops the samples right away. Without _gst the
  // value waits for bind().
  void setDirection(const QString& direction) override {
    _direction = direction;
    if (_gst) g_object_set(_gst, "direction", directionOf(direction), nullptr);
    if (_sender) _sender->setSending(sends());
  }
  SenderPtr sender() const override { return _sender; }

  const std::shared_ptr<SenderImpl>& senderImpl() const { return _sender; }
  GstWebRTCRTPTransceiver* gst() const { return _gst; }
  // Takes its own reference, so callers release theirs. The direction chosen here is written over
  // the one webrtcbin gave its new transceiver, which also brings in a setDirection() made before
  // the link.
  void bind(GstWebRTCRTPTransceiver* gst) {
    if (_gst == gst) return;
    if (_gst) gst_object_unref(_gst);
    _gst = GST_WEBRTC_RTP_TRANSCEIVER(gst_object_ref(gst));
    g_object_set(_gst, "direction", directionOf(_direction), nullptr);
  }
  // A transceiver webrtcbin made for the remote offer: its direction as it is.
  void adopt(GstWebRTCRTPTransceiver* gst) {
    // Expects a wrapper without a _gst. Unlike bind(), it reads the direction from webrtcbin and
    // writes nothing back.
    _gst = GST_WEBRTC_RTP_TRANSCEIVER(gst_object_ref(gst));
    GstWebRTCRTPTransceiverDirection d = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
    g_object_get(_gst, "direction", &d, nullptr);
    _direction = d == GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY   ? QStringLiteral("sendonly")
                 : d == GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY ? QStringLiteral("recvonly")
                 : d == GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV ? QStringLiteral("sendrecv")
                                                                      : QStringLiteral("inactive");
  }
  // -1 when unbound, which matches no candidate's line index.
  int mline() const {
    if (!_gst) return -1;
    guint index = 0;
    g_object_get(_gst, "mlineindex", &index, nullptr);
    return int(index);
  }

 private:
  bool sends() const { return _direction == QLatin1String("sendrecv") || _direction == QLatin1String("sendonly"); }

  QString _kind;
  std::shared_ptr<SenderImpl> _sender;
  QString _direction;
  GstWebRTCRTPTransceiver* _gst = nullptr;
};

// ---- the connection ----

PeerConnectionImpl::PeerConnectionImpl(PeerConnectionConfiguration configuration, std::shared_ptr<AudioOutput> output)
    : _configuration(std::move(configuration)), _output(std::move(output)) {}

// Covers an owner that never called close(); after an earlier close() it does nothing.
PeerConnectionImpl::~PeerConnectionImpl() { close(); }

// Asked on entry and again after a wait, because close() can run while a coroutine is suspended.
void PeerConnectionImpl::throwIfClosed() const {
  if (_closed) throw DisposedError(QStringLiteral("the peer connection was closed"));
}

// The object must already be held by a shared_ptr, since the handlers take weak_from_this(). False
// comes back only when webrtcbin cannot be made; a TURN server that is not accepted is logged and
// passed over.
bool PeerConnectionImpl::start(QString* error) {
  gst::ensureInitialized();
  GstElement* pipeline = gst_pipeline_new("peer-connection");
  _webrtc = gst_element_factory_make("webrtcbin", nullptr);
  if (!_webrtc) {
    // The pipeline is still floating and has no owner yet, so it is taken over and freed.
    gst_object_unref(gst_object_ref_sink(pipeline));
    if (error) *error = QStringLiteral("webrtcbin is missing");
    return false;
  }
  // One transport for every stream: with separate ones, audio never connects.
  g_object_set(_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
  // Other policy values leave webrtcbin's default, which allows direct candidates too.
  if (_configuration.iceTransportPolicy == QLatin1String("relay")) {
    g_object_set(_webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
  }
  for (const IceServer& server : _configuration.iceServers) {
    if (server.url.startsWith(QLatin1String("stun:"))) {
      QString rest = server.url.mid(5);
      while (rest.startsWith(QLatin1Char('/'))) rest.remove(0, 1);
      g_object_set(_webrtc, "stun-server", (QStringLiteral("stun://") + rest).toUtf8().constData(), nullptr);
    } else if (server.url.startsWith(QLatin1String("turn"))) {
      gboolean added = FALSE;
      g_signal_emit_by_name(_webrtc, "add-turn-server", turnUri(server).toUtf8().constData(), &added);
      if (!added) printConsoleLine(QStringLiteral("[webrtc] TURN server not taken: ") + server.url);
    }
  }
  // libnice: no UPnP mappings and no ICE over TCP.
  GObject* ice = nullptr;
  // Object properties come back with a reference for the caller, hence the unrefs of the ice
  // object and its agent.
  g_object_get(_webrtc, "ice-agent", &ice, nullptr);
  if (ice) {
    // Which of these properties exist depends on the installed plugins, so each is looked up first
    // and a missing one is skipped without a GLib warning.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp")) g_object_set(ice, "ice-tcp", FALSE, nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
      GObject* agent = nullptr;
      g_object_get(ice, "agent", &agent, nullptr);
      if (agent) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) g_object_set(agent, "upnp", FALSE, nullptr);
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "ice-tcp")) g_object_set(agent, "ice-tcp", FALSE, nullptr);
        g_object_unref(agent);
      }
    }
    g_object_unref(ice);
  }
  // The pipeline owns webrtcbin from here on and _webrtc is only borrowed, which is why close()
  // clears it together with the pipeline.
  gst_bin_add(GST_BIN(pipeline), _webrtc);
  _pipeline = std::make_unique<gst::MediaPipeline>(pipeline);
  QObject::connect(_pipeline.get(), &gst::MediaPipeline::error, this,
                   [](const QString& text) { printConsoleLine(QStringLiteral("[webrtc] pipeline error: ") + text); });

  const Weak weak = weak_from_this();
  // The candidate text is copied before posting, as it is only valid during the signal. The mid is
  // looked up on the UI thread, where _transceivers is changed; it stays empty when no transceiver
  // has that line, and the index is sent either way.
  _handlers.push_back(connectWeak(_webrtc, "on-ice-candidate", G_CALLBACK(+[](GstElement*, guint mline, gchar* candidate, gpointer data) {
                const QString text = QString::fromUtf8(candidate);
                post(weakOf(data), [mline, text](PeerConnectionImpl& self) {
                  QString mid;
                  for (const auto& t : self._transceivers) {
                    if (t->mline() == int(mline)) mid = t->mid();
                  }
                  emit self.iceCandidate(IceCandidate{text, mid, int(mline)});
                });
              }),
              weak));
  _handlers.push_back(connectWeak(_webrtc, "notify::ice-gathering-state", G_CALLBACK(+[](GstElement* webrtc, GParamSpec*, gpointer data) {
                int state = 0;
                g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
                // Only completion is posted; the earlier gathering states are of no interest here.
                if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
                post(weakOf(data), [](PeerConnectionImpl& self) {
                  if (!self._closed) emit self.iceGatheringComplete();
                });
              }),
              weak));
  // The posted call carries no value: refreshStates() reads what is current when it runs, so
  // several notifications in a row may yield one change.
  for (const char* notify : {"notify::connection-state", "notify::ice-connection-state"}) {
    _handlers.push_back(connectWeak(_webrtc, notify, G_CALLBACK(+[](GstElement*, GParamSpec*, gpointer data) {
                  post(weakOf(data), [](PeerConnectionImpl& self) { self.refreshStates(); });
                }),
                weak));
  }
  _handlers.push_back(connectWeak(_webrtc, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer data) {
                // The sink pads requested in attachSender() are reported here too; only source
                // pads carry remote media.
                if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
                // Hold the stream at the pad until the UI thread has linked a decoder to it.
                const gulong hold = gst_pad_add_probe(
                    pad, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
                    [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_OK; }, nullptr, nullptr);
                // The pad may be removed from webrtcbin before the queued call runs, so it gets a
                // reference of its own.
                gst_object_ref(pad);
                post(weakOf(data), [pad, hold](PeerConnectionImpl& self) {
                  self.onIncomingPad(pad);
                  // Released only after the link: a buffer pushed into an unlinked pad would fail
                  // as not linked and could stop the stream.
                  gst_pad_remove_probe(pad, hold);
                  gst_object_unref(pad);
                });
              }),
              weak));
  // Last, so that the servers are set and the handlers connected before webrtcbin runs.
  _pipeline->setPlaying();
  return true;
}

// Compares webrtcbin's states with the last ones reported and emits only on a difference. Each
// value is stored before its signal, so a slot already sees the new one.
void PeerConnectionImpl::refreshStates() {
  if (_closed || !_webrtc) return;
  int pc = 0, ice = 0;
  g_object_get(_webrtc, "connection-state", &pc, "ice-connection-state", &ice, nullptr);
  const PeerConnectionState nextPc = pcState(pc);
  const IceConnectionState nextIce = iceState(ice);
  if (nextIce != _ice) {
    _ice = nextIce;
    emit iceConnectionStateChanged(_ice);
  }
  if (nextPc != _pc) {
    _pc = nextPc;
    emit connectionStateChanged(_pc);
  }
}

// Lets getStats() tell shapeStats() the kind behind an SSRC we send, as onIncomingPad() does for
// received ones.
void PeerConnectionImpl::noteSentSsrc(quint32 ssrc, const QString& kind) {
  auto facts = std::make_shared<StreamFacts>();
  facts->kind = kind;
  _facts.insert(ssrc, facts);
}

// Builds the encoder branch but does not link it: that waits for the offer or answer, when
// webrtcbin can pair it with an m-line. The stream argument is not used.
SenderPtr PeerConnectionImpl::addTrack(TrackPtr track, StreamPtr) {
  throwIfClosed();
  auto local = std::dynamic_pointer_cast<Track>(track);
  if (!local) throw EngineError(QStringLiteral("addTrack: not a track of this engine"));
  auto sender = std::make_shared<SenderImpl>(local->kind(), QRandomGenerator::global()->generate());
  // Built before anything is recorded, so a failure leaves no transceiver behind.
  if (!sender->build(pipeline())) throw EngineError(QStringLiteral("addTrack: the encoder could not be made"));
  noteSentSsrc(sender->ssrc(), local->kind());
  sender->setTrack(local);
  _transceivers.push_back(std::make_shared<TransceiverImpl>(local->kind(), sender, QStringLiteral("sendrecv")));
  return sender;
}

// Asks webrtcbin for a sink pad, which brings a transceiver with it. An mline of 2 asks for
// "sink_2"; a negative one asks for "sink_%u" and leaves the choice to webrtcbin.
void PeerConnectionImpl::attachSender(const std::shared_ptr<SenderImpl>& sender, int mline) {
  const QByteArray name = mline >= 0 ? QByteArray("sink_") + QByteArray::number(mline) : QByteArray("sink_%u");
  GstPad* sink = gst_element_request_pad_simple(_webrtc, name.constData());
  // The sender stays unattached, so the next offer or answer tries again.
  if (!sink) {
    printConsoleLine(QStringLiteral("[webrtc] no sink pad ") + QString::fromLatin1(name));
    return;
  }
  GstPad* out = gst_element_get_static_pad(sender->out(), "src");
  gst_pad_link(out, sink);
  gst_object_unref(out);
  GstWebRTCRTPTransceiver* gstTransceiver = nullptr;
  // The getter returns a reference of our own; bind() takes another, and this one is dropped
  // below.
  g_object_get(sink, "transceiver", &gstTransceiver, nullptr);
  gst_object_unref(sink);
  for (const auto& t : _transceivers) {
    if (t->senderImpl() == sender && gstTransceiver) t->bind(gstTransceiver);
  }
  if (gstTransceiver) gst_object_unref(gstTransceiver);
  // Only after the link, so the first samples do not run into an unlinked pad.
  sender->markAttached();
}

void PeerConnectionImpl::attachPendingSenders() {
  // A new transceiver per sender; for an answer, webrtcbin pairs each with an
  // offered m-line of a compatible codec.
  for (const auto& t : _transceivers) {
    // Senders already linked are passed over, so a renegotiation does not request a second pad for
    // them.
    if (t->senderImpl() && !t->senderImpl()->attached()) attachSender(t->senderImpl(), -1);
  }
}

// Adds wrappers for transceivers webrtcbin has and we do not, found by comparing object pointers.
// Those bound to our senders are already known, so a repeated call adds no duplicates. The new
// entries have no sender, and a kind other than video is listed as audio.
void PeerConnectionImpl::wrapNewTransceivers() {
  GArray* all = nullptr;
  g_signal_emit_by_name(_webrtc, "get-transceivers", &all);
  for (guint i = 0; all && i < all->len; ++i) {
    auto* gstTransceiver = g_array_index(all, GstWebRTCRTPTransceiver*, i);
    bool known = false;
    for (const auto& t : _transceivers) known = known || t->gst() == gstTransceiver;
    if (known) continue;
    GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
    g_object_get(gstTransceiver, "kind", &kind, nullptr);
    auto wrapper = std::make_shared<TransceiverImpl>(
        kind == GST_WEBRTC_KIND_VIDEO ? QStringLiteral("video") : QStringLiteral("audio"), nullptr, QString());
    wrapper->adopt(gstTransceiver);
    _transceivers.push_back(wrapper);
  }
  if (all) g_array_unref(all);
}

QList<TransceiverPtr> PeerConnectionImpl::getTransceivers() const {
  QList<TransceiverPtr> out;
  for (const auto& t : _transceivers) out << t;
  return out;
}

// Shared by offer and answer: emits the signal, waits for the promise and reads the description
// from the named field, such as "offer" for "create-offer". Both arguments must outlive the wait,
// which string literals do.
QCoro::Task<SessionDescription> PeerConnectionImpl::describe(const char* signal, const char* field) {
  throwIfClosed();
  // Keeps the connection alive during the wait, even if the caller lets go of it.
  const std::shared_ptr<PeerConnectionImpl> keep = shared_from_this();
  auto wait = newWait();
  g_signal_emit_by_name(_webrtc, signal, nullptr, promiseFor(wait));
  const Reply reply = co_await *wait;
  // Checked before the reply: closing also interrupts the promise, and the caller should get
  // DisposedError rather than a general engine error.
  throwIfClosed();
  throwOnError(reply, signal);
  GstWebRTCSessionDescription* description = nullptr;
  // The description is a copy owned here, so it is freed once its type and text have been
  // converted.
  if (!gst_structure_get(reply.get(), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr) || !description) {
    throw EngineError(QStringLiteral("%1 gave no description").arg(QLatin1String(signal)));
  }
  gchar* text = gst_sdp_message_as_text(description->sdp);
  SessionDescription out{QString::fromUtf8(gst_webrtc_sdp_type_to_string(description->type)), QString::fromUtf8(text)};
  g_free(text);
  gst_webrtc_session_description_free(description);
  co_return out;
}

QCoro::Task<SessionDescription> PeerConnectionImpl::createOffer(OfferOptions options) {
  throwIfClosed();
  attachPendingSenders();
  // True when no transceiver of the kind exists yet. With one audio track added and both kinds
  // asked for, audio is already covered by its "sendrecv" entry and only a "recvonly" video one is
  // added; a second offer adds nothing.
  const auto wants = [this](const QString& kind) {
    for (const auto& t : _transceivers) {
      if (t->kind() == kind) return false;
    }
    return true;
  };
  for (const auto& [kind, asked] : {std::pair{QStringLiteral("audio"), options.offerToReceiveAudio},
                                    std::pair{QStringLiteral("video"), options.offerToReceiveVideo}}) {
    if (!asked || !wants(kind)) continue;
    GstCaps* caps = gst_caps_from_string(rtpCaps(kind).toUtf8().constData());
    GstWebRTCRTPTransceiver* added = nullptr;
    // The caps tell webrtcbin which codec to offer for a line that has no sender to take it from.
    g_signal_emit_by_name(_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &added);
    gst_caps_unref(caps);
    if (added) {
      auto wrapper = std::make_shared<TransceiverImpl>(kind, nullptr, QStringLiteral("recvonly"));
      wrapper->bind(added);
      _transceivers.push_back(wrapper);
      gst_object_unref(added);
    }
  }
  QCoro::Task<SessionDescription> offering = describe("create-offer", "offer");
  co_return co_await std::move(offering);
}

// Needs the remote offer to be set first, since the senders are paired with its m-lines.
QCoro::Task<SessionDescription> PeerConnectionImpl::createAnswer() {
  throwIfClosed();
  attachPendingSenders();
  QCoro::Task<SessionDescription> answering = describe("create-answer", "answer");
  SessionDescription answer = co_await std::move(answering);
  // Done after the answer, when our senders have their transceivers, so what is still unknown
  // belongs to the remote side alone. The answer is returned even if the connection was closed
  // meanwhile.
  if (!_closed) wrapNewTransceivers();
  co_return answer;
}

// Common path of the local and remote description: parses the text, hands it to webrtcbin and
// waits until it is applied or refused. The description comes by value, so the coroutine has its
// own.
QCoro::Task<> PeerConnectionImpl::applyDescription(const char* signal, SessionDescription description) {
  throwIfClosed();
  const std::shared_ptr<PeerConnectionImpl> keep = shared_from_this();
  GstSDPMessage* sdp = nullptr;
  gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &sdp);
  if (!sdp) throw EngineError(QStringLiteral("%1: the SDP does not parse").arg(QLatin1String(signal)));
  // A type other than the three named ones is passed on as a rollback.
  const GstWebRTCSDPType type = description.type == QLatin1String("offer")      ? GST_WEBRTC_SDP_TYPE_OFFER
                                : description.type == QLatin1String("answer")   ? GST_WEBRTC_SDP_TYPE_ANSWER
                                : description.type == QLatin1String("pranswer") ? GST_WEBRTC_SDP_TYPE_PRANSWER
                                                                                : GST_WEBRTC_SDP_TYPE_ROLLBACK;
  // Takes over the parsed message, so freeing the description after the signal frees both.
  GstWebRTCSessionDescription* gstDescription = gst_webrtc_session_description_new(type, sdp);
  auto wait = newWait();
  g_signal_emit_by_name(_webrtc, signal, gstDescription, promiseFor(wait));
  gst_webrtc_session_description_free(gstDescription);
  const Reply reply = co_await *wait;
  throwIfClosed();
  throwOnError(reply, signal);
}

QCoro::Task<> PeerConnectionImpl::setLocalDescription(SessionDescription description) {
  QCoro::Task<> applying = applyDescription("set-local-description", description);
  co_await std::move(applying);
}

QCoro::Task<> PeerConnectionImpl::setRemoteDescription(SessionDescription description) {
  QCoro::Task<> applying = applyDescription("set-remote-description", description);
  co_await std::move(applying);
}

QCoro::Task<> PeerConnectionImpl::addCandidate(IceCandidate candidate) {
  throwIfClosed();
  if (candidate.candidate.isEmpty()) co_return;  // the end of the remote candidates
  g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(std::max(0, candidate.sdpMLineIndex)),
                        candidate.candidate.toUtf8().constData());
  co_return;
}

// Builds the decoding branch for one remote stream and announces its track. Called on the UI
// thread while the pad is held, so no media passes until it returns.
void PeerConnectionImpl::onIncomingPad(GstPad* pad) {
  if (_closed) return;
  // A held pad may have no fixed caps yet, so what it can offer is asked instead.
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const QString encoding = QString::fromUtf8(gst_structure_get_string(s, "encoding-name")).toUpper();
  guint ssrc = 0;
  gst_structure_get_uint(s, "ssrc", &ssrc);
  gst_caps_unref(caps);
  const bool video = encoding == QLatin1String("VP8");
  if (!video && encoding != QLatin1String("OPUS")) {
    printConsoleLine(QStringLiteral("[webrtc] remote stream not decoded: ") + encoding);
    // The pad stays unlinked, and the other streams are not affected.
    return;
  }
  GstElement* depay = gst_element_factory_make(video ? "rtpvp8depay" : "rtpopusdepay", nullptr);
  GstElement* decoder = gst_element_factory_make(video ? "vp8dec" : "opusdec", nullptr);
  GstElement* convert = gst_element_factory_make(video ? "videoconvert" : "audioconvert", nullptr);
  GstElement* tee = gst_element_factory_make("tee", nullptr);
  // The tee starts without outputs; without this it would report not-linked and the stream would
  // stop.
  g_object_set(tee, "allow-not-linked", TRUE, nullptr);
  GstElement* bin = pipeline();
  gst_bin_add_many(GST_BIN(bin), depay, decoder, convert, tee, nullptr);
  gst_element_link_many(depay, decoder, convert, tee, nullptr);
  auto facts = std::make_shared<StreamFacts>();
  facts->kind = video ? QStringLiteral("video") : QStringLiteral("audio");
  // Only video frames are counted, so getStats() passes -1 for audio instead of a misleading 0.
  facts->decoded = video;
  _facts.insert(ssrc, facts);
  if (video) {
    GstPad* decoded = gst_element_get_static_pad(decoder, "src");
    // Each buffer leaving the decoder is one frame, and a caps event brings the picture size, also
    // when it changes midway. The probe runs on a streaming thread and holds its own share of the
    // facts, so they outlive any change to _facts.
    gst_pad_add_probe(
        decoded, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
          auto* facts = static_cast<std::shared_ptr<StreamFacts>*>(data);
          if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
            ++(*facts)->framesDecoded;
          } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            GstCaps* c = nullptr;
            gst_event_parse_caps(event, &c);
            int w = 0, h = 0;
            const GstStructure* cs = gst_caps_get_structure(c, 0);
            if (gst_structure_get_int(cs, "width", &w) && gst_structure_get_int(cs, "height", &h)) {
              (*facts)->width = w;
              (*facts)->height = h;
            }
          }
          return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<StreamFacts>(facts), [](gpointer p) { delete static_cast<std::shared_ptr<StreamFacts>*>(p); });
    gst_object_unref(decoded);
  }
  // The branch must be running before the pad is linked below, or the first buffers would be
  // refused.
  for (GstElement* e : {depay, decoder, convert, tee}) gst_element_sync_state_with_parent(e);
  GstPad* depaySink = gst_element_get_static_pad(depay, "sink");
  gst_pad_link(pad, depaySink);
  gst_object_unref(depaySink);
  auto feed = std::make_shared<TrackFeed>(bin, tee, facts->kind);
  auto track = std::make_shared<Track>(facts->kind, facts->kind + QStringLiteral(" ") + QString::number(ssrc), feed,
                                       nullptr, MediaTrackSettings{});
  // Remembered so that close() can end the track. The remote tracks share the one _remoteStream.
  _remoteTracks.push_back(track);
  _remoteStream->addTrack(track);
  // Audio is played right here when there is an output; video is left to whoever shows the track.
  if (!video && _output) _players.push_back(_output->play(feed));
  // "this->" is needed because the local variable hides the signal of the same name.
  emit this->track(track, _remoteStream);
}

// Collects webrtcbin's reports, then lets shapeStats() complete them with facts known only here,
// matched by SSRC.
QCoro::Task<QList<StatsReport>> PeerConnectionImpl::getStats() {
  throwIfClosed();
  const std::shared_ptr<PeerConnectionImpl> keep = shared_from_this();
  auto wait = newWait();
  g_signal_emit_by_name(_webrtc, "get-stats", nullptr, promiseFor(wait));
  const Reply reply = co_await *wait;
  throwIfClosed();
  throwOnError(reply, "get-stats");
  QList<StatsReport> reports;
  gst_structure_foreach(
      reply.get(),
      [](GQuark, const GValue* value, gpointer data) -> gboolean {
        // The reply holds one nested structure per report; fields of other types are skipped.
        if (G_VALUE_HOLDS(value, GST_TYPE_STRUCTURE)) {
          static_cast<QList<StatsReport>*>(data)->append(reportOf(gst_value_get_structure(value)));
        }
        return TRUE;
      },
      &reports);
  QHash<quint32, SsrcFacts> bySsrc;
  for (auto it = _facts.cbegin(); it != _facts.cend(); ++it) {
    const StreamFacts& f = *it.value();
    // The counters are read once into plain values, because the decoder's thread may still be
    // raising them.
    bySsrc.insert(it.key(), SsrcFacts{f.kind, f.decoded ? f.framesDecoded.load() : -1, f.width.load(), f.height.load()});
  }
  shapeStats(reports, bySsrc, _ice == IceConnectionState::Connected || _ice == IceConnectionState::Completed);
  co_return reports;
}

// Final and repeatable: a second call returns at once. The parts that use the pipeline are
// released first and the pipeline itself last.
void PeerConnectionImpl::close() {
  if (_closed) return;
  // Set first, so a slot or coroutine that runs during the teardown already finds the connection
  // closed.
  _closed = true;
  for (const auto& t : _transceivers) {
    if (t->senderImpl()) t->senderImpl()->releaseSource();
  }
  for (const auto& track : _remoteTracks) {
    track->feed()->close();
    track->endRemote();
  }
  _players.clear();
  // Must come before the pipeline goes, while _webrtc still exists. Calls already queued can still
  // run afterwards, which is why those that touch webrtcbin or the pipeline check _closed.
  for (gulong handler : std::exchange(_handlers, {})) g_signal_handler_disconnect(_webrtc, handler);
  _pipeline.reset();
  _webrtc = nullptr;
  // Emitted only if Closed was not reported before. The ICE state changes without a signal of its
  // own.
  const bool changed = _pc != PeerConnectionState::Closed;
  _pc = PeerConnectionState::Closed;
  _ice = IceConnectionState::Closed;
  if (changed) emit connectionStateChanged(_pc);
}

}  // namespace app::webrtc::gstengine
