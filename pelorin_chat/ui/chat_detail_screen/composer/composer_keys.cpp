/*
 * Each handler tests its cases in priority order and the first match decides the answer; true
 * tells the caller to stop there. Facts come through a callback and effects leave through hooks,
 * so nothing is kept between two keys. The screen handler passes an Esc that no overlay took on to
 * the chat's Esc chain.
 */
#include "ui/chat_detail_screen/composer/composer_keys.h"

namespace app::composer {

namespace {

using Kind = kit::KeyPress::Kind;

bool has(const kit::KeyPress& k, Qt::KeyboardModifier m) { return k.modifiers.testFlag(m); }
bool ctrlOrCmd(const kit::KeyPress& k) { return has(k, Qt::ControlModifier) || has(k, Qt::MetaModifier); }
// The keypad flag is not tested, so an arrow that carries it still counts as unmodified.
bool noModifiers(const kit::KeyPress& k) {
  return !has(k, Qt::ShiftModifier) && !ctrlOrCmd(k) && !has(k, Qt::AltModifier);
}
bool isEnter(const kit::KeyPress& k) { return k.logicalKey == Qt::Key_Return || k.logicalKey == Qt::Key_Enter; }
// Shift with Ctrl or Cmd, without Alt.
bool shiftChord(const kit::KeyPress& k) {
  return has(k, Qt::ShiftModifier) && ctrlOrCmd(k) && !has(k, Qt::AltModifier);
}
// An unset hook does nothing, yet the callers still report the key as handled.
void run(const std::function<void()>& f) {
  if (f) f();
}
// An unset hook answers false, so the key goes on to the next step.
bool ask(const std::function<bool()>& f) { return f ? f() : false; }

}  // namespace

// "a" passes, as does an emoji, whose code units lie far above 127; "\r" fails at the trim, and a
// lone Esc (27) or Delete (127) fails in the loop.
bool isRedirectableTyping(const QString& text) {
  if (text.trimmed().isEmpty()) return false;
  for (QChar c : text) {
    if (c.unicode() >= 32 && c.unicode() != 127) return true;
  }
  return false;
}

bool ComposerKeyTable::onGlobalTypingKey(const kit::KeyPress& key) {
  const ComposerKeyFacts f = _facts();
  if (key.kind != Kind::down || !f.mounted || !f.routeTopmost) return false;
  if (key.logicalKey == Qt::Key_F && ctrlOrCmd(key) && !has(key, Qt::ShiftModifier) && !has(key, Qt::AltModifier)) {
    run(_hooks.promptSearch);
    return true;
  }
  if (kit::clipboardKeyAction(key) == kit::ClipboardKeyAction::paste) {
    if (f.inputHasFocus) {
      run(_hooks.handlePasteFromClipboard);
      return false;  // the input's own paste still runs
    }
    // A paste aimed at another text field stays with that field.
    if (f.focusInOtherEditable) return false;
    run(_hooks.handleGlobalPaste);
    return true;
  }
  // Ctrl and Cmd are shut out so that shortcuts are not typed into the composer; Alt is not
  // tested, so a character typed with it still goes there.
  if (!f.searchMode && !f.inputHasFocus && f.inputCanFocus && !ctrlOrCmd(key)) {
    if (f.focusInOtherEditable) return false;
    if (isRedirectableTyping(key.text)) {
      if (_hooks.redirectTypingToComposer) _hooks.redirectTypingToComposer(key.text);
      return true;
    }
  }
  return false;
}

bool ComposerKeyTable::handleInputKey(const kit::KeyPress& key) {
  const ComposerKeyFacts f = _facts();
  const bool down = key.kind == Kind::down;
  // Presses and repeats of Enter end here, so the edit adds no line break of its own. Repeats add
  // further newlines but do not send or commit again.
  if (isEnter(key) && key.kind != Kind::up) {
    if (has(key, Qt::ShiftModifier) || ctrlOrCmd(key)) {
      run(_hooks.insertNewline);
    } else if (f.mentionTriggerSet) {
      if (down) run(_hooks.commitSelectedMention);
    } else if (f.emojiSuggestionsShown) {
      if (down) run(_hooks.commitSelectedEmojiSuggestion);
    } else if (down) {
      run(_hooks.sendMessage);
    }
    return true;
  }
  if (key.kind == Kind::up) return false;
  if (f.mentionTriggerSet && (key.logicalKey == Qt::Key_Down || key.logicalKey == Qt::Key_Up)) {
    if (_hooks.moveMentionSelection) _hooks.moveMentionSelection(key.logicalKey == Qt::Key_Down ? 1 : -1);
    return true;
  }
  if (f.emojiSuggestionsShown && (key.logicalKey == Qt::Key_Right || key.logicalKey == Qt::Key_Left)) {
    if (_hooks.moveEmojiSuggestSelection) _hooks.moveEmojiSuggestSelection(key.logicalKey == Qt::Key_Right ? 1 : -1);
    return true;
  }
  // List arrows and newlines have had their repeats above; the shortcuts below act once per press.
  if (key.kind == Kind::repeat) return false;
  if (_hooks.spellHandleKey && _hooks.spellHandleKey(key)) return true;
  if (key.logicalKey == Qt::Key_M) {
    if (!shiftChord(key)) return false;
    run(_hooks.insertMentionTriggerAtCaret);
    return true;
  }
  if (key.logicalKey == Qt::Key_E) {
    if (!shiftChord(key)) return false;
    run(_hooks.insertEmojiTriggerAtCaret);
    return true;
  }
  if (key.logicalKey == Qt::Key_Up) {
    // With text in the input, Up stays a caret key.
    if (!noModifiers(key) || f.inputLength != 0) return false;
    return ask(_hooks.editLastOwnMessage);
  }
  if (key.logicalKey == Qt::Key_Escape) return ask(_hooks.dismissComposerOverlayState);
  return false;
}

bool ComposerKeyTable::onChatScreenKey(const kit::KeyPress& key) {
  if (key.kind != Kind::down) return false;
  const ComposerKeyFacts f = _facts();
  if (key.logicalKey == Qt::Key_Up && noModifiers(key) && !f.searchMode && f.inputLength == 0) {
    if (ask(_hooks.editLastOwnMessage)) return true;
  }
  if (key.logicalKey == Qt::Key_Escape) {
    if (ask(_hooks.dismissComposerOverlayState)) return true;
    return handleGlobalEsc();
  }
  if (key.logicalKey == Qt::Key_R && has(key, Qt::ControlModifier)) {
    run(_hooks.pullToRefreshAfter);
    return true;
  }
  // The chord is consumed even when the chat is not one to one and the hook is not run.
  if (key.logicalKey == Qt::Key_L && shiftChord(key)) {
    if (f.chatFound && f.chatOneToOne && _hooks.onHvLockTap) _hooks.onHvLockTap(f.chatInSecretMode);
    return true;
  }
  return false;
}

// One press undoes one layer: with search open and messages selected, this press leaves search and
// the selection stays for the next.
bool ComposerKeyTable::handleGlobalEsc() {
  const ComposerKeyFacts f = _facts();
  if (!f.mounted || !f.routeTopmost) return false;
  if (f.searchMode) {
    run(_hooks.exitSearchMode);
    return true;
  }
  if (f.selectionActive) {
    run(_hooks.exitSelectionMode);
    return true;
  }
  if (f.chatInSecretMode) {
    run(_hooks.exitHvMode);
    return true;
  }
  return ask(_hooks.clearBubbleTextSelection);
}

}  // namespace app::composer
