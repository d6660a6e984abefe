// The call audio: output classification and pseudo ids, the router's lists
// and current output over scripted engine outputs, selection and its
// failure, the wake lock's holders, and the release that waits for a
// playing end tone.
#include <gtest/gtest.h>

#include "fake_media_devices.h"
#include "services/calls/call_audio.h"
#include "services/calls/call_end_sound_service.h"
#include "services/calls/call_sounds.h"
#include "services/calls/call_wakelock.h"
#include "services/media/player/test/fake_media_player.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

namespace {

using namespace std::chrono_literals;
using app::CallAudioDevice;
using app::CallAudioKind;
using testing_support::runTask;

// Runs the call audio code against scripted devices and players, an in-memory store and a fake
// clock. The router tests edit the device list between calls and use runTask to drive each
// coroutine to its result. The wake lock test goes through static calls and reads a log it shares
// with the lock it installs. The session test starts its releases without waiting for them, so it
// needs this event pump: five passes let queued continuations run before the flags are checked.
void pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

QStringList idsOf(const QList<CallAudioDevice>& list) {
  QStringList ids;
  for (const CallAudioDevice& d : list) ids << d.id + QLatin1Char('/') + d.name + QLatin1Char('/') + app::callAudioKindName(d.kind);
  return ids;
}

TEST(CallAudioOutputs, ClassificationAndPseudoIds) {
  // The rows pin the order of the checks. The id decides first: "BuiltInSpeaker" stays a speaker
  // despite its Bluetooth label, and "bt:00:11" is Bluetooth despite "Speakers". Among labels,
  // "Bluetooth Speaker" goes to Bluetooth, matching ignores case ("HEADSET", "uSb"), and whatever
  // matches nothing, even an empty label, is a speaker.
  const struct {
    const char* id;
    const char* label;
    CallAudioKind kind;
  } cases[] = {
      {"BuiltInSpeaker", "Bluetooth headset", CallAudioKind::speaker},
      {"builtin-2", "USB", CallAudioKind::speaker},
      {"bt:00:11", "Speakers", CallAudioKind::bluetooth},
      {"sink-1", "My AirPods", CallAudioKind::bluetooth},
      {"sink-2", "Bluetooth Speaker", CallAudioKind::bluetooth},
      {"sink-3", "Headphones (Realtek)", CallAudioKind::wired},
      {"sink-4", "Gaming HEADSET", CallAudioKind::wired},
      {"sink-5", "Наушники", CallAudioKind::wired},
      {"sink-6", "Jabra uSb Audio", CallAudioKind::wired},
      {"sink-7", "Speakers (Realtek)", CallAudioKind::speaker},
      {"sink-8", "", CallAudioKind::speaker},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::classifyOutput(QString::fromUtf8(c.id), QString::fromUtf8(c.label)), c.kind) << c.id;
  }
  // Matching ignores case and accepts a suffix, but the word must open the id: "default:xyz"
  // counts while "sink-default" and the shortened "comm" below do not.
  for (const char* id : {"default", "Default", "communications", "Communications-2", "default:xyz"}) {
    EXPECT_TRUE(app::isPseudoOutputId(QString::fromLatin1(id))) << id;
  }
  for (const char* id : {"", "sink-default", "pelorin_null", "comm"}) EXPECT_FALSE(app::isPseudoOutputId(QString::fromLatin1(id))) << id;
  EXPECT_EQ(CallAudioDevice({"a", "Speakers", CallAudioKind::wired}).text(), "CallAudioDevice(id:a,name:Speakers,kind:CallAudioKind.wired)");
  // Equality looks at the id alone; the name and the kind differ here and the two are still equal.
  EXPECT_EQ(CallAudioDevice({"a", "x", CallAudioKind::wired}), CallAudioDevice({"a", "y", CallAudioKind::speaker}));
}

class CallAudioRouterTest : public ::testing::Test {
 protected:
  CallAudioRouterTest() { testing_support::ensureCoreApp(); }
  testing_support::FakeMediaDevices devices;
  // Declared after devices, which it is built from, so it is also destroyed before them.
  app::CallAudioRouter router{devices};
};

// Of eight entries two survive. The pseudo ids give way to real outputs, the second "sink-1" loses
// to the first, an empty id or a label that is blank once trimmed drops the entry, and the camera
// is no audio output.
TEST_F(CallAudioRouterTest, ListsRealOutputsOnceByTheirTrimmedLabels) {
  devices.addOutput("default", "Default - Speakers");
  devices.addOutput("communications", "Communications - Speakers");
  devices.addOutput("sink-1", "  Speakers  ");
  devices.addOutput("sink-1", "Speakers again");
  devices.addOutput("", "No id");
  devices.addOutput("sink-2", "   ");
  devices.addOutput("bt:1", "Buds");
  devices.devices << app::webrtc::MediaDeviceInfo{"cam", "Camera", "videoinput", {}};
  EXPECT_EQ(idsOf(runTask(router.listOutputs())), (QStringList{"sink-1/Speakers/speaker", "bt:1/Buds/bluetooth"}));
}

TEST_F(CallAudioRouterTest, OnlyPseudoEntriesGiveTheCurrentOutput) {
  devices.addOutput("default", "Default - Speakers");
  devices.addOutput("communications", "Communications - Speakers");
  // With no real output one pseudo entry stands in for both, its label kept whole.
  EXPECT_EQ(idsOf(runTask(router.listOutputs())), (QStringList{"default/Default - Speakers/speaker"}));
  devices.devices.clear();
  // An empty list and a failed enumeration end alike, in an entry with id "speaker" and no name,
  // so callers always have an output to show.
  EXPECT_EQ(idsOf(runTask(router.listOutputs())), (QStringList{"speaker//speaker"}));
  devices.enumerateThrows = true;
  EXPECT_EQ(idsOf(runTask(router.listOutputs())), (QStringList{"speaker//speaker"}));
  EXPECT_EQ(runTask(router.currentOutput()).id, "speaker");
}

TEST_F(CallAudioRouterTest, TheCurrentOutputIsTheSelectedOneWhileItExistsElseTheDefaultsNamesake) {
  // The default's label is compared trimmed and without regard to case, so " headphones " finds
  // "Headphones" and the real sink-2 is returned instead of the pseudo entry.
  devices.addOutput("default", " headphones ");
  devices.addOutput("sink-1", "Speakers");
  devices.addOutput("sink-2", "Headphones");
  const CallAudioDevice current = runTask(router.currentOutput());
  EXPECT_EQ(current.id, "sink-2");
  EXPECT_EQ(current.kind, CallAudioKind::wired);

  const std::optional<CallAudioDevice> picked = runTask(router.select({"sink-1", "Speakers", CallAudioKind::speaker}));
  ASSERT_TRUE(picked);
  EXPECT_EQ(devices.selected, QStringList{"sink-1"});
  EXPECT_EQ(runTask(router.currentOutput()).id, "sink-1");
  // A failed select keeps the selection.
  EXPECT_FALSE(runTask(router.select({"gone", "Gone", CallAudioKind::speaker})));
  EXPECT_EQ(router.selected()->id, "sink-1");
  // The selected output disappears: forgotten, back to the default's namesake.
  devices.devices.removeAt(1);
  // Editing the list sends the router no notice, so it is this call's enumeration that finds
  // sink-1 missing. The check that the selection is empty therefore has to come after it.
  EXPECT_EQ(runTask(router.currentOutput()).id, "sink-2");
  EXPECT_FALSE(router.selected());
  // No default with a label: the default entry itself; no default at all: the first.
  devices.devices = {};
  devices.addOutput("default", "");
  devices.addOutput("sink-3", "Speakers");
  // An empty default label names no real output, so the default entry itself wins although sink-3
  // is listed.
  EXPECT_EQ(runTask(router.currentOutput()).id, "default");
  devices.devices.removeFirst();
  EXPECT_EQ(runTask(router.currentOutput()).id, "sink-3");
}

TEST_F(CallAudioRouterTest, DeviceChangesReachTheListenerUntilDispose) {
  int changes = 0;
  router.listenForChanges([&changes] { ++changes; });
  devices.changeDevices();
  EXPECT_EQ(changes, 1);
  router.dispose();
  devices.changeDevices();
  EXPECT_EQ(changes, 1);
  // After dispose the routing calls still complete, but they report no route.
  EXPECT_FALSE(runTask(router.applyInitialRoute()));
  EXPECT_FALSE(runTask(router.onDevicesChanged(CallAudioDevice::fallback())));
}

// The wake lock takes ownership of this object, so the log is held by reference and stays with the
// test.
class RecordingWakeLock : public app::ScreenWakeLock {
 public:
  explicit RecordingWakeLock(QStringList& log) : _log(log) {}
  QCoro::Task<> enable() override {
    _log << "on";
    co_return;
  }
  QCoro::Task<> disable() override {
    _log << "off";
    co_return;
  }

 private:
  QStringList& _log;
};

TEST(CallWakelock, OnWhileAnyHolderHoldsIt) {
  testing_support::ensureCoreApp();
  QStringList log;
  app::CallWakelock::setPlatform(std::make_unique<RecordingWakeLock>(log));
  // The log column is the whole log after each step. The second acquire of "outgoing-2" adds no
  // second hold, as one release turns the lock off; releasing the unknown "face-9" or an already
  // released tag writes nothing.
  const struct {
    const char* step;
    const char* tag;
    const char* log;
  } steps[] = {
      {"acquire", "video-room-1", "on"},   {"acquire", "outgoing-2", "on"},     {"acquire", "outgoing-2", "on"},
      {"release", "video-room-1", "on"},   {"release", "face-9", "on"},         {"release", "outgoing-2", "on,off"},
      {"release", "outgoing-2", "on,off"}, {"acquire", "face-3", "on,off,on"},
  };
  for (const auto& s : steps) {
    const QString tag = QString::fromLatin1(s.tag);
    if (QLatin1String(s.step) == QLatin1String("acquire")) {
      runTask(app::CallWakelock::acquire(tag));
    } else {
      runTask(app::CallWakelock::release(tag));
    }
    EXPECT_EQ(log.join(','), s.log) << s.step << ' ' << s.tag;
  }
  EXPECT_TRUE(app::CallWakelock::on());
  // The installed lock writes to this test's local log, so it must not stay in the static slot
  // after the test.
  app::CallWakelock::setPlatform(nullptr);
}

TEST(CallAudioSession, ReleaseWaitsForThePlayingEndTone) {
  testing_support::ensureCoreApp();
  testing_support::FakeClock clock;
  testing_support::FakeMediaPlayers players;
  testing_support::InMemoryPreferenceStore store;
  app::CallEndSoundService sounds([&store]() -> app::PreferenceStore& { return store; });
  runTask(app::prepareCallAudio(true));
  auto tone = std::make_shared<app::CallEndTone>(true, &sounds, &clock);
  auto playing = tone->play();
  bool released = false;
  bool outgoingReleased = false;
  // Turns the end of the release into a flag, so the test can look while it is still pending;
  // running it to its end here would block on the tone.
  auto release = [](bool& done) -> QCoro::Task<> {
    QCoro::Task<> releasing = app::releaseCallAudio(QStringLiteral("42"));
    co_await std::move(releasing);
    done = true;
  };
  auto outgoing = [](bool& done) -> QCoro::Task<> {
    QCoro::Task<> releasing = app::releaseOutgoingCallAudio();
    co_await std::move(releasing);
    done = true;
  };
  // The release is given only "42", never the tone, and still has to wait for it. The outgoing
  // release, started at the same moment, must not wait.
  auto releasing = release(released);
  auto releasingOutgoing = outgoing(outgoingReleased);
  pump();
  EXPECT_FALSE(released);
  EXPECT_TRUE(outgoingReleased);
  players.last().reportCompleted();
  pump();
  EXPECT_TRUE(released);
  // A tone that never ends: the release comes with the tone's own give-up.
  released = false;
  auto second = std::make_shared<app::CallEndTone>(true, &sounds, &clock);
  auto secondPlaying = second->play();
  auto releasingAgain = release(released);
  pump();
  EXPECT_FALSE(released);
  // No completion is reported for this tone, so only the fake clock can end the wait, and 2500 ms
  // is enough.
  clock.advance(2500ms);
  pump();
  EXPECT_TRUE(released);
}

}  // namespace
