// The media services the chat screen uses while their subsystem is not
// built: the recording session's errors and start, the camera answering
// none, and the desktop file drop target.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QMimeData>
#include <QUrl>

#include "app_ui_kit/panels.h"
#include "chat_screen_harness.h"
#include "fake_recording_session.h"
#include "services/media/file_drop_target.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::runTask;
using Kind = VoiceRecorderError::Kind;

// Gives each test its own fake clock. The destructor clears newSession, which is static, so a
// session installed by one test does not reach the next.
class MediaPorts : public ::testing::Test {
 protected:
  // Widgets cannot be created without a QApplication, so one is set up before the first test runs.
  static void SetUpTestSuite() { test::ensureWidgetsApp(); }
  ~MediaPorts() override { AudioRecorderService::newSession = nullptr; }
  testing_support::FakeClock clock;
};

TEST_F(MediaPorts, RecorderErrorsInTheirTextForm) {
  // The cause appears in the text only when one is given, and what() has the same form as
  // toString().
  EXPECT_EQ(VoiceRecorderError(Kind::permissionDenied).toString(), "VoiceRecorderError(permissionDenied)");
  EXPECT_EQ(VoiceRecorderError(Kind::startFailed, "no device").toString(),
            "VoiceRecorderError(startFailed, cause: no device)");
  EXPECT_EQ(VoiceRecorderError(Kind::stopFailed).toString(), "VoiceRecorderError(stopFailed)");
  EXPECT_STREQ(VoiceRecorderError(Kind::alreadyStopped).what(), "VoiceRecorderError(alreadyStopped)");
}

TEST_F(MediaPorts, ASessionStartsReportsElapsedStepsAndStopsOnce) {
  auto session = std::make_shared<test::FakeRecordingSession>(clock);
  // startRecordingSession() gets its session from this hook, so the test holds the very object
  // that is started and can listen to it beforehand.
  AudioRecorderService::newSession = [session] { return session; };
  QList<qint64> elapsed;
  QObject::connect(session.get(), &kit::RecordingSession::elapsedChanged,
                   [&elapsed](std::chrono::milliseconds e) { elapsed << e.count(); });
  std::shared_ptr<kit::RecordingSession> started = runTask(startRecordingSession());
  EXPECT_EQ(started, session);
  clock.advance(300ms);
  // Advancing by 300 ms gives reports 100 ms apart, and the list also opens with a report of 0.
  EXPECT_EQ(elapsed, (QList<qint64>{0, 100, 200, 300}));
  EXPECT_EQ(runTask(session->stop()).duration, 300ms);
  // EXPECT_THROW checks only the type of an exception, so the kind is read in a catch.
  try {
    runTask(session->stop());
    FAIL() << "a second stop went through";
  } catch (const VoiceRecorderError& e) {
    EXPECT_EQ(e.kind(), Kind::alreadyStopped);
  }
}

TEST_F(MediaPorts, StartAndStopFailuresPassToTheCaller) {
  for (const Kind kind : {Kind::permissionDenied, Kind::startFailed}) {
    // A fresh session for each kind, so that the failure set for one does not carry over to the
    // other.
    auto session = std::make_shared<test::FakeRecordingSession>(clock);
    session->startFails = kind;
    AudioRecorderService::newSession = [session] { return session; };
    try {
      runTask(startRecordingSession());
      FAIL() << VoiceRecorderError::kindName(kind);
    } catch (const VoiceRecorderError& e) {
      EXPECT_EQ(e.kind(), kind);
    }
  }
  auto failing = std::make_shared<test::FakeRecordingSession>(clock);
  failing->stopFails = Kind::stopFailed;
  AudioRecorderService::newSession = [failing] { return failing; };
  // The start has to succeed: an exception here would escape and fail the test, so the one
  // expected next comes from stop().
  runTask(startRecordingSession());
  EXPECT_THROW(runTask(failing->stop()), VoiceRecorderError);
  // No recorder installed: the start fails.
  AudioRecorderService::newSession = nullptr;
  EXPECT_THROW(runTask(startRecordingSession()), VoiceRecorderError);
}

TEST_F(MediaPorts, TheDropTargetShowsItsHintForFilesAndHandsOverTheirPaths) {
  QStringList dropped;
  auto* child = new QWidget();
  FileDropTarget target(child, [&dropped](const QStringList& p) { dropped = p; }, "Drop to attach the file");
  target.resize(400, 300);
  target.show();
  QMimeData files;
  // The web address stands between two local files, so the drop shows both that it is left out and
  // that the others keep their order.
  files.setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl("https://example.com/x"), QUrl::fromLocalFile("/tmp/b.pdf")});
  QMimeData text;
  text.setText("not a file");

  QDragEnterEvent enterText(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // sendEvent() delivers the event before it returns, so the hint can be checked on the next line
  // without running an event loop.
  QApplication::sendEvent(&target, &enterText);
  EXPECT_FALSE(target.hintShown());
  EXPECT_FALSE(enterText.isAccepted());

  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  EXPECT_TRUE(target.hintShown());
  QDragLeaveEvent leave;
  QApplication::sendEvent(&target, &leave);
  EXPECT_FALSE(target.hintShown());

  // The leave ended the first drag, so the target is entered again. The hint is then up when the
  // drop comes, and the drop itself has to hide it.
  QApplication::sendEvent(&target, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
  EXPECT_FALSE(target.hintShown());
  EXPECT_EQ(dropped, (QStringList{"/tmp/a.png", "/tmp/b.pdf"}));
  // The target lays the child out over its whole area, here 400 by 300.
  EXPECT_EQ(child->geometry(), target.rect());
}

TEST_F(MediaPorts, TheDropTargetHandsOverFilesAndFoldersAndItsHintFollowsAResize) {
  QTemporaryDir dir;
  QStringList items;
  // Deliberately not in alphabetical order. With the folder inserted at index 1 the list is b.txt,
  // folder, a.png, c, so sorting or grouping the folders would fail the final comparison.
  for (const char* name : {"b.txt", "a.png", "c"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    items << f.fileName();
  }
  QDir(dir.path()).mkdir("folder");
  items.insert(1, dir.filePath("folder"));
  QList<QUrl> urls;
  for (const QString& p : items) urls << QUrl::fromLocalFile(p);
  QMimeData data;
  data.setUrls(urls);

  QStringList dropped;
  // Counts the calls, so that one call for each of the four items would be told apart from a
  // single call with the whole list.
  int drops = 0;
  QWidget window;
  auto* target = new FileDropTarget(new QWidget(), [&](const QStringList& p) { dropped = p;
    ++drops;
  }, "Drop", kit::Icon::file, 56, &window);
  target->setGeometry(20, 30, 300, 200);
  window.resize(600, 400);
  window.show();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  auto* hint = target->findChild<kit::FileDropHintOverlay*>();
  ASSERT_NE(hint, nullptr);
  // The hint's geometry is in the target's coordinates. It therefore starts at 0,0 although the
  // target itself sits at 20,30 in the window.
  EXPECT_EQ(hint->geometry(), target->rect());
  // The window and the target grow during the drag: the next move covers the new box.
  target->setGeometry(10, 10, 500, 320);
  QDragMoveEvent move(QPoint(200, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  EXPECT_TRUE(target->hintShown());
  EXPECT_EQ(hint->geometry(), QRect(0, 0, 500, 320));
  QDropEvent drop(QPointF(200, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_FALSE(target->hintShown());
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(dropped, items);  // three files and a folder, unchanged and in order
}

}  // namespace
}  // namespace app
