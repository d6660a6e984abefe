// The push-filter report: the cleaning of the log copy (a table of links and
// secrets), and the flow over recording fakes: nothing held back, declined,
// sent as a cleaned file, sent as text without a log, the support chat
// failing to open, and one run at a time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <qcorosignal.h>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/overlay_stacking.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/use_cases/push_filter_report_flow.h"

namespace {

using app::PushFilterReportServices;
using app::test::waitFor;

// The lock as the report flow waits for it.
class UnlockGate : public QObject {
  Q_OBJECT
 public:
  // A test opens the gate through `unlock`; `waits` tells it that the flow has arrived there.
  bool locked = true;
  int waits = 0;
  void unlock() {
    // Cleared before the signal, so code resumed by it already sees the gate open.
    locked = false;
    emit unlocked();
  }
 signals:
  void unlocked();
};

QCoro::Task<> untilUnlocked(UnlockGate* gate) {
  // Counted before the check, so a pass through an open gate counts too.
  ++gate->waits;
  // With the gate already open no further signal is due, and waiting for one would hang.
  if (!gate->locked) co_return;
  auto unlocking = qCoro(gate, &UnlockGate::unlocked);
  co_await unlocking;
}

TEST(PushReportRedaction, LinksAndSecretsAreRemoved) {
  // Links keep scheme, host and port but lose credentials, path and query; one without a path
  // stays as it is. Named secrets keep their key and lose the value, while ordinary ids such as
  // `chatId` survive because the report needs them to be of use.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"open https://files.example/t/abc123?ticket=XYZ now", "open https://files.example/[redacted] now"},
      {"pelorin://login-as?user-id=REVIEW-BOB", "pelorin://login-as/[redacted]"},
      {"wss://bob:pw@hub.example:443/ws", "wss://hub.example:443/[redacted]"},
      {"https://host.example", "https://host.example"},
      {"token=abc.def sessionId: 42 done", "token=[redacted] sessionId: [redacted] done"},
      {R"({"accessToken":"eyJhb","count":3})", R"({"accessToken":"[redacted]","count":3})"},
      {"<SessionId>s-9</SessionId><Name>x</Name>", "<SessionId>[redacted]</SessionId><Name>x</Name>"},
      {"Authorization: Bearer abc.def", "Authorization: [redacted] [redacted]"},
      {"GetChatItem unread mismatch chatId=chat-12 server=10", "GetChatItem unread mismatch chatId=chat-12 server=10"},
  };
  for (const Case& c : cases) EXPECT_EQ(app::redactLogForReport(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

class PushReportTest : public app::test::LockScreensTest {
 protected:
  // The callbacks read the fixture's members when called, so a test can change `pending`, `chat`
  // or `logPath` after construction. Several are coroutine lambdas, whose captures live in the
  // closure and not in the coroutine frame, so the closure must outlive its running task.
  PushReportTest() {
    s.pending = [this] { return pending; };
    s.clear = [this]() -> QCoro::Task<> {
      ++clears;
      // Emptied as well as counted, so a later run finds nothing to report unless the test fills
      // it again.
      pending = {};
      co_return;
    };
    s.getOrAddChat = [this](QString userId) -> QCoro::Task<PushFilterReportServices::ChatOrError> {
      calls << "chat " + userId;
      co_return chat;
    };
    s.sendChatFile = [this](QString chatId, QString path, QString caption) -> QCoro::Task<std::optional<QString>> {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      // Read during the send, so the checks do not depend on the file still existing afterwards.
      sentFile = QString::fromUtf8(f.readAll());
      calls << "file " + chatId + " " + caption;
      co_return std::nullopt;
    };
    s.sendMessage = [this](QString chatId, QString text) -> QCoro::Task<std::optional<QString>> {
      calls << "text " + chatId + " " + text;
      co_return std::nullopt;
    };
    s.logPath = [this]() -> QCoro::Task<std::optional<QString>> { co_return logPath; };
    s.supportAccountId = QStringLiteral("support-1");
    s.reportPath = dir.filePath(QStringLiteral("report.log"));
    logPath = dir.filePath(QStringLiteral("app_log.log"));
    // The local file closes at the end of the constructor, which flushes the text before a flow
    // reads it.
    QFile log(*logPath);
    log.open(QIODevice::WriteOnly);
    log.write("line one\nGET https://api.example/file?ticket=SECRET1 ok\ntoken=SECRET2\n");
  }

  void answer(const QVariant& value) {
    // The home route counts as one, so a second route is taken to be the offer. Any other route on
    // top would satisfy this wait and be popped in its place.
    ASSERT_TRUE(waitFor([this] { return navigator->routes().size() > 1; }));
    navigator->pop(value);
  }

  QTemporaryDir dir;
  PushFilterReportServices s;
  PushFilterReportServices::Pending pending{3, QStringLiteral("message: muted (src=signalr) chatId=chat-1")};
  PushFilterReportServices::ChatOrError chat{QStringLiteral("chat-support"), std::nullopt};
  std::optional<QString> logPath;
  QStringList calls;
  QString sentFile;
  int clears = 0;
};

TEST_F(PushReportTest, NothingHeldBackAsksNothing) {
  pending = {};
  // Returns without an answer only because no sheet opens.
  testing_support::runTask(app::maybeShowPushFilterReport(home, s));
  EXPECT_EQ(navigator->routes().size(), 1);
  EXPECT_EQ(clears, 0);
}

TEST_F(PushReportTest, DeclinedClearsTheReportAndSendsNothing) {
  // The task is kept, not run to its end, because it cannot finish until the test answers the
  // sheet.
  auto flow = app::maybeShowPushFilterReport(home, s);
  answer(false);
  ASSERT_TRUE(waitFor([this] { return clears == 1; }));
  // One more turn of the event loop, so that a send following the clear would show up.
  QApplication::processEvents();
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(PushReportTest, ConfirmedSendsTheCleanedLogToTheSupportChat) {
  auto flow = app::maybeShowPushFilterReport(home, s);
  // A second start while the first runs does nothing.
  testing_support::runTask(app::maybeShowPushFilterReport(home, s));
  answer(true);
  ASSERT_TRUE(waitFor([this] { return calls.size() == 2; }));
  EXPECT_EQ(calls[0], "chat support-1");
  EXPECT_TRUE(calls[1].startsWith("file chat-support Диагностика #75957: отфильтровано 3 уведомлений. Последнее — message"));
  EXPECT_EQ(clears, 1);
  EXPECT_TRUE(sentFile.contains("line one"));
  EXPECT_FALSE(sentFile.contains("SECRET1"));
  EXPECT_FALSE(sentFile.contains("SECRET2"));
  EXPECT_TRUE(sentFile.contains("https://api.example/[redacted]"));
}

TEST_F(PushReportTest, WithoutALogTheTextGoesAloneAndAFailedChatSendsNothing) {
  logPath = std::nullopt;
  auto flow = app::maybeShowPushFilterReport(home, s);
  answer(true);
  ASSERT_TRUE(waitFor([this] { return calls.size() == 2; }));
  EXPECT_TRUE(calls[1].startsWith("text chat-support Диагностика #75957"));

  calls.clear();
  // The first run cleared the report, so without a new one the second start would ask nothing.
  // That it asks again also shows that the first run no longer blocks others.
  pending = {1, std::nullopt};
  chat = {std::nullopt, QStringLiteral("no such user")};
  auto failing = app::maybeShowPushFilterReport(home, s);
  answer(true);
  ASSERT_TRUE(waitFor([this] { return !calls.isEmpty(); }));
  QApplication::processEvents();
  EXPECT_EQ(calls, QStringList{"chat support-1"});
}

// Coming back to a relocked application: the offer waits beneath nothing,
// it opens only once the lock is gone, over the screen the user unlocked to.
TEST_F(PushReportTest, TheOfferWaitsForTheUnlock) {
  // Declared before `flow`, so it outlives the task that may be waiting on it.
  UnlockGate gate;
  s.waitUntilUnlocked = [&gate] { return untilUnlocked(&gate); };
  auto* lock = new kit::PageRoute([](QWidget*) { return new QWidget; });
  kit::keepOnTop(lock);
  navigator->push(lock);
  auto flow = app::maybeShowPushFilterReport(home, s);
  // Only once the flow has reached the gate does the absence of a sheet mean anything.
  ASSERT_TRUE(waitFor([&] { return gate.waits == 1; }));
  QApplication::processEvents();
  EXPECT_EQ(navigator->routes().size(), 2) << "no sheet while locked, not even beneath the lock";
  EXPECT_EQ(navigator->current(), lock);
  // The lock goes first; left in place, it would be the second route that `answer` waits for and
  // pops.
  navigator->removeRoute(lock);
  gate.unlock();
  answer(false);
  ASSERT_TRUE(waitFor([this] { return clears == 1; }));
  EXPECT_TRUE(calls.isEmpty());
}

}  // namespace

#include "push_filter_report_test.moc"
