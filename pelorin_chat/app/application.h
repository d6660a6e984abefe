#pragma once
// The application behind the bootstrap: the state owner and the root view
// over it, and the handler of failures that nothing else caught.

#include <qcorotask.h>

class QWidget;

namespace app {

QWidget* buildApplication(QWidget* parent);
void installUncaughtErrorHandler();
// Finishes a PIN wipe that an earlier run marked but did not complete, before
// the gate shows anything but the splash.
QCoro::Task<> finishPendingWipeAtStart();

}  // namespace app
