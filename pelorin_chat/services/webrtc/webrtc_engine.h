#pragma once
// The call engine's WebRTC objects in W3C terms: media devices and
// getUserMedia, streams and tracks, peer connections with transceivers,
// senders, offers, answers, trickled candidates and getStats, and video
// renderers. The call code is written against these classes; the program
// runs them on GStreamer's webrtcbin (gst_webrtc_engine.h), tests may fake them.
// All of it lives on the UI thread. An operation on an object that was
// disposed throws DisposedError.

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <qcorotask.h>

namespace app::webrtc {

class DisposedError : public std::runtime_error {
 public:
  explicit DisposedError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

class EngineError : public std::runtime_error {
 public:
  explicit EngineError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// ---- streams and tracks ----

struct MediaTrackSettings {
  QString deviceId;
  int width = 0;
  int height = 0;
  double frameRate = 0;
};

class MediaStreamTrack {
 public:
  virtual ~MediaStreamTrack() = default;
  virtual QString id() const = 0;
  virtual QString kind() const = 0;  // "audio" or "video"
  virtual QString label() const = 0;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  // Ends the track for good: its source stops and it sends nothing more.
  virtual void stop() = 0;
  virtual bool ended() const = 0;
  virtual MediaTrackSettings settings() const = 0;
};
using TrackPtr = std::shared_ptr<MediaStreamTrack>;

class MediaStream {
 public:
  virtual ~MediaStream() = default;
  virtual QString id() const = 0;
  virtual QList<TrackPtr> getTracks() const = 0;
  QList<TrackPtr> getVideoTracks() const { return tracksOf(QStringLiteral("video")); }
  QList<TrackPtr> getAudioTracks() const { return tracksOf(QStringLiteral("audio")); }
  virtual void addTrack(TrackPtr track) = 0;
  virtual void removeTrack(const TrackPtr& track) = 0;
  // Forgets the tracks (without stopping them); later use throws.
  virtual void dispose() = 0;

 private:
  QList<TrackPtr> tracksOf(const QString& kind) const {
    QList<TrackPtr> out;
    for (const TrackPtr& track : getTracks()) {
      if (track->kind() == kind) out << track;
    }
    return out;
  }
};
using StreamPtr = std::shared_ptr<MediaStream>;

// ---- devices ----

struct MediaDeviceInfo {
  QString deviceId;
  QString label;
  QString kind;  // "videoinput", "audioinput", "audiooutput"
  QString groupId;
};

struct VideoConstraints {
  int width = 1280;
  int height = 720;
  int frameRate = 30;
  QString facingMode = QStringLiteral("user");
  // The "optional" [{"sourceId": id}] entry: a camera to prefer when it exists.
  QString sourceId;
};

struct MediaConstraints {
  bool audio = true;
  std::optional<VideoConstraints> video;  // none: "video": false
};

class MediaDevices : public QObject {
  Q_OBJECT
 public:
  // Inputs and outputs; each kind with more than one device starts with the
  // "default" pseudo entry.
  virtual QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() = 0;
  // A stream with one audio track and, when asked, one video track; fails
  // with EngineError when no asked device can be opened.
  virtual QCoro::Task<StreamPtr> getUserMedia(MediaConstraints constraints) = 0;
  // Routes the engine's audio output to the device; false when there is none of that id.
  virtual QCoro::Task<bool> selectAudioOutput(QString deviceId) = 0;

 signals:
  void devicechange();
};

// ---- peer connections ----

struct SessionDescription {
  QString type;  // "offer", "answer"
  QString sdp;
};

struct IceCandidate {
  QString candidate;
  QString sdpMid;
  int sdpMLineIndex = -1;
};

struct IceServer {
  QString url;  // "stun:host:port", "turn:host:port?transport=udp"
  QString username;
  QString credential;
};

struct PeerConnectionConfiguration {
  QList<IceServer> iceServers;
  QString iceTransportPolicy = QStringLiteral("all");  // "all" or "relay"
};

struct OfferOptions {
  bool offerToReceiveAudio = false;
  bool offerToReceiveVideo = false;
};

// One statistics report: its id, its type ("inbound-rtp", "candidate-pair",
// ...), its timestamp in milliseconds and its W3C members as JSON values.
struct StatsReport {
  QString id;
  QString type;
  double timestamp = 0;
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
};

enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };
// The W3C names: "new", "connecting", "connected", ...
QString stateName(PeerConnectionState state);
QString stateName(IceConnectionState state);

class RtpSender {
 public:
  virtual ~RtpSender() = default;
  virtual TrackPtr track() const = 0;
  // Sends the other track's media in place of this one's without new negotiation.
  virtual QCoro::Task<> replaceTrack(TrackPtr track) = 0;
};
using SenderPtr = std::shared_ptr<RtpSender>;

class RtpTransceiver {
 public:
  virtual ~RtpTransceiver() = default;
  virtual QString mid() const = 0;
  virtual QString kind() const = 0;
  virtual QString direction() const = 0;  // "sendrecv", "sendonly", "recvonly", "inactive"
  virtual void setDirection(const QString& direction) = 0;
  virtual SenderPtr sender() const = 0;
};
using TransceiverPtr = std::shared_ptr<RtpTransceiver>;

class PeerConnection : public QObject {
  Q_OBJECT
 public:
  virtual QCoro::Task<SessionDescription> createOffer(OfferOptions options = {}) = 0;
  virtual QCoro::Task<SessionDescription> createAnswer() = 0;
  virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
  virtual QCoro::Task<> setRemoteDescription(SessionDescription description) = 0;
  virtual QCoro::Task<> addCandidate(IceCandidate candidate) = 0;
  virtual SenderPtr addTrack(TrackPtr track, StreamPtr stream) = 0;
  virtual QList<TransceiverPtr> getTransceivers() const = 0;
  QList<SenderPtr> getSenders() const {
    QList<SenderPtr> out;
    for (const TransceiverPtr& transceiver : getTransceivers()) out << transceiver->sender();
    return out;
  }
  virtual PeerConnectionState connectionState() const = 0;
  virtual IceConnectionState iceConnectionState() const = 0;
  virtual QCoro::Task<QList<StatsReport>> getStats() = 0;
  virtual void close() = 0;

 signals:
  void iceCandidate(const app::webrtc::IceCandidate& candidate);
  // Every local candidate has been given (the end of trickling).
  void iceGatheringComplete();
  void connectionStateChanged(app::webrtc::PeerConnectionState state);
  void iceConnectionStateChanged(app::webrtc::IceConnectionState state);
  // A remote track began to arrive, with the stream it belongs to.
  void track(app::webrtc::TrackPtr track, app::webrtc::StreamPtr stream);
};
using PeerConnectionPtr = std::shared_ptr<PeerConnection>;

// ---- rendering ----

// A renderer's current frame value.
struct FrameValue {
  double width = 0;
  double height = 0;
  int rotation = 0;  // degrees: 0, 90, 180, 270
};

class VideoRenderer : public QObject {
  Q_OBJECT
 public:
  // Gives the renderer its texture; a disposed renderer cannot be initialised again.
  virtual QCoro::Task<> initialize() = 0;
  // None before initialize() and after dispose().
  virtual std::optional<qint64> textureId() const = 0;
  virtual StreamPtr srcObject() const = 0;
  // Shows the stream's first video track (none: shows nothing); throws on a disposed renderer.
  virtual void setSrcObject(StreamPtr stream) = 0;
  virtual FrameValue currentFrame() const = 0;
  // The last frame, on the UI thread.
  virtual QImage frame() const = 0;
  virtual void dispose() = 0;

 signals:
  void frameChanged();
  // Width, height or rotation changed.
  void frameValueChanged();
};
using RendererPtr = std::shared_ptr<VideoRenderer>;

class Engine {
 public:
  virtual ~Engine() = default;
  virtual MediaDevices& mediaDevices() = 0;
  virtual QCoro::Task<PeerConnectionPtr> createPeerConnection(PeerConnectionConfiguration configuration) = 0;
  virtual RendererPtr createRenderer() = 0;
  // An empty stream with that id, to collect tracks in.
  virtual StreamPtr createLocalMediaStream(const QString& label) = 0;
};

}  // namespace app::webrtc
