// The composer's side of its text tools: the shortcuts after the key table,
// the strip's facts from the suggestions, the voice phase and the settings.

#include "ui/chat_detail_screen/attach/chat_attachments.h"
#include "ui/chat_detail_screen/attach/chat_voice.h"
#include "ui/chat_detail_screen/composer/chat_composer.h"
#include "ui/chat_detail_screen/composer/composer_spell_overlay.h"
#include "ui/chat_detail_screen/composer/composer_tools.h"
#include "ui/chat_detail_screen/composer/suggestions/suggestion_views.h"
#include "state/app_controller/app_controller.h"

namespace app::composer {

// Each callback captures a QPointer to the composer, so a call that arrives after its destruction
// answers with a default: voiceIdle says true, the shown and enabled checks say false, the rest do
// nothing. The input, the attachments and the services are read here directly, so they must be set
// before this runs.
void ChatComposer::buildTools() {
  ComposerInput* input = _view->input();
  QPointer<ChatComposer> self(this);
  ComposerTools::Deps deps{
      .input = input,
      .fields = &fields(),
      .attachments = _attachments,
      .host = _screen ? _screen.data() : this,
      .composerArea = this,
      .systemMenuButton = _services.systemMenuButton,
      .voiceIdle = [self] { return !self || self->_voice->_voicePhase == VoiceUiPhase::idle; },
      .mentionPickerShown = [self] { return self && self->_mentionPicker && !self->_mentionPicker->isHidden(); },
      .emojiStripShown = [self] { return self && self->_emojiStrip && !self->_emojiStrip->isHidden(); },
      .pasteBarEnabled = [self] { return self && self->_host.app().data().chatPasteBarEnabled; },
      .focusInput = [self] {
        if (self) self->focusInput();
      },
      .refreshPasteAvailable =
          [self] {
            if (self) self->refreshPasteAvailable();
          },
      .stripChanged =
          [self] {
            if (self && self->_spellOverlay) self->_spellOverlay->refresh();
          }};
  _tools = new ComposerTools(std::move(deps), this);
  // The key table goes first, and the tools see a key only when the table returned false. Swapping
  // the two would let a formatting shortcut take a key the table handles.
  input->keyHandler = [self](const kit::KeyPress& key) {
    return self && (self->_keys->handleInputKey(key) || self->_tools->handleKey(key));
  };
}

ComposerSpellOverlay* ChatComposer::spellOverlay() const { return _spellOverlay.data(); }

// The caret strip stays hidden while a strip above the input shows.
void ChatComposer::hookCaretStrip() {
  // Without an overlay there is nothing to hook, so this has to run after one is set, and again
  // for a new one.
  if (!_spellOverlay) return;
  QPointer<ChatComposer> self(this);
  _spellOverlay->hidden = [self] {
    // The views are looked up at each call, so a picker or strip built later still counts. While
    // _tools is null the answer is false, whatever else shows.
    return self && self->_tools && (self->_tools->shownStrip() != ComposerStrip::none ||
                                    (self->_mentionPicker && !self->_mentionPicker->isHidden()) ||
                                    (self->_emojiStrip && !self->_emojiStrip->isHidden()));
  };
  _spellOverlay->composerHeight = [self] { return self ? self->height() : 0; };
}

}  // namespace app::composer
