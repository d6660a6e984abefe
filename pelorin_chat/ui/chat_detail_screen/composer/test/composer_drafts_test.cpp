// Drafts in a real chat screen over AppController with the in-memory VcAppApi
// fake, offscreen, the composer's save timer on the fake clock: what is saved
// when, what comes back when the chat opens again, and a secret-mode chat's
// text that stays in memory.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app_controller_fixture.h"
#include "quiet_chat_history.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/theme.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"

namespace app::composer {
namespace {

using namespace std::chrono_literals;
using testing_support::runTask;
using test::apiMessage;
using test::chatInfo;

// Unlike a fixture with an open screen, this one opens the chat on demand, so a test can store a
// draft first and then close and reopen the chat over the same controller. Screen and composer
// share the fake clock, so the save timer moves only when a test advances it.
class ComposerDraftsTest : public test::AppControllerTest {
 protected:
  ComposerDraftsTest() {
    kit::Motion::setReduced(true);
    // These texts belong to the whole test program and not to one screen, so those of an earlier
    // test are cleared first.
    SecretDraftTexts::clearAll();
    start(signedIn());
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
    test::answerQuietChatHistory(api);
    seed("c1", {apiMessage("m-theirs", "hi", "u1", test::kT0), apiMessage("m-own", "my last text", "me", test::kT0 + 1)});
    installChatComposer({.clock = clock.get(), .emitTyping = [this](const QString& id) { typing << id; }});
    kit::ThemeData::install(&window, kit::ThemeData::light());
    window.resize(900, 700);
    nav = new kit::Navigator(&window);
    nav->resize(window.size());
    window.show();
  }
  // The chat closes first, while the controller and typing can still take its last save. The
  // secret texts are cleared at the very end because that save may have put one back.
  ~ComposerDraftsTest() override {
    closeChat();
    window.close();
    installComposerFactory({});
    SecretDraftTexts::clearAll();
  }

  void openChat(ChatDetailScreenArgs args = {.chatId = QStringLiteral("c1")}) {
    ChatScreenPorts ports;
    ports.clock = clock.get();
    // The builder refers to args and ports of this call, so the route must run it before openChat
    // returns; the pump gives it the chance.
    nav->push(new kit::PageRoute([&](QWidget* c) { return screen = new ChatDetailScreen(args, *controller, ports, c); }));
    pump();
    composer = qobject_cast<ChatComposer*>(screen->composer());
    input = composer->view()->input();
  }
  // The screen goes (its tear-down flush) and the work it left runs.
  void closeChat() {
    // screen is a QPointer and null once deleted, so closing twice, as a test followed by the
    // destructor does, is harmless.
    if (!screen) return;
    delete screen;
    // Both belonged to the deleted screen and would dangle until the next openChat.
    composer = nullptr;
    input = nullptr;
    pump();
  }
  void pump() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    settle();
  }
  void type(const QString& text) {
    input->setFocus();
    QTest::keyClicks(input, text);
  }
  // The draft as the controller holds it; what was written to disk is checked through prefs.
  ChatDraft stored() const { return controller->draftFor(QStringLiteral("c1")); }
  void store(ChatDraft draft) {
    runTask(controller->setDraft(QStringLiteral("c1"), std::move(draft)));
    settle();
  }
  ChatScreenFields& fields() { return screen->fields(); }
  bool toastShows(const QString& text) const {
    // Looks through all widgets of the application, so it does not matter which parent the toast
    // was given.
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* pill = qobject_cast<kit::AppToastPill*>(w); pill && pill->text() == text) return true;
    }
    return false;
  }

  QWidget window;
  kit::Navigator* nav = nullptr;
  QPointer<ChatDetailScreen> screen;
  ChatComposer* composer = nullptr;
  ComposerInput* input = nullptr;
  QStringList typing;
};

// With "Abc" at 0 ms and "d" at 400 ms, the save is due at 900 ms: at 800 ms nothing is stored
// yet, although 800 ms have passed since the first change.
TEST_F(ComposerDraftsTest, TheSaveRuns500MsAfterTheLastChangeAndAnEmptyInputRemovesTheDraft) {
  openChat();
  type("Abc");
  clock->advance(400ms);
  type("d");
  clock->advance(400ms);
  settle();
  EXPECT_TRUE(stored().isEmpty()) << "each change restarts the timer";
  clock->advance(100ms);
  settle();
  EXPECT_EQ(stored().text, "Abcd");
  input->selectAll();
  QTest::keyClick(input, Qt::Key_Delete);
  clock->advance(500ms);
  settle();
  // Looks for the entry itself, because an empty draft left in the map would be a different result
  // from a removed one.
  EXPECT_FALSE(controller->data().drafts.contains(QStringLiteral("c1")));
}

TEST_F(ComposerDraftsTest, LeavingBefore500MsSavesAndTheDraftComesBackWithItsMentions) {
  openChat();
  type("Hi @");
  // "Hi @" has its @ at 3 and ends at 4, so only the bare trigger is replaced.
  fields()._inputController->replaceMentionTrigger(3, 4, QStringLiteral("u1"), QStringLiteral("Una"));
  type("see you");
  // Well short of 500 ms: the timer has not fired, so the save can come only from closing the
  // screen.
  clock->advance(200ms);
  closeChat();
  const ChatDraft saved = stored();
  EXPECT_EQ(saved.text, "Hi @Una see you");
  ASSERT_EQ(saved.mentions.size(), 1);
  // The mention starts at 3 and is 4 characters long, "@Una".
  EXPECT_EQ(saved.mentions.first(), (ChatDraftMention{3, 4, QStringLiteral("u1"), QStringLiteral("Una")}));

  openChat();
  EXPECT_EQ(input->toPlainText(), "Hi @Una see you");
  EXPECT_EQ(fields()._inputController->toApiText(), "Hi @u1 see you");
  // 3 for "Hi ", 4 for the mention, 1 for the space and 7 for "see you" make 15.
  EXPECT_EQ(input->value().selectionStart, 15) << "the caret at the end";
}

TEST_F(ComposerDraftsTest, AReplyAloneIsSavedAtTearDownAndAGoneReplyIsDroppedQuietly) {
  openChat();
  fields()._replyTo = cached("c1", "m-theirs");
  composer->targetsChanged();
  closeChat();
  EXPECT_EQ(stored().replyMessageId, "m-theirs");
  EXPECT_TRUE(stored().text.isEmpty());
  openChat();
  ASSERT_TRUE(fields()._replyTo);
  EXPECT_EQ((*fields()._replyTo)->id, "m-theirs");
  closeChat();

  // No message m-gone was ever seeded, so the reply cannot be found again, while the text must
  // still come back.
  store(ChatDraft{.text = QStringLiteral("still here"), .replyMessageId = QStringLiteral("m-gone")});
  openChat();
  EXPECT_FALSE(fields()._replyTo);
  EXPECT_EQ(input->toPlainText(), "still here");
}

TEST_F(ComposerDraftsTest, EditingAMessageLeavesTheStoredDraftAsItWas) {
  // Compared as a whole at the end, so a text added by the edit or a lost reply would both show.
  const ChatDraft before{.replyMessageId = QStringLiteral("m-theirs")};
  store(before);
  openChat();
  fields()._editingMessageId = QStringLiteral("m-own");
  composer->targetsChanged();
  type(" changed");
  // Past the 500 ms, so both ways of saving get their chance, the timer here and the tear-down
  // next, and neither may store the edited text.
  clock->advance(600ms);
  closeChat();
  EXPECT_EQ(stored(), before);
}

// The chat is opened three times: to attach the file, to get it back while it exists, and once
// more after it has been deleted.
TEST_F(ComposerDraftsTest, AFileThatIsGoneIsDroppedWithANoticeAndTheRestIsRestored) {
  QTemporaryDir files;
  const QString path = files.filePath("note.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  openChat();
  type("The caption");
  fields()._attachFile = path;
  composer->targetsChanged();
  closeChat();
  EXPECT_EQ(stored().attachFilePath, path);
  EXPECT_EQ(stored().attachFileMimeType, "text/plain");

  openChat();
  EXPECT_EQ(fields()._attachFile, path) << "an existing file comes back";
  closeChat();
  // Asserted, because a file that could not be removed would be restored and the rest would fail
  // for the wrong reason.
  ASSERT_TRUE(QFile::remove(path));
  openChat();
  EXPECT_EQ(input->toPlainText(), "The caption");
  EXPECT_FALSE(fields()._attachFile);
  EXPECT_TRUE(toastShows(QStringLiteral("Attached file is no longer available")));
}

TEST_F(ComposerDraftsTest, AShareTextWinsOverTheStoredDraftAndABlankDraftIsNotRestored) {
  store(ChatDraft{.text = QStringLiteral("stored text")});
  // The stored draft is there as well, so the result shows which of the two wins; the shared text
  // is trimmed at both ends.
  openChat({.chatId = QStringLiteral("c1"), .shareSource = app::ShareSource{.text = QStringLiteral("  shared words \n")}});
  EXPECT_EQ(input->toPlainText(), "shared words");
  closeChat();

  openChat();
  // Empties the input first, since opening may have restored text that would hide what the blank
  // draft does.
  input->setValue(TextEditValue::caretAt(QString(), 0));
  fields()._pendingDraft = ChatDraft{.text = QStringLiteral("   ")};
  composer->applyPendingDraft();
  EXPECT_EQ(input->toPlainText(), "") << "blank text alone is an empty draft";
  EXPECT_TRUE(fields()._pendingDraft.text.isEmpty()) << "taken once";
}

TEST_F(ComposerDraftsTest, TheDraftsForwardReplacesTheOneTheChatWasOpenedWith) {
  // Of the two ids only m-own is in the cache; m-gone is left out, and the forward still stands
  // with the one message found.
  store(ChatDraft{.forward = ChatDraftForward{.sourceMessageIds = {QStringLiteral("m-own"), QStringLiteral("m-gone")},
                                              .sourceChatId = QStringLiteral("c1")}});
  openChat({.chatId = QStringLiteral("c1"),
            .forwardSource = app::ForwardSource{.sourceChatId = QStringLiteral("c1"), .messages = {*cached("c1", "m-theirs")}}});
  ASSERT_TRUE(fields()._forwardSource);
  ASSERT_EQ(fields()._forwardSource->messages.size(), 1) << "the messages still cached";
  EXPECT_EQ(fields()._forwardSource->messages.first()->id, "m-own");
}

// The restored text is what the next change compares with: a caret move after
// the restore is no typing (no notice, no save).
TEST_F(ComposerDraftsTest, ACaretMoveAfterARestoreSendsNoTypingNoticeAndStartsNoSave) {
  store(ChatDraft{.text = QStringLiteral("hello there")});
  openChat();
  ASSERT_EQ(input->toPlainText(), "hello there");
  EXPECT_TRUE(typing.isEmpty());
  EXPECT_FALSE(composer->drafts().pending());
  input->setFocus();
  // Same text, only the caret moves to 2, so a comparison with the restored text must find no
  // change.
  input->setValue(TextEditValue::caretAt(QStringLiteral("hello there"), 2));
  pump();
  EXPECT_TRUE(typing.isEmpty());
  EXPECT_FALSE(composer->drafts().pending());
  // A real letter at the same place is the counter-check: one typing notice and a save now
  // waiting.
  type("y");
  EXPECT_EQ(typing, QStringList{"c1"});
  EXPECT_TRUE(composer->drafts().pending());
}

// A secret-mode chat's text never reaches the saved drafts: it is kept for
// this run only, and the saved draft keeps the rest (here the reply).
TEST_F(ComposerDraftsTest, ASecretModeChatsTextStaysInMemoryAndNeverReachesTheDisk) {
  // Switched on before the chat opens, so no part of the text is ever typed in an ordinary chat.
  runTask(controller->setChatHvEncryption(QStringLiteral("c1"), true));
  openChat();
  type("The secret words");
  fields()._replyTo = cached("c1", "m-theirs");
  composer->targetsChanged();
  clock->advance(500ms);
  closeChat();
  EXPECT_TRUE(stored().text.isEmpty());
  EXPECT_EQ(stored().replyMessageId, "m-theirs");
  // Waits for something to be written first: the search for the words would also pass on a value
  // that is still empty. The reply makes sure that there is a draft to write.
  settleUntil([&] { return !prefs->getString("chat_drafts_v1").value_or(QString()).isEmpty(); });
  EXPECT_FALSE(prefs->getString("chat_drafts_v1").value_or(QString()).contains("secret words"));

  // Opening puts the two halves together again, the text from memory and the reply from the saved
  // draft.
  openChat();
  EXPECT_EQ(input->toPlainText(), "The secret words");
  ASSERT_TRUE(fields()._replyTo);
}

}  // namespace
}  // namespace app::composer
