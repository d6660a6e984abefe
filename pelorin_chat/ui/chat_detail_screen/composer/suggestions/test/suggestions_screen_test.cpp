// The suggestion aids in a real chat screen over AppController with the
// in-memory VcAppApi fake, offscreen: "@" in a group opens the picker joined
// to the input, the keys drive it and Enter inserts without sending; ":" and
// a name open the emoji strip; the two chords; screenshots of both (light,
// dark) into the build tree.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "app_controller_fixture.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "testing/test_real_clock.h"
#include "data/emoji/emoji_dataset.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "ui/chat_detail_screen/composer/suggestions/suggestion_views.h"

namespace app::composer {
namespace {

using test::apiMessage;
using test::chatInfo;

class SuggestionsScreenTest : public test::AppControllerTest {
 protected:
  // The order matters: the server answers and the composer factory are in place before the page is
  // pushed, since building the screen creates the composer and may already ask for messages.
  SuggestionsScreenTest() {
    kit::Motion::setReduced(true);
    EmojiDataset::instance().loadNow();
    start(signedIn());
    loadChats({chatInfo("g1", ChatType::privateGroup, {"me", "user-alice-01", "user-bob-0042ab"}, 0, std::nullopt, "Team"),
               chatInfo("p1", ChatType::p2P, {"me", "user-alice-01"}, 0, std::nullopt, "Alice Smith")});
    api.GetPinnedChatMessages.answer = [](const QString&) { return vcapp::GetPinnedChatMessagesResponse{}; };
    api.GetChatUnreadReactions.answer = [](const QString&) { return vcapp::GetChatUnreadReactionsResponse{}; };
    api.GetChatMessagesBeforeDate.answer = [](const QString&, const ApiDateTime&) {
      return vcapp::GetChatMessagesBeforeDateResponse{};
    };
    api.GetChatMessagesAfterDate.answer = [](const QString&, const ApiDateTime&) {
      return vcapp::GetChatMessagesAfterDateResponse{};
    };
    // Records the text as the server would get it, with ids in place of mention names, so the
    // tests can tell sending from inserting.
    api.SendChatMessage.answer = [this](const QString&, const QString& text, const QString& uid) {
      sent << text;
      return vcapp::SendChatMessageResponse{.message = apiMessage("s-" + uid, text, "me", clock->nowMicros())};
    };
    seed("g1", {apiMessage("m1", "hello team", "user-alice-01", test::kT0)});
    installChatComposer({.clock = &uiClock,
                         .suggestions = {.pushRecentEmoji = [this](const QString& e) { recent.prepend(e); }}});
    window.resize(700, 640);
    auto* nav = new kit::Navigator(&window);
    nav->resize(window.size());
    nav->push(new kit::PageRoute([&](QWidget* c) {
      ChatScreenPorts ports;
      ports.clock = &uiClock;
      return screen = new ChatDetailScreen({.chatId = QStringLiteral("g1")}, *controller, ports, c);
    }));
    window.show();
    pump();
    composer = qobject_cast<ChatComposer*>(screen->composer());
    input = composer->view()->input();
    input->setFocus();
    pump();
  }
  // The screen goes first, while the controller and the clock it was given still exist. The
  // factory is then reset because its recent-emoji callback captures this fixture. The QPointer
  // turns null if the screen is already gone, which makes the delete harmless.
  ~SuggestionsScreenTest() override {
    window.close();
    delete screen;
    installComposerFactory({});
  }
  void pump() {
    // One event often posts another, such as a layout after a text change, so a single round would
    // not be enough.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    settle();
  }
  void shoot(const QString& name) {
    const QString out = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/suggestion_screenshots");
    QDir().mkpath(out);
    for (const bool dark : {false, true}) {
      kit::ThemeData::install(&window, dark ? kit::ThemeData::dark() : kit::ThemeData::light());
      pump();
      EXPECT_TRUE(window.grab().save(QStringLiteral("%1/%2_%3.png").arg(out, name, dark ? "dark" : "light")));
    }
    // Back to light, so the steps after a screenshot don't run in the dark theme.
    kit::ThemeData::install(&window, kit::ThemeData::light());
  }

  testing_support::TestRealClock uiClock;
  QWidget window;
  QPointer<ChatDetailScreen> screen;
  ChatComposer* composer = nullptr;
  ComposerInput* input = nullptr;
  QStringList sent;
  QStringList recent;
};

TEST_F(SuggestionsScreenTest, AtSignInAGroupOpensThePickerJoinedToTheInputAndEnterInsertsWithoutSending) {
  ASSERT_TRUE(composer);
  QTest::keyClicks(input, "hi @");
  pump();
  ComposerMentionPicker* picker = composer->mentionPicker();
  ASSERT_TRUE(picker->isVisible());
  // Three participants less the own user.
  ASSERT_EQ(picker->candidates().size(), 2);
  EXPECT_EQ(picker->candidates()[0].name, "Alice Smith");
  EXPECT_TRUE(composer->view()->state().joined);
  const QRect pickerRect = picker->geometry();
  // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below it.
  EXPECT_EQ(pickerRect.bottom() + 1, composer->view()->geometry().top()) << "the picker sits right on the input";
  EXPECT_EQ(picker->listHeight(), 2 * kMentionRowHeight);
  shoot("mention_picker");
  QTest::keyClick(input, Qt::Key_Down);
  pump();
  EXPECT_EQ(picker->selectedRow(), 1);
  QTest::keyClick(input, Qt::Key_Down);
  pump();
  EXPECT_EQ(picker->selectedRow(), 0) << "Down on the last wraps";
  QTest::keyClick(input, Qt::Key_Return);
  pump();
  // Starting on row 0, two Downs over two rows lead back to it, so Enter takes Alice Smith.
  EXPECT_EQ(input->toPlainText(), "Hi @Alice Smith ") << "capitalised by the input";
  EXPECT_TRUE(sent.isEmpty()) << "Enter in the picker sends nothing";
  EXPECT_FALSE(picker->isVisible());
  EXPECT_FALSE(composer->view()->state().joined);
  QTest::keyClick(input, Qt::Key_Return);
  // The send reaches the server a few event-loop turns later: more than one pump on a loaded machine.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sent.isEmpty(); }, 5000));
  ASSERT_EQ(sent.size(), 1);
  // The name has become the id again, and the space added after the mention is gone from the end.
  EXPECT_EQ(sent.first(), "Hi @user-alice-01");
}

TEST_F(SuggestionsScreenTest, ColonAndANameOpenTheStripAndAPickGoesInWithoutASpace) {
  QTest::keyClicks(input, "so :fire");
  pump();
  ComposerEmojiSuggestStrip* strip = composer->emojiStrip();
  ASSERT_TRUE(strip->isVisible());
  ASSERT_FALSE(strip->suggestions().isEmpty());
  EXPECT_LE(strip->suggestions().size(), 16);
  // The app's full dataset is loaded here and not the small test table, so the cell is looked up
  // by its emoji; -1 means it was not offered.
  int fire = -1;
  for (int i = 0; i < strip->suggestions().size(); ++i) {
    if (strip->suggestions()[i]->emoji == QStringLiteral("🔥")) fire = i;
  }
  ASSERT_GE(fire, 0);
  EXPECT_TRUE(composer->view()->state().joined);
  shoot("emoji_strip");
  QTest::keyClick(input, Qt::Key_Right);
  pump();
  EXPECT_EQ(strip->selectedCell(), 1);
  // Undoes the step to the right. The click then names its own cell, whichever one is selected.
  QTest::keyClick(input, Qt::Key_Left);
  QTest::mouseClick(strip, Qt::LeftButton, {}, strip->cellRect(fire).center());
  pump();
  // ":fire" is replaced together with its colon, while the space typed before it stays.
  EXPECT_EQ(input->toPlainText(), QStringLiteral("So 🔥"));
  EXPECT_EQ(recent, QStringList{QStringLiteral("🔥")});
  EXPECT_TRUE(input->hasFocus()) << "the strip leaves the focus in the input";
  EXPECT_FALSE(strip->isVisible());
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(SuggestionsScreenTest, TheChordsTypeTheTriggersAndLeavingTheInputClosesThem) {
  QTest::keyClicks(input, "hey");
  QTest::keyClick(input, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  pump();
  EXPECT_EQ(input->toPlainText(), "Hey @");
  EXPECT_TRUE(composer->mentionPicker()->isVisible());
  // Losing the focus has to clear the trigger in the state as well as hide the picker; a trigger
  // left behind could bring the picker back at the next refresh.
  input->clearFocus();
  pump();
  EXPECT_FALSE(composer->mentionPicker()->isVisible());
  EXPECT_FALSE(composer->suggestions()._mentionTrigger);
  input->setFocus();
  // Set by code and not typed, so "ok" keeps its small letter, unlike "Hey" above.
  input->setValue(TextEditValue::caretAt("ok", 2));
  QTest::keyClick(input, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  pump();
  // The chord adds the space because a colon right after a letter opens nothing. Only the text is
  // checked: a colon without a name has no suggestions to show yet.
  EXPECT_EQ(input->toPlainText(), "ok :");
}

}  // namespace
}  // namespace app::composer
