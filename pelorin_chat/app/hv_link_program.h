#pragma once
// The program's secret-mode screens: the link wizard behind the chat
// screen's port, the pairing flow, the resume of a pending link on every
// return to the foreground, and the companion's settings.

#include <QString>
#include <QWidget>
#include <qcorotask.h>

namespace app {

class AppController;

QCoro::Task<> programShowHvLinkWizard(QWidget* context, QString chatId);
// Connects the resume to the application's return to the foreground (once).
void installHvLinkResume();
// The companion's settings over the controller: the security section's
// companion rows, its pairing with the account's address, the unlink that
// turning the PIN off runs.
void installHvSettings(AppController& controller);
// The "pelorin://hv-connect" link: the companion's settings, connecting at once for version 1.
QCoro::Task<> openHvConnectFromLink(QWidget* context, int version);

}  // namespace app
