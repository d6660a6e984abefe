#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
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

QString configFolder() {
  QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (configHome.isEmpty()) configHome = QDir::homePath() + QStringLiteral("/.config");
  return configHome;
}

// Whether the user's mimeapps.list already names the entry as the scheme's
// default handler, as xdg-mime leaves it.
bool isDefaultHandler() {
  QFile list(configFolder() + QStringLiteral("/mimeapps.list"));
  if (!list.open(QIODevice::ReadOnly)) return false;
  const QByteArray wanted = QByteArrayLiteral("x-scheme-handler/pelorin=") + kDesktopEntryName;
  bool inDefaults = false;
  while (!list.atEnd()) {
    const QByteArray line = list.readLine().trimmed();
    if (line.startsWith('[')) inDefaults = line == "[Default Applications]";
    else if (inDefaults && (line == wanted || line == wanted + ';')) return true;
  }
  return false;
}

struct EntryResult {
  QString error;              // empty when the entry is in place
  bool alreadyDefault = false;  // the same entry was there and is the default handler
};

// Writes the entry unless the same one is there. xdg-mime, a shell script of
// a dozen processes, is needed only when the entry or the default changed.
EntryResult writeEntry(const QString& folder, const QString& text) {
  const QString path = folder + u'/' + QString::fromLatin1(kDesktopEntryName);
  const QByteArray bytes = text.toUtf8();
  {
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) return {QString(), isDefaultHandler()};
  }
  if (!QDir().mkpath(folder)) return {QStringLiteral("cannot make ") + folder};
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {file.errorString()};
  file.write(bytes);
  if (!file.commit()) return {file.errorString()};
  return {};
}

void printFailure(const QString& error) { qWarning().noquote() << "[main] registerWindowsUrlScheme failed: " + error; }

}  // namespace

QCoro::Task<> registerWindowsUrlScheme() {
  const QString folder = applicationsFolder();
  const QString entry = schemeDesktopEntry(QCoreApplication::applicationFilePath());
  QFuture<EntryResult> writing = QtConcurrent::run(writeEntry, folder, entry);
  const EntryResult written = co_await writing;
  if (!written.error.isEmpty()) {
    printFailure(written.error);
    co_return;
  }
  if (written.alreadyDefault) co_return;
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
