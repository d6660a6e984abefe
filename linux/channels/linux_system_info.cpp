#include "linux_system_info.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <fstream>

namespace host {
namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The file name of argv[0], with either separator (a Windows program under Wine has backslashes).
std::string ProgramFileName(const std::filesystem::path& cmdline) {
  std::ifstream in(cmdline, std::ios::binary);
  std::string first;
  std::getline(in, first, '\0');
  size_t slash = first.find_last_of("/\\");
  return slash == std::string::npos ? first : first.substr(slash + 1);
}

bool OpenFolder(const QString& folder) {
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(folder).toString()});
}

}  // namespace

bool ProcessIsRunning(const std::filesystem::path& procFolder, const std::string& executableName) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(procFolder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm;
    std::getline(std::ifstream(it->path() / "comm"), comm);
    if (SameNameIgnoringCase(comm, executableName) ||
        SameNameIgnoringCase(ProgramFileName(it->path() / "cmdline"), executableName)) {
      return true;
    }
  }
  return false;
}

bool LinuxSystemInfo::IsProcessRunning(const std::string& executableName) {
  return ProcessIsRunning("/proc", executableName);
}

bool LinuxSystemInfo::BringToFront() {
  if (!_window) return false;
  if (_window->isMinimized()) {
    _window->showNormal();
  } else {
    _window->show();
  }
  _window->raise();
  _window->activateWindow();
  // Activation is the window manager's decision and arrives later; the answer
  // is whether the window is now shown and was asked to the front.
  return _window->isVisible() && !_window->isMinimized();
}

void LinuxSystemInfo::RevealInFolder(const std::string& utf8Path, std::function<void(bool)> done) {
  const QFileInfo file(QString::fromStdString(utf8Path));
  if (!file.exists()) {
    done(false);
    return;
  }
  const QString path = file.absoluteFilePath();
  const QString folder = file.isDir() ? path : file.absolutePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    done(OpenFolder(folder));
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder, done = std::move(done)] {
    watcher->deleteLater();
    done(!watcher->isError() || OpenFolder(folder));
  });
}

}  // namespace host
