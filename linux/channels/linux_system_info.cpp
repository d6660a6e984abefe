#include "linux_system_info.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <fstream>
#include <iterator>

namespace host {
namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The whole file, less one trailing newline (the kernel ends "comm" with one).
std::string CommandName(const std::filesystem::path& comm) {
  std::ifstream in(comm, std::ios::binary);
  std::string name((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The file name the "exe" link points at; empty when it cannot be read.
std::string ProgramFileName(const std::filesystem::path& exe) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(exe, error);
  return error ? std::string() : target.filename().string();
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
    // Only "comm" and the "exe" link: reading "cmdline" can block behind a
    // process stuck on a hung mount.
    if (SameNameIgnoringCase(CommandName(it->path() / "comm"), executableName) ||
        SameNameIgnoringCase(ProgramFileName(it->path() / "exe"), executableName)) {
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
