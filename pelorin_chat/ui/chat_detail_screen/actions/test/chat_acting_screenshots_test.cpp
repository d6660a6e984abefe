// Screenshots of acting on messages for people to look at, light and dark:
// the selection bars with two messages selected, the reaction toolbar over a
// long-pressed bubble, and the views sheet of an own message; written to
// $PELORIN_SCREENSHOT_DIR.
#include <QDir>

#include "app_ui_kit/theme.h"
#include "chat_acting_fixture.h"
#include "ui/message_actions/reaction_users_sheet.h"

namespace app::test {
namespace {

// Builds on the views fixture because one of the pictures needs its scripted recipient states and
// members.
class ChatActingScreenshots : public ChatViewsTest {
 protected:
  // A null image ends only this helper, not the test, so the remaining pictures are still taken.
  // The name and theme make the file name, for example acting_views_sheet_dark.png.
  void saveShot(const QString& dir, const char* name, bool dark) {
    const QImage image = shoot();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(dir + QStringLiteral("/acting_%1_%2.png").arg(name, dark ? "dark" : "light")));
  }
};

TEST_F(ChatActingScreenshots, BarsToolbarAndViewsLightAndDark) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/chat_acting_screenshots");
  QDir().mkpath(dir);
  using S = ChatMessageState;
  const qint64 t = 1'768'470'000;
  // Three users in three different states, whose names come from different places: u1 is a contact
  // of the document, u2 is put into `members` below, and u7 is added by the scripted look-up.
  // `members` lasts through both passes, so u7 can already be known in the dark one.
  answer.list = QList<RecipientState>{at("u1", S::read, t + 120), at("u2", S::delivered, t + 60), at("u7", S::created, t)};
  members.insert("u2", ResolvedMember{"Ben Ortiz", ""});
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // The theme is installed before the chat opens, so the screen is built under it.
    kit::ThemeData::install(window.get(), dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    const auto save = [&](const char* name) { saveShot(dir, name, dark); };
    ChatDetailScreen* s = openChat("g");
    s->selection().toggle("o1");
    s->selection().toggle("o3");
    pumpFrame();
    ASSERT_NE(s->acting().selectionBottomBar(), nullptr);
    save("selection_bars");
    // The two selected messages are dropped first, since a long press is meant to raise the
    // toolbar here, not to extend a selection.
    s->selection().clear();
    longPress(s, "o2");
    ASSERT_NE(s->findChild<QWidget*>("ChatReactionToolbar"), nullptr);
    save("reaction_toolbar");
    s->selection().clear();
    pumpFrame();
    ASSERT_NE(openViews(s, "o1"), nullptr);
    pumpFrame();
    save("views_sheet");
    navigator->pop();
    settle();
    closeTop();
  }
}

TEST_F(ChatActingScreenshots, ReactionChipsAndWhoReactedLightAndDark) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/chat_acting_screenshots");
  QDir().mkpath(dir);
  const auto reaction = [](const QString& symbol, const QString& user, qint64 secs) {
    const DateTime at = DateTime::utc(secs * 1'000'000);
    return MessageReaction{.symbol = symbol, .name = symbol, .userId = user, .createdAt = at, .updatedAt = at};
  };
  const qint64 t = 1'768'470'000;
  // The reactions are put in before either pass opens the chat, so both themes show the same
  // chips.
  for (ChatMessage& m : documentMessages) {
    // Four reactions with three symbols: the heart comes from both u1 and u2, so one chip stands
    // for two users. It is also the earliest, and the press below takes the first chip as the
    // heart.
    if (m->id == "x1")
      m = m.copyWith({.reactions = QList<MessageReaction>{reaction("❤️", "u1", t), reaction("👍", "me", t + 60),
                                                          reaction("❤️", "u2", t + 90), reaction("😂", "u2", t + 95)}});
    if (m->id == "o2") m = m.copyWith({.reactions = QList<MessageReaction>{reaction("🔥", "u1", t + 30)}});
  }
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    kit::ThemeData::install(window.get(), dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    const auto save = [&](const char* name) { saveShot(dir, name, dark); };
    ChatDetailScreen* s = openChat("g");
    save("reaction_chips");
    TimelineViewport* v = s->viewport();
    v->ensureLayout();
    const QRectF row = *v->rowRect("msg-x1");
    // Chip rectangles are relative to the row, like the bubble's, and are moved by the row's
    // origin to reach viewport coordinates.
    const QPoint heart = bubbleGeometry(*v->builtRow("msg-x1").second).chips.first().second.translated(row.topLeft()).center().toPoint();
    // The press is spelled out because longPress() aims at the bubble's centre, not at a chip.
    QTest::mousePress(v, Qt::LeftButton, {}, heart);
    advance(BubblePointerInput::kLongPress);
    QTest::mouseRelease(v, Qt::LeftButton, {}, heart);
    settle();
    pumpFrame();
    // Stops the test if the long press did not open the sheet, so no picture of the bare chat is
    // saved under the sheet's name.
    ASSERT_NE(navigator->current()->view()->findChild<ReactionUsersBody*>(), nullptr);
    pumpFrame();
    save("reaction_users_sheet");
    navigator->pop();
    settle();
    closeTop();
  }
}

}  // namespace
}  // namespace app::test
