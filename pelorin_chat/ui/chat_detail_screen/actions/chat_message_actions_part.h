#pragma once
// Acting on messages in the chat screen: what a tap, a long press or the
// media button on a bubble does, the text selected inside a bubble (frozen
// when the secondary button goes down), the record of one message's actions
// for the message menu, and the actions themselves: reply, edit, quote,
// copy, forward, pin, star, react, delete, print and the retry sheet of a
// failed message. Every asynchronous step checks after each wait that the
// screen is still shown and ends silently when it is not.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/chat.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/actions/message_action_rules.h"
#include "ui/chat_detail_screen/chat_screen_core.h"
#include "ui/chat_detail_screen/chat_screen_fields.h"
#include "ui/message_actions/chat_message_actions.h"

namespace app {

class ChatSelection;
class HvService;

class ChatMessageActionsPart : public QObject {
  Q_OBJECT
 public:
  // What the screen's other parts do for these actions; empty ones are skipped.
  struct Hooks {
    std::function<void()> focusInput;
    std::function<void(const QString& text)> showHoldHint;    // 2 s, with a check mark
    std::function<void(const QString& text)> showInlinePill;  // 4 s
    std::function<void()> refreshPasteAvailable;
    std::function<void()> layoutReactionToolbar;  // after the frame that follows a long press
    std::function<QCoro::Task<>(ChatMessage)> jumpFromSearch;
    std::function<void(const ChatMessage&)> enableHvModeFromPlaceholder;
    std::function<void(const ChatMessage&)> showMessageViewsSheet;
    std::function<void(const ChatMessage&)> maybeEnableHvEncryptionForReply;
    std::function<void()> primeSpellCheck;
    // The message menu; default showChatMessageActionsSheet.
    std::function<void(const ChatMessageActions&)> openMenu;
    // Opens another chat with a forward; default openChatDetail.
    std::function<void(const QString& chatId, const ForwardSource& forward)> openChatWithForward;
    std::function<void(const QString& message)> showApiError;
  };

  ChatMessageActionsPart(ChatScreenCore& core, ChatSelection& selection, HvService* hv, QObject* parent);
  Hooks hooks;

  // ---- bubble callbacks ----
  QCoro::Task<> _onMessageTap(ChatMessage message, bool onMedia = false);
  void _onMessageMediaMenu(const ChatMessage& message);
  void _onMessageLongPress(const ChatMessage& message);
  void _onBubbleTextSelected(const QString& messageId, const QString& text);
  // The pressed buttons of every pointer-down on a bubble.
  void _onBubblePointerDown(Qt::MouseButtons buttons);
  bool _clearBubbleTextSelection();
  QString _selectedTextFor(const ChatMessage& message) const;

  // ---- the record ----
  ChatMessageActions _buildMessageActionsFor(const ChatMessage& message, bool onMedia = false);
  bool _canPrintMessage(const ChatMessage& message) const;
  bool _canPinMessage(const ChatMessage& message) const;
  bool _canDeleteMessage(const ChatMessage& message) const;

  // ---- actions ----
  void _replyToMessage(const ChatMessage& message);
  void _startEditMessage(const ChatMessage& message);
  void _cancelEditMessage();
  void _insertQuoteIntoComposer(const QString& text);
  QCoro::Task<> _forwardMessage(ChatMessage message);
  QCoro::Task<> _forwardMessages(QList<ChatMessage> messages);
  QString _shownTextOf(const ChatMessage& message) const;
  QCoro::Task<> _copyMessageText(ChatMessage message);
  QCoro::Task<> _copyTextToClipboard(QString text);
  QCoro::Task<> _togglePinMessage(ChatMessage message);
  QCoro::Task<> _unpinMessage(QString messageId);
  QCoro::Task<> _toggleMessageStar(ChatMessage message);
  void _react(const ChatMessage& message, const QString& emoji);
  QCoro::Task<bool> _confirmDeleteMessages(QSet<QString> ids);
  QCoro::Task<> _printMessages(QList<ChatMessage> messages);
  QCoro::Task<> _showRetryFailedSheet(ChatMessage message);
  // What the message menu uses of the screen.
  MessageMenuServices menuServices() const;
  // Printing is offered only where the program has a printer.
  bool printingAvailable() const;

  // ---- lookups ----
  std::optional<Chat> _currentChatOrNull() const;
  bool _isCurrentChatReadonly() const;
  bool _isSelfChat() const;
  QString accountId() const;
  // A user's name by the one-to-one chats, the app contacts and the member cache.
  QString _resolveDisplayNameByUserId(const QString& userId, const QString& fallbackName = QString()) const;
  bool secretModeOn() const;

  // The bubble text selection and its snapshot at the last secondary press.
  const QString& bubbleSelectedText() const { return _bubbleSelectedText; }
  const std::optional<QString>& bubbleSelectedMessageId() const { return _bubbleSelectedMessageId; }

 private:
  void leaveEditMode();
  void setInputLength(int length);
  void showError(const QString& message);
  void focusInput();
  bool isHvPlaceholder(const ChatMessage& message) const;
  MessageTapFacts tapFacts(const ChatMessage& message) const;

  ChatScreenCore& _core;
  ChatSelection& _selection;
  QPointer<HvService> _hv;
  QString _bubbleSelectedText;
  std::optional<QString> _bubbleSelectedMessageId;
  QString _menuSelectedText;
  std::optional<QString> _menuSelectedMessageId;
};

}  // namespace app
