// Forwarding: the author names and preview lines, the result line after the
// sending, and the forward card's header and body.
#include <gtest/gtest.h>

#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/qt_test_support.h"
#include "ui/message_actions/forward_origin_card.h"
#include "ui/message_actions/forward_preview.h"
#include "ui/links/link_guard.h"
#include "ui/user_pills/user_pills.h"
#include "widgets_app.h"

namespace app {
namespace {

const AppLocalizations& en() {
  static const AppLocalizations texts = lookupAppLocalizations(AppLocale::fromName(u"en"));
  return texts;
}

Chat chat(const char* id, const char* title, ChatType type, QList<QString> participants = {}) {
  ChatFields f;
  f.id = id;
  f.title = title;
  f.type = type;
  f.participantIds = std::move(participants);
  return Chat(f);
}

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
  for (const Row& r : rows) EXPECT_EQ(resolveForwardSenderName(d, en(), r.message), r.expected) << r.name;
}

TEST(Forwarding, PreviewLines) {
  const AppData d = sampleData();
  struct Row {
    QList<ChatMessage> messages;
    const char* text;
  };
  const Row rows[] = {
      {{msg("anna"), msg("bob"), msg("anna")}, "3 forwarded messages · Anna, Bob B"},
      {{msg("anna"), msg("bob"), msg("dan")}, "3 forwarded messages · Anna, Bob B, …"},
      {{msg("me", "", true), msg("anna")}, "2 forwarded messages · Me, Anna"},
      {{msg(""), msg("")}, "2 forwarded messages"},
  };
  for (const Row& r : rows) {
    const ForwardPreview p = forwardMessagesPreview(d, en(), r.messages);
    EXPECT_EQ(p.summary.text, r.text);
    EXPECT_TRUE(p.senderName.isEmpty());
    EXPECT_TRUE(p.forwardIcon);
    EXPECT_FALSE(p.summary.thumb);
  }
  // One message: its author and its own summary (a picture has its thumbnail).
  const QString image = R"({"type":"file","data":{"upload_id":3,"content_type":"image/png","filename":"a.png","filesize":5}})";
  const ForwardPreview one = forwardMessagesPreview(d, en(), {msg("anna", "", false, "", image)});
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
  const Row rows[] = {
      {0, {}, nullptr, ForwardResultIcon::checkCircle},
      {0, {"c-anna", "c-team"}, "Forwarded to Anna, Team", ForwardResultIcon::checkCircle},
      {1, {"c-anna"}, "Forwarded to Anna • Failed to forward to some chats", ForwardResultIcon::error},
      {2, {}, "Failed to forward to some chats", ForwardResultIcon::error},
      {0, {"gone"}, "Forwarded", ForwardResultIcon::checkCircle},
      {0, {"gone", "c-empty"}, "Forwarded to 2 chats", ForwardResultIcon::checkCircle},
  };
  for (const Row& r : rows) {
    const auto line = forwardResultLine(en(), r.failed, d, r.sent);
    if (!r.text) {
      EXPECT_FALSE(line) << r.failed;
      continue;
    }
    ASSERT_TRUE(line) << r.text;
    EXPECT_EQ(line->text, r.text);
    EXPECT_EQ(line->icon, r.icon) << r.text;
  }
  test::ensureWidgetsApp();
  QStringList hints;
  presentForwardResult(nullptr, 0, d, {"c-dan"}, [&hints](const QString& text, ForwardResultIcon, std::chrono::milliseconds ms) {
    hints << QStringLiteral("%1 %2").arg(text).arg(ms.count());
  });
  EXPECT_EQ(hints, QStringList{"Forwarded to Dan 4000"});
}

TEST(Forwarding, CardHeaderAndBodies) {
  const AppData d = sampleData();
  auto card = [&d](std::optional<ChatMessage> m, std::optional<qint64> upload = std::nullopt) {
    ForwardOriginInputs in;
    in.message = std::move(m);
    in.textColor = Qt::black;
    in.width = 260;
    in.uploadIdOverride = upload;
    in.userInfo = [](const QString& id) {
      return id == "zed" ? std::optional<ForwardSenderInfo>({" Zed Server ", " https://a/z.png "}) : std::nullopt;
    };
    return ForwardOriginCard(d, en(), in);
  };
  const QString contact = R"({"type":"contact","data":{"user_id":42,"user_name":"Eve"}})";
  const QString file = R"({"type":"file","data":{"upload_id":3,"content_type":"application/pdf","filename":"a.pdf","filesize":5}})";
  const ForwardOriginCard contactCard = card(msg("anna", "", false, "", contact));
  EXPECT_EQ(contactCard.headerText(), "Forwarded from");
  EXPECT_EQ(contactCard.senderName(), "Anna");
  EXPECT_EQ(contactCard.bodyKind(), ForwardOriginCard::BodyKind::contact);
  EXPECT_FALSE(contactCard.showsText());  // a contact without text: no text line

  const ForwardOriginCard empty = card(msg("anna", "", false, ""));
  EXPECT_EQ(empty.bodyKind(), ForwardOriginCard::BodyKind::none);
  EXPECT_TRUE(empty.showsText());  // neither text nor attachment: an empty text line
  EXPECT_GT(empty.layout().text.height(), 0);

  const ForwardOriginCard fileCard = card(msg("anna", "", false, "see **this**", file), 99);
  EXPECT_EQ(fileCard.bodyKind(), ForwardOriginCard::BodyKind::file);
  EXPECT_EQ(fileCard.file()->uploadId, 99);
  EXPECT_EQ(fileCard.bodyText(), "see this");

  const ForwardOriginCard looked = card(msg("zed", ""));  // the server's name fills an empty one
  EXPECT_EQ(looked.senderName(), "Zed Server");
  EXPECT_EQ(looked.avatarUrl(), "https://a/z.png");

  const ForwardOriginCard none = card(std::nullopt);
  EXPECT_EQ(none.headerText(), "Forwarded message");
  EXPECT_FALSE(none.showsText());
  EXPECT_EQ(none.bodyKind(), ForwardOriginCard::BodyKind::none);
}

TEST(Forwarding, TheSenderPillTapsOnlyWithAnId) {
  const AppData d = sampleData();
  QStringList opened;
  auto card = [&](ChatMessage m) {
    ForwardOriginInputs in;
    in.message = std::move(m);
    in.width = 260;
    in.onOpenUser = [&opened](const QString& id) { opened << id; };
    return ForwardOriginCard(d, en(), in);
  };
  const ForwardOriginCard withId = card(msg("anna"));
  ASSERT_FALSE(withId.layout().pill.isEmpty());
  EXPECT_TRUE(withId.tap(withId.layout().pill.center()));
  const ForwardOriginCard noId = card(msg("", "Stored"));
  ASSERT_FALSE(noId.layout().pill.isEmpty());  // the name shows
  EXPECT_FALSE(noId.tap(noId.layout().pill.center()));
  EXPECT_EQ(opened, QStringList{"anna"});
}

QCoro::Task<bool> refuseLink(QStringList* calls, QString target) {
  *calls << "ask " + target;
  co_return false;
}

TEST(Forwarding, TheCardTextIsMarkdownWithPillsAndItsLinksGoThroughTheGuard) {
  test::ensureWidgetsApp();
  QStringList calls;
  LinkGuard::instance().setPorts({[&calls](const QUrl& u) { calls << "open " + u.toString(); },
                                  [&calls](const QUrl& u) { calls << "deep " + u.toString(); },
                                  [&calls](QString target) { return refuseLink(&calls, std::move(target)); }});
  auto pills = std::make_shared<UserPillState>();
  PelorinContact una;
  una.id = "unaUserIdxxxxxxxxxx001";
  una.name = "Una";
  pills->data.pelorinContacts = {una};
  pills->openUserSheet = [&calls](const QString& id) { calls << "sheet " + id; };
  ForwardOriginInputs in;
  in.message = msg("anna", "", false, "**Read** https://x.example/a, [notes](file:///etc/passwd) with @unaUserIdxxxxxxxxxx001");
  in.textColor = Qt::black;
  in.width = 600;
  in.userPills = pills;
  const ForwardOriginCard card(sampleData(), en(), in);
  ASSERT_TRUE(card.richText());
  EXPECT_EQ(card.richText()->plainText(), "Read https://x.example/a, notes with @Una");
  // Each link and the pill, tapped where it is drawn.
  const QRectF text = card.layout().text;
  QStringList seen;
  for (qreal x = text.left(); x < text.right(); x += 2) {
    const QPointF at(x, text.center().y());
    const std::optional<kit::SpanLink> link = card.linkAt(at);
    if (!link || seen.contains(link->target)) continue;
    seen << link->target;
    EXPECT_EQ(card.hitAt(at), ForwardOriginCard::HitPart::link);
    EXPECT_TRUE(card.tap(at));
  }
  EXPECT_EQ(calls, QStringList({"open https://x.example/a", "ask file:///etc/passwd", "sheet unaUserIdxxxxxxxxxx001"}));
  LinkGuard::instance().setPorts({});
}

}  // namespace
}  // namespace app
