// Users in a bubble's text: the missed-call quote's pill for an internal
// user id (text until the user is known, then "Missed call - " and the pill),
// and the bubble built again when user names arrive.
#include <gtest/gtest.h>

#include <QApplication>

#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/bubbles/test/bubble_fixture.h"

namespace {

using namespace app;
using app::test::bubbleMessage;

class BubbleUserPillsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "bubbles";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  kit::ThemeData theme = kit::ThemeData::light();
  TimelineRowEnvironment env{1000, 1, 0, &theme};
  std::shared_ptr<const AppLocalizations> texts =
      std::make_shared<const AppLocalizations>(lookupAppLocalizations(AppLocale::fromName(u"en")));
};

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

}  // namespace
