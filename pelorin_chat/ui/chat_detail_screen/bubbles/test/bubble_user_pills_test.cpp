// Users in a bubble's text: the missed-call quote's pill for an internal
// user id (text until the user is known, then "Missed call - " and the pill),
// and the bubble built again when user names arrive; the shared contact's
// pill, its tap and its revision.
#include <gtest/gtest.h>

#include <QApplication>

#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"

namespace {

using namespace app;
using app::test::bubbleMessage;

class BubbleUserPillsTest : public app::test::BubbleTestBase {};

TEST_F(BubbleUserPillsTest, AMissedCallQuoteShowsThePillOfItsInternalUserOnceKnown) {
  QHash<qint64, vcapp::UserInfo> known;
  auto pills = std::make_shared<UserPillState>();
  PelorinContact dana;
  dana.id = "dana";
  dana.name = "Dana D";
  pills->data.pelorinContacts = {dana};
  pills->userInfoByInternalId = [&known](qint64 id, bool) -> std::optional<vcapp::UserInfo> {
    if (known.contains(id)) return known.value(id);
    return std::nullopt;
  };
  const ChatMessage quote = bubbleMessage("q", "Missed call from 1004", false, [](ChatMessageFields& f) {
    f.meta = R"({"type":"missed-call-quote","data":{"user_id":1004}})";
  });
  MessageBubbleInputs in;
  in.userPills = pills;
  const auto bodyText = [&](const MessageBubbleRow& row) {
    const auto layout = row.computeLayout(env);
    return row.bodyTextBetween(0, 1000, *layout);
  };
  const MessageBubbleRow before(quote, in, texts);
  EXPECT_EQ(bodyText(before), "Missed call from 1004");  // not known yet: the text

  vcapp::UserInfo info;
  info.id = "dana";
  info.name = "Dana Server";
  known.insert(1004, info);
  in.userPillAnswers = 1;
  const MessageBubbleRow after(quote, in, texts);
  EXPECT_NE(after.revision(), before.revision());  // an answer lays the bubble out again
  EXPECT_EQ(bodyText(after), "Missed call - Dana D");  // the contact's name over the server's

  // Any other text keeps its revision when answers arrive.
  MessageBubbleInputs plainIn = in;
  plainIn.userPillAnswers = 0;
  const MessageBubbleRow plainBefore(bubbleMessage("p", "no users here"), plainIn, texts);
  const MessageBubbleRow plainAfter(bubbleMessage("p", "no users here"), in, texts);
  EXPECT_EQ(plainBefore.revision(), plainAfter.revision());
}

TEST_F(BubbleUserPillsTest, ASharedContactIsAPillThatOpensTheUserSheet) {
  QHash<qint64, vcapp::UserInfo> known;
  auto pills = std::make_shared<UserPillState>();
  PelorinContact dana;
  dana.id = "dana";
  dana.name = "Dana Contact";
  pills->data.pelorinContacts = {dana};
  pills->userInfoByInternalId = [&known](qint64 id, bool) -> std::optional<vcapp::UserInfo> {
    if (known.contains(id)) return known.value(id);
    return std::nullopt;
  };
  QStringList opened;
  int invites = 0;
  pills->openContactSheet = [&](const QString& id, qint64 internalId, std::function<void()> withoutApp) {
    opened.append(QString("%1/%2").arg(id).arg(internalId));
    if (withoutApp) withoutApp();
  };
  pills->onContactWithoutApp = [&] { ++invites; };
  const auto shared = [](const char* id, qint64 userId, const char* name, bool own) {
    return bubbleMessage(id, "", own, [=](ChatMessageFields& f) {
      f.meta = QString(R"({"type":"contact","data":{"user_id":%1,"user_name":"%2"}})").arg(userId).arg(name);
    });
  };
  MessageBubbleInputs in;
  in.userPills = pills;
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "own" : "incoming");
    known.clear();
    opened.clear();
    const ChatMessage m = shared("c", 77, "Stored Name", own);
    const MessageBubbleRow before(m, in, texts);
    const auto layout = before.computeLayout(env);
    const MessageBubbleGeometry& g = bubbleGeometry(*layout);
    ASSERT_FALSE(g.contactTile.isEmpty());
    EXPECT_TRUE(g.bubble.contains(g.contactTile));
    EXPECT_NEAR(g.contactTile.left() - g.bubble.left(), 12, 0.5);  // at the bubble's start edge
    // The stored name until the record arrives; a tap opens the sheet by the internal id.
    const BubbleHit hit = before.hitAt(g.contactTile.center(), *layout);
    EXPECT_EQ(hit.part, BubbleHitPart::contactTile);
    ASSERT_TRUE(hit.tileTap);
    hit.tileTap();
    EXPECT_EQ(opened, QStringList{"/77"});
    EXPECT_EQ(before.hitAt(QPointF(g.contactTile.right() + 2, g.contactTile.center().y()), *layout).part,
              BubbleHitPart::bubble);
    // The record arrives: the contact's own name, a new revision, the sheet by the public id.
    vcapp::UserInfo info;
    info.id = "dana";
    info.name = "Dana Server";
    known.insert(77, info);
    const MessageBubbleRow after(m, in, texts);
    EXPECT_NE(after.revision(), before.revision());
    const auto afterLayout = after.computeLayout(env);
    const MessageBubbleGeometry& ag = bubbleGeometry(*afterLayout);
    after.hitAt(ag.contactTile.center(), *afterLayout).tileTap();
    EXPECT_EQ(opened, QStringList({"/77", "dana/77"}));
  }
  EXPECT_EQ(invites, 4);  // the chat's invitation reaches every sheet
  // Internal id 0 and no name: "#0" without a tap.
  const MessageBubbleRow none(shared("z", 0, "", false), in, texts);
  const auto noneLayout = none.computeLayout(env);
  const BubbleHit noTap = none.hitAt(bubbleGeometry(*noneLayout).contactTile.center(), *noneLayout);
  EXPECT_EQ(noTap.part, BubbleHitPart::bubble);
  EXPECT_FALSE(noTap.tileTap);
}

}  // namespace
