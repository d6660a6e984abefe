// The pipe channel against the test companion over the Unix socket.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <sys/stat.h>

#include "hv_ipc/named_pipe.h"
#include "peer_process.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using testing_support::runTask;

// What a channel's lines stream delivered.
struct LineLog {
  std::vector<std::string> lines;
  std::optional<HvLineError> error;
  bool ended = false;
  // The lambdas keep this object's address, so a LineLog must not be moved or copied, and the
  // channel must emit nothing after the log is gone.
  explicit LineLog(NamedPipeChannel& channel) {
    QObject::connect(&channel, &NamedPipeChannel::lineReceived, [this](const std::string& l) { lines.push_back(l); });
    QObject::connect(&channel, &NamedPipeChannel::linesFailed, [this](HvLineError e) { error = e; });
    QObject::connect(&channel, &NamedPipeChannel::linesEnded, [this] { ended = true; });
  }
  bool over() const { return ended || error.has_value(); }
};

std::unique_ptr<NamedPipeChannel> connectChannel(PeerProcess& peer) {
  std::unique_ptr<NamedPipeChannel> channel = runTask(NamedPipeChannel::connect(peer.address()));
  // Waits for the companion to report the link, so that commands sent afterwards find it
  // connected.
  peer.waitFor([](const HvJson& r) { return r.contains("connected"); });
  return channel;
}

TEST(NamedPipeChannelIntegration, FramesLinesAcrossReadsAndEndsOnMalformedUtf8) {
  // The command for the companion without its "cmd" key, the lines the channel must deliver, and
  // whether it must end with an error.
  struct Case {
    const char* name;
    HvJson send;
    std::vector<std::string> lines;
    bool malformed;
  };
  // The 40 ms gaps make the chunks arrive in separate reads. In the CR LF case the terminator
  // itself is split: "a\r" and "\nb" must give "a" and "b", with no empty line between them. In
  // the malformed case only "ok" is expected, as nothing from the bad line onward is delivered.
  const std::vector<Case> cases = {
      {"two objects in one read", {{"text", "{\"a\":1}\n{\"b\":2}\n"}}, {"{\"a\":1}", "{\"b\":2}"}, false},
      {"one object over three reads", {{"chunks", {"{\"id\":1,", "\"result\"", ":{}}\n"}}, {"gapMs", 40}},
       {"{\"id\":1,\"result\":{}}"}, false},
      {"a CR LF b, b without terminator", {{"chunks", {"a\r", "\nb"}}, {"gapMs", 40}}, {"a", "b"}, false},
      {"malformed UTF-8 after a line", {{"hex", "6f6b0ac3280a6e6578740a"}}, {"ok"}, true},
  };
  for (const Case& c : cases) {
    PeerProcess peer;
    ASSERT_TRUE(peer.ready());
    std::unique_ptr<NamedPipeChannel> channel = connectChannel(peer);
    LineLog log(*channel);
    HvJson command = c.send;
    command["cmd"] = "send";
    peer.command(command);
    peer.sync();
    // A malformed case gets no drop, because there the channel has to end by itself.
    if (!c.malformed) peer.command({{"cmd", "drop"}});  // the end of the pipe delivers the last line
    ASSERT_TRUE(spinUntil([&] { return log.over(); })) << c.name;
    EXPECT_EQ(log.lines, c.lines) << c.name;
    if (c.malformed) {
      EXPECT_EQ(log.error, HvLineError::malformedUtf8) << c.name;
      // The connection ends: the companion sees it go.
      EXPECT_TRUE(peer.waitFor([](const HvJson& r) { return r.contains("disconnected"); })) << c.name;
    } else {
      EXPECT_TRUE(log.ended) << c.name;
    }
    runTask(channel->close());
  }
}

TEST(NamedPipeChannelIntegration, ConnectingWithoutAServerFailsAfterAboutTwoSecondsWithoutBlocking) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  // Counts 50 ms ticks. A wait of two seconds allows about 40, and the 25 asked for below leave
  // room for a slow machine, while a blocked event loop would give next to none.
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  QElapsedTimer elapsed;
  elapsed.start();
  try {
    runTask(NamedPipeChannel::connect((dir.path() + "/hushvane").toStdString()));
    FAIL() << "connected without a server";
  } catch (const std::runtime_error& e) {
    // The message names the fixed pipe name, not the socket path that was tried.
    EXPECT_STREQ(e.what(), "hv_ipc: cannot open pipe \\\\.\\pipe\\hushvane");
  }
  EXPECT_GE(elapsed.elapsed(), 1900);
  EXPECT_LT(elapsed.elapsed(), 3000);
  // The event loop kept turning while the connect worker waited.
  EXPECT_GE(ticks, 25);
}

TEST(NamedPipeChannelIntegration, ConnectingRetriesUntilAServerAppearsBeforeTheDeadline) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  const std::string address = (dir.path() + "/run/hushvane").toStdString();
  // The folder and the socket do not exist yet: the connect worker retries.
  QCoro::Task<std::unique_ptr<NamedPipeChannel>> connecting = NamedPipeChannel::connect(address);
  // A QCoro task starts running when it is called, so the connect is already under way while this
  // server starts. The server has to be up before the connect gives up, after about two seconds.
  PeerProcess peer(PeerProcess::Start{.address = address});
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<NamedPipeChannel> channel = runTask(std::move(connecting));
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(peer.waitFor([](const HvJson& r) { return r.contains("connected"); }));
  runTask(channel->close());
}

TEST(NamedPipeChannelIntegration, CloseIsQuickWithAReadPendingOnceOnlyAndDropsLaterLines) {
  PeerProcess peer;
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<NamedPipeChannel> channel = connectChannel(peer);
  LineLog log(*channel);
  channel->sendLine("{\"id\":1,\"method\":\"status\"}");
  // Once the answer has arrived no more input is due, so the read now pending can end only by
  // being cancelled.
  ASSERT_TRUE(spinUntil([&] { return log.lines.size() == 1; }));  // the reader waits again

  QElapsedTimer elapsed;
  elapsed.start();
  runTask(channel->close());
  // The bound shows that close interrupts the read instead of sitting out a long wait.
  EXPECT_LT(elapsed.elapsed(), 400);
  EXPECT_TRUE(channel->handleReleased());
  EXPECT_TRUE(log.ended);
  elapsed.restart();
  runTask(channel->close());  // the second close does nothing
  EXPECT_LT(elapsed.elapsed(), 50);

  // A line after close is dropped, either way.
  channel->sendLine("{\"id\":2,\"method\":\"status\"}");
  // Sent towards a channel that is already closed; the log must stay at one line.
  peer.command({{"cmd", "event"}, {"event", "who"}});
  peer.waitFor([](const HvJson& r) { return r.contains("disconnected"); });
  peer.sync();
  // Only the line sent before the close reached the companion; id 2 was dropped on this side.
  EXPECT_EQ(peer.linesReceived(), std::vector<std::string>{"{\"id\":1,\"method\":\"status\"}"});
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(NamedPipeChannelIntegration, ALineOver32MiBEndsTheConnection) {
  PeerProcess peer;
  ASSERT_TRUE(peer.ready());
  std::unique_ptr<NamedPipeChannel> channel = connectChannel(peer);
  LineLog log(*channel);
  // 33 MiB with no terminator: the limit has to act while the line is still incomplete, not once
  // its end is found.
  peer.command({{"cmd", "bigline"}, {"bytes", 33 * 1024 * 1024}, {"terminated", false}});
  // The longer limit of 10 seconds leaves time to move the 33 MiB.
  ASSERT_TRUE(spinUntil([&] { return log.over(); }, 10000));
  EXPECT_EQ(log.error, HvLineError::lineTooLong);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(peer.waitFor([](const HvJson& r) { return r.contains("disconnected"); }));
  runTask(channel->close());
}

TEST(NamedPipeChannelIntegration, AServerOfAnotherUserIsRefused) {
  // Only root can start a process as another user, so the test is skipped for everyone else.
  if (::geteuid() != 0) GTEST_SKIP() << "starting a server as another user needs root";
  PeerProcess foreign(PeerProcess::Start{.user = QStringLiteral("nobody")});
  ASSERT_TRUE(foreign.ready());
  // Its socket moved into a folder that is ours alone: only the peer's
  // credentials can tell.
  QTemporaryDir own;
  const std::string path = (own.path() + "/run/hushvane").toStdString();
  foreign.moveSocketTo(path);
  ASSERT_EQ(foreign.address(), path);
  try {
    runTask(NamedPipeChannel::connect(path));
    FAIL() << "connected to a server of another user";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "hv_ipc: the server of \\\\.\\pipe\\hushvane runs as another user");
  }
  foreign.sync();
  // The refusal comes before anything is sent: the foreign server has received no line.
  EXPECT_TRUE(foreign.linesReceived().empty());
}

}  // namespace
}  // namespace app
