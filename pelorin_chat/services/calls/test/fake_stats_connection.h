/*
 * Stands in for a peer connection without media or network, so code that watches states and polls
 * statistics can be driven step by step. The setters store the state before they emit its signal,
 * so a slot that reads the getter already sees the new value. Each successful getStats() takes one
 * batch from the front of the queue, and an empty queue gives an empty list. The negotiation
 * methods complete at once with empty results, and close() changes no state and emits nothing.
 */
#pragma once
// A peer connection for the call reports' tests: its states are set by the
// test, and getStats gives the reports the test queued (or fails).

#include <deque>

#include "services/webrtc/webrtc_engine.h"

namespace calls_test {

using namespace app::webrtc;

class FakeStatsConnection : public PeerConnection {
 public:
  QCoro::Task<SessionDescription> createOffer(OfferOptions) override { co_return SessionDescription{}; }
  QCoro::Task<SessionDescription> createAnswer() override { co_return SessionDescription{}; }
  QCoro::Task<> setLocalDescription(SessionDescription) override { co_return; }
  QCoro::Task<> setRemoteDescription(SessionDescription) override { co_return; }
  QCoro::Task<> addCandidate(IceCandidate) override { co_return; }
  SenderPtr addTrack(TrackPtr, StreamPtr) override { return nullptr; }
  QList<TransceiverPtr> getTransceivers() const override { return {}; }
  PeerConnectionState connectionState() const override { return _pc; }
  IceConnectionState iceConnectionState() const override { return _ice; }
  void close() override {}

  QCoro::Task<QList<StatsReport>> getStats() override {
    // Counted before the failure check, so failed requests are included. A failure leaves the
    // queue as it is, and the next successful call gets the batch that was due.
    ++statsRequests;
    if (failStats) throw EngineError(QStringLiteral("getStats failed"));
    QList<StatsReport> reports;
    if (!queued.empty()) {
      reports = queued.front();
      queued.pop_front();
    }
    co_return reports;
  }

  void setPc(PeerConnectionState state) {
    _pc = state;
    emit connectionStateChanged(state);
  }
  void setIce(IceConnectionState state) {
    _ice = state;
    emit iceConnectionStateChanged(state);
  }

  int statsRequests = 0;
  bool failStats = false;
  std::deque<QList<StatsReport>> queued;

 private:
  PeerConnectionState _pc = PeerConnectionState::New;
  IceConnectionState _ice = IceConnectionState::New;
};

}  // namespace calls_test
