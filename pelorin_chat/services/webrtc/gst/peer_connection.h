#pragma once
// A peer connection on webrtcbin, in a pipeline of its own. Every call into
// webrtcbin's signals happens on the UI thread; its callbacks (promises,
// candidates, state notifications, new pads) only post to the UI thread,
// where element states may change: changing them inside the callbacks
// deadlocks webrtcbin 1.22.

#include <QHash>
#include <atomic>
#include <vector>

#include "services/webrtc/gst/engine_parts.h"

typedef struct _GstPromise GstPromise;
typedef struct _GstStructure GstStructure;

namespace app::webrtc::gstengine {

class PeerConnectionImpl;

// What getStats needs to know of one RTP stream beside webrtcbin's reports;
// the decoder's pad probe writes the counts on the streaming thread.
struct StreamFacts {
  QString kind;
  bool decoded = false;  // inbound video
  std::atomic<qint64> framesDecoded{0};
  std::atomic<int> width{0};
  std::atomic<int> height{0};
};

class SenderImpl;
class TransceiverImpl;

class PeerConnectionImpl : public PeerConnection, public std::enable_shared_from_this<PeerConnectionImpl> {
 public:
  PeerConnectionImpl(PeerConnectionConfiguration configuration, std::shared_ptr<AudioOutput> output);
  ~PeerConnectionImpl() override;
  // Builds the pipeline; false with the reason when webrtcbin is missing.
  bool start(QString* error);

  QCoro::Task<SessionDescription> createOffer(OfferOptions options) override;
  QCoro::Task<SessionDescription> createAnswer() override;
  QCoro::Task<> setLocalDescription(SessionDescription description) override;
  QCoro::Task<> setRemoteDescription(SessionDescription description) override;
  QCoro::Task<> addCandidate(IceCandidate candidate) override;
  SenderPtr addTrack(TrackPtr track, StreamPtr stream) override;
  QList<TransceiverPtr> getTransceivers() const override;
  PeerConnectionState connectionState() const override { return _pc; }
  IceConnectionState iceConnectionState() const override { return _ice; }
  QCoro::Task<QList<StatsReport>> getStats() override;
  void close() override;

  GstElement* webrtcbin() const { return _webrtc; }
  GstElement* pipeline() const { return _pipeline ? _pipeline->element() : nullptr; }
  // A sender's branch is linked to webrtcbin (when the offer or the answer is made).
  void attachSender(const std::shared_ptr<SenderImpl>& sender, int mline);
  void noteSentSsrc(quint32 ssrc, const QString& kind);

 private:
  QCoro::Task<SessionDescription> describe(const char* signal, const char* field);
  QCoro::Task<> applyDescription(const char* signal, SessionDescription description);
  void attachPendingSenders();
  void wrapNewTransceivers();
  void onIncomingPad(GstPad* pad);
  void refreshStates();
  void throwIfClosed() const;

  PeerConnectionConfiguration _configuration;
  std::shared_ptr<AudioOutput> _output;
  std::unique_ptr<gst::MediaPipeline> _pipeline;
  GstElement* _webrtc = nullptr;
  bool _closed = false;
  PeerConnectionState _pc = PeerConnectionState::New;
  IceConnectionState _ice = IceConnectionState::New;
  std::vector<std::shared_ptr<TransceiverImpl>> _transceivers;
  std::shared_ptr<Stream> _remoteStream = std::make_shared<Stream>();
  std::vector<std::shared_ptr<Track>> _remoteTracks;
  std::vector<std::shared_ptr<void>> _players;
  QHash<quint32, std::shared_ptr<StreamFacts>> _facts;
  std::vector<unsigned long> _handlers;
};

}  // namespace app::webrtc::gstengine
