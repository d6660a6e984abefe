#include "ui/chat_detail_screen/actions/chat_acting.h"

#include "app_core_kit/fire_and_forget.h"
#include "services/spell/spell_composer_engine.h"
#include "ui/chat_detail_screen/actions/bubble_pointer_input.h"
#include "ui/chat_detail_screen/actions/chat_message_actions_part.h"
#include "ui/chat_detail_screen/chat_detail_screen.h"
#include "ui/chat_detail_screen/parts/chat_composer_parts.h"
#include "ui/chat_detail_screen/parts/chat_selection.h"

namespace app {

using namespace std::chrono_literals;

ChatActing::ChatActing(ChatDetailScreen& screen, Clock& clock, QObject* parent)
    : QObject(parent), _screen(screen), _clock(clock), _hintTimer(clock) {
  _actions = new ChatMessageActionsPart(screen, screen.selection(), screen.ports().hv, this);
  ChatMessageActionsPart::Hooks& h = _actions->hooks;
  ChatComposerParts& composer = screen.composerParts();
  h.focusInput = [&composer] { composer._focusInput(); };
  auto hint = [this, &composer](const QString& text, std::chrono::milliseconds duration) {
    composer._setHoldHint(text);
    _hintTimer.start(duration, [&composer, text] {
      if (composer._holdHint == text) composer._setHoldHint(std::nullopt);
    });
  };
  h.showHoldHint = [hint](const QString& text) { hint(text, 2s); };
  h.showInlinePill = [hint](const QString& text) { hint(text, 4s); };
  h.refreshPasteAvailable = [&composer] { composer._refreshPasteAvailable(); };
  h.primeSpellCheck = [&screen] {
    if (SpellComposerEngine* spell = screen.fields()._spellEngine) {
      fireAndForget(spell->primeSpellCheck(), QStringLiteral("ChatDetail/primeSpellCheck"));
    }
  };
  if (screen.ports().showApiError) {
    h.showApiError = [&screen](const QString& message) { screen.ports().showApiError(&screen, message); };
  }

  _pointer = new BubblePointerInput(*screen.viewport(), clock, this);
  _pointer->onBubblePointerDown = [this](Qt::MouseButtons buttons) { _actions->_onBubblePointerDown(buttons); };
  _pointer->onTap = [this](const ChatMessage& m, const BubbleHit& hit) { onTap(m, int(hit.part)); };
  _pointer->onLongPress = [this](const ChatMessage& m) { _actions->_onMessageLongPress(m); };
  _pointer->onSecondaryTap = [this](const ChatMessage& m) {
    fireAndForget(_actions->_onMessageTap(m), QStringLiteral("ChatDetail/onMessageSecondaryTap"));
  };
}

void ChatActing::onTap(const ChatMessage& m, int part) {
  const auto hit = BubbleHitPart(part);
  const bool plainTap = _screen.fields()._searchMode || _screen.selection()._isSelectionMode();
  if (hit == BubbleHitPart::mediaMenu && !plainTap) {
    _actions->_onMessageMediaMenu(m);
    return;
  }
  // The avatar's user sheet comes with the people screens; out of selection it does nothing here.
  if (hit == BubbleHitPart::avatar && !plainTap) return;
  fireAndForget(_actions->_onMessageTap(m), QStringLiteral("ChatDetail/onMessageTap"));
}

void ChatActing::onLayout(const QList<ChatMessage>& messages, ChatScreenMode mode) {
  _messages = messages;
  ChatSelection& selection = _screen.selection();
  // Selection left by another path (the Esc chain) takes the toolbar with it.
  if (!selection._isSelectionMode()) selection._reactionToolbarMessageId.reset();
  (void)mode;
}

bool ChatActing::handleEsc() { return _actions->_clearBubbleTextSelection(); }

}  // namespace app
