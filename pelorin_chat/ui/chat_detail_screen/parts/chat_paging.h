#pragma once
// History paging of the chat screen: the first load (the chat's newest page
// from the server, then _initialLoadDone), the resume refresh, filling a
// viewport that is not full, and the scroll listeners. Paging further back
// comes with the history issue; these are its entry points.

#include <QObject>
#include <qcorotask.h>

#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

class ChatPaging : public QObject {
  Q_OBJECT
 public:
  ChatPaging(ChatScreenCore& core, QObject* parent) : QObject(parent), _core(core) {}
  void _initialLoad();
  void _maybeAutoRefreshOnResume();
  void _maybeFillViewportWithHistory();
  void _onScroll();
  int initialLoads() const { return _initialLoads; }

 private:
  QCoro::Task<> runInitialLoad();
  ChatScreenCore& _core;
  int _initialLoads = 0;
};

}  // namespace app
