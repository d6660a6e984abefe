// The outbox against killed processes: a child runs the real AppController
// against the devserver and sends texts, replies, edits and forwards, several
// at a time, with the retries of what an earlier run left unsent beside them;
// it is killed (SIGKILL) at a moment drawn uniformly over its run, started
// again over the same files, and after every kill what it had handed off and
// reported accepted is compared with its saved files and with what the server
// holds. No accepted message may be lost (neither on the server nor saved as
// unsent), none handed off may reach the server twice, and the chat opened at
// each start shows no message twice (the realtime echo of own messages is
// on); after a last run that only retries, every accepted message is on the
// server exactly once.
//
// ctest runs 100 kills; by hand: app_outbox_kill_tests --kills=1000 [--seed=N].

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "data/app_repository/app_repository.h"
#include "state/app_controller/devserver_test/devserver_session.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using devtest::await;

// A count argument of the test binary ("--kills=N"), else the default.
long argument(const std::string& name, long fallback) {
  for (const std::string& arg : ::testing::internal::GetArgvs()) {
    if (arg.rfind("--" + name + "=", 0) == 0) return std::stol(arg.substr(name.size() + 3));
  }
  return fallback;
}

// Whether the stopped process holds a file of the folder open for writing
// (a save in progress).
bool writingInto(qint64 pid, const QString& folder) {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
    if (!QFileInfo(fds.filePath(fd)).symLinkTarget().startsWith(folder)) continue;
    QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
    if (!info.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : info.readAll().split('\n')) {
      if (line.startsWith("flags:") && (line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE) != O_RDONLY) return true;
    }
  }
  return false;
}

struct Figures {
  int kills = 0;
  int killedBeforeReady = 0;
  int killedInSave = 0;
  int killedBetweenRequestAndReply = 0;
  int reopened = 0;  // starts that showed the chat's rows
  int withEcho = 0;  // starts whose realtime socket came up
  std::set<QString> lost;
  std::set<QString> duplicated;
  std::set<QString> doubledRows;
};

class OutboxKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    settings = installation.registerServices(QStringLiteral("outbox-kill"));
    ASSERT_TRUE(settings) << "devserver port file";
    session = installation.signIn(QStringLiteral("fx-alice"));
    const vcapp::GetOrAddChatResponse chat = await(registry::get<vcapp::VcAppApi>().getOrAddChat(QStringLiteral("bob")));
    ASSERT_TRUE(chat.chat && chat.chat->id);
    chatId = *chat.chat->id;
    const QStringList hostAndScope = settings->apiHost.split(QStringLiteral("/__scope/"));
    controlHost = hostAndScope.value(0);
    scope = hostAndScope.value(1);
  }
  void TearDown() override { registry::reset(); }

  QJsonValue control(const QString& action, const QString& query, const std::optional<QJsonArray>& post) {
    QNetworkRequest request{QUrl(QStringLiteral("https://%1/__control/%2?scope=%3%4").arg(controlHost, action, scope, query))};
    request.setSslConfiguration(devtest::testCaSsl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(post ? nam.post(request, QJsonDocument(*post).toJson()) : nam.get(request));
    devtest::spinUntil([&reply] { return reply->isFinished(); });
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << action.toStdString();
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    return answer.isArray() ? QJsonValue(answer.array()) : QJsonValue(answer.object());
  }

  QString childLog() const { return QDir(logs.path()).filePath(QStringLiteral("child.log")); }
  // The end of the last child's log (its error output), for a failure's message.
  QString childLogEnd() const {
    QFile log(childLog());
    if (!log.open(QIODevice::ReadOnly)) return QStringLiteral("(no child log)");
    const QByteArray text = log.readAll();
    return QString::fromUtf8(text.right(8192));
  }

  QStringList childArguments(int round) const {
    return {profile.path(), settings->apiHost, settings->caFile, session, chatId, QString::number(round)};
  }

  // Takes the child's report lines.
  void readReports(QProcess& child, int round, Figures& figures) {
    while (child.canReadLine()) {
      const QString line = QString::fromUtf8(child.readLine()).trimmed();
      const QString kind = line.section(u' ', 0, 0);
      const QString id = line.section(u' ', 1, 1);
      const QString text = line.section(u' ', 2);
      if (kind == QLatin1String("row")) {
        if (++rows[line.section(u' ', 1)] == 2) {
          figures.doubledRows.insert(line.section(u' ', 1));
          ADD_FAILURE() << "round " << round << ": shown twice after the start: " << line.toStdString();
        }
      } else if (kind == QLatin1String("rows")) {
        rows.clear();
        ++figures.reopened;
      } else if (line == QLatin1String("socket connected")) {
        ++figures.withEcho;
      } else if (kind == QLatin1String("handoff")) {
        handedOff.insert(line.section(u' ', 1));
      } else if (kind == QLatin1String("ready")) ready = true;
      else if (kind == QLatin1String("request")) inFlight.insert(id);
      else if (kind == QLatin1String("reply")) inFlight.erase(id);
      else if (kind == QLatin1String("accepted")) accepted[id] = text;
      else if (kind == QLatin1String("edited")) edits[id] = text;
    }
  }

  // One run, killed `killAfterMs` after its start (or, when none is given,
  // once it is ready); gives the time it took to be ready, if it was.
  std::optional<qint64> killedRun(int round, std::optional<int> killAfterMs, Figures& figures) {
    QProcess child;
    // The child's log stays out of the test's output (and out of the
    // profile, whose open files tell a save in progress).
    child.setStandardErrorFile(childLog());
    ready = false;
    inFlight.clear();
    // A start killed while it listed its rows leaves part of the list: each start's rows are its own.
    rows.clear();
    child.start(QStringLiteral(OUTBOX_KILL_CHILD), childArguments(round) << QStringLiteral("--slow-disk"));
    EXPECT_TRUE(child.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    std::optional<qint64> readyAfter;
    while (killAfterMs ? timer.elapsed() < *killAfterMs : !ready) {
      if (child.state() != QProcess::Running) {
        QFile log(childLog());
        log.open(QIODevice::ReadOnly);
        ADD_FAILURE() << "the child ended by itself in round " << round << "; its log ends:\n"
                      << log.readAll().right(4000).toStdString();
        return std::nullopt;
      }
      child.waitForReadyRead(5);
      readReports(child, round, figures);
      if (ready && !readyAfter) readyAfter = timer.elapsed();
    }
    ::kill(pid_t(child.processId()), SIGSTOP);
    const bool inSave = writingInto(child.processId(), profile.path());
    while (child.waitForReadyRead(20)) {
    }
    readReports(child, round, figures);
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    ++figures.kills;
    figures.killedBeforeReady += !ready;
    figures.killedInSave += inSave;
    figures.killedBetweenRequestAndReply += !inFlight.empty();
    return readyAfter;
  }

  // What the server holds for each accepted message and edit, against the
  // saved files.
  void compare(int round, Figures& figures, bool drained) {
    const MessagesFileContent saved = AppRepository::readMessagesFile(QDir(profile.path()).filePath(AppRepository::kMessagesFileName));
    ASSERT_FALSE(saved.unreadable) << "round " << round;
    ASSERT_EQ(saved.droppedEntries, 0) << "round " << round;
    QFile preferences(QDir(profile.path()).filePath(QStringLiteral("preferences.json")));
    if (preferences.open(QIODevice::ReadOnly)) {
      ASSERT_TRUE(QJsonDocument::fromJson(preferences.readAll()).isObject()) << "round " << round;
    }
    std::map<QString, QString> savedLocal;   // local id -> text
    std::map<QString, QString> savedServer;  // server id -> text
    for (const ChatMessage& m : saved.messages.value_or(QList<ChatMessage>())) {
      (m.isLocal() ? savedLocal : savedServer)[m->id] = m->text;
    }
    std::map<QString, int> byUid;
    std::map<QString, int> byText;
    std::map<QString, QString> serverText;
    for (const QJsonValue& value : control(QStringLiteral("chat-messages"), QStringLiteral("&chat=") + chatId, {}).toArray()) {
      const QJsonObject m = value.toObject();
      if (!m.value("uid").isNull()) ++byUid[m.value("uid").toString()];
      ++byText[m.value("text").toString()];
      serverText[m.value("id").toString()] = m.value("text").toString();
    }
    for (const QString& text : handedOff) {
      if (byText[text] > 1 || byText[text + QStringLiteral(" edited")] > 1) {
        if (figures.duplicated.insert(text).second) {
          ADD_FAILURE() << "round " << round << ": handed off once, on the server " << byText[text] << " times: "
                        << text.toStdString();
        }
      }
    }
    for (const auto& [localId, text] : accepted) {
      const int copies = byUid[localId];
      if (copies > 1) {
        figures.duplicated.insert(localId);
        ADD_FAILURE() << "round " << round << ": on the server " << copies << " times: " << text.toStdString();
      }
      const bool kept = copies >= 1 || (!drained && savedLocal.count(localId));
      if (!kept) {
        figures.lost.insert(localId);
        ADD_FAILURE() << "round " << round << ": lost " << localId.toStdString() << " " << text.toStdString();
      }
    }
    for (const auto& [id, text] : edits) {
      const bool onServer = serverText[id] == text;
      const bool savedOld = savedServer.count(id) && savedServer[id] != text;
      if (!onServer || savedOld) {
        figures.lost.insert(id);
        ADD_FAILURE() << "round " << round << ": edit lost " << id.toStdString() << " " << text.toStdString();
      }
    }
    if (drained) {
      for (const auto& [localId, text] : savedLocal) {
        if (accepted.count(localId)) ADD_FAILURE() << "still unsent after the retries: " << text.toStdString();
      }
    }
  }

  devtest::SignInInstallation installation;
  std::shared_ptr<ServerSettings> settings;
  QNetworkAccessManager& nam = installation.nam;
  QString session;
  QString chatId;
  QString controlHost;
  QString scope;
  QTemporaryDir profile;
  QTemporaryDir logs;

  bool ready = false;
  std::set<QString> inFlight;
  std::map<QString, QString> accepted;  // local id -> text
  std::map<QString, QString> edits;     // message id -> accepted text
  std::set<QString> handedOff;          // texts about to be sent
  std::map<QString, int> rows;          // the rows of the chat the running start showed
};

TEST_F(OutboxKillTest, NoAcceptedMessageIsLostOrSentTwiceAcrossKills) {
  const int kills = int(argument("kills", 100));
  const long seed = argument("seed", long(std::random_device{}()));
  std::mt19937 random{std::mt19937::result_type(seed)};
  // Every send and edit is held a little by the server, so that kills land
  // between requests and their replies.
  QJsonArray holds;
  for (const char* operation : {"SendChatMessage", "ReplyChatMessage", "ForwardChatMessage", "UpdateChatMessage"}) {
    holds.append(QJsonObject{{"operation", operation}, {"times", 1000000}, {"delayMs", 15}});
  }
  control(QStringLiteral("script"), QString(), holds);

  Figures figures;
  QElapsedTimer timer;
  timer.start();
  // The first three runs are killed as soon as they are ready: the median of
  // their start-up times, which load stretches, sets the length of the runs
  // (start-up, the retries, then the stream) over which the later kill
  // moments are drawn. One start slowed by a burst of load elsewhere would
  // otherwise stretch every later run.
  constexpr int kReadyRuns = 3;
  std::vector<qint64> startUps;
  for (int round = 0; round < kReadyRuns; ++round) {
    const std::optional<qint64> startUp = killedRun(round, std::nullopt, figures);
    ASSERT_TRUE(startUp) << "round " << round;
    startUps.push_back(*startUp);
    compare(round, figures, false);
    if (HasFatalFailure()) return;
  }
  std::sort(startUps.begin(), startUps.end());
  const int runMs = int(argument("run-ms", long(2 * startUps[kReadyRuns / 2] + 600)));
  std::uniform_int_distribution<int> moment(0, runMs - 1);
  for (int round = kReadyRuns; round < kills; ++round) {
    killedRun(round, moment(random), figures);
    if (HasFailure() && figures.lost.empty() && figures.duplicated.empty() && figures.doubledRows.empty()) return;
    compare(round, figures, false);
    if (HasFatalFailure()) return;
    if (figures.lost.size() + figures.duplicated.size() + figures.doubledRows.size() > 5) break;
  }
  // A last, whole run only retries what is still unsent.
  QProcess drain;
  rows.clear();
  drain.setStandardErrorFile(childLog());
  drain.start(QStringLiteral(OUTBOX_KILL_CHILD), childArguments(kills) << QStringLiteral("--drain"));
  ASSERT_TRUE(drain.waitForFinished(60000));
  readReports(drain, kills, figures);
  ASSERT_EQ(drain.exitCode(), 0) << childLogEnd().toStdString();
  compare(kills, figures, true);

  const double seconds = double(timer.elapsed()) / 1000.0;
  std::printf("kills=%d run_ms=%d handed_off=%zu accepted=%zu edits=%zu lost=%zu duplicated=%zu reopened=%d "
              "with_echo=%d doubled_rows=%zu killed_before_ready=%d killed_in_save=%d "
              "killed_between_request_and_reply=%d seconds=%.1f seed=%ld\n",
              figures.kills, runMs, handedOff.size(), accepted.size(), edits.size(), figures.lost.size(),
              figures.duplicated.size(), figures.reopened, figures.withEcho, figures.doubledRows.size(),
              figures.killedBeforeReady, figures.killedInSave, figures.killedBetweenRequestAndReply, seconds, seed);
  EXPECT_EQ(figures.lost.size(), 0u) << "seed " << seed;
  EXPECT_EQ(figures.duplicated.size(), 0u) << "seed " << seed;
  EXPECT_EQ(figures.doubledRows.size(), 0u) << "seed " << seed;
  EXPECT_GT(figures.reopened, kills / 2);
  EXPECT_GT(figures.withEcho, kills / 2);
  // The moments did reach the windows that matter.
  EXPECT_GT(figures.killedInSave, 0);
  EXPECT_GT(figures.killedBetweenRequestAndReply, 0);
  EXPECT_GE(accepted.size(), size_t(kills));
}

}  // namespace
}  // namespace app
