// A forwarded file or contact in a bubble: the forward card, then the same
// tile a plain bubble shows for it, taking the same taps.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"
#include "ui/file_tiles/file_tile_host.h"
#include "ui/user_pills/user_pills.h"

namespace {

using namespace app;
using app::test::bubbleMessage;

ChatMessage forwardOf(const QString& meta, const QString& caption = {}, bool own = false, const QString& forwardMeta = {}) {
  return bubbleMessage("fw", "", own, [&](ChatMessageFields& f) {
    f.type = "forward";
    if (!forwardMeta.isEmpty()) f.meta = forwardMeta;
    f.forwardedMessage =
        std::make_shared<const ChatMessage>(bubbleMessage("src", caption, false, [&](ChatMessageFields& s) { s.meta = meta; }));
  });
}

class ForwardedTilesTest : public app::test::BubbleTestBase {
 protected:
  // Paints the row and answers whether anything was drawn inside the box.
  bool paintsInside(const MessageBubbleRow& row, const TimelineRowLayout& layout, const QRectF& box) {
    QImage image(int(env.width), int(layout.height) + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    row.paint(p, QRectF(0, 0, env.width, layout.height), layout, env);
    p.end();
    const QImage inside = image.copy(box.toAlignedRect());
    const QRgb first = inside.pixel(0, 0);
    for (int y = 0; y < inside.height(); ++y)
      for (int x = 0; x < inside.width(); ++x)
        if (inside.pixel(x, y) != first) return true;
    return false;
  }
};

TEST_F(ForwardedTilesTest, AForwardedFileShowsItsTileUnderTheCardAndOpensThroughTheHost) {
  QStringList opened;
  FileTilePorts ports;
  ports.actions.openFileFromMeta = [&](const FileMessageMeta& m) {
    opened.append(QString("file:%1#%2").arg(m.filename).arg(m.uploadId));
  };
  ports.actions.onOpenMedia = [&](const FileMessageMeta& m) { opened.append("media:" + m.filename); };
  ports.actions.onMediaMenu = [&](const FileMessageMeta& m) { opened.append("menu:" + m.filename); };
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
    EXPECT_TRUE(g.bubble.contains(g.fileTile));
    EXPECT_GT(g.fileTile.top(), g.bubble.top() + 44);  // under the forward card, not over it
    EXPECT_TRUE(paintsInside(row, *layout, g.fileTile));
    const BubbleHit hit = row.hitAt(g.fileTile.center(), *layout);
    EXPECT_EQ(hit.part, BubbleHitPart::fileTile);
    ASSERT_TRUE(hit.tileTap);
    hit.tileTap();
    EXPECT_EQ(opened, QStringList{c.opens});
    EXPECT_EQ(hit.tileMediaMenu, c.mediaMenu);
  }
  // In selection mode the tile takes no pointer: the row's handler gets it.
  MessageBubbleInputs selecting = in;
  selecting.selectionMode = true;
  const MessageBubbleRow selected(forwardOf(test::fileMeta()), selecting, texts);
  const auto selectedLayout = selected.computeLayout(env);
  EXPECT_EQ(selected.hitAt(bubbleGeometry(*selectedLayout).fileTile.center(), *selectedLayout).part, BubbleHitPart::bubble);
  // The card of a forward without a file keeps no tile.
  const MessageBubbleRow text(forwardOf({}, "just words"), in, texts);
  EXPECT_TRUE(bubbleGeometry(*text.computeLayout(env)).fileTile.isEmpty());
}

TEST_F(ForwardedTilesTest, AForwardedContactIsThePillThatOpensTheUserSheet) {
  auto pills = std::make_shared<UserPillState>();
  QStringList opened;
  pills->openContactSheet = [&](const QString& id, qint64 internalId, std::function<void()>) {
    opened.append(QString("%1/%2").arg(id).arg(internalId));
  };
  MessageBubbleInputs in;
  in.userPills = pills;
  const MessageBubbleRow row(forwardOf(test::contactMeta()), in, texts);
  const auto layout = row.computeLayout(env);
  const MessageBubbleGeometry& g = bubbleGeometry(*layout);
  ASSERT_FALSE(g.contactTile.isEmpty());
  EXPECT_TRUE(g.bubble.contains(g.contactTile));
  EXPECT_GT(g.contactTile.top(), g.bubble.top() + 44);
  EXPECT_TRUE(g.fileTile.isEmpty());
  EXPECT_TRUE(paintsInside(row, *layout, g.contactTile));
  const BubbleHit hit = row.hitAt(g.contactTile.center(), *layout);
  EXPECT_EQ(hit.part, BubbleHitPart::contactTile);
  ASSERT_TRUE(hit.tileTap);
  hit.tileTap();
  EXPECT_EQ(opened, QStringList{"/12"});  // the stored internal id until the record arrives
  // A forwarded location is no contact.
  const MessageBubbleRow place(forwardOf(test::locationMeta()), in, texts);
  EXPECT_TRUE(bubbleGeometry(*place.computeLayout(env)).contactTile.isEmpty());
}

}  // namespace
