// The chat screen on the devserver: alice signed in and subscribed, her
// controller started over the real SOAP client and her socket connected
// (the start's list load joins the rooms of all her chats). The room of the
// demo chat with Dana is left again, so that only the screen can join it;
// then the screen opens on that chat: its set-up joins the room at once, the
// devserver's socket server sees the "join", and the screen's first load
// brings the chat's newest messages into the state and onto the screen.
#include <gtest/gtest.h>

#include <QApplication>

#include "devserver_alice.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "vc_app_devserver_fixture.h"

namespace app::test {
namespace {

using devrt::spinUntil;

class ChatScreenDevserver : public vcapp::test::DevserverTest {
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
    screen.reset();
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
  QStringList joinsOf(const QString& user) const {
    QStringList out;
    const auto s = server.stats();
    for (const auto& j : s["joins"]) {
      if (QString::fromStdString(j["user"].get<std::string>()) == user) out << QString::fromStdString(j["chat"].get<std::string>());
    }
    return out;
  }
  devrt::Server server;
  DevserverAlice alice;
  std::unique_ptr<SocketIoService>& socket = alice.socket;
  std::unique_ptr<AppController>& controller = alice.controller;
  QuietPorts quiet;
  std::unique_ptr<ChatDetailScreen> screen;
};

TEST_F(ChatScreenDevserver, OpeningTheSeededChatJoinsItsRoomAndShowsItsNewestMessages) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(spinUntil([&] { return !chatIdNamed(QStringLiteral("Dana Dunn")).isEmpty(); }));
  const QString chatId = chatIdNamed(QStringLiteral("Dana Dunn"));
  ASSERT_TRUE(spinUntil([&] { return joinsOf("alice").contains(chatId); })) << server.stats().dump();
  socket->leaveChat(chatId);
  ASSERT_TRUE(spinUntil([&] { return !server.stats()["leaves"].empty(); }));
  // The server keeps every join; a slow start can reconnect once and join again on the new socket.
  const qsizetype joinsBefore = joinsOf("alice").count(chatId);

  screen = std::make_unique<ChatDetailScreen>(ChatDetailScreenArgs{.chatId = chatId}, *controller,
                                                quiet.ports(*clock, [this](const QString& id) { socket->joinChat(id); }));
  screen->resize(900, 700);
  screen->show();
  // The set-up itself joins, before any reply (a read mark's chat refresh
  // joins too, but only after its round trip).
  EXPECT_TRUE(socket->joinedChatIds().contains(chatId));
  ASSERT_TRUE(spinUntil([&] { return joinsOf("alice").count(chatId) == joinsBefore + 1; })) << server.stats().dump();

  // The first load: the chat's newest page in the state, on the screen.
  ASSERT_TRUE(spinUntil([&] { return controller->data().messages.chat(chatId).size() >= 30; }));
  ASSERT_TRUE(spinUntil([&] { return screen->shownMessages().size() >= 30; }));
  EXPECT_EQ(screen->shownMessages().last()->userId.value_or(QString()), QStringLiteral("dana"));  // the unread tail is Dana's
}

}  // namespace
}  // namespace app::test
