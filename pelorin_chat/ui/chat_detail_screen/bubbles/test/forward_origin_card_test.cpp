// The forward card: its header and bodies on their own, then inside a
// bubble, where a forwarded file, contact or location is the same tile a
// plain bubble shows for it, inside the card, taking the same taps.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/chat_detail_screen/bubbles/forward_origin_card.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"
#include "ui/file_tiles/file_tile_host.h"
#include "ui/links/link_guard.h"
#include "ui/user_pills/user_pills.h"

namespace {

using namespace app;
using app::test::bubbleMessage;

// One-to-one chat with Anna; the account is "me".
AppData sampleData() {
  AppData d;
  d.accountQrId = "me";
  ChatFields anna;
  anna.id = "c-anna";
  anna.title = "Anna";
  anna.type = ChatType::personal;
  // The padded id still has to match the sender "anna". The header test expects the name "Anna",
  // which this data holds only as the chat's title.
  anna.participantIds = {"me", " anna "};
  d.chats = {Chat(anna)};
  return d;
}

// Builds the original message that a card shows. An empty user becomes a missing id rather than an
// empty one, which is how the tests get a sender with a name but nothing to open.
ChatMessage source(const QString& user, const QString& text = "hi", const QString& meta = {}, const QString& stored = {}) {
  return bubbleMessage("src", text, false, [&](ChatMessageFields& f) {
    f.userId = user.isEmpty() ? std::nullopt : std::optional<QString>(user);
    f.senderName = stored;
    if (!meta.isEmpty()) f.meta = meta;
  });
}

// Wraps a source message in a forward. The attachment's meta goes to the inner message, while the
// caption and forwardMeta belong to the outer one, so a test can give the two different upload
// ids.
ChatMessage forwardOf(const QString& meta, const QString& caption = {}, bool own = false, const QString& forwardMeta = {},
                      const QString& sourceUser = "u-dana") {
  return bubbleMessage("fw", caption, own, [&](ChatMessageFields& f) {
    f.type = "forward";
    if (!forwardMeta.isEmpty()) f.meta = forwardMeta;
    f.forwardedMessage = std::make_shared<const ChatMessage>(source(sourceUser, "", meta, "Dana Wright"));
  });
}

class ForwardOriginCardTest : public app::test::BubbleTestBase {
 protected:
  // Builds a card without any bubble around it. The tweak runs last and can override each default
  // set here, the width of 260 included. Passing nullopt gives a forward whose original is absent.
  ForwardOriginCard card(std::optional<ChatMessage> m, const std::function<void(ForwardOriginInputs&)>& tweak = {}) {
    ForwardOriginInputs in;
    in.message = std::move(m);
    in.textColor = Qt::black;
    in.bubbleColor = Qt::white;
    in.width = 260;
    if (tweak) tweak(in);
    return ForwardOriginCard(sampleData(), *texts, in, theme);
  }
  // Paints the row and answers whether anything was drawn inside the box.
  bool paintsInside(const MessageBubbleRow& row, const TimelineRowLayout& layout, const QRectF& box) {
    // Any pixel that differs from the box's first one counts as drawing, so a box filled evenly
    // with one colour answers false. That way the card's plain background alone does not pass for
    // a tile.
    QImage image(int(env.width), int(layout.height) + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    row.paint(p, QRectF(0, 0, env.width, layout.height), layout, env);
    // Painting is finished before the image is read, so the copy holds everything the row drew.
    p.end();
    const QImage inside = image.copy(box.toAlignedRect());
    const QRgb first = inside.pixel(0, 0);
    for (int y = 0; y < inside.height(); ++y)
      for (int x = 0; x < inside.width(); ++x)
        if (inside.pixel(x, y) != first) return true;
    return false;
  }
};

TEST_F(ForwardOriginCardTest, HeaderAndBodies) {
  // Answers for the sender "zed" only, with spaces around the name and the address. The
  // expectations further down have none, so the card must trim both.
  const auto lookUp = [](ForwardOriginInputs& in) {
    in.userInfo = [](const QString& id) {
      return id == "zed" ? std::optional<ForwardSenderInfo>({" Zed Server ", " https://a/z.png "}) : std::nullopt;
    };
  };
  const ForwardOriginCard contactCard = card(source("anna", "", test::contactMeta()));
  EXPECT_EQ(contactCard.headerText(), "Forwarded from");
  EXPECT_EQ(contactCard.senderName(), "Anna");
  EXPECT_EQ(contactCard.bodyKind(), ForwardOriginCard::BodyKind::contact);
  EXPECT_FALSE(contactCard.showsText());  // a contact without text: no text line
  EXPECT_GT(contactCard.layout().body.height(), 0);

  const ForwardOriginCard empty = card(source("anna", ""));
  EXPECT_EQ(empty.bodyKind(), ForwardOriginCard::BodyKind::none);
  EXPECT_TRUE(empty.showsText());  // neither text nor attachment: an empty text line
  EXPECT_GT(empty.layout().text.height(), 0);

  // The file is the file tile, under the forward's upload id, at the card's inner width at most.
  const ForwardOriginCard fileCard = card(source("anna", "see **this**", test::fileMeta()), [](auto& in) { in.uploadIdOverride = 99; });
  EXPECT_EQ(fileCard.bodyKind(), ForwardOriginCard::BodyKind::file);
  EXPECT_EQ(fileCard.file()->uploadId, 99);
  ASSERT_TRUE(fileCard.fileTile());
  EXPECT_EQ(fileCard.fileTile()->inputs().meta.uploadId, 99);
  ASSERT_TRUE(fileCard.layout().tile);
  // The body takes the size the tile worked out for itself; the card only limits it, to the 260 px
  // set as its width.
  EXPECT_EQ(fileCard.layout().body.size(), fileCard.layout().tile->size);
  EXPECT_LE(fileCard.layout().body.right(), 260);
  EXPECT_EQ(fileCard.bodyText(), "see this");
  // The caption of a forwarded file goes below the tile, never over it.
  EXPECT_GT(fileCard.layout().text.top(), fileCard.layout().body.bottom());

  // A location's map keeps 1.6 : 1; a file comes before a location in the same meta.
  const ForwardOriginCard place = card(source("anna", "", test::locationMeta()));
  EXPECT_EQ(place.bodyKind(), ForwardOriginCard::BodyKind::location);
  EXPECT_NEAR(place.layout().body.width() / place.layout().body.height(), 1.6, 0.01);

  // No chat in the sample data has this sender, so the name and the avatar can only come from the
  // look-up.
  const ForwardOriginCard looked = card(source("zed", ""), lookUp);  // the server's name fills an empty one
  EXPECT_EQ(looked.senderName(), "Zed Server");
  EXPECT_EQ(looked.avatarUrl(), "https://a/z.png");

  // A forward without its original keeps a header with other words and shows neither a text line
  // nor a body. This differs from an original that is there but has no content, which keeps an
  // empty text line.
  const ForwardOriginCard none = card(std::nullopt);
  EXPECT_EQ(none.headerText(), "Forwarded message");
  EXPECT_FALSE(none.showsText());
  EXPECT_EQ(none.bodyKind(), ForwardOriginCard::BodyKind::none);

  // The chat's text scale reaches the card's text.
  ForwardOriginInputs in;
  in.message = source("anna", "A few words");
  in.width = 260;
  // Both cards share the same inputs and differ only in the last argument, 1.5 against 1, so the
  // taller text comes from the scale.
  EXPECT_GT(ForwardOriginCard(sampleData(), *texts, in, theme, 1.5).layout().text.height(),
            ForwardOriginCard(sampleData(), *texts, in, theme, 1).layout().text.height());
}

TEST_F(ForwardOriginCardTest, TheSenderPillTapsOnlyWithAnId) {
  QStringList opened;
  // Every card in this test gets the opener, so a missing tap comes from the missing id or the
  // selection and not from an unset callback.
  const auto opener = [&opened](ForwardOriginInputs& in) { in.onOpenUser = [&opened](const QString& id) { opened << id; }; };
  const ForwardOriginCard withId = card(source("anna"), opener);
  ASSERT_FALSE(withId.layout().pill.isEmpty());
  // tapAt returns the action without running it, and an empty function where there is none. That
  // is why it is checked before the call: calling an empty std::function throws.
  const std::function<void()> tap = withId.tapAt(withId.layout().pill.center());
  ASSERT_TRUE(tap);
  tap();
  const ForwardOriginCard noId = card(source("", "hi", {}, "Stored"), opener);
  ASSERT_FALSE(noId.layout().pill.isEmpty());  // the name shows
  EXPECT_FALSE(noId.tapAt(noId.layout().pill.center()));
  // One entry in all: only the explicit tap() opened a user, and asking the card without an id for
  // its tap called nothing.
  EXPECT_EQ(opened, QStringList{"anna"});
  // Multi-select: the card takes no pointer.
  const ForwardOriginCard selecting = card(source("anna"), [&](ForwardOriginInputs& in) {
    opener(in);
    in.ignoresPointer = true;
  });
  // The pill's centre lies on a part that can be tapped otherwise, so "none" shows that
  // ignoresPointer wins over the geometry.
  EXPECT_EQ(selecting.hitAt(selecting.layout().pill.center()), ForwardOriginCard::HitPart::none);
}

// Plays a user who declines: it notes the question and answers false. The target is taken by value
// because a coroutine keeps its parameters in its own frame, where a reference could outlive the
// string. The list is only pointed to and must outlive the task.
QCoro::Task<bool> refuseLink(QStringList* calls, QString target) {
  *calls << "ask " + target;
  co_return false;
}

TEST_F(ForwardOriginCardTest, TheTextIsMarkdownWithPillsAndItsLinksGoThroughTheGuard) {
  QStringList calls;
  // The guard is one instance for the whole process, so these ports replace whatever it had. Each
  // writes its own prefix, and the list of calls then tells which way a link took.
  LinkGuard::instance().setPorts({[&calls](const QUrl& u) { calls << "open " + u.toString(); },
                                  [&calls](const QUrl& u) { calls << "deep " + u.toString(); },
                                  [&calls](QString target) { return refuseLink(&calls, std::move(target)); }});
  auto pills = std::make_shared<UserPillState>();
  PelorinContact una;
  una.id = "unaUserIdxxxxxxxxxx001";
  una.name = "Una";
  pills->data.pelorinContacts = {una};
  pills->openUserSheet = [&calls](const QString& id) { calls << "sheet " + id; };
  const ForwardOriginCard c =
      card(source("anna", "**Read** https://x.example/a, [notes](file:///etc/passwd) with @unaUserIdxxxxxxxxxx001"),
           [&](ForwardOriginInputs& in) {
             // Wide enough to keep the text on one line. The scan below runs along the text's
             // middle height and would miss links that wrapped onto other lines.
             in.width = 600;
             in.userPills = pills;
           });
  ASSERT_TRUE(c.richText());
  // The file link shows only its label and the mention shows the contact's name, so neither target
  // can be read from the text. The scan gets the targets from linkAt instead.
  EXPECT_EQ(c.richText()->plainText(), "Read https://x.example/a, notes with @Una");
  // Each link and the pill, tapped where it is drawn.
  const QRectF text = c.layout().text;
  QStringList seen;
  // Walks the line in steps of 2 px and taps each target the first time it is met. Without the
  // list of seen targets, a link 40 px wide would be tapped about 20 times.
  for (qreal x = text.left(); x < text.right(); x += 2) {
    const QPointF at(x, text.center().y());
    const std::optional<kit::SpanLink> link = c.linkAt(at);
    if (!link || seen.contains(link->target)) continue;
    seen << link->target;
    EXPECT_EQ(c.hitAt(at), ForwardOriginCard::HitPart::link);
    const std::function<void()> tap = c.tapAt(at);
    ASSERT_TRUE(tap);
    tap();
  }
  // The order follows the text from left to right. The https link opens at once, while the file
  // link is asked about, refused, and so leaves no "open" entry. The mention goes to the user
  // sheet and not through the guard's ports.
  EXPECT_EQ(calls, QStringList({"open https://x.example/a", "ask file:///etc/passwd", "sheet unaUserIdxxxxxxxxxx001"}));
  // The ports capture this test's local list by reference and the guard lives on, so they are
  // cleared before the list goes away.
  LinkGuard::instance().setPorts({});
}

TEST_F(ForwardOriginCardTest, AForwardedFileIsItsTileInsideTheCardAndOpensThroughTheHost) {
  QStringList opened;
  FileTilePorts ports;
  // Each action writes a different prefix, so the record shows which one a tap reached. Only the
  // file action adds the upload id, as the media cases check the name alone.
  ports.actions.openFileFromMeta = [&](const FileMessageMeta& m) {
    opened.append(QString("file:%1#%2").arg(m.filename).arg(m.uploadId));
  };
  ports.actions.onOpenMedia = [&](const FileMessageMeta& m) { opened.append("media:" + m.filename); };
  ports.actions.onMediaMenu = [&](const FileMessageMeta& m) { opened.append("menu:" + m.filename); };
  // The rows get a plain pointer to this host. It is declared before them and therefore destroyed
  // after them.
  FileTileHost host(ports);
  host.setWindowMetrics({1280, 800}, 0, 0, 1);
  MessageBubbleInputs in;
  in.fileTiles = &host;
  // An incoming forward's own meta names the upload its bytes come from; an own forward keeps the source's.
  const QString forwardMeta = R"({"type":"forward","data":{"message_id":"src","source_chat_id":"c0","upload_id":91}})";
  struct Case {
    const char* name;
    QString meta, caption;
    bool own;
    QString opens;
    bool mediaMenu;
  };
  // The same document opens as upload 91, the id in forwardMeta, when the forward is incoming, and
  // as 8 when it is the account's own. The picture goes to the media action instead, and it is the
  // only one with a media menu.
  const Case cases[] = {
      {"document", test::fileMeta("offer.pdf"), "", false, "file:offer.pdf#91", false},
      {"captioned document", test::fileMeta("offer.pdf"), "the offer", false, "file:offer.pdf#91", false},
      {"own document", test::fileMeta("offer.pdf"), "", true, "file:offer.pdf#8", false},
      {"picture", test::imageMeta(800, 600), "", false, "media:beach.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    const MessageBubbleRow row(forwardOf(c.meta, c.caption, c.own, forwardMeta), in, texts);
    const auto layout = row.computeLayout(env);
    const MessageBubbleGeometry& g = bubbleGeometry(*layout);
    ASSERT_FALSE(g.fileTile.isEmpty());
    // Bubble, card and tile have to lie inside one another in that order, or a tile could be drawn
    // or tapped outside the card it belongs to.
    EXPECT_TRUE(g.bubble.contains(g.forwardCard));
    EXPECT_TRUE(g.forwardCard.contains(g.fileTile));
    EXPECT_GT(g.fileTile.top(), g.forwardCard.top() + 22);  // under the card's header
    EXPECT_TRUE(paintsInside(row, *layout, g.fileTile));
    const BubbleHit hit = row.hitAt(g.fileTile.center(), *layout);
    EXPECT_EQ(hit.part, BubbleHitPart::fileTile);
    // Fatal, because the next step calls the function and an empty one would throw.
    ASSERT_TRUE(hit.tileTap);
    hit.tileTap();
    EXPECT_EQ(opened, QStringList{c.opens});
    EXPECT_EQ(hit.tileMediaMenu, c.mediaMenu);
  }
  // In selection mode the tile takes no pointer: the row's handler gets it.
  MessageBubbleInputs selecting = in;
  // Nothing but the selection flag differs from the inputs above, so the same spot on the tile now
  // has to answer as the bubble.
  selecting.selectionMode = true;
  const MessageBubbleRow selected(forwardOf(test::fileMeta()), selecting, texts);
  const auto selectedLayout = selected.computeLayout(env);
  EXPECT_EQ(selected.hitAt(bubbleGeometry(*selectedLayout).fileTile.center(), *selectedLayout).part, BubbleHitPart::bubble);
  // The card of a forward without a file keeps no tile.
  const MessageBubbleRow text(forwardOf({}, "just words"), in, texts);
  EXPECT_TRUE(bubbleGeometry(*text.computeLayout(env)).fileTile.isEmpty());
}

TEST_F(ForwardOriginCardTest, AForwardedContactIsThePillThatOpensTheUserSheet) {
  auto pills = std::make_shared<UserPillState>();
  QStringList opened;
  // The last argument, the action for a contact without the app, is left unnamed and is not
  // called. What is checked is the pair of ids the sheet is opened with.
  pills->openContactSheet = [&](const QString& id, qint64 internalId, std::function<void()>) {
    opened.append(QString("%1/%2").arg(id).arg(internalId));
  };
  MessageBubbleInputs in;
  in.userPills = pills;
  const MessageBubbleRow row(forwardOf(test::contactMeta()), in, texts);
  const auto layout = row.computeLayout(env);
  const MessageBubbleGeometry& g = bubbleGeometry(*layout);
  ASSERT_FALSE(g.contactTile.isEmpty());
  EXPECT_TRUE(g.forwardCard.contains(g.contactTile));
  EXPECT_GT(g.contactTile.top(), g.forwardCard.top() + 22);
  // A forwarded contact must not fill the file slot as well, or two tiles would compete for the
  // same taps.
  EXPECT_TRUE(g.fileTile.isEmpty());
  EXPECT_TRUE(paintsInside(row, *layout, g.contactTile));
  const BubbleHit hit = row.hitAt(g.contactTile.center(), *layout);
  EXPECT_EQ(hit.part, BubbleHitPart::contactTile);
  ASSERT_TRUE(hit.tileTap);
  hit.tileTap();
  EXPECT_EQ(opened, QStringList{"/12"});  // the stored internal id until the record arrives
  // A forwarded location is no contact: its map, which the screen opens.
  const MessageBubbleRow place(forwardOf(test::locationMeta()), in, texts);
  const auto placeLayout = place.computeLayout(env);
  const MessageBubbleGeometry& pg = bubbleGeometry(*placeLayout);
  EXPECT_TRUE(pg.contactTile.isEmpty());
  // Fatal, as the hit test that follows uses the centre of this map and would prove nothing with
  // the map outside the card.
  ASSERT_TRUE(pg.forwardCard.contains(pg.locationMap));
  EXPECT_EQ(place.hitAt(pg.locationMap.center(), *placeLayout).part, BubbleHitPart::locationMap);
}

TEST_F(ForwardOriginCardTest, TheBubblesSenderPillOpensTheUserSheetAndTakesTheServersNameWhenItArrives) {
  auto pills = std::make_shared<UserPillState>();
  std::optional<vcapp::UserInfo> answer;  // none until the look-up answers
  QStringList watched, opened;
  // Reads the answer anew on each call, so assigning it later changes what the next row gets. Only
  // calls that ask to watch are recorded.
  pills->userInfoByExternalId = [&](const QString& id, bool watch) {
    if (watch) watched << id;
    return answer;
  };
  pills->openUserSheet = [&](const QString& id) { opened << id; };
  MessageBubbleInputs in;
  in.userPills = pills;
  // The original is swapped for one from "zed", whom only the look-up can name, so the bubble
  // depends on the server's answer for the sender's name.
  const ChatMessage unnamed = bubbleMessage("fw", "", false, [](ChatMessageFields& f) {
    f.type = "forward";
    f.forwardedMessage = std::make_shared<const ChatMessage>(source("zed", "hello", {}, ""));
  });
  const MessageBubbleRow before(unnamed, in, texts);
  const auto beforeLayout = before.computeLayout(env);
  EXPECT_TRUE(bubbleGeometry(*beforeLayout).forwardCard.isValid());
  EXPECT_EQ(watched, QStringList{"zed"});  // watched: the list builds the bubble again when it arrives

  vcapp::UserInfo zed;
  zed.name = "Zed Server";
  answer = zed;
  // The count of answers is raised along with the answer itself, as the screen would pass it on.
  // The new revision is what tells that the earlier layout no longer fits.
  in.userPillAnswers = 1;
  const MessageBubbleRow after(unnamed, in, texts);
  EXPECT_NE(after.revision(), before.revision());
  const auto layout = after.computeLayout(env);
  const MessageBubbleGeometry& g = bubbleGeometry(*layout);
  // The pill sits in the header, right of "Forwarded from".
  BubbleHit pill;
  // Searches the header from left to right, because where the pill starts depends on the width of
  // the words before it. The height is 19 px below the card's top, inside the header. If no pill
  // is met the loop just ends, and the check after it fails.
  for (qreal x = g.forwardCard.left(); x < g.forwardCard.right() && pill.part != BubbleHitPart::senderPill; x += 2)
    pill = after.hitAt(QPointF(x, g.forwardCard.top() + 8 + 11), *layout);
  ASSERT_EQ(pill.part, BubbleHitPart::senderPill);
  ASSERT_TRUE(pill.tileTap);
  pill.tileTap();
  // The sheet is opened with the sender's id; the name that arrived changes what is shown and not
  // whom the tap opens.
  EXPECT_EQ(opened, QStringList{"zed"});
}

}  // namespace
