// Forwarding: the author names and preview lines, and the result line after
// the sending.
#include <gtest/gtest.h>

#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/qt_test_support.h"
#include "ui/message_actions/forward_preview.h"
#include "widgets_app.h"

namespace app {
namespace {

Chat chat(const char* id, const char* title, ChatType type, QList<QString> participants = {}) {
  ChatFields f;
  f.id = id;
  f.title = title;
  f.type = type;
  f.participantIds = std::move(participants);
  return Chat(f);
}

// Each entry serves a case in the tests below. Anna and Dan are no contacts, so their names can
// come only from chat titles, and the spaces around one "anna" check that ids are trimmed. Carl's
// chat has a blank title, which leaves his contact name, and Bob shares only a group with the
// account.
AppData sampleData() {
  AppData d;
  d.accountQrId = "me";
  d.chats = {chat("c-anna", "Anna", ChatType::personal, {"me", " anna "}),
             chat("c-team", "Team", ChatType::privateGroup, {"me", "anna", "bob"}),
             chat("c-empty", "  ", ChatType::p2P, {"me", "carl"}),
             chat("c-dan", "Dan", ChatType::p2P, {"me", "dan"})};
  PelorinContact bob;
  bob.id = "bob";
  bob.name = "Bob B";
  PelorinContact carl;
  carl.id = "carl";
  carl.name = "Carl";
  d.pelorinContacts = {bob, carl};
  return d;
}

// An empty user leaves userId unset, which differs from an unknown id such as "zed". The message
// id is made from the user, so two messages of one author share it.
ChatMessage msg(const char* user, const char* stored = "", bool isMe = false, QString text = "hi",
                std::optional<QString> meta = std::nullopt) {
  ChatMessageFields f;
  f.id = QStringLiteral("m-%1").arg(user);
  f.chatId = "c-team";
  if (*user) f.userId = QString::fromLatin1(user);
  f.senderName = stored;
  f.isMe = isMe;
  f.text = std::move(text);
  f.meta = std::move(meta);
  return ChatMessage(f);
}

// The rows go down the order of sources: "Me" for an own message, then the title of a one-to-one
// chat, the contact's name, and last the name stored in the message. The stored names differ from
// the expected ones wherever an earlier source should win.
TEST(Forwarding, AuthorNames) {
  const AppData d = sampleData();
  struct Row {
    const char* name;
    ChatMessage message;
    const char* expected;
  };
  const Row rows[] = {
      {"own message", msg("me", "Someone", true), "Me"},
      {"title of the one-to-one chat", msg("anna", "stored"), "Anna"},
      {"a group title never names the author", msg("bob", "stored"), "Bob B"},
      {"a chat without a title is skipped", msg("carl", "stored"), "Carl"},
      {"unknown author: the stored name", msg("zed", "Zed Stored"), "Zed Stored"},
      {"no author id", msg("", "Stored Only"), "Stored Only"},
  };
  for (const Row& r : rows) EXPECT_EQ(resolveForwardSenderName(d, test::englishTexts(), r.message), r.expected) << r.name;
}

TEST(Forwarding, PreviewLines) {
  const AppData d = sampleData();
  struct Row {
    QList<ChatMessage> messages;
    const char* text;
  };
  // Authors are named once each, in order of first appearance, and at most two of them: Anna, Bob,
  // Anna gives two names, while a third author becomes the ellipsis. With no name known, the count
  // stands alone.
  const Row rows[] = {
      {{msg("anna"), msg("bob"), msg("anna")}, "3 forwarded messages · Anna, Bob B"},
      {{msg("anna"), msg("bob"), msg("dan")}, "3 forwarded messages · Anna, Bob B, …"},
      {{msg("me", "", true), msg("anna")}, "2 forwarded messages · Me, Anna"},
      {{msg(""), msg("")}, "2 forwarded messages"},
  };
  for (const Row& r : rows) {
    const ForwardPreview p = forwardMessagesPreview(d, test::englishTexts(), r.messages);
    EXPECT_EQ(p.summary.text, r.text);
    EXPECT_TRUE(p.senderName.isEmpty());
    EXPECT_TRUE(p.forwardIcon);
    EXPECT_FALSE(p.summary.thumb);
  }
  // One message: its author and its own summary (a picture has its thumbnail).
  const QString image = R"({"type":"file","data":{"upload_id":3,"content_type":"image/png","filename":"a.png","filesize":5}})";
  const ForwardPreview one = forwardMessagesPreview(d, test::englishTexts(), {msg("anna", "", false, "", image)});
  EXPECT_EQ(one.senderName, "Anna");
  EXPECT_TRUE(one.summary.thumb.has_value());
  EXPECT_FALSE(one.forwardIcon);
}

TEST(Forwarding, ResultLines) {
  const AppData d = sampleData();
  struct Row {
    int failed;
    QStringList sent;
    const char* text;  // nullptr: nothing shown
    ForwardResultIcon icon;
  };
  // Chats are listed by title. "gone" is not among the chats and "c-empty" has a blank title, so
  // neither gives a name: one such chat yields the bare word, two yield a count. A failure adds
  // its own text and changes the icon, even when some chats were reached.
  const Row rows[] = {
      {0, {}, nullptr, ForwardResultIcon::checkCircle},
      {0, {"c-anna", "c-team"}, "Forwarded to Anna, Team", ForwardResultIcon::checkCircle},
      {1, {"c-anna"}, "Forwarded to Anna • Failed to forward to some chats", ForwardResultIcon::error},
      {2, {}, "Failed to forward to some chats", ForwardResultIcon::error},
      {0, {"gone"}, "Forwarded", ForwardResultIcon::checkCircle},
      {0, {"gone", "c-empty"}, "Forwarded to 2 chats", ForwardResultIcon::checkCircle},
  };
  for (const Row& r : rows) {
    const auto line = forwardResultLine(test::englishTexts(), r.failed, d, r.sent);
    if (!r.text) {
      EXPECT_FALSE(line) << r.failed;
      continue;
    }
    // Must stop the test on an empty result, since the lines below dereference it.
    ASSERT_TRUE(line) << r.text;
    EXPECT_EQ(line->text, r.text);
    EXPECT_EQ(line->icon, r.icon) << r.text;
  }
  test::ensureWidgetsApp();
  QStringList hints;
  // The callback takes the place of the hint on screen, so a null context is enough; it also
  // receives the display time, 4000 ms.
  presentForwardResult(nullptr, 0, d, {"c-dan"}, [&hints](const QString& text, ForwardResultIcon, std::chrono::milliseconds ms) {
    hints << QStringLiteral("%1 %2").arg(text).arg(ms.count());
  });
  EXPECT_EQ(hints, QStringList{"Forwarded to Dan 4000"});
}

}  // namespace
}  // namespace app
