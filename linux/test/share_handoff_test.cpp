/*
 * Checks the path of a shared file between two processes. The second process turns its command
 * line into a JSON payload and sends it over the local socket; the instance here passes it to the
 * window, whose share receiver either emits it as an event or keeps it until the application asks.
 * Both sides run on this thread's event loop, so each wait has to keep serving events.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "host_common/share_payload.h"
#include "host_window.h"
#include "sharewell/sharewell.h"
#include "single_instance.h"

namespace {

// This process is the first instance (a host window with the real plug-ins);
// a copy of the host program, started with a file, is the second one.
class ShareHandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QFileInfo program(qEnvironmentVariable("PELORIN_HOST_PROGRAM"));
    // A program file name of its own keeps the instance key apart from other tests.
    secondProgram = program.absolutePath() + "/pelorin_chat_handoff_test";
    // QFile::copy does not overwrite, so a copy left by an aborted run would make the next line
    // fail.
    QFile::remove(secondProgram);
    ASSERT_TRUE(QFile::copy(program.absoluteFilePath(), secondProgram));
    window = std::make_unique<host::HostWindow>(engine::MakeEngineProject(L"data"), program.absolutePath().toStdString());
    ASSERT_TRUE(window->create("Pelorin Chat", QPoint(10, 10), QSize(800, 600)));
    // The name must equal the file name of the copy: the second process builds its key from its
    // own program file name.
    instance = std::make_unique<host::SingleInstance>(host::InstanceServerName("pelorin_chat_handoff_test"));
    ASSERT_NO_THROW(instance->listen());
    window->acceptHandOffs(*instance);
  }
  void TearDown() override {
    // The instance goes first, so no hand-off can be emitted towards a destroyed window.
    instance.reset();
    window.reset();
    QFile::remove(secondProgram);
  }

  QString SharedFile(const char* name) {
    const QString path = files.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("shared");
    return path;
  }
  // Starts the second instance in another working folder with a relative path.
  void StartSecond(const QString& file) {
    QProcess second;
    second.setWorkingDirectory(QFileInfo(file).absolutePath());
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // The relative name is resolved in the second process: photo.png becomes the absolute path
    // that Payload() expects. The option starts with a dash, so it is not turned into a path.
    second.start(secondProgram, {"--minimized", QFileInfo(file).fileName()});
    ASSERT_TRUE(second.waitForStarted(5000));
    // Its hand-off is served by this thread's event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 15000));
    // Zero is also the exit code when the confirmation never came, so each test checks the arrival
    // itself.
    EXPECT_EQ(second.exitCode(), 0);
  }
  engine::BinaryMessenger& application() { return window->viewController()->engine()->applicationMessenger(); }
  std::string Payload(const QString& file) {
    return host::BuildSharePayloadJson({{file.toStdString(), "image", "image/png"}});
  }

  QString secondProgram;
  QTemporaryDir files;
  std::unique_ptr<host::HostWindow> window;
  std::unique_ptr<host::SingleInstance> instance;
};

TEST_F(ShareHandOffTest, TheFileArrivesAsAnEventWhileTheApplicationListens) {
  std::vector<engine::EncodableValue> events;
  engine::EventStreamListener media(application(), sharewell::kShareMediaChannel);
  // Listening starts before the second process; otherwise the payload would be held back, as in
  // the next test.
  media.Listen(engine::EncodableValue(), [&](const engine::EncodableValue& e) { events.push_back(e); });
  const QString file = SharedFile("photo.png");
  StartSecond(file);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 5000));
  EXPECT_EQ(events, (std::vector<engine::EncodableValue>{engine::EncodableValue(Payload(file))}));
}

TEST_F(ShareHandOffTest, WithoutAListenerTheFileWaitsForGetInitialMedia) {
  const QString file = SharedFile("later.png");
  StartSecond(file);
  engine::MethodChannel methods(application(), sharewell::kShareReceiverChannel);
  engine::EncodableValue initial;
  bool answered = false;
  // A null answer sets answered too, so the call is repeated until a value comes.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    methods.InvokeMethod("getInitialMedia", engine::EncodableValue(),
                         std::make_unique<engine::MethodResultFunctions>(
                             [&](const engine::EncodableValue& v) { initial = v, answered = true; }, nullptr, nullptr));
    QTest::qWait(20);
    return answered && !initial.IsNull();
  }, 5000));
  EXPECT_EQ(initial, engine::EncodableValue(Payload(file)));
}

}  // namespace
