#pragma once
// Acting on messages, as the chat screen holds it: the message actions, the
// pointer on the bubbles wired to the tap and long-press decisions, and what
// the screen's other parts lend them (focus, hints, the error sheet). The
// screen makes one and calls it on every layout.

#include <QObject>
#include <QHash>
#include <QList>
#include <QPointer>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/chat.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/chat_screen_model.h"

namespace app {

class ChatDetailScreen;
class ChatMessageActionsPart;
class BubblePointerInput;
class BubbleTextSelection;
class ChatReactionToolbar;
class ChatMessageViews;
class ChatReactionChips;

class ChatActing : public QObject {
  Q_OBJECT
 public:
  ChatActing(ChatDetailScreen& screen, Clock& clock, QObject* parent);
  ChatMessageActionsPart& actions() const { return *_actions; }
  BubblePointerInput& pointer() const { return *_pointer; }
  ChatReactionToolbar& reactionToolbar() const { return *_toolbar; }
  ChatMessageViews& views() const { return *_views; }
  ChatReactionChips& reactionChips() const { return *_reactionChips; }
  BubbleTextSelection& textSelection() const { return *_textSelection; }
  // Every layout of the screen: the chat's messages in timeline order and the mode.
  void onLayout(const QList<ChatMessage>& messages, ChatScreenMode mode);
  // The last step of the Esc chain.
  bool handleEsc();

  // ---- the selection ----
  QList<ChatMessage> selectedMessages() const;
  QCoro::Task<> _copySelectedMessages(QList<ChatMessage> messages);
  QCoro::Task<> _toggleStarForMessages(QList<ChatMessage> messages);
  bool _deleteSelectionByHotkey();
  bool _copySelectionByHotkey();
  bool _printSelectionByHotkey();
  // The area in place of the composer while messages are selected, and its bar
  // (its entries follow the selection and the chat).
  QWidget* makeSelectionBottomArea(QWidget* parent);
  QWidget* selectionBottomBar() const { return _bar; }

 private:
  void onTap(const ChatMessage& message, int part);
  void buildSelectionBottomBar(const QList<ChatMessage>& selected);
  QString senderLabel(const ChatMessage& message) const;
  ChatDetailScreen& _screen;
  Clock& _clock;
  ChatMessageActionsPart* _actions;
  BubblePointerInput* _pointer;
  BubbleTextSelection* _textSelection = nullptr;
  ChatReactionToolbar* _toolbar;
  ChatMessageViews* _views;
  ChatReactionChips* _reactionChips;
  ScopedTimer _hintTimer;
  QList<ChatMessage> _messages;
  mutable QHash<QString, qsizetype> _index;
  mutable const void* _indexedList = nullptr;
  QPointer<QWidget> _bar;
  QPointer<QWidget> _barArea;
};

}  // namespace app
