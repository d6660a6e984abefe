#pragma once
// Acting on messages, as the chat screen holds it: the message actions, the
// pointer on the bubbles wired to the tap and long-press decisions, and what
// the screen's other parts lend them (focus, hints, the error sheet). The
// screen makes one and calls it on every layout.

#include <QObject>
#include <QList>

#include "app_core_kit/clock.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/chat_screen_model.h"

namespace app {

class ChatDetailScreen;
class ChatMessageActionsPart;
class BubblePointerInput;

class ChatActing : public QObject {
  Q_OBJECT
 public:
  ChatActing(ChatDetailScreen& screen, Clock& clock, QObject* parent);
  ChatMessageActionsPart& actions() const { return *_actions; }
  BubblePointerInput& pointer() const { return *_pointer; }
  // Every layout of the screen: the chat's messages in timeline order and the mode.
  void onLayout(const QList<ChatMessage>& messages, ChatScreenMode mode);
  // The last step of the Esc chain.
  bool handleEsc();

 private:
  void onTap(const ChatMessage& message, int part);
  ChatDetailScreen& _screen;
  Clock& _clock;
  ChatMessageActionsPart* _actions;
  BubblePointerInput* _pointer;
  ScopedTimer _hintTimer;
  QList<ChatMessage> _messages;
};

}  // namespace app
