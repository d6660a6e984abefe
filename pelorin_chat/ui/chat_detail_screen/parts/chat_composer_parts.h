#pragma once
// The screen's side of the composer: the listeners on the input text, focus
// and spell engine, the key handlers (the input's own, the global typing
// handler, the chat's Esc step), the paste availability, the action mode,
// the draft at opening and at tear-down, the voice session and the hold
// hint. The composer widget itself sits in the composer slot; these hand it
// the focus, the draft and the facts.

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <memory>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "ui/chat_detail_screen/chat_screen_core.h"

namespace kit {
class RecordingSession;
}

namespace app {

class ChatComposerArea;

class ChatComposerParts : public QObject {
  Q_OBJECT
 public:
  ChatComposerParts(ChatScreenCore& core, Clock& clock, QObject* parent);
  void setComposer(ChatComposerArea* composer) { _composer = composer; }
  ChatComposerArea* composer() const { return _composer; }

  void _loadActionMode();
  void _refreshPasteAvailable();
  void _onInputChanged();
  void _onInputFocusChanged() {}
  void _onSpellChanged() {}
  bool _handleInputKeyEvent(QKeyEvent& event);
  bool _onGlobalTypingKey(QKeyEvent& event);
  // The chat's Esc step: leaves search, then the selection; true when handled.
  bool _handleGlobalEsc();
  void _focusInput();
  void _applyPendingDraft();
  void _flushDraft(bool inDispose);
  void _finishTapOutsideTracking(bool commit);
  void _reattachComposerKeyboardOnResume() {}
  void _setHoldHint(std::optional<QString> hint);
  // Files dropped on the screen go to the composer (its attachments).
  void _onFilesDropped(const QStringList& paths);
  // Tear-down step 14: the recording session out of its field and cancelled; the hold-hint timer.
  void endVoice();

  QString _actionMode = QStringLiteral("voice");
  bool _pasteAvailable = false;
  std::optional<QString> _holdHint;
  std::shared_ptr<kit::RecordingSession> _recordingSession;

  // Set by the screen: whether its route is the top one at every level.
  std::function<bool()> routeIsTopmost;

 private:
  QCoro::Task<> runRefreshPasteAvailable();
  ChatScreenCore& _core;
  QPointer<ChatComposerArea> _composer;
  ScopedTimer _holdHintTimer;
};

}  // namespace app
