#include "ui/chat/mention_editing_controller.h"

#include <algorithm>

namespace app {

void MentionEditingController::setValue(const QString& text, int selectionStart, int selectionEnd) {
  const int n = int(text.size());
  const int start = std::clamp(selectionStart, 0, n);
  const int end = std::clamp(selectionEnd, 0, n);
  if (text == _text && start == _selectionStart && end == _selectionEnd) return;
  _text = text;
  _selectionStart = start;
  _selectionEnd = end;
  dropEntitiesOutside();
  emit changed();
}

void MentionEditingController::setTextWithEntities(const QString& text, const QList<ChatDraftMention>& mentions) {
  _entities.clear();
  for (const ChatDraftMention& m : mentions) {
    _entities.append(MentionEntity{m.offset, m.length, m.userId, m.displayName});
  }
  _text = text;
  _selectionStart = _selectionEnd = int(text.size());
  dropEntitiesOutside();
  emit changed();
}

void MentionEditingController::clear() {
  if (_text.isEmpty() && _entities.isEmpty()) return;
  _text.clear();
  _selectionStart = _selectionEnd = 0;
  _entities.clear();
  emit changed();
}

void MentionEditingController::dropEntitiesOutside() {
  const int n = int(_text.size());
  _entities.erase(std::remove_if(_entities.begin(), _entities.end(),
                                 [n](const MentionEntity& e) { return e.start < 0 || e.length <= 0 || e.start + e.length > n; }),
                  _entities.end());
}

}  // namespace app
