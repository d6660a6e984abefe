#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <qcorofuture.h>
#include <qcoroprocess.h>

#include "app_core_kit/fire_and_forget.h"
#include "services/desktop/url_scheme.h"

namespace app::desktop {

namespace {

QString applicationsFolder() {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty()) dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  return dataHome + QStringLiteral("/applications");
}

// Writes the entry; gives the failure's text, or an empty text.
QString writeEntry(const QString& folder, const QString& text) {
  if (!QDir().mkpath(folder)) return QStringLiteral("cannot make ") + folder;
  QSaveFile file(folder + u'/' + QString::fromLatin1(kDesktopEntryName));
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  file.write(text.toUtf8());
  if (!file.commit()) return file.errorString();
  return QString();
}

void printFailure(const QString& error) { qWarning().noquote() << "[main] registerWindowsUrlScheme failed: " + error; }

}  // namespace

QCoro::Task<> registerWindowsUrlScheme() {
  const QString folder = applicationsFolder();
  const QString entry = schemeDesktopEntry(QCoreApplication::applicationFilePath());
  QFuture<QString> writing = QtConcurrent::run(writeEntry, folder, entry);
  const QString error = co_await writing;
  if (!error.isEmpty()) {
    printFailure(error);
    co_return;
  }
  // The scheme's default handler; its outcome is not checked further.
  auto process = std::make_unique<QProcess>();
  process->setProgram(QStringLiteral("xdg-mime"));
  process->setArguments({QStringLiteral("default"), QString::fromLatin1(kDesktopEntryName),
                         QStringLiteral("x-scheme-handler/pelorin")});
  auto starting = qCoro(*process).start();
  const bool started = co_await std::move(starting);
  if (!started) {
    printFailure(QStringLiteral("xdg-mime: ") + process->errorString());
    co_return;
  }
  auto finishing = qCoro(*process).waitForFinished(std::chrono::seconds(10));
  co_await std::move(finishing);
}

}  // namespace app::desktop
