#pragma once
// The floating buttons of the chat screen: which are due (back to reply,
// unread reactions, scroll down, top to bottom) and the automatic view of a
// single unread reaction. The buttons come with the floating-buttons issue;
// until then none is due.

#include <QList>
#include <QObject>
#include <QWidget>

#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

class ChatFloatingButtons : public QObject {
  Q_OBJECT
 public:
  ChatFloatingButtons(ChatScreenCore& core, QObject* parent) : QObject(parent), _core(core) {}
  QList<QWidget*> dueButtons() const { return {}; }
  // The chat's unread reactions changed to exactly one.
  void _scheduleAutoViewSingleReaction() { ++_singleReactionViews; }
  int singleReactionViews() const { return _singleReactionViews; }

 private:
  ChatScreenCore& _core;
  int _singleReactionViews = 0;
};

}  // namespace app
