/*
 * Lets the spell engine read, change and watch the screen's text holder, and keeps one channel
 * pointer for the whole program. The holder is reached through a guarded pointer: once it is
 * destroyed, reads give an empty value and writes do nothing. Listeners hang on the holder's
 * changed signal under integer ids.
 */
#include "ui/chat_detail_screen/composer/composer_spell_inputs.h"

#include "ui/chat/mention_editing_controller.h"

namespace app {

namespace {
std::shared_ptr<SpellCheckChannel>& sharedChannel() {
  static std::shared_ptr<SpellCheckChannel> channel;
  return channel;
}
}  // namespace

std::shared_ptr<SpellCheckChannel> programSpellCheckChannel() { return sharedChannel(); }
void setProgramSpellCheckChannel(std::shared_ptr<SpellCheckChannel> channel) { sharedChannel() = std::move(channel); }

MentionSpellText::MentionSpellText(MentionEditingController* holder, QObject* parent) : QObject(parent), _holder(holder) {}

SpellTextValue MentionSpellText::value() const {
  if (!_holder) return {};
  // The holder's selectionStart is the base, selectionEnd the extent.
  const TextEditValue& v = _holder->value();
  return {v.text, v.selectionStart, v.selectionEnd};
}

void MentionSpellText::setValue(const SpellTextValue& value) {
  if (_holder) _holder->setValue(value.text, value.selectionStart, value.selectionEnd);
}

// The offsets index current.text, not the holder's present text, and the result overwrites the
// holder's text whole, so current must be fresh. Equal start and end insert; a range outside the
// text returns false and changes nothing.
bool MentionSpellText::replaceText(const SpellTextValue& current, int start, int end, const QString& replacement) {
  if (!_holder || start < 0 || end < start || end > current.text.size()) return false;
  QString text = current.text;
  text.replace(start, end - start, replacement);
  const int caret = caretAfterReplace(current.selectionStart, start, end, int(replacement.size()));
  _holder->setValue(text, caret, caret);
  return true;
}

int MentionSpellText::addListener(std::function<void()> listener) {
  // Ids start at 1, so 0 means not registered and removing it does nothing.
  if (!_holder) return 0;
  const int id = _next++;
  _listeners[id] = connect(_holder, &MentionEditingController::changed, this, std::move(listener));
  return id;
}

void MentionSpellText::removeListener(int id) {
  auto found = _listeners.find(id);
  if (found == _listeners.end()) return;
  disconnect(found->second);
  _listeners.erase(found);
}

bool spellIsCustomWord(const QStringList& customWords, const QString& word) {
  const QString w = word.trimmed().toLower();
  if (w.isEmpty()) return false;
  for (const QString& entry : customWords) {
    if (entry.toLower() == w) return true;
  }
  return false;
}

}  // namespace app
