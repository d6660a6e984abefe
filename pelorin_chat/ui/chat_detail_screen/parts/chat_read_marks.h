#pragma once
// Read marks of the chat screen: the tail scan (incoming unread messages in
// view are marked read while the window has focus and the opening pause has
// passed), its 250 ms timer after a new tail, and the flush of reads still
// pending when the screen goes.

#include <QObject>
#include <QStringList>

#include "app_core_kit/clock.h"
#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

class ChatReadMarks : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTailScanDelayMs = 250;
  ChatReadMarks(ChatScreenCore& core, Clock& clock, QObject* parent);

  void _scanTailForRead();
  // After the frame: wait 250 ms, then scan while still mounted.
  void scheduleTailScan();
  void cancelTailScan();
  void _flushPendingIncomingReads();
  bool tailScanPending() const { return _tailScanTimer.active(); }
  int scans() const { return _scans; }

 private:
  ChatScreenCore& _core;
  Clock& _clock;
  ScopedTimer _tailScanTimer;
  QStringList _pendingReads;
  int _scans = 0;
};

}  // namespace app
