// Every bubble form and chip, light and dark, in English and Arabic, painted
// row under row into $PELORIN_SCREENSHOT_DIR for people to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>

#include "app_ui_kit/files/avatar_image_cache.h"
#include "app_ui_kit/files/avatars.h"
#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"
#include "map_tiles_fixture.h"
#include "ui/chat_detail_screen/bubbles/timeline_chip_rows.h"

namespace {

using namespace app;
using app::test::bubbleMessage;

struct Sample {
  std::unique_ptr<TimelineRow> row;
};

// Returns the rows from top to bottom as they will appear in the picture. The flag picks the
// language of the sample messages while t supplies the app's own texts, so the caller must pass a
// matching pair.
std::vector<std::unique_ptr<TimelineRow>> samples(bool arabic, std::shared_ptr<const AppLocalizations> t,
                                                  const QString& avatarFolder, const QString& avatarPicture) {
  const auto tr = [&](const char* en, const char* ar) { return QString::fromUtf8(arabic ? ar : en); };
  std::vector<std::unique_ptr<TimelineRow>> rows;
  MessageBubbleInputs plain;
  plain.accountUserId = "me";
  // Copied after the account is set, so group and single chats agree that "me" is the reader, the
  // id bubbleMessage gives to own messages.
  MessageBubbleInputs group = plain;
  group.isGroupChat = group.showSenderName = true;
  group.senderName = tr("Dana Wright", "دانة رايت");
  group.senderIsOwner = true;
  const auto bubble = [&](const ChatMessage& m, const MessageBubbleInputs& in) {
    rows.push_back(std::make_unique<MessageBubbleRow>(m, in, t));
  };
  rows.push_back(std::make_unique<TimelineChipRow>(TimelineChipKind::date, "d", "27.12.2026", true));
  rows.push_back(std::make_unique<TimelineChipRow>(TimelineChipKind::system, "s1", t->chatMemberJoined(tr("Sam", "سام"))));
  bubble(bubbleMessage("g1", tr("Morning! Are we still on for the review at ten?", "صباح الخير! هل ما زلنا على موعد المراجعة في العاشرة؟")), group);
  // A sender with a picture (from the app's own folders).
  bubble(bubbleMessage("g2", tr("I'll bring the printouts.", "سأحضر النسخ المطبوعة."), false, [](auto& f) { f.userId = "u-sam"; }),
         [&] {
           // Works on a copy inside a lambda that is called at once, so Dana's group inputs stay
           // as they are for later use. The same pattern is used below wherever a single bubble
           // needs special inputs.
           MessageBubbleInputs in = group;
           in.senderName = tr("Sam Lee", "سام لي");
           in.senderIsOwner = false;
           in.senderAvatarUrl = avatarPicture;
           // A local picture is accepted only from the listed folders; without this entry the
           // address would be refused, although the file exists.
           in.avatarFolders = {avatarFolder};
           return in;
         }());
  bubble(bubbleMessage("o1", tr("Yes — see you there.", "نعم، أراك هناك."), true,
                       [](auto& f) { f.state = ChatMessageState::read; }), plain);
  // No tweak here: the delivered state comes from bubbleMessage itself.
  bubble(bubbleMessage("o2", tr("Delivered, not read yet", "وصلت ولم تُقرأ بعد"), true), plain);
  bubble(bubbleMessage("o3", tr("Sending…", "جارٍ الإرسال…"), true, [](auto& f) { f.localSendStatus = LocalSendStatus::sending; }), plain);
  bubble(bubbleMessage("o4", tr("This one failed", "فشل إرسال هذه"), true, [](auto& f) { f.localSendStatus = LocalSendStatus::failed; }), plain);
  rows.push_back(std::make_unique<TimelineChipRow>(TimelineChipKind::unreadDivider, "u", t->chatUnreadDivider()));
  bubble(bubbleMessage("j1", "👍"), plain);
  bubble(bubbleMessage("j2", "🎉🎉", true), plain);
  bubble(bubbleMessage("j3", "😀❤️🇩🇪"), plain);
  // An edited emoji must appear as an ordinary bubble, in contrast to the same thumb in j1.
  bubble(bubbleMessage("j4", "👍", true, [](auto& f) { f.status = ChatMessageStatus::updated; }), plain);
  // Puts a quote, an edit, a pin and reactions into one bubble, to show how they share the room.
  // Two of the three reactions have the same symbol from different users, one of them the reader.
  bubble(bubbleMessage("r1", tr("Lunch at the harbour?", "غداء عند الميناء؟"), false, [](auto& f) {
           f.meta = ReplyMessageMeta::buildMetaJson(std::nullopt, "o1");
           f.status = ChatMessageStatus::updated;
           f.reactions = {test::reaction("❤️", "me"), test::reaction("😂", "u2"), test::reaction("❤️", "u3")};
         }),
         [&] {
           MessageBubbleInputs in = plain;
           in.replyToMessageId = "o1";
           in.replySenderName = t->chatListMePrefix();
           // The quoted message is handed over directly, rebuilt with the id and text of o1 above,
           // as no store is there to look it up in.
           in.replyTarget = bubbleMessage("o1", tr("Yes — see you there.", "نعم، أراك هناك."), true);
           in.isPinned = true;
           return in;
         }());
  // Without a caption the reaction goes under the picture, while m2 shows a picture with text, a
  // star and a delivery mark.
  bubble(bubbleMessage("m1", "", false, [](auto& f) {
           f.meta = test::imageMeta();
           f.reactions = {test::reaction("🔥", "u2")};
         }), plain);
  bubble(bubbleMessage("m2", tr("The view from the room", "المنظر من الغرفة"), true, [](auto& f) {
           f.meta = test::imageMeta(1200, 700);
           f.starred = true;
         }), plain);
  // Uses the fixture's default coordinates, the ones for which the test below seeds map tiles.
  bubble(bubbleMessage("m3", "", false, [](auto& f) { f.meta = test::locationMeta(); }), plain);
  bubble(bubbleMessage("f1", tr("Here is the report", "هذا هو التقرير"), false, [](auto& f) { f.meta = test::fileMeta(); }), plain);
  bubble(bubbleMessage("c1", "", true, [](auto& f) {
           f.meta = test::contactMeta();
           f.reactions = {test::reaction("👍", "u2")};
         }), plain);
  // Forwarded: a text, a file, a contact and a place inside the forward card, and one whose source is gone.
  struct Forwarded {
    QString text, meta;
    bool own;
  };
  const Forwarded forwarded[] = {
      {tr("Did you see the **new** schedule? It starts on Monday.", "هل رأيت الجدول **الجديد**؟ يبدأ يوم الاثنين."), {}, false},
      {{}, test::fileMeta(), true},
      {{}, test::contactMeta(), false},
      {{}, test::locationMeta(), false},
  };
  int n = 0;
  // Gives the ids w1 to w4. The outer message has no text of its own; what the card shows comes
  // from the source message.
  for (const Forwarded& w : forwarded)
    bubble(bubbleMessage(QStringLiteral("w%1").arg(++n), "", w.own, [&](auto& f) {
             f.type = "forward";
             // The source is a whole message of its own, shared as const, and is always written by
             // the other person; only the outer message follows the row's "own".
             f.forwardedMessage = std::make_shared<const ChatMessage>(bubbleMessage("src", w.text, false, [&](auto& s) {
               // The text row leaves meta unset, so its source stays a plain text message.
               if (!w.meta.isEmpty()) s.meta = w.meta;
             }));
           }), plain);
  // Has the forward type but no source message, which is the case of a source that is gone.
  bubble(bubbleMessage("w0", tr("Still worth a look", "ما زال يستحق النظر"), false, [](auto& f) { f.type = "forward"; }), plain);
  bubble(bubbleMessage("u1", "", true, [](auto& f) {
           f.meta = test::fileMeta();
           f.localSendStatus = LocalSendStatus::sending;
         }),
         [&] {
           MessageBubbleInputs in = plain;
           // No processing start and bytes switched on, so the label reads "uploaded 1.2 / 3.4
           // MB".
           in.upload = BubbleUploadProgress{std::nullopt, 1'258'291, 3'565'158};
           in.uploadShowBytes = true;
           return in;
         }());
  bubble(bubbleMessage("b1", tr("Back to where you were", "عودة إلى حيث كنت")), [&] {
    MessageBubbleInputs in = plain;
    in.jumpBack = true;
    in.jumpBackDepth = 3;
    return in;
  }());
  // A table, whose bubble keeps its width instead of shrinking to the widest part.
  bubble(bubbleMessage("t1", "| item | qty |\n|---|---|\n| apples | 3 |\n| pears | 5 |"), plain);
  // Armoured texts and a container file: hidden outside secret mode, waiting
  // with the "Read" pill, decrypted after the lock mark; the "Decrypt" pill.
  const QString armored = QStringLiteral("-----BEGIN SECRET MESSAGE V1-----\nwcBMA0x8mBc1Ufs3AQgAq2rT");
  // Makes inputs that differ in two points only: whether the chat is in secret mode and whether a
  // decrypted text is at hand. The link itself is set up and the partner known in all four
  // bubbles, so any difference between h1 and h3 comes from the two arguments.
  const auto secret = [&](bool secretMode, std::optional<QString> plaintext) {
    MessageBubbleInputs in = plain;
    in.chatInSecretMode = secretMode;
    auto link = std::make_shared<BubbleHvLink>();
    link->linked = true;
    link->partnerKnown = true;
    // Captures the text by value, because the row calls this after the lambda's arguments are
    // gone. It gives the same answer for any message, and nullopt means there is no decrypted
    // text.
    link->plaintextOf = [plaintext](const QString&) { return plaintext; };
    in.hvLink = link;
    return in;
  };
  bubble(bubbleMessage("h1", armored), secret(false, std::nullopt));
  bubble(bubbleMessage("h2", armored), secret(true, std::nullopt));
  bubble(bubbleMessage("h3", armored, true), secret(true, tr("See you at **six**", "أراك في **السادسة**")));
  bubble(bubbleMessage("h4", "", false, [](auto& f) {
           f.meta = QStringLiteral(R"({"upload_id":31,"content_type":"application/octet-stream","filename":"plan.pdf.hvf","filesize":5000})");
         }), secret(true, std::nullopt));
  // Users in the text: a contact's mention, a user not known yet (the id's
  // tail), a card link, and a missed-call quote of an internal user.
  MessageBubbleInputs withPills = plain;
  // One state shared by all rows built with withPills, so it is filled completely before the first
  // of them.
  auto pills = std::make_shared<UserPillState>();
  PelorinContact greta;
  greta.id = "gretaUserIdxxxxxxxxx01";
  greta.name = tr("Greta Gardner", "غريتا غاردنر");
  PelorinContact bob;
  bob.id = "bob";
  bob.name = tr("Bob Brewer", "بوب برور");
  pills->data.pelorinContacts = {greta, bob};
  // Answers with Bob for any internal id, so 1002 in the rows below leads to "Bob Brewer". The
  // case with nothing known therefore rests on its user_id of 0 and not on this look-up finding
  // nobody. Bob is captured by value since the local variable ends with this function.
  pills->userInfoByInternalId = [bob](qint64, bool) {
    vcapp::UserInfo u;
    u.id = bob.id;
    u.name = bob.name;
    return std::optional<vcapp::UserInfo>(u);
  };
  withPills.userPills = pills;
  // The first id is in the contact list and gets Greta's name; the second is in no list, so the
  // pill has to make do with the id.
  bubble(bubbleMessage("p1", tr("Ask @gretaUserIdxxxxxxxxx01 or @unknownUserIdxxxx00042 about it",
                                "اسأل @gretaUserIdxxxxxxxxx01 أو @unknownUserIdxxxx00042 عن ذلك")), withPills);
  // The user-id in the link equals the id of the contact Bob, which is how the link can be shown
  // with a name.
  bubble(bubbleMessage("p2", tr("My card: https://pelorin.example/card?user-id=bob", "بطاقتي: https://pelorin.example/card?user-id=bob"),
                       true), withPills);
  // The type stands in the meta, not in the message's type field, and the user is given by
  // internal number, so the name has to come through userInfoByInternalId.
  bubble(bubbleMessage("p3", "", false, [](auto& f) {
           f.text = "Missed call";
           f.meta = R"({"type":"missed-call-quote","data":{"user_id":1002}})";
         }), withPills);
  // Shared contacts: one the record names (the app contact's name), one with a
  // caption, one with nothing known ("#0").
  bubble(bubbleMessage("k1", "", false, [](auto& f) { f.meta = R"({"type":"contact","data":{"user_id":1002,"user_name":"Bob"}})"; }),
         withPills);
  bubble(bubbleMessage("k2", tr("His number, as promised", "رقمه كما وعدت"), true,
                       [](auto& f) { f.meta = R"({"type":"contact","data":{"user_id":1002,"user_name":"Bob"}})"; }),
         withPills);
  bubble(bubbleMessage("k3", "", false, [](auto& f) { f.meta = R"({"type":"contact","data":{"user_id":0,"user_name":""}})"; }),
         withPills);
  rows.push_back(std::make_unique<TimelineChipRow>(TimelineChipKind::system, "s2", t->systemMessagePinned(tr("Dana", "دانة"), tr("Lunch?", "غداء؟")), true));
  bubble(bubbleMessage("x1", "gone", false, [](auto& f) { f.status = ChatMessageStatus::deleted; }), plain);
  // Base for the three bubbles of selection mode. Only s1 adds isSelected, on a copy, so that
  // selected, unselected and deleted can be compared next to each other.
  MessageBubbleInputs selecting = plain;
  selecting.selectionMode = true;
  bubble(bubbleMessage("s1", tr("Selected in selection mode", "محددة في وضع التحديد")), [&] {
    MessageBubbleInputs in = selecting;
    in.isSelected = true;
    return in;
  }());
  bubble(bubbleMessage("s2", tr("Not selected", "غير محددة"), true), selecting);
  bubble(bubbleMessage("s3", "gone", false, [](auto& f) { f.status = ChatMessageStatus::deleted; }), selecting);
  return rows;
}

// Writes four pictures, one for each language and theme. Nothing compares them with earlier ones:
// the test fails only if the setup fails, a row has no height or a file can't be saved.
TEST(BubbleScreenshots, EveryFormLightDarkEnglishArabic) {
  static int argc = 1;
  static char name[] = "bubbles";
  static char* argv[] = {name};
  if (!qApp) new QApplication(argc, argv);
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/chat_bubbles_screenshots");
  QDir().mkpath(dir);
  // A sender's picture in an own folder, loaded before the rows are painted.
  QTemporaryDir own;
  // The picture, the avatar cache and the map tiles all live in this temporary folder, which is
  // deleted with the test, so it must stay until the last row is painted.
  const QString picture = own.path() + "/sam.png";
  QImage face(96, 96, QImage::Format_RGB32);
  {
    // The inner block ends the painter before the image is saved.
    QPainter fp(&face);
    QLinearGradient g(0, 0, 96, 96);
    g.setColorAt(0, QColor(0xF5, 0xA6, 0x23));
    g.setColorAt(1, QColor(0xD0, 0x45, 0x6B));
    fp.fillRect(face.rect(), g);
    fp.setBrush(QColor(0xFF, 0xE0, 0xC0));
    fp.setPen(Qt::NoPen);
    fp.drawEllipse(QRectF(28, 18, 40, 40));
    // Reaches down to y = 122 in an image 96 high, so the lower part is cut off and reads as
    // shoulders.
    fp.drawEllipse(QRectF(14, 62, 68, 60));
  }
  ASSERT_TRUE(face.save(picture));
  kit::AvatarImageCache::Options options;
  options.folder = own.path() + "/avatar-cache";
  options.ownFolders = {own.path()};
  // Must come before the first avatarLookFor below, so that the shared cache already knows its
  // folder and accepts the picture's.
  kit::AvatarImageCache::configureShared(options);
  // The location's map from tiles in the store (no network).
  kit_test::seedMapTiles(own.path() + "/MapTiles", 52.5, 13.4);
  QElapsedTimer waited;
  waited.start();
  // Checks the 3 x 3 tiles around the location's own tile and stops at the first one not there
  // yet. The tile numbers belong to level 15, so the level here and in the request must agree.
  const auto tilesReady = [] {
    const kit::MapTileId centre = kit::mercatorTileFor(52.5, 13.4, 15);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (!kit::MapTileLoader::shared().tile({15, centre.x + dx, centre.y + dy})) return false;
    return true;
  };
  // Loading goes on in the background and its results arrive through the event loop, so events are
  // processed between the checks. After five seconds the test goes on with whatever has loaded,
  // and the pictures then show placeholders instead of the test hanging.
  while ((kit::avatarLookFor(picture, 14).kind != kit::AvatarLook::Kind::picture || !tilesReady()) &&
         waited.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  for (const char* lang : {"en", "ar"}) {
    const auto t = std::make_shared<const AppLocalizations>(lookupAppLocalizations(AppLocale::fromName(QString::fromLatin1(lang))));
    for (const bool dark : {false, true}) {
      // Declared before env, which keeps a pointer to it, and lives through layout and painting.
      const kit::ThemeData theme = dark ? kit::ThemeData::dark() : kit::ThemeData::light();
      // The rows are 696 wide, which leaves 12 px on both sides of the 720 px picture.
      const TimelineRowEnvironment env{720 - 24, 1, dark ? 1 : 0, &theme};
      const auto rows = samples(QLatin1String(lang) == u"ar", t, own.path(), picture);
      std::vector<std::shared_ptr<const TimelineRowLayout>> layouts;
      qreal height = 12;
      // All rows are laid out before the image exists, since its height is the sum of theirs plus
      // 12 px at the top and bottom.
      for (const auto& row : rows) {
        layouts.push_back(row->computeLayout(env));
        EXPECT_GT(layouts.back()->height, 0);
        height += layouts.back()->height;
      }
      QImage image(720, int(height) + 12, QImage::Format_ARGB32_Premultiplied);
      image.fill(dark ? QColor::fromRgb(0x121212) : QColor::fromRgb(0xF2F3F5));
      QPainter p(&image);
      qreal y = 12;
      for (size_t i = 0; i < rows.size(); ++i) {
        // Uses the layout made from the same row and environment, and y advances by the same
        // heights that were summed above, so the last row ends inside the picture.
        rows[i]->paint(p, QRectF(12, y, env.width, layouts[i]->height), *layouts[i], env);
        y += layouts[i]->height;
      }
      // The image must have no active painter when it is saved.
      p.end();
      const QString file = QStringLiteral("%1/bubbles_%2_%3.png").arg(dir, dark ? "dark" : "light", lang);
      EXPECT_TRUE(image.save(file)) << file.toStdString();
    }
  }
}

}  // namespace
