// The output router over the real engine and the test sound server: it lists
// the null sinks by their descriptions, and selecting the other sink moves a
// call's playing audio stream there, as the sound server reports. The call is
// a loopback of two connections inside the calls' network namespace.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "services/calls/call_audio.h"
#include "services/gst/audio_sources.h"
#include "services/webrtc/gst_webrtc_engine.h"
#include "testing/pulse_streams.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app::webrtc;
using testing_support::runTask;

// Sink name to description, from "pactl list sinks".
QMap<QString, QString> sinkDescriptions() {
  QMap<QString, QString> out;
  QString name;
  for (const QString& raw : testing_support::pactlOutput({"list", "sinks"}).split('\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith("Name: ")) name = line.mid(6);
    if (line.startsWith("Description: ") && !name.isEmpty()) out.insert(name, line.mid(13));
  }
  return out;
}

class CallAudioRouteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing_support::ensureCoreApp();
    app::gst::setAudioTestSource(app::gst::AudioTestSource{.levelDb = -12});
  }
  void TearDown() override {
    pending.clear();
    for (const PeerConnectionPtr& pc : {sender, receiver}) {
      if (pc) pc->close();
    }
    if (local) {
      for (const TrackPtr& t : local->getTracks()) t->stop();
    }
    QCoreApplication::processEvents();
    pending.clear();  // what the closing connections still gathered
  }

  // The sender's test microphone played at the receiver, host candidates only.
  void call() {
    sender = runTask(engine->createPeerConnection({}));
    receiver = runTask(engine->createPeerConnection({}));
    local = runTask(engine->mediaDevices().getUserMedia(MediaConstraints{true, std::nullopt}));
    for (const TrackPtr& track : local->getTracks()) sender->addTrack(track, local);
    // Each side holds the other only weakly: a strong capture made a cycle
    // that kept both connections alive past the test.
    for (auto [from, to] : {std::pair{sender, receiver}, std::pair{receiver, sender}}) {
      std::weak_ptr<PeerConnection> weakTo = to;
      QObject::connect(from.get(), &PeerConnection::iceCandidate, from.get(), [weakTo](const IceCandidate& candidate) {
        if (PeerConnectionPtr target = weakTo.lock()) pending.push_back({target, candidate});
      });
    }
    const SessionDescription offer = runTask(sender->createOffer());
    runTask(sender->setLocalDescription(offer));
    runTask(receiver->setRemoteDescription(offer));
    const SessionDescription answer = runTask(receiver->createAnswer());
    runTask(receiver->setLocalDescription(answer));
    runTask(sender->setRemoteDescription(answer));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
          for (auto& [to, candidate] : std::exchange(pending, {})) runTask(to->addCandidate(candidate));
          return sender->connectionState() == PeerConnectionState::Connected &&
                 receiver->connectionState() == PeerConnectionState::Connected;
        },
        30000));
  }

  std::unique_ptr<Engine> engine = makeGstEngine();
  PeerConnectionPtr sender, receiver;
  StreamPtr local;
  static inline std::vector<std::pair<PeerConnectionPtr, IceCandidate>> pending;
};

TEST_F(CallAudioRouteTest, ListsTheNullSinksAndMovesTheCallsStreamToTheSelectedOne) {
  app::CallAudioRouter router(engine->mediaDevices());
  const QMap<QString, QString> descriptions = sinkDescriptions();
  ASSERT_TRUE(descriptions.contains("pelorin_null") && descriptions.contains("pelorin_null_2"));
  const QList<app::CallAudioDevice> outputs = runTask(router.listOutputs());
  QMap<QString, QString> listed;
  for (const app::CallAudioDevice& d : outputs) listed.insert(d.id, d.name);
  EXPECT_EQ(listed.value("pelorin_null"), descriptions.value("pelorin_null"));
  EXPECT_EQ(listed.value("pelorin_null_2"), descriptions.value("pelorin_null_2"));
  EXPECT_FALSE(listed.contains("default"));

  call();
  ASSERT_TRUE(QTest::qWaitFor([] { return testing_support::ownStreamSinks() == QStringList{"pelorin_null"}; }, 15000))
      << testing_support::ownStreamSinks().join(',').toStdString();
  const auto other = std::find_if(outputs.begin(), outputs.end(), [](const app::CallAudioDevice& d) { return d.id == "pelorin_null_2"; });
  ASSERT_NE(other, outputs.end());
  const std::optional<app::CallAudioDevice> selected = runTask(router.select(*other));
  ASSERT_TRUE(selected);
  EXPECT_TRUE(QTest::qWaitFor([] { return testing_support::ownStreamSinks() == QStringList{"pelorin_null_2"}; }, 10000))
      << testing_support::ownStreamSinks().join(',').toStdString();
  EXPECT_EQ(runTask(router.currentOutput()).id, "pelorin_null_2");
}

}  // namespace
