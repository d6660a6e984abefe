#pragma once
// The fixture of the chat screen's devserver tests: the QApplication, the
// devserver's scope for this test, alice prepared (started by each test with
// alice.start) and finished, the id of her chat by its title, a chat screen
// in a navigator of its own (its sheets open there) and the count of the
// devserver's calls of an operation.

#include <QApplication>
#include <functional>
#include <memory>

#include "app_ui_kit/navigator.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"

#include "devserver_alice.h"
#include "ui/chat_detail_screen/test_support/quiet_ports.h"
#include "vc_app_devserver_fixture.h"

namespace app::test {

class AliceOnDevserver : public AliceDevserverTest {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "chat_screen_devserver_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
  // The id of alice's chat shown as `title`.
  QString chatIdNamed(const QString& title) const {
    for (const Chat& chat : controller->data().chats) {
      if (chat->title == title) return chat->id;
    }
    return {};
  }

  // The screen on the chat over a base page; `adjust` changes the quiet ports first.
  ChatDetailScreen* openScreen(const QString& chatId, const std::function<void(ChatScreenPorts&)>& adjust = {}) {
    window = std::make_unique<QWidget>();
    window->resize(900, 800);
    navigator = new kit::Navigator(window.get());
    navigator->setGeometry(0, 0, 900, 800);
    navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    ChatScreenPorts ports = quiet.ports(*clock, [this](const QString& id) { socket->joinChat(id); });
    if (adjust) adjust(ports);
    ChatDetailScreen* screen = nullptr;
    navigator->push(new kit::PageRoute([&](QWidget* parent) {
      screen = new ChatDetailScreen(ChatDetailScreenArgs{.chatId = chatId}, *controller, ports, parent);
      return screen;
    }));
    window->show();
    return screen;
  }
  int callsOf(const char* operation) {
    int n = 0;
    for (const auto& call : server.control(QStringLiteral("calls"))) n += call["operation"].get<std::string>() == operation;
    return n;
  }

  std::unique_ptr<QWidget> window;
  kit::Navigator* navigator = nullptr;
  std::unique_ptr<SocketIoService>& socket = alice.socket;
  std::unique_ptr<AppController>& controller = alice.controller;
  QuietPorts quiet;
};

}  // namespace app::test
