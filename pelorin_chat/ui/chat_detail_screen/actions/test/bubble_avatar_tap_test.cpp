// A click on the avatar beside a group bubble opens the direct chat with its
// sender (found locally, else made by the server) over the group's screen;
// in selection mode the same click selects the message.
#include <gtest/gtest.h>

#include <QTest>

#include "chat_acting_fixture.h"
#include "ui/people/people_context.h"

namespace app::test {
namespace {

class BubbleAvatarTapTest : public ChatActingTest {
 protected:
  BubbleAvatarTapTest() {
    people::PeopleContext& people = people::peopleContext();
    saved = people;
    people.controller = controller.get();
    people.openChatDetail = [this](QWidget* context, QString chatId) {
      calls << "openChatDetail " + chatId + (context ? "" : " without a context");
    };
    api.GetOrAddChat.answer = [this](const QString& user) {
      calls << "api.GetOrAddChat " + user;
      return vcapp::GetOrAddChatResponse{.chat = chatInfo("new-" + user, ChatType::p2P, {"me", user})};
    };
  }
  ~BubbleAvatarTapTest() override { people::peopleContext() = saved; }
  // A click on the avatar of a message's bubble.
  void tapAvatar(ChatDetailScreen* s, const QString& id) {
    TimelineViewport* v = s->viewport();
    v->ensureLayout();
    const QString key = "msg-" + id;
    const std::optional<QRectF> row = v->rowRect(key);
    ASSERT_TRUE(row.has_value()) << id.toStdString();
    const auto [r, layout] = v->builtRow(key);
    const QRectF avatar = bubbleGeometry(*layout).avatar;
    ASSERT_FALSE(avatar.isEmpty()) << id.toStdString();
    const QPoint at = avatar.translated(row->topLeft()).center().toPoint();
    QTest::mousePress(v, Qt::LeftButton, {}, at);
    QTest::mouseRelease(v, Qt::LeftButton, {}, at);
    settle();
  }
  people::PeopleContext saved;
};

TEST_F(BubbleAvatarTapTest, OpensTheDirectChatWithTheSenderOrSelectsInSelectionMode) {
  ChatDetailScreen* s = openChat("g");
  tapAvatar(s, "x1");  // Uma: the one-to-one chat the account has with her
  EXPECT_EQ(calls, QStringList{"openChatDetail p"});
  EXPECT_TRUE(menus.isEmpty());  // no message tap

  calls.clear();
  vcapp::ChatMessage ravi = apiMessage("x2", "New here", " u2 ", kT0, ChatMessageState::read);
  runTask(controller->mergeChatMessages("g", {controller->messageFromApi(ravi, "g")}));
  pumpFrame();
  tapAvatar(s, "x2");  // no chat with him yet: the server makes one (the id trimmed)
  EXPECT_EQ(calls, (QStringList{"api.GetOrAddChat u2", "openChatDetail new-u2"}));

  calls.clear();
  longPress(s, "o1");
  ASSERT_EQ(selected(s), QSet<QString>{"o1"});
  tapAvatar(s, "x1");
  EXPECT_EQ(selected(s), (QSet<QString>{"o1", "x1"}));
  EXPECT_FALSE(calls.contains("openChatDetail p"));
}

}  // namespace
}  // namespace app::test
