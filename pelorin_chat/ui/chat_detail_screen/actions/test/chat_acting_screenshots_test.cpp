// Screenshots of acting on messages for people to look at, light and dark:
// the selection bars with two messages selected, the reaction toolbar over a
// long-pressed bubble, and the views sheet of an own message; written to
// $PELORIN_SCREENSHOT_DIR.
#include <QDir>

#include "app_ui_kit/theme.h"
#include "chat_acting_fixture.h"

namespace app::test {
namespace {

class ChatActingScreenshots : public ChatViewsTest {};

TEST_F(ChatActingScreenshots, BarsToolbarAndViewsLightAndDark) {
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/chat_acting_screenshots");
  QDir().mkpath(dir);
  using S = ChatMessageState;
  const qint64 t = 1'768'470'000;
  answer.list = QList<RecipientState>{at("u1", S::read, t + 120), at("u2", S::delivered, t + 60), at("u7", S::created, t)};
  members.insert("u2", ResolvedMember{"Ben Ortiz", ""});
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    kit::ThemeData::install(window.get(), dark ? kit::ThemeData::dark() : kit::ThemeData::light());
    const auto save = [&](const char* name) {
      QCoreApplication::processEvents();
      const QImage image = window->grab().toImage();
      ASSERT_FALSE(image.isNull());
      EXPECT_TRUE(image.save(dir + QStringLiteral("/acting_%1_%2.png").arg(name, dark ? "dark" : "light")));
    };
    ChatDetailScreen* s = openChat("g");
    s->selection().toggle("o1");
    s->selection().toggle("o3");
    pumpFrame();
    ASSERT_NE(s->acting().selectionBottomBar(), nullptr);
    save("selection_bars");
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

}  // namespace
}  // namespace app::test
