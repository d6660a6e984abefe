#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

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

  first->terminate();
  first->waitForFinished(5000);
}

}  // namespace
