#pragma once
// The application behind the bootstrap: the state owner and the root view
// over it, and the handler of failures that nothing else caught.

#include <qcorotask.h>

class QWidget;

namespace engine {
class BinaryMessenger;
}

namespace app {

// The host's channels the application talks to; set once at the entry point.
void setHostMessenger(engine::BinaryMessenger* messenger);
QWidget* buildApplication(QWidget* parent);
void installUncaughtErrorHandler();
// At quit: the saves still waiting (the controller's coalesced save, the
// repository's pending document and message list) are written before the
// process ends.
void flushSavedStateAtQuit();
// Finishes a PIN wipe that an earlier run marked but did not complete, before
// the gate shows anything but the splash.
QCoro::Task<> finishPendingWipeAtStart();

}  // namespace app
