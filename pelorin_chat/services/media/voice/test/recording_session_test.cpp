// The recording session over a scripted recorder on the fake clock: the
// elapsed and amplitude streams, the level table, the state table and its
// failures, and the permission question.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "services/media/voice/recording_session.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Kind = VoiceRecorderError::Kind;
using testing_support::runTask;

// A recorder that does what the test says and notes what it was asked.
class ScriptedRecorder : public AudioRecorderPlatform {
 public:
  // The defaults describe a recording that succeeds; a test overrides the one field its failure
  // needs.
  struct Script {
    std::optional<bool> permission = true;  // none: the question throws
    std::optional<QString> startThrows;
    std::optional<QString> stopThrows;
    QByteArray writes = "m4a bytes";  // written to the path on start
    bool answersPath = true;
  };
  // The log belongs to the test, so it can still be read once the session owns the recorder.
  ScriptedRecorder(Script script, QStringList& log) : _script(std::move(script)), _log(log) {}

  QCoro::Task<bool> hasPermission() override {
    _log << "hasPermission";
    // Thrown inside a coroutine, so it reaches the caller through the awaited task, as do the
    // failures of start and stop.
    if (!_script.permission) throw std::runtime_error("no answer");
    co_return *_script.permission;
  }
  QCoro::Task<> start(RecordConfig config, QString path) override {
    // Noted before the scripted failure, so a start that throws still appears in the log. Just the
    // file name is kept, because the temporary directory differs from run to run.
    _log << "start " + QFileInfo(path).fileName();
    if (_script.startThrows) throw std::runtime_error(_script.startThrows->toStdString());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // With empty bytes the open above still creates the file, which gives the zero-byte recording
    // of the stop failures.
    file.write(_script.writes);
    _path = path;
    co_return;
  }
  QCoro::Task<std::optional<QString>> stop() override {
    _log << "stop";
    if (_script.stopThrows) throw std::runtime_error(_script.stopThrows->toStdString());
    co_return _script.answersPath ? std::optional<QString>(_path) : std::nullopt;
  }
  // Leaves the file alone, so when it disappears after a cancel the session has deleted it.
  QCoro::Task<> cancel() override {
    _log << "cancel";
    co_return;
  }
  QCoro::Task<> dispose() override {
    _log << "dispose";
    co_return;
  }
  void setLevelInterval(std::chrono::milliseconds interval) override {
    _log << QStringLiteral("levels every %1 ms").arg(interval.count());
  }
  void level(double db) { emit levelChanged(db); }

 private:
  Script _script;
  QStringList& _log;
  QString _path;
};

// A session with listeners attached before start, as the recording strip attaches them.
struct Recording {
  // A fixed start time makes the file name predictable: the milliseconds 1767000000123 are the
  // number in path().
  testing_support::FakeClock clock{QDateTime::fromMSecsSinceEpoch(1'767'000'000'123)};
  QTemporaryDir dir;
  QStringList log;
  // Borrowed: the session owns the recorder, and this pointer is for sending levels.
  ScriptedRecorder* recorder = nullptr;
  // Declared after the clock, directory and log it uses, so this reference to it is released
  // before they are destroyed.
  std::shared_ptr<VoiceRecordingSession> session;
  QList<qint64> elapsed;
  QList<double> amplitudes;
  QStringList ends;

  explicit Recording(ScriptedRecorder::Script script = {}) {
    auto owned = std::make_unique<ScriptedRecorder>(std::move(script), log);
    recorder = owned.get();
    session = std::make_shared<VoiceRecordingSession>(std::move(owned), clock, [this] { return dir.path(); });
    QObject::connect(session.get(), &kit::RecordingSession::elapsedChanged,
                     [this](std::chrono::milliseconds e) { elapsed << e.count(); });
    QObject::connect(session.get(), &kit::RecordingSession::amplitude, [this](double a) { amplitudes << a; });
    QObject::connect(session.get(), &RecordingSession::elapsedEnded, [this] { ends << "elapsed"; });
    QObject::connect(session.get(), &RecordingSession::amplitudeEnded, [this] { ends << "amplitude"; });
  }
  QString path() const { return dir.path() + "/voice_1767000000123.m4a"; }
};

// Runs something expected to fail and returns the error's kind, with its cause if asked for. When
// nothing is thrown the returned startFailed is a filler; the added failure fails the test even
// where that kind was expected. Other exceptions pass through.
Kind kindOf(const std::function<void()>& run, std::optional<QString>* cause = nullptr) {
  try {
    run();
  } catch (const VoiceRecorderError& e) {
    if (cause) *cause = e.cause();
    return e.kind();
  }
  ADD_FAILURE() << "no VoiceRecorderError";
  return Kind::startFailed;
}

class RecordingSessionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::ensureCoreApp(); }
};

TEST_F(RecordingSessionTest, LevelsMapLinearlyInDecibelsFromMinus45To0) {
  const double inf = std::numeric_limits<double>::infinity();
  // The scale is (db + 45) / 45 held between 0 and 1: -9 gives 36 / 45 = 0.8, -22.5 gives 0.5, and
  // 3.5 is cut to 1. NaN has its own row because it compares false with both limits.
  const struct {
    double db;
    double amplitude;
  } table[] = {{-45, 0.0}, {-60, 0.0}, {-inf, 0.0}, {std::nan(""), 0.0}, {0, 1.0},
               {3.5, 1.0},  {inf, 1.0}, {-9, 0.8},   {-22.5, 0.5}};
  for (const auto& row : table) EXPECT_DOUBLE_EQ(amplitudeOfLevel(row.db), row.amplitude) << row.db;
}

TEST_F(RecordingSessionTest, AListenerBeforeStartGetsZeroThenClockTimeEvery100ms) {
  Recording r;
  runTask(r.session->start());
  // Zero is sent during start itself, before the clock moves, so a listener has to be connected by
  // then.
  EXPECT_EQ(r.elapsed, QList<qint64>{0});
  r.clock.advance(300ms);
  EXPECT_EQ(r.elapsed, (QList<qint64>{0, 100, 200, 300}));
  // Between ticks the elapsed time is read from the clock.
  r.clock.advance(30ms);
  EXPECT_EQ(r.session->currentElapsed(), 330ms);
  r.recorder->level(-9);
  r.recorder->level(-std::numeric_limits<double>::infinity());
  EXPECT_EQ(r.amplitudes, (QList<double>{0.8, 0.0}));
  // Permission is asked before the start, and the level interval is set after it.
  EXPECT_EQ(r.log, (QStringList{"hasPermission", "start voice_1767000000123.m4a", "levels every 100 ms"}));
  const kit::RecordingResult result = runTask(r.session->stop());
  EXPECT_EQ(result.filePath, r.path());
  // Taken from the clock, not from the last tick, which was at 300 ms.
  EXPECT_EQ(result.duration, 330ms);
  // Nothing reaches the streams after the stop; both ended, elapsed first.
  r.clock.advance(500ms);
  // The recorder still exists after the stop, so a late level can be sent; the session has to drop
  // it.
  r.recorder->level(0);
  EXPECT_EQ(r.elapsed.size(), 4);
  EXPECT_EQ(r.amplitudes.size(), 2);
  EXPECT_EQ(r.ends, (QStringList{"elapsed", "amplitude"}));
}

TEST_F(RecordingSessionTest, StopTwiceFailsAlreadyStoppedAndCancelAfterStopKeepsTheFile) {
  Recording r;
  runTask(r.session->start());
  runTask(r.session->stop());
  EXPECT_EQ(kindOf([&] { runTask(r.session->stop()); }), Kind::alreadyStopped);
  runTask(r.session->cancelRecording());
  runTask(r.session->cancelRecording());
  EXPECT_TRUE(QFile::exists(r.path()));
  // The second stop and both cancels were answered by the session without reaching the recorder.
  EXPECT_EQ(r.log.count("stop"), 1);
  EXPECT_EQ(r.log.count("cancel"), 0);
}

TEST_F(RecordingSessionTest, CancelWhileRecordingDeletesTheFileOnceAndEndsTheStreams) {
  Recording r;
  runTask(r.session->start());
  // Must hold first, or the missing file after the cancel would prove nothing.
  ASSERT_TRUE(QFile::exists(r.path()));
  runTask(r.session->cancelRecording());
  runTask(r.session->cancelRecording());
  EXPECT_FALSE(QFile::exists(r.path()));
  EXPECT_EQ(r.log.count("cancel"), 1);
  EXPECT_EQ(r.ends, (QStringList{"elapsed", "amplitude"}));
  EXPECT_EQ(kindOf([&] { runTask(r.session->stop()); }), Kind::alreadyStopped);
  // The composer's void cancel on a cancelled session changes nothing either.
  r.session->cancel();
  EXPECT_EQ(r.log.count("cancel"), 1);
}

TEST_F(RecordingSessionTest, StopFailures) {
  {  // a zero-byte output: stopFailed without cause, the file left where it is
    Recording r({.writes = QByteArray()});
    runTask(r.session->start());
    // The preset value shows that the error really carried no cause, as kindOf overwrites it when
    // it catches one.
    std::optional<QString> cause = QStringLiteral("unset");
    EXPECT_EQ(kindOf([&] { runTask(r.session->stop()); }, &cause), Kind::stopFailed);
    EXPECT_FALSE(cause);
    EXPECT_TRUE(QFile::exists(r.path()));
    EXPECT_EQ(r.ends, (QStringList{"elapsed", "amplitude"}));
  }
  {  // the recorder's stop fails: stopFailed with its cause, disposed
    Recording r({.stopThrows = QStringLiteral("encoder died")});
    runTask(r.session->start());
    std::optional<QString> cause;
    EXPECT_EQ(kindOf([&] { runTask(r.session->stop()); }, &cause), Kind::stopFailed);
    EXPECT_EQ(cause, "encoder died");
    EXPECT_EQ(r.log.last(), "dispose");
    EXPECT_EQ(r.ends, (QStringList{"elapsed", "amplitude"}));
  }
  {  // no path from the recorder: the session's own path holds the recording
    Recording r({.answersPath = false});
    runTask(r.session->start());
    EXPECT_EQ(runTask(r.session->stop()).filePath, r.path());
  }
}

TEST_F(RecordingSessionTest, StartFailures) {
  {  // no permission: permissionDenied without cause, both streams ended for early listeners
    Recording r({.permission = false});
    std::optional<QString> cause = QStringLiteral("unset");
    EXPECT_EQ(kindOf([&] { runTask(r.session->start()); }, &cause), Kind::permissionDenied);
    EXPECT_FALSE(cause);
    EXPECT_EQ(r.ends, (QStringList{"elapsed", "amplitude"}));
    // The first zero comes after the permission, so a refused start sends no elapsed value, and
    // the recorder's start is not called.
    EXPECT_TRUE(r.elapsed.isEmpty());
    EXPECT_EQ(r.log, (QStringList{"hasPermission", "dispose"}));
  }
  {  // the recorder's start fails: startFailed with its cause; a later cancel deletes nothing
    Recording r({.startThrows = QStringLiteral("device busy")});
    std::optional<QString> cause;
    EXPECT_EQ(kindOf([&] { runTask(r.session->start()); }, &cause), Kind::startFailed);
    EXPECT_EQ(cause, "device busy");
    EXPECT_EQ(r.ends, (QStringList{"elapsed", "amplitude"}));
    EXPECT_EQ(r.session->filePath(), std::nullopt);
    runTask(r.session->cancelRecording());
    // The cancel after a failed start still reaches the recorder, and dispose comes a second time,
    // so a recorder has to accept both in that state.
    EXPECT_EQ(r.log, (QStringList{"hasPermission", "start voice_1767000000123.m4a", "dispose", "cancel", "dispose"}));
    // No tick may be left running on the clock.
    EXPECT_EQ(r.clock.pendingTimers(), 0u);
  }
}

TEST_F(RecordingSessionTest, ThePermissionQuestionAlwaysDisposesItsRecorder) {
  // The empty answer is the script's throwing case: dispose has to follow the exception as well.
  for (const std::optional<bool> answer : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
    QStringList log;
    const AudioRecorderFactory factory = [&log, answer] {
      return std::make_unique<ScriptedRecorder>(ScriptedRecorder::Script{.permission = answer}, log);
    };
    if (answer) {
      EXPECT_EQ(runTask(recorderHasPermission(factory)), *answer);
    } else {
      EXPECT_THROW(runTask(recorderHasPermission(factory)), std::runtime_error);
    }
    EXPECT_EQ(log, (QStringList{"hasPermission", "dispose"}));
  }
}

TEST_F(RecordingSessionTest, TheInstalledServiceMakesSessionsOverTheFactory) {
  testing_support::FakeClock clock;
  QTemporaryDir dir;
  QStringList log;
  // The lambdas refer to this test's log and directory, while the installed functions are stored
  // globally; the resets to nullptr at the end keep them from being called after those locals are
  // gone.
  installVoiceRecorder([&log] { return std::make_unique<ScriptedRecorder>(ScriptedRecorder::Script{}, log); }, clock,
                       [&dir] { return dir.path(); });
  std::shared_ptr<kit::RecordingSession> session = runTask(startRecordingSession());
  EXPECT_TRUE(runTask(AudioRecorderService::hasPermission()));
  const kit::RecordingResult result = runTask(session->stop());
  // No start time is given to this clock, so the number in the name is left out of the comparison.
  EXPECT_TRUE(result.filePath.startsWith(dir.path() + "/voice_")) << result.filePath.toStdString();
  AudioRecorderService::newSession = nullptr;
  AudioRecorderService::hasPermission = nullptr;
}

}  // namespace
}  // namespace app
