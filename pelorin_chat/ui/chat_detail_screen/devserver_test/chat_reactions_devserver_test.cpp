// Reactions between two people in the seeded group, through the devserver:
// bob reacts to alice's newest message and the chip shows on her bubble (the
// socket brings it); alice taps that chip and bob reads her reaction on the
// message; a second tap takes it back on both sides.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include "alice_on_devserver.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {
namespace {

using devrt::spinFor;
using devrt::spinUntil;

class ChatReactionsDevserver : public AliceOnDevserver {
 protected:
  void TearDown() override {
    window.reset();
    spinFor(200);
    AliceOnDevserver::TearDown();
  }
  // The chips of the message's built bubble, as "emoji count" with " mine" for alice's.
  static QStringList chipsOf(ChatDetailScreen* s, const QString& key) {
    if (!bringIntoView(s, key)) return {};
    const auto* bubble = dynamic_cast<const MessageBubbleRow*>(s->viewport()->builtRow(key).first);
    QStringList out;
    if (!bubble || !bubble->reactionChips()) return out;
    for (const MessageReactionChipsRow::Chip& c : bubble->reactionChips()->layout(1000))
      if (!c.removing) out << QStringLiteral("%1 %2%3").arg(c.emoji).arg(c.count).arg(c.mine ? " mine" : "");
    return out;
  }
  // Scrolls until the message's bubble is built (the list may stand at the unread messages,
  // and a message arriving meanwhile can move it).
  static bool bringIntoView(ChatDetailScreen* s, const QString& key) {
    bool atMax = false;
    return spinUntil([&] {
      s->viewport()->ensureLayout();
      if (s->viewport()->isBuilt(key)) return true;
      s->viewport()->jumpTo((atMax = !atMax) ? s->viewport()->maxScrollExtent() : s->viewport()->minScrollExtent());
      return false;
    }, 10000);
  }
  static void tapChip(ChatDetailScreen* s, const QString& key, const QString& symbol) {
    TimelineViewport* v = s->viewport();
    if (!bringIntoView(s, key) || !v->rowRect(key) || !v->builtRow(key).second) {
      ADD_FAILURE() << "the bubble " << key.toStdString() << " is not built";
      return;
    }
    const QRectF row = *v->rowRect(key);
    for (const auto& [emoji, box] : bubbleGeometry(*v->builtRow(key).second).chips)
      if (emoji == symbol) {
        const QPoint at = box.translated(row.topLeft()).center().toPoint();
        QMouseEvent press(QEvent::MouseButtonPress, at, v->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(v, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, v->mapToGlobal(at), Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(v, &release);
        return;
      }
    ADD_FAILURE() << "no chip " << symbol.toStdString();
  }
  // The reactions bob reads on the message, as "emoji user".
  QStringList bobReads(const QString& chatId, const QString& id) {
    const auto reply = asBob([&] { return api.getChatMessage(chatId, id); });
    QStringList out;
    if (reply.message && reply.message->reactions)
      for (const vcapp::ChatMessageReaction& r : *reply.message->reactions)
        out << r.symbol.value_or(QString()) + " " + r.userId.value_or(QString());
    return out;
  }
};

TEST_F(ChatReactionsDevserver, BobsReactionShowsOnAlicesBubbleAndHersReachesBob) {
  ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
  ASSERT_TRUE(spinUntil([&] { return !chatIdNamed("Lighthouse crew").isEmpty(); }));
  const QString chatId = chatIdNamed("Lighthouse crew");
  ChatDetailScreen* s = openScreen(chatId);
  ASSERT_TRUE(spinUntil([&] { return s->shownMessages().size() >= 30 && s->fields()._initialLoadDone; }, 10000));
  // A fresh message of alice's at the newest end, with nothing on it yet.
  ASSERT_EQ(devtest::await(controller->sendMessage(chatId, QStringLiteral("react to this"))), std::nullopt);
  QString id, key;  // its bubble's key stays the one of its local copy
  ASSERT_TRUE(spinUntil([&] {
    for (const ChatMessage& m : s->shownMessages())
      if (m->isMe && !m.isLocal() && m->text == QLatin1String("react to this")) {
        id = m->id;
        key = "msg-" + (m->clientToken && !m->clientToken->isEmpty() ? *m->clientToken : m->id);
      }
    return !id.isEmpty();
  }, 10000));
  // Its end of the list in view.
  ASSERT_TRUE(bringIntoView(s, key));
  spinFor(300);
  EXPECT_TRUE(chipsOf(s, key).isEmpty());

  // Alice's socket is in the group's room (the screen joins it), so bob's reaction reaches her.
  ASSERT_TRUE(spinUntil([&] {
    const nlohmann::json stats = server.stats();
    for (const auto& join : stats["joins"])
      if (join["user"] == "alice" && QString::fromStdString(join["chat"].get<std::string>()) == chatId) return true;
    return false;
  }, 10000));
  // Bob reacts: the chip shows on alice's bubble.
  ASSERT_EQ(asBob([&] { return api.setChatMessageReaction(chatId, id, QStringLiteral("🎉"), QStringLiteral("tada")); }).result, 0);
  ASSERT_TRUE(spinUntil([&] { return chipsOf(s, key) == QStringList{"🎉 1"}; }, 10000)) << chipsOf(s, key).join(',').toStdString();

  // Alice taps it: her reaction joins his, on her bubble and on the server. (Bob
  // reads only once her call has reached the server: calls take the session
  // of whoever is signed in when they start.)
  const int setsBefore = callsOf("SetChatMessageReaction");
  tapChip(s, key, QStringLiteral("🎉"));
  ASSERT_TRUE(spinUntil([&] { return chipsOf(s, key) == QStringList{"🎉 2 mine"}; }, 10000)) << chipsOf(s, key).join(',').toStdString();
  ASSERT_TRUE(spinUntil([&] { return callsOf("SetChatMessageReaction") == setsBefore + 1; }, 10000));
  spinFor(300);
  EXPECT_EQ(bobReads(chatId, id), (QStringList{"🎉 bob", "🎉 alice"}));

  // Another tap takes hers back.
  const int deletesBefore = callsOf("DeleteChatMessageReaction");
  tapChip(s, key, QStringLiteral("🎉"));
  ASSERT_TRUE(spinUntil([&] { return chipsOf(s, key) == QStringList{"🎉 1"}; }, 10000)) << chipsOf(s, key).join(',').toStdString();
  ASSERT_TRUE(spinUntil([&] { return callsOf("DeleteChatMessageReaction") == deletesBefore + 1; }, 10000));
  spinFor(300);
  EXPECT_EQ(bobReads(chatId, id), QStringList{"🎉 bob"});
  EXPECT_EQ(chipsOf(s, key), QStringList{"🎉 1"});
}

}  // namespace
}  // namespace app::test
