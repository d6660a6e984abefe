#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <dlfcn.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the real host program offscreen, with its own runtime folder so that
// its single-instance key does not meet a program the developer is running.
class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.isValid());
    env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("TMPDIR", runtime.path());
  }
  std::unique_ptr<QProcess> start(const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(qEnvironmentVariable("PELORIN_HOST_PROGRAM"), args);
    return process;
  }
  static bool waitForOutput(QProcess& process, const QByteArray& text, QByteArray& seen, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      if (seen.contains(text)) return true;
      process.waitForReadyRead(200);
      seen += process.readAll();
    }
    return seen.contains(text);
  }
  QTemporaryDir runtime;
  QProcessEnvironment env;
};

// The application library beside the program names only its entry point to
// the dynamic linker; the static libraries inside it keep their symbols to
// themselves (their tables were megabytes of every running program).
TEST(ApplicationLibrary, OffersItsEntryPointAndNoneOfItsLibrariesSymbols) {
  const QString library = QFileInfo(qEnvironmentVariable("PELORIN_HOST_PROGRAM")).absolutePath() + "/data/app.so";
  void* app = dlopen(QFile::encodeName(library).constData(), RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(app, nullptr) << dlerror();
  EXPECT_NE(dlsym(app, "pelorin_app_main"), nullptr);
  // app::ChatMessage::compareTimeline, from the models library.
  EXPECT_EQ(dlsym(app, "_ZN3app11ChatMessage15compareTimelineERKS0_S2_"), nullptr);
  // engine::MakeEngineProject, from the engine library the host links too.
  EXPECT_EQ(dlsym(app, "_ZN6engine17MakeEngineProjectERKNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEEE"), nullptr);
}

TEST_F(HostProgram, SecondStartHandsOverAndExitsZero) {
  auto first = start({});
  QByteArray firstOutput;
  ASSERT_TRUE(waitForOutput(*first, "first frame; window shown", firstOutput)) << firstOutput.toStdString();

  auto second = start({"pelorin://chat/42"});
  ASSERT_TRUE(second->waitForFinished(10000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(second->readAll().contains("handed over to the running instance"));
  EXPECT_TRUE(waitForOutput(*first, "brought to front by a second start", firstOutput)) << firstOutput.toStdString();
  // The link went through the deep-link plug-in to the application's dispatcher.
  EXPECT_TRUE(waitForOutput(*first, "[Linkwell] a second start handed over a link", firstOutput));
  EXPECT_TRUE(waitForOutput(*first, "chat link | chatId=42", firstOutput)) << firstOutput.toStdString();

  first->terminate();
  first->waitForFinished(5000);
}

// Stopped by a termination signal (a session ending, a test stopping it), the
// program quits through its event loop, as when its window closes: the
// application's shutdown then writes what is pending. It was killed outright.
TEST_F(HostProgram, ATerminationSignalQuitsThroughTheEventLoop) {
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    auto program = start({});
    QByteArray output;
    ASSERT_TRUE(waitForOutput(*program, "first frame; window shown", output)) << output.toStdString();
    ASSERT_EQ(::kill(pid_t(program->processId()), number), 0);
    ASSERT_TRUE(program->waitForFinished(15000)) << "the program ran on";
    output += program->readAll();
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(program->exitCode(), 0);
    EXPECT_TRUE(output.contains("[Host] signal " + QByteArray::number(number) + ": quitting")) << output.toStdString();
  }
}

// A start that cannot set up the hand-off safely ends with an error instead
// of running without it (a later start would hand its arguments to whoever
// holds the name).
TEST_F(HostProgram, AStartWithoutASafeHandOffEndsWithAnError) {
  const QByteArray runtimePath = QFile::encodeName(runtime.path());
  const QByteArray namePath = runtimePath + "/PELORIN_CHAT_HOST_WINDOW-" +
                              QFile::encodeName(QFileInfo(qEnvironmentVariable("PELORIN_HOST_PROGRAM")).fileName());
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* message;
  };
  const Case cases[] = {
      {"a runtime folder others may enter", [&] { chmod(runtimePath.constData(), 0755); },
       "may be entered by other users"},
      {"the name held by a file of another user",
       [&] {
         chmod(runtimePath.constData(), 0700);
         ASSERT_EQ(mknod(namePath.constData(), S_IFSOCK | 0600, 0), 0);
         ASSERT_EQ(chown(namePath.constData(), 65534, 65534), 0);
       },
       "is held by a file of another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what).find("another user") != std::string::npos && geteuid() != 0) continue;
    c.make();
    auto process = start({});
    const bool ended = process->waitForFinished(15000);
    if (!ended) process->kill();
    ASSERT_TRUE(ended) << "the program ran on";
    EXPECT_EQ(process->exitCode(), 1);
    const QByteArray output = process->readAll();
    EXPECT_TRUE(output.contains("[Host] cannot start: ")) << output.toStdString();
    EXPECT_TRUE(output.contains(c.message)) << output.toStdString();
  }
}

}  // namespace
