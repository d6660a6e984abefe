// The guarded reads: a disposed track, stream or renderer gives false instead
// of an error, and a renderer without a texture is left untouched.
#include <gtest/gtest.h>

#include "services/webrtc/webrtc_track_safe.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app::webrtc;

class FakeTrack : public MediaStreamTrack {
 public:
  FakeTrack(QString kind, bool enabled) : _kind(std::move(kind)), _enabled(enabled) {}
  QString id() const override { return QStringLiteral("t"); }
  QString kind() const override { return _kind; }
  QString label() const override { return {}; }
  bool enabled() const override {
    if (disposed) throw DisposedError(QStringLiteral("track disposed"));
    return _enabled;
  }
  void setEnabled(bool enabled) override { _enabled = enabled; }
  void stop() override {}
  bool ended() const override { return false; }
  MediaTrackSettings settings() const override { return {}; }
  bool disposed = false;

 private:
  QString _kind;
  bool _enabled;
};

class FakeStream : public MediaStream {
 public:
  QString id() const override { return QStringLiteral("s"); }
  QList<TrackPtr> getTracks() const override {
    if (disposed) throw DisposedError(QStringLiteral("stream disposed"));
    return tracks;
  }
  void addTrack(TrackPtr track) override { tracks << track; }
  void removeTrack(const TrackPtr& track) override { tracks.removeAll(track); }
  void dispose() override { disposed = true; }
  QList<TrackPtr> tracks;
  bool disposed = false;
};

class FakeRenderer : public VideoRenderer {
 public:
  QCoro::Task<> initialize() override {
    texture = 1;
    co_return;
  }
  std::optional<qint64> textureId() const override {
    if (disposed) throw DisposedError(QStringLiteral("renderer disposed"));
    return texture;
  }
  StreamPtr srcObject() const override { return source; }
  void setSrcObject(StreamPtr stream) override { source = std::move(stream); }
  FrameValue currentFrame() const override { return {}; }
  QImage frame() const override { return {}; }
  void dispose() override { disposed = true; }
  std::optional<qint64> texture;
  StreamPtr source;
  bool disposed = false;
};

TEST(WebrtcTrackSafe, TracksAndStreamsReadFalseOnceDisposed) {
  auto video = std::make_shared<FakeTrack>("video", true);
  auto audio = std::make_shared<FakeTrack>("audio", false);
  FakeStream stream;
  stream.tracks = {audio, video};
  EXPECT_TRUE(enabledSafe(*video));
  EXPECT_TRUE(anyVideoEnabledSafe(stream));
  EXPECT_FALSE(anyAudioEnabledSafe(stream));
  audio->setEnabled(true);
  EXPECT_TRUE(anyAudioEnabledSafe(stream));

  video->disposed = true;
  EXPECT_FALSE(enabledSafe(*video));
  EXPECT_FALSE(anyVideoEnabledSafe(stream));
  stream.dispose();
  EXPECT_FALSE(anyAudioEnabledSafe(stream));
}

TEST(WebrtcTrackSafe, SetSrcObjectNeedsATextureAndSurvivesADisposedRenderer) {
  auto stream = std::make_shared<FakeStream>();
  FakeRenderer renderer;
  EXPECT_FALSE(setSrcObjectSafe(renderer, stream));
  EXPECT_EQ(renderer.source, nullptr);
  testing_support::runTask(renderer.initialize());
  EXPECT_TRUE(setSrcObjectSafe(renderer, stream));
  EXPECT_EQ(renderer.source, stream);
  renderer.dispose();
  EXPECT_FALSE(setSrcObjectSafe(renderer, nullptr));
  EXPECT_EQ(renderer.source, stream);
}

}  // namespace
