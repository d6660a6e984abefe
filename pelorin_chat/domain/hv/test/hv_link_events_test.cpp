// The companion's events through the test companion: the verdicts sent back
// for its outgoing texts and files, its "who" questions, and the peer info
// told to it.
#include <QDir>
#include <QFile>

#include "hv_link_fixture.h"

namespace app {
namespace {

// Makes the companion process emit events and checks what the link service sends back to it. A
// command goes from the test to the peer, the peer raises the event on its connection, the service
// calls the installed hooks, and the answer returns as a peer report that the test waits for.
// Every test starts with a paired service, and installs its own hooks before raising events.
// Reports pile up for the life of the peer, so the checks rely on a start index, a pushId or a
// running total to tell new ones from old.
class HvEventsTest : public HvLinkServiceTest {
 protected:
  // The peer must run before pairing, and the stored token must have been read before pairing
  // changes it. If the wait fails, the assertion leaves SetUp() and the test body is not run.
  void SetUp() override {
    HvLinkServiceTest::SetUp();
    peer = startPeer();
    HvLinkSetup setup = baseSetup();
    setup.tempDir = folder() + QStringLiteral("/temp");
    service = std::make_unique<HvLinkService>(setup);
    ASSERT_TRUE(spinUntil([&] { return service->tokenRead(); }));
    pairWith(*service);
  }

  // Sends the event and waits for the verdict that follows (none when the
  // handling ends without one: then the next ping's report comes first).
  std::optional<HvJson> verdictFor(const char* event, HvJson params) {
    // Counted before the command goes out: an earlier row's verdict is then skipped, and a quick
    // answer to this one cannot be missed.
    const std::size_t from = peer->reportCount();
    peer->command({{"cmd", "event"}, {"event", event}, {"params", params}});
    const std::optional<HvJson> report = peer->waitFor(
        [](const HvJson& r) { return r.contains("outgoingResult") || r.contains("doneHandling"); }, 5000, from);
    // Both a timeout and a "doneHandling" that comes first end up as nullopt, so a caller cannot
    // tell them apart.
    if (!report || !report->contains("outgoingResult")) return std::nullopt;
    return (*report)["outgoingResult"];
  }

  // Only the first line makes this look like a container; the rest is filler. The same bytes are
  // written under any name, so a test can vary the name alone. The file is closed when the
  // function returns, before the service opens it.
  QString container(const QString& name) {
    const QString path = QDir(folder()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("HVF1\n{}\nbody");
    return path;
  }

  // Declared before the service, so destroyed after it: the service goes while its companion still
  // runs. The folder, clock and secrets sit in the base class and outlive both.
  std::unique_ptr<PeerProcess> peer;
  std::unique_ptr<HvLinkService> service;
  QStringList handled;
};

// Builds hooks that note each call as "recipient|payload" and then accept (no reason), refuse with
// the reason, or throw. The note comes first, so a failing call is recorded too. Neither body
// suspends, so the captures are read during the call; a body that awaited would need its lambda
// kept alive until it ended.
HvHooks recordingHooks(QStringList* handled, std::optional<QString> reason, bool fail) {
  HvHooks hooks;
  hooks.outgoingMessage = [=](QString recipient, QString armored) -> QCoro::Task<std::optional<QString>> {
    *handled << recipient + QLatin1Char('|') + armored;
    // Thrown inside a coroutine, so the exception is kept in the task and reaches the service when
    // it awaits the result, not at the call.
    if (fail) throw std::runtime_error("store gone");
    co_return reason;
  };
  hooks.outgoingFile = [=](QString recipient, QString path) -> QCoro::Task<std::optional<QString>> {
    *handled << recipient + QLatin1Char('|') + path;
    if (fail) throw std::runtime_error("store gone");
    co_return reason;
  };
  return hooks;
}

TEST_F(HvEventsTest, OutgoingVerdicts) {
  const QString box = container(QStringLiteral("box.hvf"));
  const QString notContainer = container(QStringLiteral("box.txt"));
  const QString link = QDir(folder()).filePath(QStringLiteral("link.hvf"));
  // The link points to the very container that another row has accepted, so its refusal can only
  // come from its being a link.
  ASSERT_TRUE(QFile::link(box, link));
  struct Case {
    const char* what;
    const char* event;
    HvJson params;
    bool hooks;
    bool fail;
    std::optional<QString> handlerReason;
    std::optional<std::string> reason;  // "accepted" for an accepted verdict
  } cases[] = {
      {"message accepted", "outgoing_message", {{"pushId", "p1"}, {"recipient", " hv-bob "}, {"armored", "A"}}, true,
       false, std::nullopt, "accepted"},
      {"handler's own reason", "outgoing_message", {{"pushId", "p2"}, {"recipient", "hv-bob"}, {"armored", "A"}}, true,
       false, QStringLiteral("no_chat"), "no_chat"},
      {"empty armored", "outgoing_message", {{"pushId", "p3"}, {"recipient", "hv-bob"}, {"armored", "  "}}, true, false,
       std::nullopt, "bad_payload"},
      {"no handler", "outgoing_message", {{"pushId", "p4"}, {"recipient", "hv-bob"}, {"armored", "A"}}, false, false,
       std::nullopt, "send_error"},
      {"failing handler", "outgoing_message", {{"pushId", "p5"}, {"recipient", "hv-bob"}, {"armored", "A"}}, true, true,
       std::nullopt, "send_error"},
      {"file accepted", "outgoing_file",
       {{"pushId", "f1"}, {"recipient", "hv-bob"}, {"path", box.toStdString()}, {"name", "Box.hvf"}}, true, false,
       std::nullopt, "accepted"},
      {"missing container", "outgoing_file",
       {{"pushId", "f2"}, {"recipient", "hv-bob"}, {"path", "/nowhere/x.hvf"}, {"name", "x.hvf"}}, true, false,
       std::nullopt, "bad_payload"},
      {"a link", "outgoing_file",
       {{"pushId", "f3"}, {"recipient", "hv-bob"}, {"path", link.toStdString()}, {"name", "x.hvf"}}, true, false,
       std::nullopt, "bad_payload"},
      {"a device", "outgoing_file",
       {{"pushId", "f4"}, {"recipient", "hv-bob"}, {"path", "/dev/zero"}, {"name", "x.hvf"}}, true, false,
       std::nullopt, "bad_payload"},
      {"not a container name", "outgoing_file",
       {{"pushId", "f5"}, {"recipient", "hv-bob"}, {"path", notContainer.toStdString()}, {"name", "x.hvf"}}, true,
       false, std::nullopt, "bad_payload"},
      {"file without a name", "outgoing_file",
       {{"pushId", "f6"}, {"recipient", "hv-bob"}, {"path", box.toStdString()}}, true, false, std::nullopt,
       "bad_payload"},
      {"failing file handler", "outgoing_file",
       {{"pushId", "f7"}, {"recipient", "hv-bob"}, {"path", box.toStdString()}, {"name", "x.hvf"}}, true, true,
       std::nullopt, "send_error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    handled.clear();
    // Empty hooks replace those of the row before; without that the "no handler" row would still
    // reach a handler.
    service->setHooks(c.hooks ? recordingHooks(&handled, c.handlerReason, c.fail) : HvHooks{});
    const std::optional<HvJson> verdict = verdictFor(c.event, c.params);
    ASSERT_TRUE(verdict);
    // The pushId ties a verdict to its event, so it must come back on refusals as well.
    EXPECT_EQ((*verdict)["pushId"], c.params["pushId"]);
    if (*c.reason == "accepted") {
      EXPECT_EQ((*verdict)["accepted"], true);
      EXPECT_FALSE(verdict->contains("reason"));
      ASSERT_EQ(handled.size(), 1);
    } else {
      EXPECT_EQ((*verdict)["accepted"], false);
      EXPECT_EQ((*verdict)["reason"], *c.reason);
    }
  }
  // The accepted file reached the handler as a staged copy under its safe name.
  service->setHooks(recordingHooks(&handled, std::nullopt, false));
  // The last row's failing handler also left an entry, which would spoil the count below.
  handled.clear();
  verdictFor("outgoing_file", {{"pushId", "f8"}, {"recipient", "hv-bob"}, {"path", box.toStdString()}, {"name", "a:b.hvf"}});
  ASSERT_EQ(handled.size(), 1);
  // Takes everything after the first bar: "hv-bob|/x/a_b.hvf" gives "/x/a_b.hvf". The colon of the
  // sent name "a:b.hvf" has become an underscore.
  const QString staged = handled[0].section('|', 1);
  EXPECT_TRUE(staged.endsWith(QStringLiteral("/a_b.hvf"))) << staged.toStdString();
  EXPECT_TRUE(QFileInfo(staged).dir().dirName().startsWith("hv_up_"));
  // The companion's own file stays where it was: staging copies it and does not move it.
  EXPECT_TRUE(QFileInfo::exists(box));
}

TEST_F(HvEventsTest, WithoutAPushIdTheMessageIsHandledButNoVerdictSent) {
  service->setHooks(recordingHooks(&handled, std::nullopt, false));
  peer->command({{"cmd", "event"}, {"event", "outgoing_message"}, {"params", {{"recipient", "hv-bob"}, {"armored", "A"}}}});
  // Waiting for the handler first ensures that the message without an id was really processed
  // before the next event is raised.
  ASSERT_TRUE(spinUntil([&] { return handled.size() == 1; }));
  // A later event's verdict is the first one the companion sees.
  ASSERT_TRUE(verdictFor("outgoing_message", {{"pushId", "later"}, {"recipient", "hv-bob"}, {"armored", "A"}}));
  const std::vector<HvJson> verdicts = peer->reportsWith("outgoingResult");
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0]["outgoingResult"]["pushId"], "later");
}

TEST_F(HvEventsTest, WhoAndPeerInfo) {
  HvHooks hooks;
  hooks.peerInfo = [](QString address) -> QCoro::Task<std::optional<HvPeerInfo>> {
    if (address == QLatin1String("hv-bob")) co_return HvPeerInfo{.avatarBase64 = QStringLiteral("QUJD"), .name = QStringLiteral(" Bob ")};
    co_return std::nullopt;
  };
  service->setHooks(hooks);
  peer->command({{"cmd", "event"}, {"event", "who"}, {"params", {{"address", "hv-nobody"}}}});
  // An unknown address gets no answer, so the log line is the only sign that the question was
  // handled. The single report counted below then covers both questions.
  ASSERT_TRUE(spinUntil([&] { return logged(QStringLiteral("who: no contact for hv-nobody")); }));
  peer->command({{"cmd", "event"}, {"event", "who"}, {"params", {{"address", " hv-bob "}}}});
  ASSERT_TRUE(peer->waitFor([](const HvJson& r) { return r.contains("peerInfo"); }));
  const std::vector<HvJson> told = peer->reportsWith("peerInfo");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0]["peerInfo"]["address"], "hv-bob");
  EXPECT_EQ(told[0]["peerInfo"]["name"], "Bob");
  EXPECT_EQ(told[0]["peerInfo"]["avatar"], "QUJD");
  // Nothing to tell: nothing sent.
  runTask(service->pushPeerInfo(QStringLiteral("  "), QStringLiteral("Bob"), std::nullopt));
  // A blank name with an empty avatar carries nothing either. The next call has a name only, which
  // is enough to send.
  runTask(service->pushPeerInfo(QStringLiteral("hv-bob"), QStringLiteral("  "), QString()));
  runTask(service->pushPeerInfo(QStringLiteral("hv-bob"), QStringLiteral("Only name"), std::nullopt));
  peer->sync();
  // One report from the "who" answer and one from "Only name" make 2; the two calls with nothing
  // to tell added none.
  ASSERT_EQ(peer->reportsWith("peerInfo").size(), 2u);
  // A missing avatar is left out of the message, not sent as an empty string.
  EXPECT_FALSE(peer->reportsWith("peerInfo")[1]["peerInfo"].contains("avatar"));
  runTask(service->unlink());
  // The same kind of call that was sent before the unlink now sends nothing, and it returns
  // without an error.
  runTask(service->pushPeerInfo(QStringLiteral("hv-bob"), QStringLiteral("Bob"), std::nullopt));
  peer->sync();
  EXPECT_EQ(peer->reportsWith("peerInfo").size(), 2u);
}

}  // namespace
}  // namespace app
