#pragma once
// The application's log screen: the log kit's viewer over the application's
// log, with the catalogue's texts, the known labels in their order, the
// "Calls only" preset, "pelorin-log" files, and the two exports that need
// the messenger: the system share sheet and sending into chats.

#include <QPointer>
#include <QWidget>
#include <qcorotask.h>

#include "app_log_kit/app_log_screen.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app::settings {

AppLogTexts appLogTextsFor(const AppLocalizations& l10n);
// The texts of every log label, in declaration order.
QStringList knownLogLabels();

class AppLogScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AppLogScreen(QWidget* parent = nullptr);
  app::AppLogScreen* viewer() const { return _viewer; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  app::AppLogScreen* _viewer = nullptr;
};

// Opens the log screen as a page on the context's navigator.
void openAppLogScreen(QWidget* context);

// The chats picked, then for every chat in order every file of the export
// (the main file is joined by the label files), one send after another; a
// failed send does not stop the others, and the first error is named.
QCoro::Task<> sendLogToChats(QPointer<QWidget> context, AppLogger* logger, QString file);
// The export's files through the installed share sheet, as plain text.
QCoro::Task<> shareLogToApp(QPointer<QWidget> context, AppLogger* logger, QString file);

}  // namespace app::settings
