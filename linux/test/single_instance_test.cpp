#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QThread>
#include <QUuid>

#include "single_instance.h"

Q_DECLARE_METATYPE(host::HandOff)

using namespace std::chrono_literals;

namespace {

QString UniqueName() { return QStringLiteral("pelorin-test-") + QUuid::createUuid().toString(QUuid::Id128); }

TEST(SingleInstance, NoRunningInstanceMeansFirstStart) {
  EXPECT_FALSE(host::SingleInstance::HandToRunningInstance(UniqueName(), {}, 500ms));
}

TEST(SingleInstance, HungFirstInstanceDoesNotHangTheSecondStart) {
  // Accepts connections but never reads or answers, like a first instance whose UI thread hangs.
  QLocalServer hung;
  const QString name = UniqueName();
  ASSERT_TRUE(hung.listen(name));
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_TRUE(host::SingleInstance::HandToRunningInstance(name, {std::nullopt, {"x"}}, 300ms));
  EXPECT_LT(elapsed.elapsed(), 2000);
}

TEST(SingleInstance, StaleServerFileIsReplaced) {
  const QString name = UniqueName();
  {
    // A listener that dies without cleaning up leaves its socket file behind.
    QLocalServer crashed;
    crashed.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(crashed.listen(name));
    crashed.close();
  }
  host::SingleInstance instance(name);
  EXPECT_TRUE(instance.listen());
}

TEST(SingleInstance, HandOffArrivesAtTheFirstInstance) {
  qRegisterMetaType<host::HandOff>();
  const QString name = UniqueName();
  host::SingleInstance first(name);
  ASSERT_TRUE(first.listen());
  QSignalSpy received(&first, &host::SingleInstance::handOffReceived);

  // The second start blocks while it waits, so it runs on its own thread.
  std::atomic<bool> handed{false};
  QThread* second = QThread::create([&] {
    handed = host::SingleInstance::HandToRunningInstance(
        name, {QByteArray(R"([{"path":"/tmp/a.png","type":"image"}])"), {"/tmp/a.png"}}, 3000ms);
  });
  second->start();
  ASSERT_TRUE(received.wait(5000));
  second->wait();
  delete second;
  EXPECT_TRUE(handed);
  auto handOff = received.first().first().value<host::HandOff>();
  ASSERT_TRUE(handOff.sharePayload.has_value());
  EXPECT_EQ(*handOff.sharePayload, QByteArray(R"([{"path":"/tmp/a.png","type":"image"}])"));
  EXPECT_EQ(handOff.arguments, QStringList{"/tmp/a.png"});
}

}  // namespace

