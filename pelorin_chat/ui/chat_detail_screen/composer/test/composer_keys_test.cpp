// The composer's key table with recording hooks: each hook writes its name,
// and the facts are a plain record the test changes between keys.

#include <gtest/gtest.h>

#include "ui/chat_detail_screen/composer/composer_keys.h"
#include "ui/chat_detail_screen/composer/composer_targets.h"

namespace app::composer {
namespace {

using Kind = kit::KeyPress::Kind;

// A press without text unless one is given, as for arrows, Esc and chords.
kit::KeyPress key(int logicalKey, Qt::KeyboardModifiers mods = {}, Kind kind = Kind::down, QString text = {}) {
  kit::KeyPress k;
  k.kind = kind;
  k.logicalKey = logicalKey;
  k.modifiers = mods;
  k.text = std::move(text);
  return k;
}
// Qt names letter keys by their capital, so "a" gets the logical key 65, Qt::Key_A. Anything but a
// single letter, such as "@" or a blank, gets 0, and the table has to go by the text.
kit::KeyPress typed(const QString& text, Qt::KeyboardModifiers mods = {}) {
  const int logical = text.size() == 1 && text[0].isLetter() ? text[0].toUpper().unicode() : 0;
  return key(logical, mods, Kind::down, text);
}

// Runs the real key table without any widget. A test sets facts and targets, sends keys, and then
// compares the hooks' names in calls, so the order of the steps is checked along with the return
// values.
class ComposerKeysTest : public ::testing::Test {
 protected:
  // The table asks for the facts through a function, so a change made between two keys counts from
  // the next key on.
  ComposerKeysTest() : table([this] { return facts; }, recordingHooks()) {}

  // Hooks that end a state also change it here, as the table sees the result only through facts,
  // targets or the returned value. If they merely wrote their name, Esc would find the same state
  // at each press.
  ComposerKeyHooks recordingHooks() {
    ComposerKeyHooks h;
    // Keeps just the pointer to the name, so it must be given string literals.
    auto note = [this](const char* name) { return [this, name] { calls << name; }; };
    h.promptSearch = note("search");
    h.handlePasteFromClipboard = note("imagePaste");
    h.handleGlobalPaste = note("globalPaste");
    h.redirectTypingToComposer = [this](const QString& t) { calls << "type:" + t; };
    h.insertNewline = note("newline");
    h.commitSelectedMention = [this] {
      calls << "commitMention";
      facts.mentionTriggerSet = false;  // a query matching nobody: the commit only clears the trigger
    };
    h.commitSelectedEmojiSuggestion = note("commitEmoji");
    h.sendMessage = note("send");
    h.moveMentionSelection = [this](int by) { calls << QStringLiteral("mention%1").arg(by); };
    h.moveEmojiSuggestSelection = [this](int by) { calls << QStringLiteral("emoji%1").arg(by); };
    // Writes nothing to calls: when the spelling step takes a key, an empty list shows that no
    // other hook ran.
    h.spellHandleKey = [this](const kit::KeyPress&) { return spellTakes; };
    h.insertMentionTriggerAtCaret = note("atSign");
    h.insertEmojiTriggerAtCaret = note("colon");
    h.editLastOwnMessage = [this] {
      calls << "editLast";
      return editStarts;
    };
    // Uses the real firstDismissible and cancelComposerTarget, so the order in which states are
    // dropped is theirs and not the test's. False means that nothing was left and Esc may go on to
    // the chat's own steps.
    h.dismissComposerOverlayState = [this] {
      const auto which = firstDismissible(targets);
      if (!which) return false;
      calls << QStringLiteral("cancel%1").arg(int(*which));
      cancelComposerTarget(targets, *which);
      return true;
    };
    h.pullToRefreshAfter = note("pullNewer");
    h.onHvLockTap = [this](bool on) { calls << (on ? "lock:on" : "lock:off"); };
    h.exitSearchMode = [this] {
      calls << "exitSearch";
      facts.searchMode = false;
    };
    h.exitSelectionMode = [this] {
      calls << "exitSelection";
      facts.selectionActive = false;
    };
    h.exitHvMode = [this] {
      calls << "exitSecret";
      facts.chatInSecretMode = false;
    };
    // False when no text is selected, so the key is then left unhandled.
    h.clearBubbleTextSelection = [this] {
      if (!bubbleSelection) return false;
      calls << "clearBubble";
      bubbleSelection = false;
      return true;
    };
    return h;
  }
  // The input's handler, then the screen's for what it left (focus in the input).
  bool pressInInput(const kit::KeyPress& k) { return table.handleInputKey(k) || table.onChatScreenKey(k); }

  // Tests start with the focus in the input; those about the screen's or the global handler turn
  // it off first.
  ComposerKeyFacts facts{.inputHasFocus = true};
  ComposerTargets targets;
  bool spellTakes = false;
  bool editStarts = true;
  bool bubbleSelection = false;
  QStringList calls;
  // Declared last, so all that its hooks write to is built before it and destroyed after it.
  ComposerKeyTable table;
};

// Repeats of a held plain Enter are taken without effect; if they were let through, the input
// could add line feeds. With Shift, Ctrl or Meta, each repeat counts: one press and two repeats
// give three line feeds. The release is never taken.
TEST_F(ComposerKeysTest, EnterHeldSendsOnceAndModifiedEnterRepeatsLineFeeds) {
  for (int enter : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    calls.clear();
    EXPECT_TRUE(table.handleInputKey(key(enter)));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(table.handleInputKey(key(enter, {}, Kind::repeat)));
    EXPECT_FALSE(table.handleInputKey(key(enter, {}, Kind::up)));
    EXPECT_EQ(calls, QStringList{"send"});
  }
  for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::MetaModifier}) {
    calls.clear();
    table.handleInputKey(key(Qt::Key_Return, m));
    table.handleInputKey(key(Qt::Key_Return, m, Kind::repeat));
    table.handleInputKey(key(Qt::Key_Return, m, Kind::repeat));
    EXPECT_EQ(calls, (QStringList{"newline", "newline", "newline"})) << m;
  }
  calls.clear();
  EXPECT_TRUE(table.handleInputKey(key(Qt::Key_Return, Qt::AltModifier)));
  EXPECT_EQ(calls, QStringList{"send"}) << "Alt does not change Enter";
}

// The hook clears the trigger on the first Enter, so the repeat after it finds no trigger and yet
// must not send: the key is still the same press. Only the next real press sends, hence four calls
// from five keys.
TEST_F(ComposerKeysTest, AMentionTriggerTakesEnterAndTheArrowsUntilItIsCleared) {
  facts.mentionTriggerSet = true;
  EXPECT_TRUE(table.handleInputKey(key(Qt::Key_Down)));
  EXPECT_TRUE(table.handleInputKey(key(Qt::Key_Up, {}, Kind::repeat)));
  EXPECT_TRUE(table.handleInputKey(key(Qt::Key_Return)));                // clears the trigger, sends nothing
  EXPECT_TRUE(table.handleInputKey(key(Qt::Key_Return, {}, Kind::repeat)));
  EXPECT_TRUE(table.handleInputKey(key(Qt::Key_Return)));                // now it sends
  EXPECT_EQ(calls, (QStringList{"mention1", "mention-1", "commitMention", "send"}));
  EXPECT_FALSE(calls.contains("editLast")) << "Up was swallowed by the picker";

  calls.clear();
  // The emoji suggestions are walked with Right and Left, where the mentions use Down and Up.
  facts.emojiSuggestionsShown = true;
  table.handleInputKey(key(Qt::Key_Right));
  table.handleInputKey(key(Qt::Key_Left, {}, Kind::repeat));
  table.handleInputKey(key(Qt::Key_Return));
  EXPECT_EQ(calls, (QStringList{"emoji1", "emoji-1", "commitEmoji"}));
}

TEST_F(ComposerKeysTest, UpEditsOnlyInAnEmptyInputWithoutModifiers) {
  EXPECT_TRUE(pressInInput(key(Qt::Key_Up)));
  facts.inputLength = 3;
  EXPECT_FALSE(pressInInput(key(Qt::Key_Up))) << "the caret moves";
  facts.inputLength = 0;
  EXPECT_FALSE(pressInInput(key(Qt::Key_Up, Qt::ShiftModifier)));
  // A held Up must not start an edit again and again.
  EXPECT_FALSE(table.handleInputKey(key(Qt::Key_Up, {}, Kind::repeat)));
  editStarts = false;
  EXPECT_FALSE(pressInInput(key(Qt::Key_Up))) << "nothing to edit: the key goes on";
  // The first press gives one entry. The last gives two: the input's handler asks, gets no, and
  // passes the key to the screen's handler, which asks once more.
  EXPECT_EQ(calls, (QStringList{"editLast", "editLast", "editLast"}));
  calls.clear();
  facts.inputHasFocus = false;
  facts.searchMode = true;
  editStarts = true;
  EXPECT_FALSE(table.onChatScreenKey(key(Qt::Key_Up))) << "not while searching";
  EXPECT_TRUE(calls.isEmpty());
}

// Everything that Esc can drop is set at once: seven composer targets and four states of the chat.
// Each press must remove exactly one, so eleven presses are taken and the twelfth ends the loop.
TEST_F(ComposerKeysTest, EscDropsOneComposerStatePerPressThenWalksTheChatChain) {
  targets.editingMessageId = "m1";
  targets.replyTo = ChatMessage(ChatMessageFields{.id = "r"});
  targets.shareContact = PelorinContact{.id = "u"};
  targets.attachFile = "/f";
  targets.attachLocation = PickedLocation{};
  targets.forwardSource = ForwardSource{.messages = {ChatMessage(ChatMessageFields{.id = "f"})}};
  targets.shareSource = ShareSource{.files = {"/s"}};
  facts.searchMode = true;
  facts.selectionActive = true;
  facts.chatInSecretMode = true;
  bubbleSelection = true;
  int handled = 0;
  while (pressInInput(key(Qt::Key_Escape))) ++handled;
  EXPECT_EQ(handled, 11);
  // The numbers are the values of ComposerCancel and not ranks: 6 comes second because
  // firstDismissible picks it before 1.
  EXPECT_EQ(calls, (QStringList{"cancel0", "cancel6", "cancel1", "cancel2", "cancel3", "cancel4", "cancel5",
                                "exitSearch", "exitSelection", "exitSecret", "clearBubble"}));
  // With all of it gone the root Esc shortcut goes on; so it does when a sheet covers the chat.
  facts.searchMode = true;
  // Search mode is on and could be left, so it is the covering route alone that stops the key
  // here.
  facts.routeTopmost = false;
  EXPECT_FALSE(table.handleGlobalEsc());
}

// The chords need Shift together with Ctrl or Meta. Adding Alt, or leaving out Shift, makes them
// ordinary keys that go on.
TEST_F(ComposerKeysTest, TheSpellStepAndTheTriggerChordsComeBeforeUpAndEsc) {
  spellTakes = true;
  EXPECT_TRUE(table.handleInputKey(key(Qt::Key_Escape)));
  EXPECT_TRUE(calls.isEmpty()) << "Esc closed the suggestion bar only";
  spellTakes = false;
  const Qt::KeyboardModifiers chord = Qt::ShiftModifier | Qt::ControlModifier;
  EXPECT_TRUE(table.handleInputKey(key(Qt::Key_M, chord)));
  EXPECT_TRUE(table.handleInputKey(key(Qt::Key_E, Qt::ShiftModifier | Qt::MetaModifier)));
  EXPECT_FALSE(table.handleInputKey(key(Qt::Key_M, chord | Qt::AltModifier)));
  EXPECT_FALSE(table.handleInputKey(key(Qt::Key_E, Qt::ControlModifier)));
  EXPECT_EQ(calls, (QStringList{"atSign", "colon"}));
}

TEST_F(ComposerKeysTest, StrayTypingGoesToTheComposerButNotChordsBlanksOrOtherFields) {
  facts.inputHasFocus = false;
  EXPECT_TRUE(table.onGlobalTypingKey(typed("a")));
  // Shift and Alt are let through, since they can be part of typing a character; only Ctrl makes
  // the same letter a command in this test.
  EXPECT_TRUE(table.onGlobalTypingKey(typed("Ж", Qt::ShiftModifier)));
  EXPECT_TRUE(table.onGlobalTypingKey(typed("@", Qt::AltModifier)));
  EXPECT_EQ(calls, (QStringList{"type:a", "type:Ж", "type:@"}));
  calls.clear();
  EXPECT_FALSE(table.onGlobalTypingKey(typed("a", Qt::ControlModifier)));  // Ctrl+A
  EXPECT_FALSE(table.onGlobalTypingKey(typed(" ")));
  // Tab and the character 127 carry a text too, but a control character is not typing.
  EXPECT_FALSE(table.onGlobalTypingKey(key(Qt::Key_Tab, {}, Kind::down, "\t")));
  EXPECT_FALSE(table.onGlobalTypingKey(typed(QString(QChar(127)))));
  EXPECT_FALSE(table.onGlobalTypingKey(key(Qt::Key_A, {}, Kind::repeat, "a")));
  // From here each fact is put back before the next is changed, so each refusal has a single
  // cause.
  facts.focusInOtherEditable = true;
  EXPECT_FALSE(table.onGlobalTypingKey(typed("a")));
  facts.focusInOtherEditable = false;
  facts.searchMode = true;
  EXPECT_FALSE(table.onGlobalTypingKey(typed("a")));
  facts.searchMode = false;
  facts.inputHasFocus = true;
  EXPECT_FALSE(table.onGlobalTypingKey(typed("a"))) << "the input types it itself";
  facts.inputHasFocus = false;
  facts.inputCanFocus = false;
  EXPECT_FALSE(table.onGlobalTypingKey(typed("a")));
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ComposerKeysTest, CtrlFSearchesFromAnywhereAndPasteChordsFollowTheFocus) {
  EXPECT_TRUE(table.onGlobalTypingKey(key(Qt::Key_F, Qt::ControlModifier)));  // inside the input
  EXPECT_FALSE(table.onGlobalTypingKey(key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier)));
  // The key is handed on although the image paste hook has run: the hook looks for an image while
  // the input still does its own paste.
  EXPECT_FALSE(table.onGlobalTypingKey(key(Qt::Key_V, Qt::ControlModifier))) << "the input pastes too";
  facts.inputHasFocus = false;
  facts.focusInOtherEditable = true;
  // Another text field has the focus, so the paste is its own and no hook runs.
  EXPECT_FALSE(table.onGlobalTypingKey(key(Qt::Key_V, Qt::ControlModifier)));
  facts.focusInOtherEditable = false;
  // Shift+Insert counts as a paste chord as well. With no text field focused the chat takes the
  // key itself, hence true.
  EXPECT_TRUE(table.onGlobalTypingKey(key(Qt::Key_Insert, Qt::ShiftModifier)));
  EXPECT_EQ(calls, (QStringList{"search", "imagePaste", "globalPaste"}));
  calls.clear();
  facts.routeTopmost = false;
  EXPECT_FALSE(table.onGlobalTypingKey(key(Qt::Key_F, Qt::ControlModifier))) << "another screen covers the chat";
  facts.routeTopmost = true;
  // The route is topmost again, so the refusal comes only from the screen no longer being mounted.
  facts.mounted = false;
  EXPECT_FALSE(table.onGlobalTypingKey(typed("a")));
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ComposerKeysTest, ScreenChordsRefreshAndToggleSecretModeOnlyInOneToOneChats) {
  facts.inputHasFocus = false;
  EXPECT_TRUE(table.onChatScreenKey(key(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier)));
  const Qt::KeyboardModifiers lockChord = Qt::ControlModifier | Qt::ShiftModifier;
  facts.chatOneToOne = true;
  // The chat is already in secret mode and the hook is expected to receive true, written as
  // "lock:on".
  facts.chatInSecretMode = true;
  EXPECT_TRUE(table.onChatScreenKey(key(Qt::Key_L, lockChord)));
  // Still true without a hook call, so the chord does not travel on to another handler.
  facts.chatOneToOne = false;
  EXPECT_TRUE(table.onChatScreenKey(key(Qt::Key_L, lockChord))) << "a group: consumed without effect";
  facts.chatOneToOne = true;
  facts.chatFound = false;
  EXPECT_TRUE(table.onChatScreenKey(key(Qt::Key_L, lockChord))) << "the chat is gone";
  // Ctrl+L without Shift is not the lock chord, and a held Ctrl+R does not ask for newer messages
  // over and over.
  EXPECT_FALSE(table.onChatScreenKey(key(Qt::Key_L, Qt::ControlModifier)));
  EXPECT_FALSE(table.onChatScreenKey(key(Qt::Key_R, Qt::ControlModifier, Kind::repeat)));
  EXPECT_EQ(calls, (QStringList{"pullNewer", "lock:on"}));
}

}  // namespace
}  // namespace app::composer
