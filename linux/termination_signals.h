#pragma once
// Ends the program through its quit path when the system or a session asks it
// to end (SIGTERM, SIGINT, SIGHUP): the event loop quits, the window and the
// engine go as after the last window closed, and the application's shutdown
// writes what is still pending. A second such signal ends the process at once.

#include <QObject>

class QSocketNotifier;

namespace host {

class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  // One per process, made once the application object exists.
  explicit TerminationSignals(QObject* parent = nullptr);
  ~TerminationSignals() override;

 private:
  void onSignalled();

  QSocketNotifier* _notifier = nullptr;
};

}  // namespace host
