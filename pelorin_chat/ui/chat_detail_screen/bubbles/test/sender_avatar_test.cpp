// Who a bubble's sender is and what its avatar draws: the list's name and
// picture order, the avatar's fallbacks, pictures only from the own folders,
// and the actor of a system chip through the user-info look-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/name_initials.h"
#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/bubbles/bubble_row_factory.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/sender_avatar.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"
#include "ui/chat_detail_screen/bubbles/timeline_chip_rows.h"

namespace {

using namespace app;
using app::test::bubbleMessage;

// Gives each test an avatar cache of its own. ownDir is the one folder whose pictures the cache is
// told to accept; otherDir stays outside the list, for pictures that must be refused.
class SenderAvatarTest : public test::BubbleTestBase {
 protected:
  void SetUp() override {
    kit::resetAvatarVersionsForTest();
    kit::AvatarImageCache::Options o;
    o.folder = cacheDir.path() + QStringLiteral("/avatar-cache");
    o.ownFolders = {ownDir.path()};
    kit::AvatarImageCache::configureShared(o);
  }
  // Saves a picture of a single colour and returns its path. Being one colour, it can be
  // recognised from one sampled pixel.
  QString picture(const QString& dir, const QString& name, QColor colour) {
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir + QLatin1Char('/') + name;
    image.save(path);
    return path;
  }
  // The colour in the avatar's upper middle (above the initials), once the
  // picture it asks for has loaded or failed.
  QColor avatarColour(const MessageBubbleRow& row) {
    const auto layout = row.computeLayout(env);
    const QRectF a = bubbleGeometry(*layout).avatar;
    EXPECT_FALSE(a.isEmpty());
    QElapsedTimer waited;
    waited.start();
    QImage image;
    // Paints again until the cache has settled on an answer for the avatar's address, since the
    // first paint may only show what is drawn while loading.
    for (;;) {
      // Settled before this paint: the paint shows what the cache holds now.
      const bool settled = kit::avatarLookFor(row.avatar().avatarUrl, a.width() / 2).kind != kit::AvatarLook::Kind::loading;
      // The extra pixel row makes room for a fractional height: 51.5 gives 52 rows.
      image = QImage(int(env.width), int(layout->height) + 1, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter p(&image);
      // Painted at the origin, so the layout's coordinates are also the image's pixels and the
      // avatar box can be sampled directly.
      row.paint(p, QRectF(0, 0, env.width, layout->height), *layout, env);
      p.end();
      // After 5 s the last paint is taken as it is, so a picture that stays loading cannot hang
      // the test.
      if (settled || waited.elapsed() > 5000) break;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return image.pixelColor(int(a.center().x()), int(a.top() + a.height() / 5));
  }
  QTemporaryDir cacheDir, ownDir, otherDir;
};

TEST_F(SenderAvatarTest, ListTakesTheFirstNameAndPictureInOrder) {
  // The sources disagree on purpose, so each expected value shows which one won: the one-to-one
  // chat, then the contact, then the cached member, then the message's own name.
  SenderTables t;
  t.oneToOneTitles = {{"u1", "Dana (direct)"}};
  t.oneToOneIcons = {{"u1", "https://x/direct.png"}};
  // An empty entry counts as no answer: u3 has a contact without a name, so its name comes from
  // the cached member.
  t.contactNames = {{"u1", "Dana (contact)"}, {"u2", "Sam (contact)"}, {"u3", ""}};
  t.contactAvatars = {{"u1", "https://x/c1.png"}, {"u2", ""}, {"u3", "https://x/c3.png"}};
  const CachedMember member = [](const QString& id) -> std::optional<SenderDisplay> {
    if (id == "u2") return SenderDisplay{"Sam (member)", "https://x/m2.png"};
    if (id == "u3") return SenderDisplay{"Kim (member)", ""};
    return std::nullopt;
  };
  struct Case {
    QString userId;
    SenderDisplay expected;
  };
  // Name and picture are settled separately: u2 takes the contact's name but the member's picture.
  // The spaces in " u2 " must not stop the id from matching.
  const Case cases[] = {
      {"u1", {"Dana (direct)", "https://x/direct.png"}},
      {" u2 ", {"Sam (contact)", "https://x/m2.png"}},
      {"u3", {"Kim (member)", "https://x/c3.png"}},
      {"u4", {"From the message", ""}},
      {"", {"From the message", ""}},  // no user id: the message's name, no picture
  };
  for (const Case& c : cases)
    EXPECT_EQ(listSenderOf(c.userId, "From the message", t, member), c.expected) << c.userId.toStdString();

  // The tables come from the account's one-to-one chats (never the account itself) and contacts.
  AppData data;
  data.accountId = "me";
  ChatFields direct;
  direct.id = "d1";
  direct.type = ChatType::personal;
  direct.title = "Dana";
  direct.iconUrl = "https://x/d.png";
  direct.participantIds = {"me", "u1"};
  // Copied from the direct chat, then made a group. If groups fed the tables, "Team" or a key for
  // u2 would break the exact comparison below.
  ChatFields group = direct;
  group.id = "g1";
  group.type = ChatType::privateGroup;
  group.title = "Team";
  group.participantIds = {"me", "u1", "u2"};
  data.chats = {Chat(direct), Chat(group)};
  const SenderTables made = senderTablesOf(data);
  EXPECT_EQ(made.oneToOneTitles, (QHash<QString, QString>{{"u1", "Dana"}}));
  EXPECT_EQ(made.oneToOneIcons.value("u1"), "https://x/d.png");
}

TEST_F(SenderAvatarTest, GroupAvatarShowsTheSendersPictureOrItsFallbacks) {
  const QColor red(Qt::red), blue(Qt::blue);
  const QString own = picture(ownDir.path(), "dana.png", red);
  const QString cachedPic = picture(ownDir.path(), "member.png", blue);
  const QString foreign = picture(otherDir.path(), "elsewhere.png", red);
  // The message carries no sender name itself, so the names drawn can come only from the inputs.
  const ChatMessage m = bubbleMessage("g", "hello", false, [](auto& f) { f.senderName.clear(); });
  MessageBubbleInputs in;
  in.isGroupChat = true;
  in.chatTitle = "Harbour team";
  in.avatarFolders = {ownDir.path()};
  // Without a picture the avatar is filled with a colour derived from the name, so the expected
  // colour tells whose initials were drawn.
  const auto initialsOf = [&](const QString& name) { return kit::avatarColor(name, theme.colors); };

  // One avatar to draw: name and url are given with the message, cached is the member known to the
  // list, drawn is what the row must report and colour what it must paint.
  struct Case {
    const char* what;
    QString name, url;
    std::optional<SenderDisplay> cached;
    QString chatIcon;
    SenderDisplay drawn;
    QColor colour;
  };
  // A refused address is already gone from what the row reports, as the empty url in the
  // "elsewhere" and "network share" cases shows; it is not merely left unpainted.
  const Case cases[] = {
      {"own folder picture", "Dana", own, std::nullopt, {}, {"Dana", own}, red},
      {"file: URL in the own folder", "Dana", QUrl::fromLocalFile(own).toString(), std::nullopt, {}, {"Dana", own}, red},
      {"picture elsewhere: initials", "Dana", foreign, std::nullopt, {}, {"Dana", ""}, initialsOf("Dana")},
      {"network share: initials", "Dana", "//fileserver/share/dana.png", std::nullopt, {}, {"Dana", ""},
       initialsOf("Dana")},
      {"cached member's picture and name", "", "", SenderDisplay{"Sam Lee", cachedPic}, {}, {"Sam Lee", cachedPic}, blue},
      {"given name, cached picture", "Dana", "", SenderDisplay{"Sam Lee", cachedPic}, {}, {"Dana", cachedPic}, blue},
      {"nothing known: the chat's icon", "", "", SenderDisplay{"", ""}, own, {"Harbour team", own}, red},
      {"nothing known, no icon: the chat's initials", "", "", std::nullopt, {}, {"Harbour team", ""},
       initialsOf("Harbour team")},
  };
  // The inputs are shared by all cases, so each pass sets all four varying fields; one left over
  // would leak into the next case.
  for (const Case& c : cases) {
    in.senderName = c.name;
    in.senderAvatarUrl = c.url;
    in.cachedSender = c.cached;
    in.chatIconUrl = c.chatIcon;
    const MessageBubbleRow row(m, in, texts);
    EXPECT_EQ(row.avatar(), c.drawn) << c.what;
    EXPECT_EQ(avatarColour(row), c.colour) << c.what;
  }

  // A picture that arrives lays nothing out again, but a new address or name is a new revision.
  in.senderName = "Dana";
  in.cachedSender.reset();
  in.senderAvatarUrl = own;
  const MessageBubbleRow withPicture(m, in, texts);
  in.senderAvatarUrl.clear();
  EXPECT_NE(MessageBubbleRow(m, in, texts).revision(), withPicture.revision());
  // Own bubbles and one-to-one chats draw no avatar.
  EXPECT_EQ(MessageBubbleRow(bubbleMessage("o", "mine", true), in, texts).avatar(), SenderDisplay{});
  // The same incoming message as before, so the group flag alone takes the avatar away.
  in.isGroupChat = false;
  EXPECT_EQ(MessageBubbleRow(m, in, texts).avatar(), SenderDisplay{});
}

TEST_F(SenderAvatarTest, TheListGivesTheCachedMemberAndLooksUpOnlyWithoutNameAndPicture) {
  AppData data;
  data.accountId = "me";
  ChatFields group;
  group.id = "c1";
  group.type = ChatType::privateGroup;
  group.title = "Harbour team";
  group.iconUrl = "https://x/team.png";
  group.participantIds = {"me", "u-pic", "u-none"};
  data.chats = {Chat(group)};
  BubbleRowContext c = bubbleRowContextFor(data, "c1", {}, {}, texts);
  QStringList asked;
  SenderLookups lookups([](const QString&) { return false; },
                        [&](QString id) -> QCoro::Task<bool> {
                          // The outer lambda is no coroutine, so the id is noted at the moment of
                          // the call.
                          asked.append(id);
                          // The inner lambda captures nothing and takes the id as a parameter: a
                          // parameter is copied into the coroutine's frame, while captures would
                          // be read through a temporary lambda object that is soon gone.
                          return [](QString) -> QCoro::Task<bool> { co_return false; }(id);
                        });
  // The context holds a plain pointer, so lookups must stay alive while inputs are built from it.
  c.senderLookups = &lookups;
  // u-pic has a picture but no name, u-none is not known at all: the two sides of the look-up
  // rule.
  c.member = [](const QString& id) -> std::optional<SenderDisplay> {
    if (id == "u-pic") return SenderDisplay{"", "https://x/pic.png"};
    return std::nullopt;
  };
  const auto from = [](const QString& user) {
    return bubbleMessage("m-" + user, "hi", false, [user](auto& f) {
      f.senderName.clear();
      f.userId = user;
    });
  };
  const MessageBubbleInputs pic = bubbleInputsFor(from("u-pic"), c);
  EXPECT_EQ(pic.senderAvatarUrl, "https://x/pic.png");  // the cached member's picture, no look-up
  EXPECT_EQ(pic.chatIconUrl, "https://x/team.png");
  ASSERT_TRUE(pic.cachedSender.has_value());
  const MessageBubbleInputs none = bubbleInputsFor(from("u-none"), c);
  EXPECT_TRUE(none.senderName.isEmpty());
  // The exact list also proves that u-pic, checked first, was not asked for: a picture without a
  // name is enough.
  EXPECT_EQ(asked, QStringList{"u-none"});
  // Anything the look-up has queued runs here, while the locals its callbacks refer to still
  // exist.
  QApplication::processEvents();
}

TEST_F(SenderAvatarTest, ASystemChipNamesItsActorThroughTheUserInfoLookUp) {
  // Filled step by step below. The callback captures it by reference, so each new chip sees the
  // users known by then.
  QHash<qint64, vcapp::UserInfo> known;
  QList<std::pair<qint64, bool>> asked;
  auto pills = std::make_shared<UserPillState>();
  PelorinContact dana;
  dana.id = "dana";
  dana.name = "Dana D";
  pills->data.pelorinContacts = {dana};
  pills->userInfoByInternalId = [&](qint64 id, bool watch) -> std::optional<vcapp::UserInfo> {
    asked.append({id, watch});
    if (known.contains(id)) return known.value(id);
    return std::nullopt;
  };
  BubbleRowContext c;
  c.texts = texts;
  c.userPills = pills;
  // Builds a fresh row from the meta for each call. The cast relies on a systemChip item yielding
  // a TimelineChipRow, and the text is returned by value because the row dies with the call.
  const auto chipText = [&](const QString& meta) {
    TimelineItem item;
    item.kind = TimelineItemKind::systemChip;
    item.key = "s";
    item.message = bubbleMessage("s", "", false, [meta](auto& f) {
      f.type = "system";
      f.meta = meta;
    });
    const std::unique_ptr<TimelineRow> row = makeTimelineRow(item, c);
    return static_cast<const TimelineChipRow&>(*row).text();
  };
  const QString joined = R"({"type":"joined_chat","data":{"user_id":1004,"name":"Dana as sent"}})";
  EXPECT_EQ(chipText(joined), "Dana as sent joined the chat");  // not known yet: the meta's name
  EXPECT_EQ(asked, (QList<std::pair<qint64, bool>>{{1004, true}}));   // watched: the list builds again
  vcapp::UserInfo info;
  // The meta has the number 1004, contacts have text ids; the user info's id "dana" is what joins
  // the two.
  info.id = "dana";
  info.name = "Dana Server";
  known.insert(1004, info);
  EXPECT_EQ(chipText(joined), "Dana D joined the chat");  // the contact's name over the server's
  vcapp::UserInfo stranger;
  stranger.id = "sam";
  // No contact has the id "sam", so the server's name is used, without the spaces around it.
  stranger.name = " Sam Server ";
  known.insert(1005, stranger);
  EXPECT_EQ(chipText(R"({"type":"message_pinned","data":{"user_id":1005}})"), "Sam Server pinned a message");
  EXPECT_EQ(chipText(R"({"type":"joined_chat","data":{"user_id":0}})"), "A new member joined the chat");
  // Two calls for 1004 and one for 1005.
  EXPECT_EQ(asked.size(), 3);  // no look-up for an id below 1
}

}  // namespace
