#pragma once
// The program's tray: WindowsTray over the desktop's tray platform and the
// main window, wired to the root (the menu texts of the current language, the
// total unread count) and to the quit's flush and the companion link.

#include <QWidget>
#include <qcorotask.h>

#include "services/desktop/desktop_tray.h"

namespace app {

class AppController;

// The update the tray offers; the update check sets it.
desktop::TrayUpdateAvailable& programTrayUpdate();

// Makes the tray for the root's window (once) and switches it on when the
// setting is on; it goes with the root.
void installProgramTray(QWidget* root, AppController& controller);

// The quit sequence (the tray's when there is one): for the update installer's exit.
QCoro::Task<> quitProgram();

}  // namespace app
