/*
 * Links the chat screen's shared fields and ports to the composer widget. The composer is held by
 * a guarded pointer and may be absent, so calls meant for it are skipped when it is null. Changes
 * to the search, the selection, the hold hint or dropped files end in a rebuild of the core, while
 * the clipboard check finishes later in a coroutine.
 */
#include "ui/chat_detail_screen/parts/chat_composer_parts.h"

#include <QDebug>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/audio_recorder_sheet.h"
#include "ui/chat/mention_editing_controller.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/chat_detail_screen/chat_screen_ports.h"
#include "ui/chat_detail_screen/composer_slot.h"

namespace app {

ChatComposerParts::ChatComposerParts(ChatScreenCore& core, Clock& clock, QObject* parent)
    : QObject(parent), _core(core), _holdHintTimer(clock) {}

void ChatComposerParts::_loadActionMode() { _actionMode = QStringLiteral("voice"); }

void ChatComposerParts::_refreshPasteAvailable() {
  if (_composer) _composer->refreshPasteAvailable();
  // Without this port _pasteAvailable keeps its last value.
  if (!_core.ports().clipboardHasImage) return;
  fireAndForget(runRefreshPasteAvailable(), QStringLiteral("ChatDetail/paste"));
}

QCoro::Task<> ChatComposerParts::runRefreshPasteAvailable() {
  QPointer<ChatComposerParts> self(this);
  auto check = _core.ports().clipboardHasImage();
  const bool available = co_await check;
  // The screen may have closed during the wait, so self is tested before any member is touched.
  if (!self || !_core.mounted()) co_return;
  _pasteAvailable = available;
}

void ChatComposerParts::_onInputChanged() {
  ChatScreenFields& f = _core.fields();
  if (f._composerUi && f._inputController) f._composerUi->setInputLength(int(f._inputController->text().size()));
}

bool ChatComposerParts::_handleInputKeyEvent(QKeyEvent&) { return false; }

bool ChatComposerParts::_onGlobalTypingKey(QKeyEvent&) { return false; }

// Each press undoes one step: with search open and two messages selected, the first Esc leaves
// search and keeps the selection, and the second clears it. False lets the key go on to others, as
// when another route covers this one.
bool ChatComposerParts::_handleGlobalEsc() {
  if (!_core.mounted() || (routeIsTopmost && !routeIsTopmost())) return false;
  ChatScreenFields& f = _core.fields();
  if (f._searchMode) {
    f._searchMode = false;
    f._searchQuery.clear();
    _core.rebuild();
    return true;
  }
  if (!f._selectedIds.isEmpty()) {
    f._selectedIds.clear();
    _core.rebuild();
    return true;
  }
  return false;
}

void ChatComposerParts::_focusInput() {
  QPointer<ChatComposerParts> self(this);
  // Focus waits for a painted frame, by which time this object or the composer may be gone, hence
  // the checks inside the callback.
  _core.afterNextFrame([self] {
    if (self && self->_core.mounted() && self->_composer) self->_composer->focusInput();
  });
}

void ChatComposerParts::_applyPendingDraft() {
  if (_composer) _composer->applyPendingDraft();
}

void ChatComposerParts::_flushDraft(bool inDispose) {
  if (_composer) _composer->flushDraft(inDispose);
}

void ChatComposerParts::_finishTapOutsideTracking(bool) {}

void ChatComposerParts::_setHoldHint(std::optional<QString> hint) {
  // The timer is cancelled even when the hint is unchanged, so an earlier countdown cannot act on
  // the hint set now.
  _holdHintTimer.cancel();
  if (_holdHint == hint) return;
  _holdHint = std::move(hint);
  _core.rebuild();
}

void ChatComposerParts::_onFilesDropped(const QStringList& paths) {
  if (!_core.mounted() || paths.isEmpty()) return;
  qInfo().noquote() << "[ChatDetail/drop]" << paths.size() << "file(s)";
  if (_composer) _composer->filesDropped(paths);
  _core.rebuild();
}

void ChatComposerParts::endVoice() {
  if (_composer) _composer->endVoice();
  // The field is emptied before the cancel, so a second call, or code reached from cancel, finds
  // no session there.
  std::shared_ptr<kit::RecordingSession> session = std::exchange(_recordingSession, nullptr);
  if (session) session->cancel();
  _holdHintTimer.cancel();
}

}  // namespace app
