#pragma once
// The composer's keyboard contract: three handlers in a fixed order (the
// application-wide typing handler, the input's own handler, the screen's
// handler for what the focused control left) and the chat's Esc chain. The
// table only decides; what each key does is a hook the screen fills, and the
// facts it decides on are read from the screen at each key.

#include <QString>
#include <functional>

#include "app_ui_kit/keyboard.h"

namespace app::composer {

// What the handlers read, fresh for every key event.
struct ComposerKeyFacts {
  bool mounted = true;
  bool routeTopmost = true;        // no sheet or screen covers the chat
  bool inputHasFocus = false;
  bool inputCanFocus = true;
  bool focusInOtherEditable = false;  // the focus is inside another text field
  bool searchMode = false;
  bool selectionActive = false;       // messages are selected
  bool mentionTriggerSet = false;
  bool emojiSuggestionsShown = false;  // an emoji trigger with suggestions
  int inputLength = 0;
  bool chatFound = true;
  bool chatOneToOne = false;
  bool chatInSecretMode = false;
};

struct ComposerKeyHooks {
  // Global handler.
  std::function<void()> promptSearch;
  std::function<void()> handlePasteFromClipboard;  // the image check before the input's own paste
  std::function<void()> handleGlobalPaste;
  std::function<void(const QString&)> redirectTypingToComposer;
  // Input handler.
  std::function<void()> insertNewline;
  std::function<void()> commitSelectedMention;
  std::function<void()> commitSelectedEmojiSuggestion;
  std::function<void()> sendMessage;
  std::function<void(int)> moveMentionSelection;
  std::function<void(int)> moveEmojiSuggestSelection;
  std::function<bool(const kit::KeyPress&)> spellHandleKey;
  std::function<void()> insertMentionTriggerAtCaret;
  std::function<void()> insertEmojiTriggerAtCaret;
  std::function<bool()> editLastOwnMessage;
  std::function<bool()> dismissComposerOverlayState;
  // Screen handler and the Esc chain.
  std::function<void()> pullToRefreshAfter;
  std::function<void(bool inSecretMode)> onHvLockTap;
  std::function<void()> exitSearchMode;
  std::function<void()> exitSelectionMode;
  std::function<void()> exitHvMode;
  std::function<bool()> clearBubbleTextSelection;
};

class ComposerKeyTable {
 public:
  ComposerKeyTable(std::function<ComposerKeyFacts()> facts, ComposerKeyHooks hooks)
      : _facts(std::move(facts)), _hooks(std::move(hooks)) {}

  // Every key event of the application while the screen exists; true = consumed.
  bool onGlobalTypingKey(const kit::KeyPress& key);
  // Key events of the focused input; true = handled.
  bool handleInputKey(const kit::KeyPress& key);
  // What the focused control inside the screen body left; true = handled.
  bool onChatScreenKey(const kit::KeyPress& key);
  // The chat's Esc step (also the application's Esc slot).
  bool handleGlobalEsc();

  ComposerKeyHooks& hooks() { return _hooks; }

 private:
  std::function<ComposerKeyFacts()> _facts;
  ComposerKeyHooks _hooks;
};

// A typed character that goes to the composer: not blank once trimmed, and not
// made only of control code units (below 32, or 127).
bool isRedirectableTyping(const QString& text);

}  // namespace app::composer
