#pragma once
// The banner chain's view of the running program: the root view, the home's
// chat pane and tab, the lifecycle state, opening a chat through the home,
// bringing the window to the front; and the window's focus told to the
// banners from start-up on (focus and restore: focused; blur and minimise:
// not). Installed once the root view exists, cleared when it goes.

class QWidget;

namespace app {

class AppController;

void installMessagePushHost(QWidget* rootView, AppController& controller);
// Restores and raises the program's window.
void bringMainWindowToFront();

}  // namespace app
