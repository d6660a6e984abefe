#pragma once
// The fixture of the chat screen's devserver tests: the QApplication, the
// devserver's scope for this test, alice prepared (started by each test with
// alice.start) and finished, and the id of her chat by its title.

#include <QApplication>

#include "devserver_alice.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "vc_app_devserver_fixture.h"

namespace app::test {

class AliceOnDevserver : public vcapp::test::DevserverTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "chat_screen_devserver_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    DevserverTest::SetUp();
    if (HasFatalFailure()) return;
    server = devrt::Server::fromEnvironment();
    server.scope = LegacyServiceLocator::getShared<ServerSettings>()->apiHost.section(QStringLiteral("/__scope/"), 1);
    alice.prepare();
  }
  void TearDown() override {
    alice.finish();
    DevserverTest::TearDown();
  }

  // The id of alice's chat shown as `title`.
  QString chatIdNamed(const QString& title) const {
    for (const Chat& chat : controller->data().chats) {
      if (chat->title == title) return chat->id;
    }
    return {};
  }

  devrt::Server server;
  DevserverAlice alice;
  std::unique_ptr<SocketIoService>& socket = alice.socket;
  std::unique_ptr<AppController>& controller = alice.controller;
  QuietPorts quiet;
};

}  // namespace app::test
