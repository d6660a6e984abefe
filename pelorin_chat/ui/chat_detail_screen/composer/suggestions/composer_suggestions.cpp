/*
 * Turns each change of the composer's text into an open mention or emoji trigger, and a chosen row
 * back into text. refreshAfterChange looks for a mention first, because an open one suppresses the
 * emoji trigger, and then replaces a closed emoji code. The commit methods swap the trigger's
 * range in the controller for the result, drop the trigger and call rebuild, which emits changed
 * so that the views read the state again. A trigger's offsets belong to the text it was found in,
 * so commits check them against the current text.
 */
#include "ui/chat_detail_screen/composer/suggestions/composer_suggestions.h"

#include "ui/chat_detail_screen/composer/suggestions/emoji_suggestions.h"

namespace app::composer {

namespace {

// After one of these characters an inserted "@" needs no space before it.
bool blankOrOpener(char16_t c) { return QStringView(u" \t\n\r(,:;[{").contains(QChar(c)); }

// What may not stand right before an opening ":" (it would not start a trigger).
bool wordBeforeColon(char16_t c) {
  // Half of a surrogate pair, as at the end of most emoji, doesn't count as part of a word, while
  // other characters from 128 up, such as "é", do.
  const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'-' || c == u'.' || (c >= 128 && !surrogate);
}

// With index 5 and 3 rows the answer is 2. An empty list gives 0, which is no valid row, so
// callers test for empty first.
int clampIndex(int index, int count) { return std::clamp(index, 0, std::max(0, count - 1)); }

// The selected range, or the end of the text when the selection is invalid.
std::pair<int, int> insertionRange(const TextEditValue& v) {
  const int size = int(v.text.size());
  if (!v.selectionValid()) return {size, size};
  // A selection made backwards is put in order: start 7 and end 3 give 3 and 7. Both ends are also
  // held within the text.
  const int lo = std::clamp(std::min(v.selectionStart, v.selectionEnd), 0, size);
  const int hi = std::clamp(std::max(v.selectionStart, v.selectionEnd), lo, size);
  return {lo, hi};
}

}  // namespace

ComposerSuggestions::ComposerSuggestions(MentionEditingController* holder, SuggestionPorts ports, QObject* parent)
    : QObject(parent), _holder(holder), _ports(std::move(ports)) {
  // Filled in here because later code calls the members port and follows the emoji pointer without
  // testing them.
  if (!_ports.resolvedMembers) _ports.resolvedMembers = []() -> const QHash<QString, ResolvedMember>& { return resolvedMemberCache(); };
  if (!_ports.emoji) _ports.emoji = &EmojiDataset::instance();
}

TextEditValue ComposerSuggestions::value() const { return _holder ? _holder->value() : TextEditValue{}; }

// Without a mounted port the screen counts as mounted.
static bool mountedOf(const SuggestionPorts& p) { return !p.mounted || p.mounted(); }

void ComposerSuggestions::rebuild() {
  if (mountedOf(_ports)) emit changed();
}

QString ComposerSuggestions::emojiSuggestMode() const {
  return _ports.data ? _ports.data().emojiSuggestMode : QStringLiteral("after_colon");
}

void ComposerSuggestions::refreshAfterChange() {
  _refreshMentionTrigger();
  _refreshEmojiTrigger();
  // This step writes to the text, so it is left out once the screen is gone. It comes last because
  // it clears the emoji trigger that the step before may have set.
  if (mountedOf(_ports)) _tryAutoCommitClosedEmoji();
}

void ComposerSuggestions::clearTriggers() {
  // With nothing open, no signal goes out and the views aren't refreshed for nothing.
  if (!_mentionTrigger && !_emojiTrigger) return;
  _mentionTrigger.reset();
  _mentionIndex = 0;
  _emojiTrigger.reset();
  _emojiSuggestions.clear();
  _emojiSuggestIndex = 0;
  rebuild();
}

// ---- mentions --------------------------------------------------------------------------------

std::optional<MentionTrigger> ComposerSuggestions::_detectMentionTrigger() const {
  const std::optional<Chat> chat = _ports.currentChat ? _ports.currentChat() : std::nullopt;
  // Mentions are offered only in chats with several users; elsewhere "@" stays plain text.
  if (!chat || !isMultiUser((*chat)->type)) return std::nullopt;
  return MentionTrigger::detect(value());
}

void ComposerSuggestions::_refreshMentionTrigger() {
  const std::optional<MentionTrigger> next = _detectMentionTrigger();
  // An unchanged trigger keeps the highlighted row. One more typed letter changes the query, and
  // the highlight goes back to the first row.
  if (next == _mentionTrigger) return;
  _mentionTrigger = next;
  _mentionIndex = 0;
  rebuild();
}

QList<MentionCandidate> ComposerSuggestions::_collectMentionCandidates(const QString& query) const {
  if (!_ports.data || !_ports.currentChat) return {};
  const MentionSources sources{&_ports.data(), &_ports.resolvedMembers(), _ports.convert};
  return collectMentionCandidates(_ports.currentChat(), sources, query);
}

// The shown name comes from the first source that gives a non-blank one: the name index, a user
// already looked up, the fallback made from the id, and last the id itself.
void ComposerSuggestions::_commitMention(const QString& userId) {
  if (!_mentionTrigger || !_holder) return;
  QString display;
  if (_ports.data) display = MentionNameIndex(_ports.data(), &_ports.resolvedMembers()).lookup(userId).name.trimmed();
  if (display.isEmpty() && _ports.lookedUpName) display = _ports.lookedUpName(userId).value_or(QString()).trimmed();
  if (display.isEmpty()) display = mentionFallbackTail(userId).trimmed();
  if (display.isEmpty()) display = userId;
  const MentionTrigger trigger = *_mentionTrigger;
  // The extra 1 is the "@", which the query leaves out. In "hi @an" the start is 3 and the query
  // has 2 characters, so the range ends at 6.
  const int end = trigger.start + int(trigger.query.size()) + 1;
  if (trigger.start < 0 || end > _holder->text().size()) return;
  _holder->replaceMentionTrigger(trigger.start, end, userId, display);
  _mentionTrigger.reset();
  rebuild();
}

void ComposerSuggestions::_commitSelectedMention() {
  if (!_mentionTrigger) return;
  const QList<MentionCandidate> candidates = _collectMentionCandidates(_mentionTrigger->query);
  // Nothing can be chosen, so the commit only closes the trigger and leaves the text as it is.
  if (candidates.isEmpty()) {
    _mentionTrigger.reset();
    rebuild();
    return;
  }
  // Candidates are collected anew here and may be fewer than when the index was set, hence the
  // clamp.
  _commitMention(candidates[clampIndex(_mentionIndex, int(candidates.size()))].userId);
}

void ComposerSuggestions::_moveMentionSelection(int delta) {
  if (!_mentionTrigger) return;
  const int count = int(_collectMentionCandidates(_mentionTrigger->query).size());
  if (count == 0) return;
  // Wraps at both ends. The remainder of a negative number is negative in C++, so count is added:
  // from row 0 of 5, a step of -1 gives -1, then 4.
  const int next = ((_mentionIndex + delta) % count + count) % count;
  if (next == _mentionIndex) return;
  _mentionIndex = next;
  rebuild();
  // Sent after rebuild, so the picker already has the new rows and highlight when it is told to
  // scroll.
  emit mentionSelectionMoved(next);
}

void ComposerSuggestions::_insertMentionTriggerAtCaret() {
  if (!_holder) return;
  const TextEditValue v = value();
  const auto [lo, hi] = insertionRange(v);
  // With the caret at the end of "hi" the sign becomes " @", giving "hi @" and the caret at 4. At
  // the start of the text or after a blank, "@" goes in alone.
  const QString sign = lo > 0 && !blankOrOpener(v.text[lo - 1].unicode()) ? QStringLiteral(" @") : QStringLiteral("@");
  _holder->setValue(TextEditValue::caretAt(v.text.left(lo) + sign + v.text.mid(hi), lo + int(sign.size())));
}

// ---- emoji -----------------------------------------------------------------------------------

void ComposerSuggestions::_refreshEmojiTrigger() {
  std::optional<EmojiTrigger> trigger;
  QList<const EmojiData*> suggestions;
  const QString mode = emojiSuggestMode();
  // An open mention trigger or the mode "never" leaves the trigger empty, and the comparison below
  // then closes one that was open.
  if (!_mentionTrigger && mode != u"never") {
    trigger = EmojiTrigger::detect(value(), mode == u"always");
    // Only a plain word gives way to spelling; a query opened with a colon keeps its emoji.
    if (trigger && !trigger->colonForm && _ports.spellSpans &&
        emojiTriggerOverlapsSpellSpans(*trigger, _ports.spellSpans())) {
      trigger.reset();  // a misspelled word shows the spell suggestions instead
    }
    if (trigger) {
      const QString locale = _ports.locale ? _ports.locale() : QStringLiteral("en");
      suggestions = collectEmojiSuggestions(*_ports.emoji, trigger->query, !trigger->colonForm, locale);
      // A trigger without suggestions counts as none, so an open one always has a row to commit at
      // this point.
      if (suggestions.isEmpty()) trigger.reset();
    }
  }
  const bool same = (!trigger && !_emojiTrigger) ||
                    (trigger && _emojiTrigger && trigger->start == _emojiTrigger->start &&
                     trigger->query == _emojiTrigger->query);
  if (same) {
    // The same trigger keeps its highlighted row and sends no signal. The list may be shorter now,
    // which the clamp at commit time allows for.
    _emojiSuggestions = suggestions;
    return;
  }
  _emojiTrigger = trigger;
  _emojiSuggestions = suggestions;
  _emojiSuggestIndex = 0;
  rebuild();
}

void ComposerSuggestions::_tryAutoCommitClosedEmoji() {
  if (!_holder) return;
  const TextEditValue v = value();
  const std::optional<EmojiTrigger> closed = EmojiTrigger::detectClosed(v);
  if (!closed) return;
  const QString locale = _ports.locale ? _ports.locale() : QStringLiteral("en");
  const EmojiData* emoji = _ports.emoji->byShortcode(closed->query, locale);
  if (!emoji) return;  // the code names no emoji: it stays as typed
  const int from = closed->start;
  // The 2 stands for both colons: ":tada:" at 0 has a query of 4 characters, so the range ends at
  // 6. The caret then lands after the emoji, counted in UTF-16 units, often 2 for one emoji.
  const int to = closed->start + int(closed->query.size()) + 2;
  if (from < 0 || to > v.text.size()) return;
  // No haptic tap: the desktop has none.
  _holder->setValue(TextEditValue::caretAt(v.text.left(from) + emoji->emoji + v.text.mid(to), from + int(emoji->emoji.size())));
  if (_ports.pushRecent) _ports.pushRecent(emoji->emoji);
  _emojiTrigger.reset();
  _emojiSuggestions.clear();
  _emojiSuggestIndex = 0;
  rebuild();
}

void ComposerSuggestions::_commitEmojiSuggestion(const QString& emoji) {
  if (!_emojiTrigger || emoji.isEmpty() || !_holder) return;
  const EmojiTrigger trigger = *_emojiTrigger;
  const TextEditValue v = value();
  // Only the colon form has a sign to replace: ":smi" at 0 ends at 4, the plain word "smi" at 3.
  const int end = trigger.start + (trigger.colonForm ? 1 : 0) + int(trigger.query.size());
  if (trigger.start < 0 || end > v.text.size()) return;
  _holder->setValue(TextEditValue::caretAt(v.text.left(trigger.start) + emoji + v.text.mid(end),
                                           trigger.start + int(emoji.size())));
  if (_ports.pushRecent) _ports.pushRecent(emoji);
  _emojiTrigger.reset();
  rebuild();
}

void ComposerSuggestions::_commitSelectedEmojiSuggestion() {
  if (_emojiSuggestions.isEmpty()) {
    // A trigger left without suggestions is closed, with no change to the text.
    if (_emojiTrigger) {
      _emojiTrigger.reset();
      rebuild();
    }
    return;
  }
  _commitEmojiSuggestion(_emojiSuggestions[clampIndex(_emojiSuggestIndex, int(_emojiSuggestions.size()))]->emoji);
}

void ComposerSuggestions::_moveEmojiSuggestSelection(int delta) {
  const int count = int(_emojiSuggestions.size());
  if (count == 0) return;
  // Wraps around like the mention selection, so a step back from the first cell reaches the last.
  const int next = ((_emojiSuggestIndex + delta) % count + count) % count;
  if (next == _emojiSuggestIndex) return;
  _emojiSuggestIndex = next;
  rebuild();
}

void ComposerSuggestions::pickEmojiSuggestion(int index) {
  if (index < 0 || index >= _emojiSuggestions.size()) return;
  // Copied before rebuild, whose receivers run at once and could lead to a new list.
  const QString emoji = _emojiSuggestions[index]->emoji;
  if (index != _emojiSuggestIndex) {
    _emojiSuggestIndex = index;
    rebuild();
  }
  _commitEmojiSuggestion(emoji);
}

void ComposerSuggestions::_insertEmojiTriggerAtCaret() {
  if (!_holder) return;
  const TextEditValue v = value();
  const auto [lo, hi] = insertionRange(v);
  // The test differs from the one for "@": only a word character before the caret calls for a
  // space. After "ok" the text becomes "ok :", while after ")" the colon follows directly.
  const QString colon = lo > 0 && wordBeforeColon(v.text[lo - 1].unicode()) ? QStringLiteral(" :") : QStringLiteral(":");
  _holder->setValue(TextEditValue::caretAt(v.text.left(lo) + colon + v.text.mid(hi), lo + int(colon.size())));
}

}  // namespace app::composer
