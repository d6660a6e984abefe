// The composer in a real chat screen over AppController with the in-memory
// VcAppApi fake, offscreen: Enter sends the typed text once, Up in the empty
// input starts editing the newest own text, stray typing goes to the input,
// and Esc drops one composer state per press before leaving search and then
// the selection.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app_controller_fixture.h"
#include "app_log_kit/app_logger.h"
#include "quiet_chat_history.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "testing/test_real_clock.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/chat_list_area.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "ui/chat_detail_screen/actions/chat_acting.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/parts/chat_search.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"

namespace app::composer {
namespace {

using test::apiMessage;
using test::chatInfo;

// Each test gets its own window, controller and open chat c1, which holds one message from u1 and
// one from me. The server's side is api, whose answers the tests set; what it was sent is read
// from sent or from the recorded calls.
class ChatComposerScreenTest : public test::AppControllerTest {
 protected:
  // The order matters: the chat, its messages and the composer factory are in place before the
  // route builds the screen, so the composer read at the end is a ChatComposer over a loaded chat.
  ChatComposerScreenTest() {
    kit::Motion::setReduced(true);
    start(signedIn());
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
    test::answerQuietChatHistory(api);
    // The fake server echoes the text back as a message from me with an id made from the uid, and
    // sent records each request, so a double send shows up as a second entry.
    api.SendChatMessage.answer = [this](const QString&, const QString& text, const QString& uid) {
      sent << text;
      return vcapp::SendChatMessageResponse{.message = apiMessage("s-" + uid, text, "me", clock->nowMicros())};
    };
    // The later time makes m-own the newest message; it is also the only one from me, so it is the
    // one that Up must pick.
    seed("c1", {apiMessage("m-theirs", "hi", "u1", test::kT0), apiMessage("m-own", "my last text", "me", test::kT0 + 1)});
    installChatComposer({.clock = &uiClock,
                         .emitTyping = [this](const QString& id) { typing << id; },
                         .geometryDebug = &geometryDebug,
                         .pickEmojis = [this](QWidget*) { return chooseEmojis(); }});
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(900, 700);
    auto* nav = new kit::Navigator(&window);
    nav->resize(window.size());
    ChatScreenPorts ports;
    ports.clock = &uiClock;
    // The route runs this builder to create the page, and only then is screen set; the composer
    // and the input are therefore read after the pump.
    nav->push(new kit::PageRoute([&](QWidget* c) {
      return screen = new ChatDetailScreen({.chatId = QStringLiteral("c1")}, *controller, ports, c);
    }));
    window.show();
    pump();
    composer = qobject_cast<ChatComposer*>(screen->composer());
    input = composer->view()->input();
  }
  // The screen is deleted here, while typing and the clock still exist. Members are destroyed in
  // reverse order, so left to the window's own destruction the screen would go after typing, to
  // which its callback appends.
  ~ChatComposerScreenTest() override {
    window.close();
    delete screen;
    installComposerFactory({});
  }
  // One event may post another, hence several rounds; settle then waits for the controller's own
  // work.
  void pump() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    settle();
  }
  void focusInput() {
    input->setFocus();
    pump();
  }
  // A send reaches the server only after the new message's save on the writer
  // thread, which a slow build or disk can hold past a few event-loop turns.
  bool sentAndCleared() {
    // Both conditions are needed: the request and the emptied input need not come in the same
    // turn.
    return settleUntil([&] { return !sent.isEmpty() && input->toPlainText().isEmpty(); });
  }

  // Answers the picker with whatever the test has put in emojiChoice by then: a list is the emoji
  // picked, in order, and nullopt is a picker closed without a choice.
  QCoro::Task<std::optional<QStringList>> chooseEmojis() {
    const std::optional<QStringList> choice = emojiChoice;
    co_return choice;
  }

  // The clock and geometryDebug are handed out by address, so they are declared before window and
  // outlive the widgets in it.
  testing_support::TestRealClock uiClock;
  Observable<bool> geometryDebug{false};
  std::optional<QStringList> emojiChoice;
  QWidget window;
  // Goes null by itself if the page is deleted first, which turns the destructor's delete into a
  // no-op.
  QPointer<ChatDetailScreen> screen;
  ChatComposer* composer = nullptr;
  ComposerInput* input = nullptr;
  QStringList sent;
  QStringList typing;
};

// Texts are compared in lower case because the input can capitalise the first letter, as "Draft"
// in the Esc test shows.
TEST_F(ChatComposerScreenTest, EnterSendsTheTypedTextOnceAndTheBubbleShows) {
  ASSERT_TRUE(composer) << "the program's composer sits in the slot";
  focusInput();
  QTest::keyClicks(input, "see you soon");
  ASSERT_FALSE(typing.isEmpty()) << "first() of an empty list aborts a debug build";
  EXPECT_EQ(typing.first(), "c1");
  // 3 + 1 + 3 + 1 + 4 = 12 characters, spaces included.
  EXPECT_EQ(screen->fields()._composerUi->inputLength(), 12);
  QTest::keyClick(input, Qt::Key_Return);
  // Pressed before the first send has been waited for, so it meets either a send under way or an
  // input already cleared; in both cases nothing may be added.
  QTest::keyClick(input, Qt::Key_Return);  // a second Enter sends nothing more
  ASSERT_TRUE(sentAndCleared()) << "the send goes out once the new message is saved";
  pump();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().toLower(), "see you soon");
  // Counted rather than looked up: the local message and the server's echo of it must end up as
  // one bubble, not two.
  int shown = 0;
  for (const ChatMessage& m : screen->shownMessages()) shown += m->text.toLower() == "see you soon";
  EXPECT_EQ(shown, 1) << "the bubble shows once";
  EXPECT_TRUE(input->toPlainText().isEmpty());
  EXPECT_EQ(screen->fields()._inputController->text(), "");
}

TEST_F(ChatComposerScreenTest, TheEmojiButtonInsertsThePickedEmojiAtTheCaret) {
  focusInput();
  QTest::keyClicks(input, "ab");
  // Replaces the text as well as the caret, so a capital made while typing cannot disturb the
  // comparison below. The caret stands between a and b.
  input->setValue(TextEditValue::caretAt(QStringLiteral("ab"), 1));
  emojiChoice = QStringList{QStringLiteral("🔥"), QStringLiteral("😀")};
  QTest::mouseClick(composer->view()->emojiButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(input->value().text, QStringLiteral("a🔥😀b"));
  // Positions count UTF-16 units and each of these emoji takes two, so the caret goes from 1 to 1
  // + 2 + 2 = 5, just before the b.
  EXPECT_EQ(input->value().selectionStart, 5);
  emojiChoice.reset();  // closed without a choice
  QTest::mouseClick(composer->view()->emojiButton(), Qt::LeftButton);
  pump();
  EXPECT_EQ(input->value().text, QStringLiteral("a🔥😀b"));
}

// The edited id, the input's text, the banner and the button's icon are checked together, so an
// edit that is only half entered fails.
TEST_F(ChatComposerScreenTest, UpInTheEmptyInputEditsTheNewestOwnText) {
  focusInput();
  QTest::keyClick(input, Qt::Key_Up);
  pump();
  EXPECT_EQ(screen->fields()._editingMessageId, "m-own");
  EXPECT_EQ(input->toPlainText(), "my last text");
  EXPECT_EQ(composer->view()->bannerArea()->identity(), "edit-m-own");
  EXPECT_EQ(composer->view()->sendCircle()->icon(), kit::Icon::check);
}

TEST_F(ChatComposerScreenTest, StrayTypingGoesToTheInputAndTakesTheFocus) {
  screen->setFocus();
  pump();
  // Without this the test would prove nothing: a focused input would type the letter itself.
  ASSERT_FALSE(input->hasFocus());
  QTest::keyClick(screen, 'w');
  pump();
  // The letter arrives as typed, a small w, although typing "draft" straight into the input gives
  // "Draft" in the next test.
  EXPECT_EQ(input->toPlainText(), "w");
  EXPECT_TRUE(input->hasFocus());
}

// Reply and file are set at the same time, so the first Esc has to choose. It takes the reply and
// keeps the text; the second takes the file and the text with it. Only after that do search and
// selection get their turn.
TEST_F(ChatComposerScreenTest, EscDropsOneComposerStateThenLeavesSearchAndSelection) {
  ChatScreenFields& f = screen->fields();
  f._replyTo = cached("c1", "m-theirs");
  f._attachFile = QStringLiteral("/tmp/plan.pdf");
  // The fields were written directly, so the composer has to be told before its banner can follow
  // them.
  composer->targetsChanged();
  focusInput();
  QTest::keyClicks(input, "draft");
  EXPECT_EQ(composer->view()->bannerArea()->identity(), "reply-m-theirs");
  QTest::keyClick(input, Qt::Key_Escape);
  EXPECT_FALSE(f._replyTo);
  EXPECT_EQ(input->toPlainText(), "Draft") << "cancelling the reply keeps the text";
  EXPECT_EQ(composer->view()->bannerArea()->identity(), "attach-file-/tmp/plan.pdf");
  QTest::keyClick(input, Qt::Key_Escape);
  EXPECT_FALSE(f._attachFile);
  EXPECT_TRUE(input->toPlainText().isEmpty()) << "cancelling the file clears the text";

  screen->search()._applySearchQuery("plan");
  pump();
  // Makes sure that search was really on; otherwise the check after Esc would pass without Esc
  // having done anything.
  ASSERT_TRUE(f._searchMode);
  // Puts the focus on the screen itself, so the key reaches the screen's handler and not a text
  // field.
  screen->setFocus();
  QTest::keyClick(screen, Qt::Key_Escape);
  EXPECT_FALSE(f._searchMode);
  screen->selection().toggle("m-own");
  pump();
  QTest::keyClick(screen, Qt::Key_Escape);
  EXPECT_TRUE(f._selectedIds.isEmpty());
}

TEST_F(ChatComposerScreenTest, CtrlRAsksForNewerMessagesAndEscLastClearsABubbleTextSelection) {
  screen->setFocus();
  pump();
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ControlModifier | Qt::ShiftModifier}) {
    // Opening the chat may already have asked for newer messages, so only the increase counts.
    const size_t before = api.GetChatMessagesAfterDate.calls.size();
    QTest::keyClick(screen, Qt::Key_R, mods);
    // Waits until this pull is over, so the second chord is not pressed while the first is still
    // loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->fields()._loadingNewer; }, 5000));
    EXPECT_EQ(api.GetChatMessagesAfterDate.calls.size(), before + 1) << "other modifiers are not looked at: " << mods;
  }
  // Two selections at once: part of the text of m-own, and m-theirs as a whole message. The first
  // Esc clears the selected messages and leaves the bubble's text, the second clears that too.
  screen->acting().actions()._onBubbleTextSelected("m-own", "last");
  screen->selection().toggle("m-theirs");
  pump();
  screen->setFocus();
  QTest::keyClick(screen, Qt::Key_Escape);
  EXPECT_TRUE(screen->fields()._selectedIds.isEmpty());
  EXPECT_TRUE(screen->acting().actions().bubbleSelectedMessageId()) << "one step per press";
  screen->setFocus();
  QTest::keyClick(screen, Qt::Key_Escape);
  EXPECT_FALSE(screen->acting().actions().bubbleSelectedMessageId());
}

}  // namespace
}  // namespace app::composer

namespace app::composer {
namespace {

TEST_F(ChatComposerScreenTest, ASentForwardLeavesTheComposer) {
  // The fourth argument is the text typed along with the forward; the echo uses an empty text when
  // there is none.
  api.ForwardChatMessage.answer = [this](const QString&, const QString&, const QString&,
                                         const std::optional<QString>& text, const QString& uid) {
    return vcapp::ForwardChatMessageResponse{.message = apiMessage("s-" + uid, text.value_or(""), "me", clock->nowMicros())};
  };
  ChatScreenFields& f = screen->fields();
  f._forwardSource = app::ForwardSource{.sourceChatId = "c1", .messages = {*cached("c1", "m-theirs")}};
  composer->targetsChanged();
  // The identity holds the number of messages and then their ids, here one message.
  ASSERT_EQ(composer->view()->bannerArea()->identity(), "forward-1-m-theirs");
  focusInput();
  QTest::keyClicks(input, "look");
  QTest::keyClick(input, Qt::Key_Return);
  // The composer clears once the forwarded copy is saved.
  ASSERT_TRUE(settleUntil([&] { return api.ForwardChatMessage.calls.size() == 1; }));
  // The result is not looked at, because the check of _forwardSource below reports a wait that ran
  // out.
  settleUntil([&] { return !f._forwardSource; });
  // Index 3 is the optional text among the recorded arguments.
  EXPECT_EQ(std::get<3>(api.ForwardChatMessage.calls.front()).value_or("").toLower(), QStringLiteral("look"));
  EXPECT_FALSE(f._forwardSource) << "the sent forward is cleared from the screen";
  EXPECT_EQ(composer->view()->bannerArea()->identity(), "none");
  EXPECT_TRUE(input->toPlainText().isEmpty());
  // Nothing left to send: a second Enter forwards nothing more.
  QTest::keyClick(input, Qt::Key_Return);
  pump();
  EXPECT_EQ(api.ForwardChatMessage.calls.size(), 1u);
}

TEST_F(ChatComposerScreenTest, AClickOutsideUnfocusesTheInputAndHidesTheHint) {
  focusInput();
  composer->showInlinePill("Copied");
  // The hint's identity is built from the icon's number and the text.
  EXPECT_EQ(composer->holdHint()->identity(), QStringLiteral("hold_hint_%1_Copied").arg(int(kit::Icon::infoOutline)));
  // A mouse press in the message list is outside the input, so the focus goes at once, without
  // waiting for a release.
  QTest::mouseClick(static_cast<QWidget*>(screen->listAreaWidget()), Qt::LeftButton, {}, QPoint(50, 50));
  pump();
  EXPECT_FALSE(composer->holdHint()->hint());
  EXPECT_FALSE(input->hasFocus());
  // The composer follows the observable both ways without being rebuilt, and without an event-loop
  // turn in between.
  geometryDebug.set(true);
  EXPECT_TRUE(composer->view()->geometryDebug()) << "the debug switch draws the outlines";
  geometryDebug.set(false);
  EXPECT_FALSE(composer->view()->geometryDebug());
  // A click on the row's own buttons keeps the focus.
  focusInput();
  // emojiChoice is unset, so the picker closes without a choice and only the focus is under test.
  QTest::mouseClick(composer->view()->emojiButton(), Qt::LeftButton);
  EXPECT_TRUE(input->hasFocus());
}

TEST_F(ChatComposerScreenTest, TheFocusedComposerReportsItsKeystrokesAndFramesWhenTheFocusLeaves) {
  focusInput();
  appLogger().store().clear();
  QTest::keyClicks(input, "abc");
  pump();
  // Leaving the input is what makes the composer write its report, followed by "stop".
  QTest::mouseClick(static_cast<QWidget*>(screen->listAreaWidget()), Qt::LeftButton, {}, QPoint(50, 50));
  pump();
  QStringList reports;
  for (const LogEntry& e : appLogger().store().entries()) {
    // "composer-perf | " is 16 characters long, so mid(16) leaves just the figures.
    if (e.label == "app" && e.message.startsWith("composer-perf | ")) reports << e.message.mid(16);
  }
  // Focused since the screen opened, so "start" came before the log was cleared.
  ASSERT_EQ(reports.size(), 2) << reports.join(" / ").toStdString();
  EXPECT_TRUE(reports[0].startsWith("keys=3 len=3 frames=")) << reports[0].toStdString();
  EXPECT_FALSE(reports[0].startsWith("keys=3 len=3 frames=0 ")) << "the window's frames are timed";
  EXPECT_FALSE(reports[0].endsWith(" composerBuilds=0")) << "the first letter shows the send button";
  EXPECT_EQ(reports[1], "stop");
}

TEST_F(ChatComposerScreenTest, APickedMentionSendsAsItsTokenAndBackspaceTakesItWhole) {
  const QString ann = QStringLiteral("AAAAAAAAAAAAAAAAAAAAA1");
  focusInput();
  QTest::keyClicks(input, "so @An");
  MentionEditingController* holder = screen->fields()._inputController;
  // In "so @An" the @ is at 3 and the text ends at 6, so the range covers the trigger and the
  // letters typed after it; "@Ann " with a space takes its place.
  holder->replaceMentionTrigger(3, 6, ann, QStringLiteral("Ann"));
  EXPECT_TRUE(input->toPlainText().endsWith("@Ann "));
  // The first Backspace takes the space after the name, the second the whole "@Ann".
  QTest::keyClick(input, Qt::Key_Backspace);
  QTest::keyClick(input, Qt::Key_Backspace);
  EXPECT_TRUE(input->toPlainText().endsWith(" ")) << "the mention went whole";
  EXPECT_TRUE(holder->entities().isEmpty());
  QTest::keyClicks(input, "@An");
  // The range is counted back from the end: the last three characters are "@An".
  const int end = int(holder->text().size());
  holder->replaceMentionTrigger(end - 3, end, ann, QStringLiteral("Ann"));
  QTest::keyClicks(input, "there");
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_TRUE(sentAndCleared());
  ASSERT_EQ(sent.size(), 1);
  // Only the end is compared, since the first letter may have been capitalised. The name shown in
  // the input goes out as the id.
  EXPECT_TRUE(sent.first().endsWith(" @" + ann + " there")) << sent.first().toStdString();
}

}  // namespace
}  // namespace app::composer
