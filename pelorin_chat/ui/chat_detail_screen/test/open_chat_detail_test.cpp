// Opening chats over the real navigators: in the wide layout's pane the
// pane's chat again (trimmed ids match, no second screen), another chat and a
// forward source (fresh screens), pages over the home closed; in the narrow
// layout the chat on top stays, other pages close (during a call only chat
// pages), replaceTopRoute puts the page in place of the top one, and pushed
// pages keep the id as given.
#include <gtest/gtest.h>

#include "chat_screen_harness.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/open_chat_detail.h"

namespace app::test {
namespace {

class OpenChatDetail : public ChatScreenTest {
 protected:
  OpenChatDetail() {
    startFromJson(R"({"isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me",
      "chats": [{"id": "d", "title": "Dana", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T11:00:00.000Z"},
                {"id": "e", "title": "Eve", "type": "P2P", "participantIds": ["me", "u2"], "lastMessageAt": "2026-01-15T10:00:00.000Z"}],
      "messages": []})");
    pane = new QWidget(window.get());
    ChatOpenServices s;
    s.app = controller.get();
    s.ports = [this] { return ports(); };
    s.showInPane = [this](QWidget*, QWidget* content, const QString& chatId) {
      if (!wide) return false;
      if (paneContent) paneContent->deleteLater();
      paneContent = content;
      content->setParent(pane);
      content->show();
      paneChat = chatId;
      return true;
    };
    s.paneChatId = [this](QWidget*) { return wide ? std::optional<QString>(paneChat) : std::nullopt; };
    s.showChatsTab = [this] { ++chatsTabShown; };
    s.callInProgress = [this] { return inCall; };
    installChatOpenServices(std::move(s));
  }
  ~OpenChatDetail() override {
    navigator->popUntilFirst();
    delete paneContent.data();
    settle();
    installChatOpenServices({});
  }

  QWidget* base() const { return navigator->routes().first()->view(); }
  void pushPlainPage(const QString& name) {
    auto* route = new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); });
    route->name = name;
    navigator->push(route);
  }
  // The names and arguments of the root navigator's pages above the base.
  QStringList pages() const {
    QStringList out;
    for (int i = 1; i < navigator->routes().size(); ++i) {
      const kit::Route* r = navigator->routes().at(i);
      out << r->name + (r->arguments.isValid() ? QLatin1Char(':') + r->arguments.toString() : QString());
    }
    return out;
  }
  ChatOpenResult openNow(const QString& id, std::optional<ForwardSource> forward = std::nullopt, bool replace = false) {
    ChatOpenResult r = openChatDetailNow(base(), id, std::move(forward), std::nullopt, replace);
    settle();
    return r;
  }

  QWidget* pane = nullptr;
  QPointer<QWidget> paneContent;
  QString paneChat;
  bool wide = false;
  bool inCall = false;
  int chatsTabShown = 0;
};

TEST_F(OpenChatDetail, ThePaneKeepsItsChatForAPaddedIdAndBuildsFreshScreensOtherwise) {
  wide = true;
  pushPlainPage("profile");
  const ChatOpenResult first = openNow("d");
  EXPECT_EQ(first.outcome, ChatOpenOutcome::pane);
  ASSERT_TRUE(first.screen);
  EXPECT_TRUE(pages().isEmpty());  // full-screen pages over the home close
  EXPECT_EQ(chatsTabShown, 1);

  const ChatOpenResult again = openNow("  d ");
  EXPECT_EQ(again.outcome, ChatOpenOutcome::samePane);
  EXPECT_FALSE(again.screen);
  EXPECT_EQ(paneContent->findChildren<ChatDetailScreen*>().size(), 1);
  EXPECT_EQ(chatsTabShown, 2);

  const ChatOpenResult other = openNow("e");
  EXPECT_EQ(other.outcome, ChatOpenOutcome::pane);
  ASSERT_TRUE(other.screen);
  EXPECT_EQ(other.screen->objectName(), ChatDetailScreen::paneKey("e"));

  ForwardSource forward{"d", {}, std::nullopt};
  const ChatOpenResult forwarded = openNow("e", forward);
  EXPECT_EQ(forwarded.outcome, ChatOpenOutcome::pane);
  EXPECT_TRUE(forwarded.screen && forwarded.screen != other.screen);
}

TEST_F(OpenChatDetail, NarrowPagesTheChatOnTopStaysOthersCloseCallsStay) {
  const QString chat = QString::fromLatin1(kChatDetailRoute);
  EXPECT_EQ(openNow("d").outcome, ChatOpenOutcome::pushed);
  EXPECT_EQ(pages(), QStringList{chat + ":d"});
  const ChatOpenResult same = openNow(" d  ");
  EXPECT_EQ(same.outcome, ChatOpenOutcome::sameFullscreen);
  EXPECT_FALSE(same.screen);
  EXPECT_EQ(pages(), QStringList{chat + ":d"});

  // Another chat: back to the home first; the id stays as given.
  pushPlainPage("settings");
  EXPECT_EQ(openNow(" e ").outcome, ChatOpenOutcome::pushed);
  EXPECT_EQ(pages(), QStringList{chat + ": e "});

  // During a call only chat pages close: the call screen stays.
  navigator->popUntilFirst();
  settle();
  pushPlainPage("call");
  inCall = true;
  openNow("d");
  openNow("e");
  EXPECT_EQ(pages(), (QStringList{"call", chat + ":e"}));

  // A forward source opens a fresh page even for the chat on top.
  ForwardSource forward{"d", {}, std::nullopt};
  const ChatOpenResult forwarded = openNow("e", forward);
  EXPECT_EQ(forwarded.outcome, ChatOpenOutcome::pushed);
  EXPECT_EQ(pages(), (QStringList{"call", chat + ":e", chat + ":e"}));
}

TEST_F(OpenChatDetail, ReplaceTopRouteTakesThePlaceOfTheTopPageWithoutPopping) {
  const QString chat = QString::fromLatin1(kChatDetailRoute);
  pushPlainPage("group info");
  openNow("d", std::nullopt, true);
  EXPECT_EQ(pages(), QStringList{chat + ":d"});
  pushPlainPage("members");
  openNow("d");
  EXPECT_EQ(pages(), QStringList{chat + ":d"});  // the chat's page was not on top: back to the home, then pushed
  pushPlainPage("members");
  openNow("e", std::nullopt, true);
  EXPECT_EQ(pages(), (QStringList{chat + ":d", chat + ":e"}));
}

}  // namespace
}  // namespace app::test
