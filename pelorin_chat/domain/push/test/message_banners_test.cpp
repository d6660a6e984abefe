// Message banners over a recording banner service.
#include <gtest/gtest.h>

#include <QHash>
#include <QTemporaryDir>
#include <QUrl>
#include <coroutine>

#include "domain/push/message_banners.h"
#include "recording_notifications.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app;
using Json = nlohmann::json;
using testing_support::runTask;
using app::test::RecordingNotifications;

// A MessageBanners whose surroundings are plain fields. The closures read them when called, so a
// test can change lifecycle, pane or canPop after construction. They capture this, so the fixture
// must stay where it was built. banners is declared last and is therefore destroyed first, before
// the notifications it points to.
struct Fixture {
  RecordingNotifications notifications;
  std::optional<QString> lifecycle = QStringLiteral("resumed");
  MessageBanners::ChatPaneState pane;
  std::optional<bool> canPop = false;
  // The picture cache: URL to the local path it answers.
  QHash<QString, QString> pictures;
  QStringList fetched;
  std::unique_ptr<MessageBanners> banners;
  QCoro::Task<std::optional<QString>> picture(QString url) {
    // Recorded before the lookup, so fetched also lists the URLs without an answer.
    fetched << url;
    co_return pictures.contains(url) ? std::optional<QString>(pictures.value(url)) : std::nullopt;
  }
  Fixture() {
    testing_support::ensureCoreApp();
    MessageBanners::Deps d;
    d.notifications = &notifications;
    d.chatDeepLink = [](const QString& id) { return "pelorin://chat/" + QString::fromLatin1(QUrl::toPercentEncoding(id)); };
    d.lifecycleState = [this] { return lifecycle; };
    d.chatPane = [this] { return pane; };
    d.rootCanPop = [this] { return canPop; };
    d.downloadPicture = [this](QString url) { return picture(url); };
    banners = std::make_unique<MessageBanners>(d);
  }
};

// Spaces and line ends around the id don't change the number. For ASCII the UTF-16 units equal the
// bytes, so "abc" gives its ordinary 32-bit FNV-1a value; Ж enters as the single unit 0x0416, not
// as two UTF-8 bytes.
TEST(MessageBanners, BannerIdsAreFnv1aOverUtf16Units) {
  EXPECT_EQ(MessageBanners::messageBannerId("abc"), 440920331);
  EXPECT_EQ(MessageBanners::messageBannerId("  abc \n"), 440920331);
  EXPECT_EQ(MessageBanners::messageBannerId(QString::fromUtf8("Жa")), 984602200);
}

// Two situations suppress a banner: the chat list at the root of the chats tab does so for a chat
// that isn't open, and an open chat does so for itself. Both have a row in which the unfocused
// window lifts the suppression. The two optionals differ when empty: an unknown lifecycle still
// suppresses, an unknown canPop doesn't.
TEST(MessageBanners, SuppressionMatrix) {
  struct Case {
    const char* what;
    std::optional<QString> lifecycle;
    bool focused;
    const char* foreground;  // registered foreground chat, or nullptr
    // In the rows the braces hold whether the chat sits in the pane, the pane's chat, and whether
    // a detail view covers it.
    MessageBanners::ChatPaneState pane;
    bool chatsTab;
    std::optional<bool> canPop;
    const char* chat;
    bool suppressed;
  };
  const Case cases[] = {
      {"chat list at the root of the chats tab, focused", "resumed", true, nullptr, {}, true, false, "c2", true},
      {"the same, window unfocused", "resumed", false, nullptr, {}, true, false, "c2", false},
      {"the same, application not resumed", "inactive", true, nullptr, {}, true, false, "c2", false},
      {"lifecycle unknown counts as resumed", std::nullopt, true, nullptr, {}, true, false, "c2", true},
      {"another route over the home screen", "resumed", true, nullptr, {}, true, true, "c2", false},
      {"no root navigator", "resumed", true, nullptr, {}, true, std::nullopt, "c2", false},
      {"chat open full screen: its own banners", "resumed", true, "c1", {false, "", false}, false, true, "c1", true},
      {"chat open full screen: another chat's banners", "resumed", true, "c1", {false, "", false}, false, true, "c2", false},
      {"the chat in the pane of the chats tab", "resumed", true, "c1", {true, "c1", false}, true, true, "c1", true},
      {"a detail view over the chat", "resumed", true, "c1", {true, "c1", true}, true, true, "c1", false},
      {"the pane in another tab", "resumed", true, "c1", {true, "c1", false}, false, true, "c1", false},
      {"the chat of an open chat screen, unfocused window", "resumed", false, "c1", {false, "", false}, false, true, "c1", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.lifecycle = c.lifecycle;
    f.banners->setWindowFocused(c.focused);
    // The added space checks that registration trims: " c1" has to match "c1".
    if (c.foreground) f.banners->registerForegroundChat(QString(" ") + c.foreground);
    f.pane = c.pane;
    f.banners->setHomeChatsTabActive(c.chatsTab);
    f.canPop = c.canPop;
    EXPECT_EQ(f.banners->shouldSuppressForegroundBanner(c.chat), c.suppressed) << c.what;
  }
  Fixture f;
  f.banners->registerForegroundChat("c1");
  // Unregistering c2 must leave c1 in place, so a screen that closes late can't wipe the
  // registration of the one that followed it. "c1 " is trimmed and does clear it.
  f.banners->unregisterForegroundChat("c2");
  EXPECT_TRUE(f.banners->isForegroundChat("c1"));
  f.banners->unregisterForegroundChat("c1 ");
  EXPECT_FALSE(f.banners->isForegroundChat("c1"));
}

TEST(MessageBanners, TheNotifiedSetForgetsItsOldestAfter300) {
  Fixture f;
  // 0 to 300 makes 301 ids, one over the limit, so only "0" has been dropped.
  for (int i = 0; i <= 300; ++i) f.banners->rememberNotified(QString::number(i));
  EXPECT_FALSE(f.banners->wasNotified("0"));
  EXPECT_TRUE(f.banners->wasNotified("1"));
  EXPECT_TRUE(f.banners->wasNotified("300"));
  f.banners->rememberNotified("");
  EXPECT_FALSE(f.banners->wasNotified(""));
}

// Both calls stop at the gated initialisation, and the count of 1 shows that the second waits for
// the first one's attempt. When that attempt fails, neither banner appears.
TEST(MessageBanners, OneInitialisationForConcurrentCallersRetriedAfterAFailure) {
  Fixture f;
  f.notifications.gated = true;
  f.notifications.failNext = true;
  const Json data = Json::parse(R"({"Meta":[{"Name":"title","Value":"Bob"},{"Name":"text","Value":"hi"}]})");
  auto first = f.banners->showForPayload("c1", QString("m1"), data);
  auto second = f.banners->showForPayload("c1", QString("m2"), data);
  EXPECT_EQ(f.notifications.initialisations, 1);
  f.notifications.open();
  runTask(std::move(first));
  runTask(std::move(second));
  EXPECT_TRUE(f.notifications.shown.empty()) << "the failed start shows nothing";
  // A banner that wasn't shown must not count as notified, or the retry below could be taken for a
  // duplicate.
  EXPECT_FALSE(f.banners->wasNotified("m1"));

  runTask(f.banners->showForPayload("c1", QString("m1"), data));
  EXPECT_EQ(f.notifications.initialisations, 2) << "the next caller tries again";
  ASSERT_EQ(f.notifications.shown.size(), 1u);
  runTask(f.banners->showForPayload("c1", QString("m3"), data));
  // Still 2 after m3: a successful start is kept, only a failed one is repeated.
  EXPECT_EQ(f.notifications.initialisations, 2);
}

TEST(MessageBanners, BannerContents) {
  Fixture f;
  // The blank text trims to nothing, so the title is used twice. The message id is trimmed before
  // hashing, and the fixture's link escapes / and ? so that they stay part of the chat id.
  runTask(f.banners->showForPayload("a/b?c", QString(" m1 "), Json::parse(R"({"Title":" Alice ","Text":"  "})")));
  runTask(f.banners->showForReactionPayload("c2", QString("m2"), Json::parse(R"({"RefNo":"c2"})"), QString("r1")));
  runTask(f.banners->showForPayload("c3", std::nullopt, Json::parse(R"({"Meta":[{"Name":"msg-id","Value":"m9"},{"Name":"text","Value":"Hello"}]})")));
  // Without a chat id nothing is shown, which is why four calls leave three banners.
  runTask(f.banners->showForPayload("", QString("m4"), Json::object()));
  ASSERT_EQ(f.notifications.shown.size(), 3u);
  const auto& message = f.notifications.shown[0];
  EXPECT_EQ(message.id, MessageBanners::messageBannerId("m1"));
  EXPECT_EQ(message.title, "Alice");
  EXPECT_EQ(message.body, "Alice") << "the title stands in for an empty body";
  EXPECT_EQ(message.launch, "pelorin://chat/a%2Fb%3Fc");
  const auto& reaction = f.notifications.shown[1];
  EXPECT_EQ(reaction.title, "Pelorin");
  EXPECT_EQ(reaction.body, QString::fromUtf8("Новая реакция"));
  EXPECT_NE(reaction.id, MessageBanners::messageBannerId("m2")) << "reaction banners take the counter";
  EXPECT_EQ(f.notifications.shown[2].body, "Hello");
  EXPECT_TRUE(f.banners->wasNotified("m9")) << "remembered by the meta message id";

  // The banner number is computed from the message id, so cancelling needs no record of what was
  // shown: "never-shown" is cancelled too, and m1 although its banner belonged to another chat.
  runTask(f.banners->clearMessageNotifications("c1", {"m1", "never-shown"}));
  EXPECT_EQ(f.notifications.cancelled, (QList<int>{MessageBanners::messageBannerId("m1"), MessageBanners::messageBannerId("never-shown")}));
}

TEST(MessageBanners, LocalPayloads) {
  const LocalNotificationPayload p{"pel-reaction", "c1", QString("m1"), QString("r1")};
  EXPECT_EQ(MessageBanners::parseLocalPayload(p.toJson()), p);
  // The chat id is trimmed, and an empty message id reads as none.
  EXPECT_EQ(MessageBanners::parseLocalPayload(R"({"type":"pel-message","chatId":" c1 ","messageId":""})"),
            (LocalNotificationPayload{"pel-message", "c1", std::nullopt, std::nullopt}));
  // In turn: no text, no JSON, JSON that is no object, a type that isn't accepted, and a chat id
  // that is blank after trimming.
  for (const char* bad : {"", "nope", "[1]", R"({"type":"pel-read","chatId":"c"})", R"({"type":"pel-message","chatId":" "})"}) {
    EXPECT_FALSE(MessageBanners::parseLocalPayload(bad)) << bad;
  }
  // A launch argument nested past the limit of outside JSON is no JSON (its
  // chat id would be written out as text, recursively).
  const QString deep = QStringLiteral(R"({"type":"pel-message","chatId":%1%2})").arg(QString(100'000, u'['), QString(100'000, u']'));
  // The brackets balance, 100,000 on each side, so the depth and not the syntax gets this text
  // refused.
  EXPECT_FALSE(MessageBanners::parseLocalPayload(deep));
}

}  // namespace

namespace {

TEST(MessageBanners, PicturesComeFromLocalFilesOnly) {
  Fixture f;
  QTemporaryDir dir;
  const QString file = dir.filePath("bob.png");
  // An empty file is enough, since the test needs a path that exists and not a readable picture.
  // gone.png is never created, although the cache answers a path for it.
  QFile(file).open(QIODevice::WriteOnly);
  f.pictures = {{"https://x.test/bob.png", file}, {"https://x.test/gone.png", dir.filePath("gone.png")}};
  runTask(f.banners->showForPayload("c1", QString("m1"), Json::parse(R"({"Icon":" https://x.test/bob.png "})")));
  runTask(f.banners->showForPayload("c1", QString("m2"), Json::parse(R"({"Icon":"https://x.test/gone.png"})")));
  runTask(f.banners->showForPayload("c1", QString("m3"), Json::object()));
  runTask(f.banners->showForChatMessage("hi **there**", "c1", "m4", " Bob ", "https://x.test/bob.png"));
  // Four banners but three fetches: m3 has no icon and asks for nothing. The spaces around the
  // first URL are gone before the fetch, and bob.png is fetched twice, so the banners leave
  // caching to the download function.
  EXPECT_EQ(f.fetched, (QStringList{"https://x.test/bob.png", "https://x.test/gone.png", "https://x.test/bob.png"}));
  ASSERT_EQ(f.notifications.shown.size(), 4u);
  EXPECT_EQ(f.notifications.shown[0].picturePath, file);
  EXPECT_EQ(f.notifications.shown[1].picturePath, std::nullopt) << "a path without a file drops the picture";
  EXPECT_EQ(f.notifications.shown[2].picturePath, std::nullopt);
  const BannerRequest& socket = f.notifications.shown[3];
  EXPECT_EQ(socket.picturePath, file);
  EXPECT_EQ(socket.title, "Bob");
  EXPECT_EQ(socket.id, MessageBanners::messageBannerId("m4"));
  // Banners for chat messages use the same numbers and the same notified set as those for push
  // payloads, so a message that arrives both ways can be recognised.
  EXPECT_TRUE(f.banners->wasNotified("m4"));
}

}  // namespace
