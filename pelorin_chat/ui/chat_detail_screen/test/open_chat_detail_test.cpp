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
    ChatOpenServices s;
    s.app = controller.get();
    s.ports = [this] { return ports(); };
    s.showChatsTab = [this] { ++chatsTabShown; };
    s.callInProgress = [this] { return inCall; };
    s.chatClosed = [this] { ++chatsClosed; };
    installChatOpenServices(std::move(s));
  }
  ~OpenChatDetail() override {
    navigator->popUntilFirst();
    delete pane.data();
    settle();
    installChatOpenServices({});
  }

  // The wide layout: the chat pane's navigator beside the home.
  void makePane() {
    pane = new home::ChatPaneHost(window.get());
    pane->setGeometry(0, 0, 600, 600);
    pane->show();
    settle();
  }
  // The names and arguments of the pane's pages above its placeholder.
  QStringList panePages() const {
    QStringList out;
    for (int i = 1; i < pane->routes().size(); ++i) {
      const kit::Route* r = pane->routes().at(i);
      out << r->name + QLatin1Char(':') + r->arguments.toString();
    }
    return out;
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

  QPointer<home::ChatPaneHost> pane;
  bool inCall = false;
  int chatsTabShown = 0;
  int chatsClosed = 0;
};

TEST_F(OpenChatDetail, AClosedChatScreenIsReportedOnceInThePaneAndAsAPage) {
  makePane();
  openNow("d");
  openNow("d");  // the same chat: its screen stays
  EXPECT_EQ(chatsClosed, 0);
  openNow("e");  // another chat takes the pane's place
  EXPECT_EQ(chatsClosed, 1);
  delete pane.data();
  settle();
  EXPECT_EQ(chatsClosed, 2);

  openNow("d");
  EXPECT_EQ(chatsClosed, 2);
  navigator->popUntilFirst();
  settle();
  EXPECT_EQ(chatsClosed, 3);
}

TEST_F(OpenChatDetail, ThePaneKeepsItsChatForAPaddedIdAndBuildsFreshScreensOtherwise) {
  makePane();
  pushPlainPage("profile");
  const ChatOpenResult first = openNow("d");
  EXPECT_EQ(first.outcome, ChatOpenOutcome::pane);
  ASSERT_TRUE(first.screen);
  EXPECT_TRUE(pages().isEmpty());  // full-screen pages over the home close
  EXPECT_EQ(chatsTabShown, 1);

  const ChatOpenResult again = openNow("  d ");
  EXPECT_EQ(again.outcome, ChatOpenOutcome::samePane);
  EXPECT_FALSE(again.screen);
  EXPECT_EQ(pane->findChildren<ChatDetailScreen*>().size(), 1);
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

TEST_F(OpenChatDetail, PaneDetailsSitOverTheChatAndThePaneFollowsItsPages) {
  using home::ChatPane;
  makePane();
  const QString chat = QString::fromLatin1(kChatDetailRoute);
  const QString detail = QString::fromLatin1(kPaneDetailRoute);
  const ChatOpenResult first = openNow(" d");
  ASSERT_TRUE(first.screen);
  EXPECT_TRUE(first.screen->inChatPane());
  EXPECT_EQ(ChatPane::currentChatId.value(), "d");
  EXPECT_EQ(panePages(), QStringList{chat + ":d"});

  // A second detail takes the place of the first; the chat stays beneath.
  QPointer<QWidget> a = new QWidget;
  ASSERT_TRUE(ChatPane::openDetail(a, QStringLiteral("section-a")));
  ASSERT_TRUE(ChatPane::openDetail(new QWidget, QStringLiteral("section-b")));
  settle();
  EXPECT_FALSE(a);
  EXPECT_EQ(panePages(), (QStringList{chat + ":d", detail + ":section-b"}));
  EXPECT_EQ(ChatPane::currentDetailArg.value().toString(), "section-b");
  EXPECT_TRUE(first.screen->isHidden() || !first.screen->isVisible());

  // The pane's chat again closes the detail; closeDetail does the same.
  EXPECT_EQ(openNow("d").outcome, ChatOpenOutcome::samePane);
  EXPECT_EQ(panePages(), QStringList{chat + ":d"});
  EXPECT_FALSE(ChatPane::currentDetailArg.value().isValid());
  ChatPane::openDetail(new QWidget, QStringLiteral("section-a"));
  ChatPane::closeDetail();
  EXPECT_EQ(panePages(), QStringList{chat + ":d"});
  EXPECT_FALSE(ChatPane::currentDetailArg.value().isValid());
  EXPECT_TRUE(first.screen->isVisible());

  // Another chat (or the same with a source) is the pane's only page and stays marked.
  ChatPane::openDetail(new QWidget, QStringLiteral("section-a"));
  openNow("e");
  EXPECT_EQ(panePages(), QStringList{chat + ":e"});
  EXPECT_EQ(ChatPane::currentChatId.value(), "e");
  EXPECT_FALSE(ChatPane::currentDetailArg.value().isValid());
  openNow("e", ForwardSource{"d", {}, std::nullopt});
  EXPECT_EQ(panePages(), QStringList{chat + ":e"});
  EXPECT_EQ(ChatPane::currentChatId.value(), "e");

  // The pane gone (the window narrowed): nothing is shown in one, chats open as pages.
  delete pane.data();
  settle();
  EXPECT_FALSE(ChatPane::isActive());
  EXPECT_TRUE(ChatPane::currentChatId.value().isEmpty());
  auto* orphan = new QWidget;
  EXPECT_FALSE(ChatPane::openDetail(orphan));
  delete orphan;
  EXPECT_EQ(openNow("e").outcome, ChatOpenOutcome::pushed);
  EXPECT_EQ(pages(), QStringList{chat + ":e"});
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
