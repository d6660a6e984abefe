#pragma once
// The program's secret-mode screens: the link wizard behind the chat
// screen's port, the pairing flow and the resume of a pending link on every
// return to the foreground.

#include <QString>
#include <QWidget>
#include <qcorotask.h>

namespace app {

QCoro::Task<> programShowHvLinkWizard(QWidget* context, QString chatId);
// Connects the resume to the application's return to the foreground (once).
void installHvLinkResume();

}  // namespace app
