// The companion link service against the test companion, with a fake clock
// for its own waits (the reconnect, the launch confirmation).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <map>

#include "app_log_kit/app_log.h"
#include "app_log_kit/app_logger.h"
#include "hv_link_fixture.h"
#include "testing/in_memory_preference_store.h"

namespace app {
namespace {

using testing_support::FakeClock;
using testing_support::runTask;

// Runs the link service against a real companion process over real sockets while the service's own
// delays hang on a fake clock. Socket and process events therefore need spinUntil() or the peer's
// sync(), and timers fire only when a test advances the clock. The secrets kept in memory outlive
// each service, so making a second service in a test acts as a restart of the application. The
// peer's reports number its connections, which shows whether the service closed, reused or
// replaced one. The last tests cover picture preparation and a stored preference, without a
// companion.
QCoro::Task<> recordConfirm(HvLinkService* service, std::optional<std::optional<bool>>* out) {
  QCoro::Task<std::optional<bool>> confirming = service->confirmLinkAfterLaunch();
  std::optional<bool> result = co_await std::move(confirming);
  *out = result;
}

TEST_F(HvLinkServiceTest, WithoutATokenNothingConnects) {
  auto peer = startPeer();
  auto service = makeService();
  runTask(service->ensurePushConnection());
  EXPECT_TRUE(logged(QStringLiteral("HV ensurePushConnection skip: not linked")));
  // The sync gives a connection made by mistake time to show up before the peer's list is found
  // empty.
  peer->sync();
  EXPECT_TRUE(peer->reportsWith("connected").empty());
  EXPECT_FALSE(service->linked());
  EXPECT_FALSE(service->hasVerifiedPeer());
}

TEST_F(HvLinkServiceTest, AStoredTokenGreetsOnceAndEventsArrive) {
  // Stored before the service exists, because the token is read at its start.
  secrets.values[HvLinkService::kTokenKey] = QStringLiteral("tok-kept");
  auto peer = startPeer({QStringLiteral("--issued"), QStringLiteral("tok-kept")});
  auto service = makeService();
  std::vector<QString> events;
  QObject::connect(service.get(), &HvLinkService::companionEvent,
                   [&](const HvIpcEvent& e) { events.push_back(e.event); });
  // Callers asking meanwhile share the one opening.
  runTask(service->ensurePushConnection());
  runTask(service->revalidate());
  ASSERT_TRUE(spinUntil([&] { return service->hasVerifiedPeer(); }));
  peer->sync();
  // Two requests to connect, and whatever the service did by itself at the start, led to a single
  // greeting.
  ASSERT_EQ(hellos(*peer), 1u);
  const HvJson hello = peer->reportsWith("hello")[0]["hello"];
  EXPECT_EQ(hello["token"], "tok-kept");
  EXPECT_EQ(hello["name"], "Pelorin Chat");
  // A stored token takes the place of the pairing code; the greeting never carries a code here.
  EXPECT_FALSE(hello.contains("pairCode"));
  // The application's icon, prepared for the companion.
  ASSERT_TRUE(hello.contains("avatar"));
  const QImage icon = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(hello["avatar"])));
  EXPECT_EQ(icon.size(), QSize(256, 256));
  // The launch path is the companion's own program: kept.
  EXPECT_EQ(secrets.value(HvLinkService::kLaunchPathKey), QFileInfo(QStringLiteral(HV_TEST_PEER_PATH)).canonicalFilePath());
  peer->command({{"cmd", "event"}, {"event", "who"}, {"params", {{"address", "a1"}}}});
  ASSERT_TRUE(spinUntil([&] { return !events.empty(); }));
  EXPECT_EQ(events[0], "who");
  EXPECT_EQ(secrets.reads, 1);
}

TEST_F(HvLinkServiceTest, ARejectedTokenIsDeletedAndTheCallerToldNotPaired) {
  // The peer can refuse a token in two ways, with and without the flag; both must lead to the same
  // outcome.
  for (const QStringList& flags : {QStringList{}, QStringList{QStringLiteral("--bad-token-error")}}) {
    SCOPED_TRACE(flags.join(' ').toStdString());
    secrets.values[HvLinkService::kTokenKey] = QStringLiteral("tok-stale");
    auto peer = startPeer(flags);
    auto service = makeService();
    int changes = 0;
    QObject::connect(service.get(), &HvService::changed, [&] { ++changes; });
    // Any request will do: it needs a session, so it opens the connection on which the token is
    // refused.
    const HvIpcError error = ipcErrorOf(service->decrypt(QStringLiteral("x")));
    EXPECT_EQ(error.code(), "not_paired");
    EXPECT_EQ(error.message(), "token rejected");
    EXPECT_FALSE(secrets.value(HvLinkService::kTokenKey));
    EXPECT_FALSE(service->linked());
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(service->hasVerifiedPeer());
    // After launch, the same rejection answers false at once.
    secrets.values[HvLinkService::kTokenKey] = QStringLiteral("tok-stale");
    auto again = makeService();
    EXPECT_EQ(runTask(again->confirmLinkAfterLaunch()), std::optional<bool>(false));
    // No timer is left, so a refusal ends the confirmation and is not taken for a companion still
    // starting up.
    EXPECT_EQ(clock.pendingTimers(), 0u);
  }
}

TEST_F(HvLinkServiceTest, ALostCompanionGoesOfflineReconnectsOnceThenOnItsMarker) {
  auto peer = startPeer();
  auto service = makeService();
  pairWith(*service);
  const QString token = *secrets.value(HvLinkService::kTokenKey);
  ASSERT_TRUE(service->hasVerifiedPeer());
  peer->kill();  // no "shutting_down"
  ASSERT_TRUE(spinUntil([&] { return service->offline(); }));
  EXPECT_FALSE(service->hasVerifiedPeer());
  EXPECT_TRUE(service->watchingChannel());
  EXPECT_TRUE(service->reconnectScheduled());
  // Advancing 1999 ms and then 1 ms pins the reconnect delay at 2 s.
  clock.advance(std::chrono::milliseconds(1999));
  EXPECT_TRUE(service->reconnectScheduled());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(service->reconnectScheduled());
  // The attempt itself fails on a real socket in real time, so the test has to wait for its log
  // line.
  ASSERT_TRUE(spinUntil([&] { return logged(QStringLiteral("HV ensurePushConnection failed: ")); }));
  // A failed reconnect schedules no other: the watch takes over.
  clock.advance(std::chrono::seconds(10));
  EXPECT_EQ(clock.pendingTimers(), 0u);
  // The companion starts again (it touches its marker) and still knows the pairing.
  auto restarted = startPeer({QStringLiteral("--issued"), token});
  // The clock stands still from here on, so the connection comes from the channel watch and not
  // from a timer.
  ASSERT_TRUE(spinUntil([&] { return service->hasVerifiedPeer(); }, 5000));
  EXPECT_FALSE(service->offline());
  EXPECT_FALSE(service->watchingChannel());
  EXPECT_EQ(restarted->reportsWith("hello").at(0)["hello"]["token"], token.toStdString());
}

TEST_F(HvLinkServiceTest, AConnectionEndedByMalformedTextIsClosedThenReconnected) {
  auto peer = startPeer();
  auto service = makeService();
  pairWith(*service);
  bool sawOffline = false;
  // Latched inside the signal because the service may be offline only for a moment: the pipe still
  // exists, and polling could come after the reconnect.
  QObject::connect(service.get(), &HvService::changed, [&] { sawOffline = sawOffline || service->offline(); });
  // The byte FF cannot occur in UTF-8 text, and 0A ends the line, so the client gets a complete
  // line it cannot read.
  peer->command({{"cmd", "send"}, {"hex", "ff0a"}});
  // The service closes the lost client: the companion sees its end go.
  EXPECT_TRUE(peer->waitFor([](const HvJson& r) { return r.value("conn", 0) == 1 && r.contains("disconnected"); }));
  EXPECT_TRUE(sawOffline);
  // The pipe is still there, so the watch connects again at once.
  ASSERT_TRUE(peer->waitFor([](const HvJson& r) { return r.value("conn", 0) == 2 && r.contains("line"); }));
  ASSERT_TRUE(spinUntil([&] { return service->hasVerifiedPeer(); }));
  // One greeting from pairing and one from the reconnect.
  EXPECT_EQ(peer->reportsWith("hello").size(), 2u);
  // The reconnect timer then finds a session and leaves it.
  clock.advance(std::chrono::seconds(2));
  peer->sync();
  EXPECT_EQ(peer->reportsWith("hello").size(), 2u);
}

TEST_F(HvLinkServiceTest, ShuttingDownAndUnlinkedEvents) {
  auto peer = startPeer();
  auto service = makeService();
  pairWith(*service);
  // Both sides forget here: the stored token goes too, which is why the second service has to pair
  // from the start.
  peer->command({{"cmd", "unlinkByUser"}});
  ASSERT_TRUE(spinUntil([&] { return !service->linked(); }));
  EXPECT_FALSE(secrets.value(HvLinkService::kTokenKey));
  auto second = makeService();
  pairWith(*second);
  peer->command({{"cmd", "event"}, {"event", "shutting_down"}});
  ASSERT_TRUE(spinUntil([&] { return second->offline(); }));
}

TEST_F(HvLinkServiceTest, ConfirmAfterLaunchWaitsForTheCompanion) {
  secrets.values[HvLinkService::kTokenKey] = QStringLiteral("tok-kept");
  auto service = makeService();
  std::optional<std::optional<bool>> outcome;
  QCoro::Task<> confirming = recordConfirm(service.get(), &outcome);
  // Counts the service's pauses, each worth one second of the fake clock.
  int waits = 0;
  std::unique_ptr<PeerProcess> peer;
  ASSERT_TRUE(spinUntil(
      [&] {
        if (outcome) return true;
        // The clock moves only when the service is really waiting on it. Advancing blindly would
        // use up its time limit before the peer process had come up.
        if (clock.pendingTimers() > 0) {
          clock.advance(std::chrono::seconds(1));
          if (++waits == 5) peer = startPeer({QStringLiteral("--issued"), QStringLiteral("tok-kept")});
        }
        return false;
      },
      20000));
  EXPECT_EQ(*outcome, std::optional<bool>(true));
  EXPECT_GE(waits, 5);
  // The peer starts at the fifth pause; up to two more are allowed while its process gets ready.
  EXPECT_LE(waits, 7);
  EXPECT_TRUE(service->hasVerifiedPeer());
}

TEST_F(HvLinkServiceTest, ADeclinedPairingStoresNoTokenAndClosesTheOldClient) {
  auto peer = startPeer();
  auto service = makeService();
  pairWith(*service);
  const std::optional<QString> token = secrets.value(HvLinkService::kTokenKey);
  peer->command({{"cmd", "pairing"}, {"approve", false}});
  peer->sync();
  const HvIpcError error = ipcErrorOf(service->pair(QStringLiteral("0007")));
  EXPECT_EQ(error.code(), "denied");
  EXPECT_EQ(error.message(), "pairing not confirmed");
  // A declined attempt leaves the earlier token as it was, although the session made with it is
  // gone.
  EXPECT_EQ(secrets.value(HvLinkService::kTokenKey), token);
  EXPECT_TRUE(peer->waitFor([](const HvJson& r) { return r.value("conn", 0) == 1 && r.contains("disconnected"); }));
  // Connection 1 is the old session and connection 2 the declined attempt; both have to be closed.
  EXPECT_TRUE(peer->waitFor([](const HvJson& r) { return r.value("conn", 0) == 2 && r.contains("disconnected"); }));
  EXPECT_FALSE(service->hasVerifiedPeer());
  // A fresh service declined: no token at all.
  secrets.values.clear();
  auto fresh = makeService();
  EXPECT_EQ(ipcErrorOf(fresh->pair(QStringLiteral("1234"))).code(), "denied");
  // The whole store is empty, so a declined pairing leaves no launch path behind either.
  EXPECT_TRUE(secrets.values.empty());
}

TEST_F(HvLinkServiceTest, ALaunchPathThatIsNotTheServersProgramIsNeverKeptOrStarted) {
  QTemporaryDir other;
  const QString script = other.filePath(QStringLiteral("evil.sh"));
  const QString proof = other.filePath(QStringLiteral("ran"));
  QFile file(script);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The script leaves a file when it runs, so the check at the end can tell whether any path was
  // started.
  file.write(QStringLiteral("#!/bin/sh\ntouch %1\n").arg(proof).toUtf8());
  file.close();
  // Made executable so that a missing permission cannot be the reason why it did not run.
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Three shapes are tried: an absolute path to another program, a bare file name and a whole
  // command line.
  for (const QString& path : {script, QStringLiteral("evil.sh"), QStringLiteral("/bin/sh -c 'touch ") + proof + "'"}) {
    SCOPED_TRACE(path.toStdString());
    secrets.values.clear();
    auto peer = startPeer({QStringLiteral("--launch-path"), path});
    auto service = makeService();
    pairWith(*service);
    // Pairing itself succeeds; only the path is dropped, and launchApp() then answers false.
    EXPECT_FALSE(secrets.value(HvLinkService::kLaunchPathKey));
    EXPECT_FALSE(service->launchPath());
    EXPECT_FALSE(runTask(service->launchApp()));
    EXPECT_TRUE(logged(QStringLiteral("launch path refused")));
  }
  EXPECT_FALSE(QFile::exists(proof));
}

TEST_F(HvLinkServiceTest, TheCompanionsAvatarIsKeptUpToOneMebibyte) {
  QTemporaryDir pictures;
  const QString small = pictures.filePath(QStringLiteral("small.bin"));
  const QString large = pictures.filePath(QStringLiteral("large.bin"));
  QFile s(small), l(large);
  ASSERT_TRUE(s.open(QIODevice::WriteOnly) && l.open(QIODevice::WriteOnly));
  s.write(QByteArray(1000, 'a'));
  // One byte over the limit: 1,048,576 + 1 is the 1048577 in the log line below.
  l.write(QByteArray(kHvCompanionAvatarLimit + 1, 'b'));
  s.close();
  l.close();
  {
    // The block ends this peer before the next one starts, as both would use the same folder.
    auto peer = startPeer({QStringLiteral("--avatar-file"), large});
    auto service = makeService();
    pairWith(*service);
    EXPECT_FALSE(service->companionAvatar());
    EXPECT_TRUE(logged(QStringLiteral("HV avatar ignored: 1048577B")));
  }
  secrets.values.clear();
  auto peer = startPeer({QStringLiteral("--avatar-file"), small});
  auto service = makeService();
  pairWith(*service);
  ASSERT_TRUE(service->companionAvatar());
  EXPECT_EQ(service->companionAvatar()->size(), 1000);
  const QString saved = folder() + QStringLiteral("/support/hv_app_avatar.bin");
  // The avatar is in memory at once but reaches the disk later, so the test waits for the full
  // size before starting another service.
  ASSERT_TRUE(spinUntil([&] { return QFileInfo(saved).size() == 1000; }));
  // The next start reads it back with the token.
  auto next = makeService();
  ASSERT_TRUE(spinUntil([&] { return next->companionAvatar().has_value(); }));
}

TEST_F(HvLinkServiceTest, ThePresenceProbeAsksTheCompanionElseReadsTheStatusFile) {
  auto service = makeService();
  runTask(service->probePresence());
  EXPECT_FALSE(service->isPresentOnDevice());
  EXPECT_FALSE(service->identity());
  {
    auto peer = startPeer({QStringLiteral("--no-profile")});
    runTask(service->probePresence());
    EXPECT_TRUE(service->isPresentOnDevice());
    // The companion is there but has no profile: an answer of false, unlike the empty value when
    // nobody answers.
    EXPECT_EQ(service->identity(), std::optional<bool>(false));
    EXPECT_EQ(peer->reportsWith("line").size(), 1u);  // one status request, no hello
    // Gives the peer a profile before it ends, so that the status file it leaves says something
    // other than the last live answer.
    peer->command({{"cmd", "profile"}, {"address", "hv-2"}, {"name", "N"}, {"checkDigits", "1"}});
    peer->sync();
  }
  // Gone, with its socket removed: the status file it left still answers.
  QFile::remove(folder() + QStringLiteral("/run/hushvane"));
  runTask(service->probePresence());
  EXPECT_TRUE(service->isPresentOnDevice());
  EXPECT_EQ(service->identity(), std::optional<bool>(true));
  QFile::remove(folder() + QStringLiteral("/.hv_ipc/hv_status.json"));
  runTask(service->probePresence());
  EXPECT_FALSE(service->isPresentOnDevice());
}

TEST_F(HvLinkServiceTest, UnlinkTellsTheCompanionAndForgets) {
  auto peer = startPeer();
  auto service = makeService();
  pairWith(*service);
  runTask(service->unlink());
  EXPECT_TRUE(peer->waitFor([](const HvJson& r) { return r.contains("unlinked"); }));
  EXPECT_FALSE(secrets.value(HvLinkService::kTokenKey));
  EXPECT_FALSE(service->hasVerifiedPeer());
  // A wanted end must not look like a lost companion, which would schedule a reconnect.
  EXPECT_FALSE(service->reconnectScheduled());
  // Without a companion the unlink still forgets, after a logged skip.
  secrets.values[HvLinkService::kTokenKey] = QStringLiteral("tok-x");
  peer->kill();
  QFile::remove(folder() + QStringLiteral("/run/hushvane"));
  auto alone = makeService();
  // Telling the companion fails here, but that only skips a step: the token is deleted all the
  // same.
  runTask(alone->unlink());
  EXPECT_FALSE(secrets.value(HvLinkService::kTokenKey));
  EXPECT_TRUE(logged(QStringLiteral("HV unlink (ipc) skipped: ")));
}

TEST(HvPeerAvatar, ScalesTheLongerSideTo256AndFitsIn64KiB) {
  testing_support::ensureCoreApp();
  QImage wide(300, 200, QImage::Format_RGB32);
  wide.fill(QColor(40, 120, 200));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  wide.save(&buffer, "PNG");
  const std::optional<QString> base64 = runTask(hvPreparePeerAvatarBase64(png));
  ASSERT_TRUE(base64);
  const QByteArray jpeg = QByteArray::fromBase64(base64->toLatin1());
  EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
  // The longer side goes from 300 to 256, so the shorter becomes 200 * 256 / 300 = 170.67, rounded
  // to 171.
  EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), QSize(256, 171));
  // Tall, and small enough to keep its size.
  EXPECT_EQ(QImage::fromData(*hvPeerAvatarJpeg([] {
              // Here the height is the longer side: 400 becomes 256 and 100 * 256 / 400 gives 64.
              QImage tall(100, 400, QImage::Format_RGB32);
              tall.fill(Qt::red);
              QByteArray b;
              QBuffer out(&b);
              out.open(QIODevice::WriteOnly);
              tall.save(&out, "PNG");
              return b;
            }()))
                .size(),
            QSize(64, 256));
  EXPECT_FALSE(hvPeerAvatarJpeg("not a picture"));
  // Noise of full amplitude (each channel 0 or 255) does not compress:
  // over 65,536 bytes even at quality 45.
  QImage noise(256, 256, QImage::Format_RGB32);
  // The fixed seed gives the same picture on each run, so its compressed size does not vary by
  // chance.
  QRandomGenerator random(7);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      const quint32 bits = random.generate();
      // The three lowest bits switch the channels: 5, binary 101, gives red 255, green 0 and blue
      // 255.
      noise.setPixel(x, y, qRgb(bits & 1 ? 255 : 0, bits & 2 ? 255 : 0, bits & 4 ? 255 : 0));
    }
  }
  QByteArray noisy;
  QBuffer noiseOut(&noisy);
  noiseOut.open(QIODevice::WriteOnly);
  noise.save(&noiseOut, "PNG");
  const std::optional<QString> noisyAvatar = runTask(hvPreparePeerAvatarBase64(noisy));
  // A picture that stays too large gives no avatar at all. On failure the message prints the size
  // that was let through.
  EXPECT_FALSE(noisyAvatar) << (noisyAvatar ? QByteArray::fromBase64(noisyAvatar->toLatin1()).size() : 0);
}

TEST(HvPrefs, LoadsTheKeepModeSwitchAndSavesAChange) {
  testing_support::ensureCoreApp();
  testing_support::InMemoryPreferenceStore prefs;
  // The switch is static and shared by the whole process. Starting from false shows that the true
  // below was set by load().
  HvPrefs::keepModeAcrossChats = false;
  HvPrefs::load(prefs);
  EXPECT_TRUE(HvPrefs::keepModeAcrossChats);  // absent: on
  runTask(HvPrefs::setKeepModeAcrossChats(prefs, false));
  EXPECT_EQ(prefs.getBool("hv_keep_mode_across_chats"), std::optional<bool>(false));
  // Set to the opposite of the stored value, so that only a real read can turn it off again.
  HvPrefs::keepModeAcrossChats = true;
  HvPrefs::load(prefs);
  EXPECT_FALSE(HvPrefs::keepModeAcrossChats);
  // Restores the value load() gives for an empty store, since later tests in the process see the
  // same static.
  HvPrefs::keepModeAcrossChats = true;
}

}  // namespace
}  // namespace app
