/*
 * Holds the composer's small observable state and merges its change signal with the spell
 * engine's. The shared record's getters read through to that state, so the values are kept in one
 * place.
 */
#include "ui/chat_detail_screen/chat_screen_fields.h"

#include "ui/chat_detail_screen/composer/composer_spell_inputs.h"

namespace app {

void ComposerUiState::setInputLength(int value) {
  if (value == _inputLength) return;
  _inputLength = value;
  emit changed();
}

void ComposerUiState::setHasComposerSelection(bool value) {
  if (value == _hasComposerSelection) return;
  _hasComposerSelection = value;
  emit changed();
}

void ComposerUiState::setCursorInComposerTable(bool value) {
  if (value == _cursorInComposerTable) return;
  _cursorInComposerTable = value;
  emit changed();
}

ComposerListenable::ComposerListenable(ComposerUiState* ui, SpellComposerEngine* spell, QObject* parent)
    : QObject(parent) {
  // Either source may be null and then adds nothing. Signals are chained directly, so each change
  // of a source is passed on without being merged with others.
  if (ui) connect(ui, &ComposerUiState::changed, this, &ComposerListenable::changed);
  if (spell) connect(spell, &SpellComposerEngine::changed, this, &ComposerListenable::changed);
}

// Without a composer state these read as 0 and false.
int ChatScreenFields::_inputLength() const { return _composerUi ? _composerUi->inputLength() : 0; }
bool ChatScreenFields::_hasComposerSelection() const { return _composerUi && _composerUi->hasComposerSelection(); }
bool ChatScreenFields::_cursorInComposerTable() const { return _composerUi && _composerUi->cursorInComposerTable(); }

}  // namespace app
