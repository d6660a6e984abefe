#pragma once
// The application behind the bootstrap: the state owner and the root view
// over it, and the handler of failures that nothing else caught.

class QWidget;

namespace app {

QWidget* buildApplication(QWidget* parent);
void installUncaughtErrorHandler();

}  // namespace app
