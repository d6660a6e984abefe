#pragma once
// The program's desktop glue: the window's saved bounds and the URL scheme at
// start, the share receiver's channels under the share intake, the "Send to"
// shortcut after the first frame, and raising the window through the host.

#include <QPointer>
#include <QWidget>
#include <qcorotask.h>

namespace engine {
class BinaryMessenger;
}

namespace app {

class AppController;

void setDesktopGlueMessenger(engine::BinaryMessenger* messenger);

// The start-up steps "initDesktopWindowState" and "registerWindowsUrlScheme".
// The window is the one that holds the engine's view.
QCoro::Task<> initProgramWindowState(QPointer<QWidget> view);
QCoro::Task<> registerProgramUrlScheme();
// The start-up step "DesktopTraySettings.load".
QCoro::Task<> loadProgramTraySettings();

// Wires the share intake to the root and starts it after the root's first frame.
void installDesktopGlue(QWidget* root, AppController& controller);

// Restores, shows and focuses the main window, then asks the host to raise it.
void bringProgramWindowToFront(QWidget* window);
QCoro::Task<> raiseProgramWindow(QPointer<QWidget> window);
// The host's "prepareTrayMenu" (a channel failure is thrown).
QCoro::Task<bool> prepareProgramTrayMenu();

}  // namespace app
