/*
 * The fakes share one CameraCounts that the test owns. Each holds it by reference, so it has to
 * outlive every renderer, stream and track made with it. Tracks, streams and renderers report
 * their own ends separately, and ending one does not end another. No fake writes opened, lastAudio
 * or lastVideo, so the code that hands out a stream has to set them for live() to mean anything.
 */
#pragma once
// A camera for the outgoing screen's preview: a renderer and a one-track
// stream that count how they were opened, attached, stopped and disposed.

#include <QImage>

#include "services/webrtc/webrtc_engine.h"

namespace testing_support {

struct CameraCounts {
  int renderers = 0;
  int opened = 0;
  int trackStops = 0;
  int streamDisposals = 0;
  int rendererDisposals = 0;
  bool lastAudio = true;
  std::optional<app::webrtc::VideoConstraints> lastVideo;
  // Two streams opened and one disposed give 1. Each dispose() call counts, so disposing one
  // stream twice lowers the result twice.
  int live() const { return opened - streamDisposals; }
};

class FakeTrack : public app::webrtc::MediaStreamTrack {
 public:
  explicit FakeTrack(CameraCounts& counts) : _counts(counts) {}
  QString id() const override { return QStringLiteral("cam-track"); }
  QString kind() const override { return QStringLiteral("video"); }
  QString label() const override { return QStringLiteral("Fake camera"); }
  bool enabled() const override { return true; }
  void setEnabled(bool) override {}
  // Counts each call, also on a track that has already ended, so a double stop shows up as 2.
  void stop() override {
    ++_counts.trackStops;
    _ended = true;
  }
  bool ended() const override { return _ended; }
  app::webrtc::MediaTrackSettings settings() const override { return {QStringLiteral("cam0"), 1280, 720, 30}; }

 private:
  CameraCounts& _counts;
  bool _ended = false;
};

class FakeStream : public app::webrtc::MediaStream {
 public:
  explicit FakeStream(CameraCounts& counts) : _counts(counts), _tracks{std::make_shared<FakeTrack>(counts)} {}
  QString id() const override { return QStringLiteral("preview"); }
  QList<app::webrtc::TrackPtr> getTracks() const override { return _tracks; }
  void addTrack(app::webrtc::TrackPtr track) override { _tracks << track; }
  void removeTrack(const app::webrtc::TrackPtr& track) override { _tracks.removeAll(track); }
  // Clears the tracks without stopping them: trackStops rises only if the caller stopped them
  // first, while getTracks() still lists them.
  void dispose() override {
    ++_counts.streamDisposals;
    _tracks.clear();
  }

 private:
  CameraCounts& _counts;
  QList<app::webrtc::TrackPtr> _tracks;
};

class FakeRenderer : public app::webrtc::VideoRenderer {
 public:
  explicit FakeRenderer(CameraCounts& counts) : _counts(counts) { ++_counts.renderers; }
  QCoro::Task<> initialize() override { co_return; }
  std::optional<qint64> textureId() const override { return 1; }
  app::webrtc::StreamPtr srcObject() const override { return _src; }
  void setSrcObject(app::webrtc::StreamPtr stream) override { _src = std::move(stream); }
  app::webrtc::FrameValue currentFrame() const override { return {}; }
  QImage frame() const override {
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(QColor(0x2E, 0x5A, 0x88));
    return image;
  }
  // Only lets go of the stream; it still needs its own dispose() before live() drops.
  void dispose() override {
    ++_counts.rendererDisposals;
    _src.reset();
  }

 private:
  CameraCounts& _counts;
  app::webrtc::StreamPtr _src;
};

}  // namespace testing_support
