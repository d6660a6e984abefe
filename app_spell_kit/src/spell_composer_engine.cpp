/*
 * Drives spell checking from the text holder's change notifications. Each one is compared with the
 * last seen text and caret: a text change may start an autocorrection and restarts the debounce
 * timer, while a caret move alone asks for suggestions. Spans, dismissal and autocorrection are
 * each stored with the text they belong to and stop counting once the holder's text differs. After
 * a wait, the coroutines check that the engine still exists and that the answer still applies
 * before they store it. Edits made here come back through the same notification, so the state
 * describing an edit is written after it.
 */
#include "app_spell_kit/spell_composer_engine.h"

#include <algorithm>

#include "app_core_kit/fire_and_forget.h"

namespace app {

// A hyphen is not in the set, so typing one does not end a word.
bool isSpellDelimiter(QChar c) {
  static const QString kDelimiters = QStringLiteral(" \n\t.,!?;:…()[]{}«»\"'");
  return kDelimiters.contains(c);
}

// Example: "helo" at [0,4) becomes "hello". A caret at 5 moves to 6, a caret at 2 goes to 5, and a
// caret at 0 stays. For an empty range the first test wins, so a caret at the insertion point
// moves behind the new text.
int caretAfterReplace(int caret, int start, int end, int replacementLength) {
  if (caret >= end) return caret + replacementLength - (end - start);
  if (caret > start) return start + replacementLength;
  return caret;
}

// An equal value notifies nobody, which keeps listeners that write the same value back from
// looping.
void BasicSpellTextController::setValue(const SpellTextValue& value) {
  if (value == _value) return;
  _value = value;
  notifyListeners();
}

// Refuses a range outside the text and leaves the value untouched. Otherwise the result has a
// collapsed selection, computed from the base offset of the value passed in, not from the stored
// one.
bool BasicSpellTextController::replaceText(const SpellTextValue& current, int start, int end, const QString& replacement) {
  if (start < 0 || end < start || end > current.text.size()) return false;
  QString text = current.text;
  text.replace(start, end - start, replacement);
  const int caret = caretAfterReplace(current.selectionStart, start, end, int(replacement.size()));
  setValue({text, caret, caret});
  return true;
}

int BasicSpellTextController::addListener(std::function<void()> listener) {
  const int id = _nextListener++;
  _listeners.emplace_back(id, std::move(listener));
  return id;
}

void BasicSpellTextController::removeListener(int id) {
  std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void BasicSpellTextController::notifyListeners() {
  // Iterates over a copy, because a listener may add or remove listeners, or set the value again,
  // while the loop runs.
  const auto listeners = _listeners;
  for (const auto& [id, listener] : listeners) listener();
}

// The clock is dereferenced here and must not be null, whereas a null text holder just leaves the
// engine idle. The service and the timer are built from _deps, which is why _deps is declared
// before them.
SpellComposerEngine::SpellComposerEngine(SpellComposerEngineDeps deps, QObject* parent)
    : QObject(parent),
      _deps(std::move(deps)),
      _service(std::make_unique<AppSpellCheckService>(_deps.channel, _deps.isCustomWord, _deps.console)),
      _debounce(*_deps.clock) {
  if (_deps.text) {
    _lastText = _deps.text->value().text;
    _listener = _deps.text->addListener([this] { onInputChanged(); });
  }
}

SpellComposerEngine::~SpellComposerEngine() { dispose(); }

QString SpellComposerEngine::currentText() const { return _deps.text ? _deps.text->value().text : QString(); }

QLocale SpellComposerEngine::locale() const { return _deps.locale ? _deps.locale() : QLocale(); }

QString SpellComposerEngine::suggestKey(const QString& word) const { return spellWordKey(locale(), word); }

// Offsets are only meaningful for the text that was checked. Between an edit and the next answer
// this returns nothing, so no underline sits on shifted letters.
SpellSpans SpellComposerEngine::spans() const {
  if (_spans.isEmpty() || currentText() != _checkedText) return {};
  return _spans;
}

std::optional<QString> SpellComposerEngine::autocorrectOriginal() const {
  if (!_autocorrection || currentText() != _autocorrection->textAfter) return std::nullopt;
  return _autocorrection->original;
}

std::optional<std::pair<int, int>> SpellComposerEngine::autocorrectRange() const {
  if (!_autocorrection || currentText() != _autocorrection->textAfter) return std::nullopt;
  return std::make_pair(_autocorrection->start, _autocorrection->end);
}

// ---- changes ---------------------------------------------------------------------------------------

void SpellComposerEngine::onInputChanged() {
  if (_disposed || !_deps.text) return;
  const SpellTextValue v = _deps.text->value();
  const bool caretMoved = v.selectionStart != _lastCaret;
  const bool textChanged = v.text != _lastText;
  // A dismissal lasts only while text and caret stay put; moving away and back to the word offers
  // the toolbar again.
  if (_dismissed && (v.text != _dismissed->text || caretMoved)) _dismissed.reset();
  // The span under the caret depends on the caret, so observers are told even though the spans are
  // the same.
  if (caretMoved && !_spans.isEmpty()) emit changed();
  _lastCaret = v.selectionStart;
  if (_autocorrection && v.text != _autocorrection->textAfter) {
    _autocorrection.reset();
    emit changed();
  }
  if (textChanged) {
    const QString old = _lastText;
    // Updated before the autocorrection starts: with an answer already at hand it can edit the
    // text within this call, and the nested notification must compare against the new text.
    _lastText = v.text;
    maybeAutocorrectOnDelimiter(old, v.text);
    _debounce.start(kDebounce, [this] { runSpellCheck(); });
  } else if (caretMoved) {
    ensureSuggestionsAtCursor();
  }
}

void SpellComposerEngine::runSpellCheck() {
  if (_disposed) return;
  // Counted up for an empty text too, so an answer still on its way for the earlier text is
  // dropped. If check 5 answers after check 6 has begun, 5 no longer equals _generation.
  const int generation = ++_generation;
  const QString text = currentText();
  if (text.isEmpty()) {
    const bool had = !_spans.isEmpty();
    _spans.clear();
    _checkedText = text;
    if (had) emit changed();
    return;
  }
  fireAndForget(checkGeneration(generation, text), QStringLiteral("SpellComposerEngine/check"));
}

// A failed check counts as no misspellings and clears the old spans. If the user has typed on but
// the timer has not fired yet, the answer is still stored with its own text, and spans() hides it
// because the texts differ.
QCoro::Task<> SpellComposerEngine::checkGeneration(int generation, QString text) {
  QPointer<SpellComposerEngine> self(this);
  QCoro::Task<std::optional<SpellSpans>> checking = _service->fetchSpellCheckSuggestions(locale(), text);
  std::optional<SpellSpans> result = co_await std::move(checking);
  if (!self || self->_disposed || generation != self->_generation) co_return;
  self->_spans = result.value_or(SpellSpans{});
  self->_checkedText = text;
  self->ensureSuggestionsAtCursor();
  emit self->changed();
}

// ---- the span under the caret ------------------------------------------------------------------------

std::optional<SpellSpan> SpellComposerEngine::rawSpanAtCursor() const {
  if (_spans.isEmpty() || !_deps.text) return std::nullopt;
  const SpellTextValue v = _deps.text->value();
  if (v.text != _checkedText || !v.collapsed() || !v.valid()) return std::nullopt;
  const int caret = v.selectionStart;
  for (const SpellSpan& span : _spans) {
    // Both ends count, so for the span [0,3) a caret at 3, just behind the last letter, still
    // selects the word. When two spans touch, the first in the list wins.
    if (span.start <= caret && span.end >= caret) return span;
  }
  return std::nullopt;
}

// Returns the span only once its suggestion list is known. Until then it starts the request and
// returns nothing; changed() follows when the list arrives, and the caller asks again. A known but
// empty list still returns the span.
std::optional<SpellSpan> SpellComposerEngine::suggestionAtCursor() {
  std::optional<SpellSpan> span = rawSpanAtCursor();
  if (!span) return std::nullopt;
  if (_dismissed && _dismissed->start == span->start && _dismissed->end == span->end &&
      currentText() == _dismissed->text)
    return std::nullopt;
  const QString key = suggestKey(_checkedText.mid(span->start, span->end - span->start));
  auto cached = _suggestions.constFind(key);
  if (cached != _suggestions.constEnd()) {
    span->suggestions = *cached;
    return span;
  }
  ensureSuggestionsAtCursor();
  return std::nullopt;
}

void SpellComposerEngine::ensureSuggestionsAtCursor() {
  const std::optional<SpellSpan> span = rawSpanAtCursor();
  if (!span) return;
  const QString key = suggestKey(_checkedText.mid(span->start, span->end - span->start));
  // Caret moves within one word come through here repeatedly; the two sets keep that to one
  // request per word.
  if (_suggestions.contains(key) || _fetching.contains(key)) return;
  // Marked before the start, since the coroutine may finish at once and remove the key again.
  _fetching.insert(key);
  fireAndForget(fetchSuggestions(*span, _checkedText, key), QStringLiteral("SpellComposerEngine/suggest"));
}

QCoro::Task<> SpellComposerEngine::fetchSuggestions(SpellSpan span, QString text, QString key) {
  QPointer<SpellComposerEngine> self(this);
  QCoro::Task<QStringList> asking = _service->suggestionsFor(locale(), text, span.start, span.end);
  QStringList suggestions = co_await std::move(asking);
  if (!self) co_return;
  self->_fetching.remove(key);
  if (self->_disposed) co_return;
  // Kept even when the text has moved on, because the list belongs to the word and not to its
  // position; only the signal depends on the text.
  self->_suggestions.insert(key, suggestions);
  if (self->currentText() == text) emit self->changed();
}

// ---- edits -------------------------------------------------------------------------------------------

void SpellComposerEngine::replaceRange(int start, int end, const QString& replacement, int caret) {
  if (!_deps.text) return;
  if (_deps.focus && !_deps.focus->hasFocus() && _deps.focus->canRequestFocus()) _deps.focus->requestFocus();
  const QString text = currentText();
  const SpellTextValue current{text, caret, caret};
  if (_deps.text->replaceText(current, start, end, replacement)) return;
  QString replaced = text;
  replaced.replace(start, end - start, replacement);
  const int after = start + int(replacement.size());
  _deps.text->setValue({replaced, after, after});
}

// Recognises one typed delimiter by comparing the two texts. For "teh" becoming "teh " the caret
// is 4: the first 3 characters agree, nothing follows in either text, and the character before the
// space is a letter, so the word ends at 3. Pasting several characters fails the length test.
void SpellComposerEngine::maybeAutocorrectOnDelimiter(const QString& oldText, const QString& newText) {
  if (!_deps.autocorrectEnabled || !_deps.autocorrectEnabled()) return;
  if (newText.size() != oldText.size() + 1) return;
  const SpellTextValue v = _deps.text->value();
  if (!v.collapsed() || !v.valid()) return;
  const int caret = v.selectionStart;
  // At least one word character and the delimiter must stand before the caret.
  if (caret < 2 || caret > newText.size()) return;
  if (!isSpellDelimiter(newText[caret - 1])) return;
  // Exactly that one character was typed there, after a non-delimiter.
  const QStringView typedAround(newText);
  if (typedAround.left(caret - 1) != QStringView(oldText).left(caret - 1) ||
      typedAround.mid(caret) != QStringView(oldText).mid(caret - 1))
    return;
  // A second delimiter in a row, such as the space after a comma, has no word directly before it.
  if (isSpellDelimiter(newText[caret - 2])) return;
  fireAndForget(maybeAutocorrectWord(newText, caret - 1), QStringLiteral("SpellComposerEngine/autocorrect"));
}

// Checks the whole text, then asks for suggestions for the span that ends exactly at the
// delimiter. The user can type during either wait, so the text is compared again after each one;
// any difference abandons the correction.
QCoro::Task<> SpellComposerEngine::maybeAutocorrectWord(QString text, int wordEnd) {
  QPointer<SpellComposerEngine> self(this);
  const QLocale loc = locale();
  QCoro::Task<std::optional<SpellSpans>> checking = _service->fetchSpellCheckSuggestions(loc, text);
  const std::optional<SpellSpans> spans = co_await std::move(checking);
  if (!self || self->_disposed || !spans || self->currentText() != text) co_return;
  const auto span = std::find_if(spans->begin(), spans->end(), [wordEnd](const SpellSpan& s) { return s.end == wordEnd; });
  if (span == spans->end()) co_return;
  const int start = span->start;
  const QString word = text.mid(start, wordEnd - start);
  // A word the user has restored once is left alone for the life of the engine, whatever its
  // capitalisation.
  if (self->_reverted.contains(word.toLower())) co_return;
  QCoro::Task<QStringList> asking = self->_service->suggestionsFor(loc, text, start, wordEnd);
  const QStringList suggestions = co_await std::move(asking);
  if (!self || self->_disposed || self->currentText() != text) co_return;
  if (suggestions.size() != 1 || suggestions.front() == word) co_return;
  const QString replacement = suggestions.front();
  // The real caret is passed so that it keeps its place after the delimiter: in "helo " it goes
  // from 5 to 6 as the word becomes "hello".
  self->replaceRange(start, wordEnd, replacement, self->_deps.text->value().selectionStart);
  if (self->_disposed) co_return;
  const QString now = self->currentText();
  // Recorded after the edit, with the text as the holder now reports it, because the revert is
  // offered only while the text equals textAfter. In the "helo " example the range is [0,5).
  self->_autocorrection = Autocorrection{word, start, start + int(replacement.size()), now};
  self->_spans.clear();
  self->_checkedText = now;
  emit self->changed();
}

// Puts the original word back, but only while nothing else has changed since the correction.
void SpellComposerEngine::revertAutocorrect() {
  if (!_autocorrection || currentText() != _autocorrection->textAfter) return;
  // A copy is needed: the edit below notifies onInputChanged, which resets _autocorrection while
  // its values are still in use.
  const Autocorrection fresh = *_autocorrection;
  _reverted.insert(fresh.original.toLower());
  // A caret before the end of the word is lifted to that end, so it lands behind the restored
  // word; one further right keeps its distance.
  const int caret = std::max(_deps.text->value().selectionStart, fresh.end);
  replaceRange(fresh.start, fresh.end, fresh.original, caret);
  _autocorrection.reset();
  emit changed();
}

void SpellComposerEngine::applySuggestion(const SpellSpan& span, const QString& word) {
  if (!_deps.text || span.end > currentText().size()) return;
  // Passing span.end as the caret puts it directly behind the inserted word, wherever it stood
  // before.
  replaceRange(span.start, span.end, word, span.end);
  _spans.clear();
  _checkedText = currentText();
  emit changed();
}

// The word must be stored before the new check runs. That check may reuse the service's shared
// answer for the unchanged text, and the dictionary test applied to it then drops the added word.
QCoro::Task<> SpellComposerEngine::addWordToDictionary(SpellSpan span) {
  QPointer<SpellComposerEngine> self(this);
  const QString text = currentText();
  if (span.start < 0 || span.end > text.size() || span.start > span.end) co_return;
  const QString word = text.mid(span.start, span.end - span.start).trimmed();
  if (word.isEmpty()) co_return;
  if (_deps.focus && _deps.focus->canRequestFocus()) _deps.focus->requestFocus();
  if (_deps.addToDictionary) {
    QCoro::Task<> adding = _deps.addToDictionary(word);
    co_await std::move(adding);
  }
  if (!self || self->_disposed) co_return;
  // Cleared at once, so the underlines vanish without waiting for the new check.
  self->_spans.clear();
  emit self->changed();
  QCoro::Task<> priming = self->primeSpellCheck();
  co_await std::move(priming);
}

// Checks immediately instead of after the debounce and hands the spans to the editor as well.
// Unlike the timed check, a failure here leaves the present spans as they are.
QCoro::Task<> SpellComposerEngine::primeSpellCheck() {
  QPointer<SpellComposerEngine> self(this);
  if (_disposed || !_deps.text || !_deps.text->hasEditor()) co_return;
  const QString text = currentText();
  if (text.isEmpty()) co_return;
  QCoro::Task<std::optional<SpellSpans>> checking = _service->fetchSpellCheckSuggestions(locale(), text);
  const std::optional<SpellSpans> result = co_await std::move(checking);
  if (!self || self->_disposed || !result || self->currentText() != text) co_return;
  self->_deps.text->setEditorSpellResults(text, *result);
  self->_spans = *result;
  self->_checkedText = text;
  emit self->changed();
}

// ---- keys, toolbar and dismissal ----------------------------------------------------------------------

bool SpellComposerEngine::handleComposerKey(const QKeyEvent& event) {
  if (_disposed || event.type() != QEvent::KeyPress) return false;
  const Qt::KeyboardModifiers mods = event.modifiers();
  const bool ctrlOrMeta = mods & (Qt::ControlModifier | Qt::MetaModifier);
  const bool shift = mods & Qt::ShiftModifier;
  const bool alt = mods & Qt::AltModifier;
  const int key = event.key();
  // Used only while a correction can still be reverted; otherwise the key is returned unused and
  // remains available to the editor's own undo.
  if (key == Qt::Key_Z && ctrlOrMeta && !shift && !alt && autocorrectOriginal()) {
    revertAutocorrect();
    return true;
  }
  if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !ctrlOrMeta && !alt) {
    // Without an open toolbar, Tab is not used here and keeps its ordinary meaning. The guarded
    // pointer is null once the chip has been destroyed.
    if (!suggestionAtCursor() || !_toolbar.firstChip) return false;
    QWidget* target = (shift || key == Qt::Key_Backtab) && _toolbar.lastChip ? _toolbar.lastChip.data()
                                                                            : _toolbar.firstChip.data();
    target->setFocus(Qt::TabFocusReason);
    return true;
  }
  if (key == Qt::Key_Escape && suggestionAtCursor()) {
    dismissToolbar();
    return true;
  }
  return false;
}

// Moves the focus around the group in a ring. With chips A, B and close, forward from B reaches
// close and forward from close returns to A; backward from A goes to close.
bool SpellComposerEngine::handleGroupKey(QWidget* focused, const QKeyEvent& event) {
  if (_disposed || event.type() != QEvent::KeyPress) return false;
  const int key = event.key();
  if (key == Qt::Key_Escape) {
    dismissToolbar();
    return true;
  }
  const bool shift = event.modifiers() & Qt::ShiftModifier;
  const bool forward = key == Qt::Key_Right || key == Qt::Key_Down || (key == Qt::Key_Tab && !shift);
  const bool backward = key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift);
  if ((!forward && !backward) || !focused) return false;
  const qsizetype at = _toolbar.controls.indexOf(QPointer<QWidget>(focused));
  if (at < 0) return false;
  QWidget* target = nullptr;
  if (forward) {
    target = focused == _toolbar.close ? _toolbar.firstChip.data()
                                       : (at + 1 < _toolbar.controls.size() ? _toolbar.controls[at + 1].data() : nullptr);
  } else {
    target = focused == _toolbar.firstChip ? _toolbar.close.data() : (at > 0 ? _toolbar.controls[at - 1].data() : nullptr);
  }
  // The key counts as used even when no target remains, so the focus does not leave the group by
  // accident.
  if (target) target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// Moves the caret to the end of the word and remembers the span as dismissed. Without a span under
// the caret, it only gives the focus back to the composer.
void SpellComposerEngine::dismissToolbar() {
  if (_disposed) return;
  if (const std::optional<SpellSpan> span = suggestionAtCursor()) {
    int caret = span->end;
    const QString text = currentText();
    if (caret >= text.size()) {
      // The last word: one space after it, set without this engine's own
      // change handling.
      const QString spaced = text + QLatin1Char(' ');
      caret = int(spaced.size());
      // With the listener attached, the added space would look like a typed delimiter and could
      // start an autocorrection of the very word being dismissed.
      _deps.text->removeListener(_listener);
      _deps.text->setValue({spaced, caret, caret});
      _listener = _deps.text->addListener([this] { onInputChanged(); });
      // Set by hand because the listener missed this change; the next one must be compared with
      // the spaced text.
      _lastText = spaced;
      // The underlines belong to the text without the space: check anew.
      _debounce.start(kDebounce, [this] { runSpellCheck(); });
    } else if (_deps.text->value().selectionStart != caret) {
      _deps.text->setValue({text, caret, caret});
    }
    // Both assignments follow the edit, because its notification would clear a dismissal set
    // earlier. Recording the caret keeps a later notification at the same position from counting
    // as a move.
    _lastCaret = caret;
    _dismissed = Dismissed{span->start, span->end, currentText()};
    emit changed();
  }
  if (_deps.focus && _deps.focus->canRequestFocus()) _deps.focus->requestFocus();
}

void SpellComposerEngine::setToolbarFocus(SpellToolbarFocus focus) { _toolbar = std::move(focus); }

// The toolbar's widgets may be destroyed at any time, so each guarded pointer is tested before
// use.
bool SpellComposerEngine::groupHasFocus() const {
  if (_toolbar.group && _toolbar.group->hasFocus()) return true;
  for (const QPointer<QWidget>& control : _toolbar.controls) {
    if (control && control->hasFocus()) return true;
  }
  return false;
}

void SpellComposerEngine::groupFocusChanged() {
  if (!_disposed) emit changed();
}

// May be called repeatedly; the destructor calls it as well. The text holder is a plain pointer
// and must still exist at the first call.
void SpellComposerEngine::dispose() {
  if (_disposed) return;
  // Set first, so that coroutines resuming later and late notifications stop at their own check.
  _disposed = true;
  if (_deps.text && _listener) _deps.text->removeListener(_listener);
  _listener = 0;
  _debounce.cancel();
  _toolbar = {};
}

}  // namespace app
