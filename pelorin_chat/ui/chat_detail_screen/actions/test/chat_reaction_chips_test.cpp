// The reaction chips in the chat screen's bubbles over the real controller: a
// tap toggles the account's reaction, a long press opens who reacted, and in
// selection mode both act as on the bubble.
#include "chat_acting_fixture.h"
#include "ui/chat_detail_screen/actions/chat_reaction_chips.h"

namespace app::test {
namespace {

MessageReaction reactionOf(const QString& symbol, const QString& user, qint64 atSecs = 1'768'470'000) {
  const DateTime at = DateTime::utc(atSecs * 1'000'000);
  return MessageReaction{.symbol = symbol, .name = symbol, .userId = user, .createdAt = at, .updatedAt = at};
}

class ChatReactionChipsTest : public ChatActingTest {
 protected:
  ChatReactionChipsTest() {
    // Uma's message as the server gives it: two hearts and the account's thumbs up.
    for (ChatMessage& m : documentMessages)
      if (m->id == "x1")
        m = m.copyWith({.reactions = QList<MessageReaction>{reactionOf("❤️", "u1"), reactionOf("👍", "me"),
                                                            reactionOf("❤️", "u2")}});
    api.SetChatMessageReaction.answer = [this](const QString&, const QString& id, const QString& symbol, const QString&) {
      calls << "api.SetChatMessageReaction " + id + " " + symbol;
      return vcapp::SetChatMessageReactionResponse{};
    };
    api.DeleteChatMessageReaction.answer = [this](const QString&, const QString& id) {
      calls << "api.DeleteChatMessageReaction " + id;
      return vcapp::DeleteChatMessageReactionResponse{};
    };
  }
  // The centre of a chip in viewport coordinates.
  static QPoint chipCentre(ChatDetailScreen* s, const QString& id, const QString& symbol) {
    TimelineViewport* v = s->viewport();
    v->ensureLayout();
    const std::optional<QRectF> row = v->rowRect("msg-" + id);
    EXPECT_TRUE(row.has_value());
    if (!row) return {};
    for (const auto& [emoji, box] : bubbleGeometry(*v->builtRow("msg-" + id).second).chips)
      if (emoji == symbol) return box.translated(row->topLeft()).center().toPoint();
    ADD_FAILURE() << "no chip " << symbol.toStdString();
    return {};
  }
  // The chips of the built bubble: emoji, count and whether it is the account's.
  static QStringList chipsOf(ChatDetailScreen* s, const QString& id) {
    const auto [row, layout] = s->viewport()->builtRow("msg-" + id);
    const auto* bubble = dynamic_cast<const MessageBubbleRow*>(row);
    QStringList out;
    if (!bubble || !bubble->reactionChips()) return out;
    for (const MessageReactionChipsRow::Chip& c : bubble->reactionChips()->layout(1000))
      out << QStringLiteral("%1 %2%3").arg(c.emoji).arg(c.count).arg(c.mine ? " mine" : "");
    return out;
  }
  void press(ChatDetailScreen* s, const QPoint& at, bool hold) {
    QTest::mousePress(s->viewport(), Qt::LeftButton, {}, at);
    if (hold) advance(BubblePointerInput::kLongPress);
    QTest::mouseRelease(s->viewport(), Qt::LeftButton, {}, at);
    settle();
    pumpFrame();
  }
  QList<MessageReaction> reactionsOf(const QString& id) {
    QList<MessageReaction> out;
    controller->data().messages.forEach([&](const ChatMessage& m) {
      if (m->id == id) out = m->reactions;
    });
    return out;
  }
};

TEST_F(ChatReactionChipsTest, ATapPutsOrTakesBackTheAccountsReaction) {
  ChatDetailScreen* s = openChat("g");
  EXPECT_EQ(chipsOf(s, "x1"), (QStringList{"❤️ 2", "👍 1 mine"}));

  // The own chip: the reaction goes, in the store and on the bubble.
  press(s, chipCentre(s, "x1", "👍"), false);
  // (Background saves on a busy machine take their time.)
  EXPECT_TRUE(settleUntil([&] { return calls.contains("api.DeleteChatMessageReaction x1"); }));
  EXPECT_EQ(reactionsOf("x1").size(), 2);
  pumpFrame();
  EXPECT_EQ(chipsOf(s, "x1").first(), "❤️ 2");
  EXPECT_TRUE(menus.isEmpty());  // a chip tap is not a bubble tap

  // Another's chip: the account's reaction joins it.
  press(s, chipCentre(s, "x1", "❤️"), false);
  EXPECT_TRUE(settleUntil([&] { return calls.contains("api.SetChatMessageReaction x1 ❤️"); }));
  pumpFrame();
  EXPECT_EQ(chipsOf(s, "x1").first(), "❤️ 3 mine");
  EXPECT_TRUE(selected(s).isEmpty());
}

TEST_F(ChatReactionChipsTest, InSelectionModeAChipSelectsTheMessageInstead) {
  ChatDetailScreen* s = openChat("g");
  longPress(s, "o1");
  ASSERT_EQ(selected(s), (QSet<QString>{"o1"}));
  calls.clear();
  press(s, chipCentre(s, "x1", "❤️"), false);
  EXPECT_EQ(selected(s), (QSet<QString>{"o1", "x1"}));
  press(s, chipCentre(s, "x1", "❤️"), true);  // a long press adds or keeps it, no sheet
  EXPECT_FALSE(calls.contains("api.SetChatMessageReaction x1 ❤️"));
  EXPECT_EQ(navigator->current()->view()->findChild<ReactionUsersBody*>(), nullptr);
}

TEST_F(ChatReactionChipsTest, ALongPressShowsWhoReactedWithThatEmoji) {
  ChatDetailScreen* s = openChat("g");
  const int before = int(navigator->routes().size());
  press(s, chipCentre(s, "x1", "❤️"), true);
  ASSERT_EQ(int(navigator->routes().size()), before + 1);
  auto* body = navigator->current()->view()->findChild<ReactionUsersBody*>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->sheet().title, "Reactions");
  ASSERT_EQ(body->sheet().rows.size(), 2);
  // A contact by name; a stranger by id; both with the emoji and the time.
  EXPECT_EQ(body->sheet().rows[0].title, "Uma");
  EXPECT_EQ(body->sheet().rows[1].title, "u2");
  EXPECT_EQ(body->sheet().rows[1].symbol, "❤️");
  EXPECT_FALSE(body->sheet().rows[1].time.isEmpty());
  EXPECT_TRUE(selected(s).isEmpty());  // not the bubble's long press
  EXPECT_TRUE(calls.filter("SetChatMessageReaction").isEmpty());
}

TEST(ChatReactionUsersSheet, NamesFromTheAccountContactsMembersOrTheId) {
  AppData data;
  data.accountQrId = "me";
  data.accountName = "Alice";
  data.accountAvatarUrl = "https://x/me.png";
  data.pelorinContacts = {PelorinContact{.id = "u1", .name = "Uma", .avatarUrl = "https://x/u1.png"}};
  const ChatMessage m(ChatMessageFields{
      .id = "m", .chatId = "g",
      .reactions = {reactionOf("🔥", "u3"), reactionOf("🔥", "me"), reactionOf("👍", "u1"), reactionOf("🔥", "u1"),
                    reactionOf("🔥", "u4")}});
  const auto member = [](const QString& id) -> std::optional<ResolvedMember> {
    if (id == "u3") return ResolvedMember{.name = "Cached Cy", .avatarUrl = "https://x/u3.png"};
    return std::nullopt;
  };
  const ReactionUsersSheet sheet = chatReactionUsersSheet(data, "g", m, "🔥", "Reactions", member, "en");
  QStringList rows;
  for (const ReactionUserRow& r : sheet.rows) rows << r.title + " " + r.avatarUrl;
  EXPECT_EQ(rows, (QStringList{"Cached Cy https://x/u3.png", "Alice https://x/me.png", "Uma https://x/u1.png", "u4 "}));
  EXPECT_TRUE(chatReactionUsersSheet(data, "g", m, "😮", "Reactions", member, "en").rows.isEmpty());
}

}  // namespace
}  // namespace app::test
