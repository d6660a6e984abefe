// The desktop's side of opening and revealing files: QDesktopServices opens,
// the file manager's D-Bus interface (org.freedesktop.FileManager1) shows a
// file selected in its folder.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFuture>
#include <QPromise>
#include <QUrl>
#include <qcorofuture.h>

#include "app_ui_kit/files/file_helpers.h"

namespace kit {

namespace {

class LinuxSystemShell : public SystemShell {
 public:
  bool open(const QString& target, bool isUri) override {
    // fromLocalFile escapes characters with a meaning in URLs. Parsed as a URL, "/tmp/a#1.txt"
    // would lose "#1.txt" as a fragment.
    return QDesktopServices::openUrl(isUri ? QUrl(target) : QUrl::fromLocalFile(target));
  }

  QCoro::Task<bool> selectInFileManager(QString path) override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // False makes revealInFileManager open the folder instead, so a desktop without a session bus
    // still shows something.
    if (!bus.isConnected()) co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answered = promise->future();
    promise->start();
    // Asynchronous, so the UI keeps running. A file manager that does not answer within 5000 ms
    // ends the call as an error, which becomes false.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The lambda shares ownership of the promise, so it is still there when the reply comes, even
    // if the coroutine is gone. The watcher deletes itself after that one reply.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [promise](QDBusPendingCallWatcher* w) {
      promise->addResult(!w->isError());
      promise->finish();
      w->deleteLater();
    });
    const bool ok = co_await answered;
    co_return ok;
  }
};

}  // namespace

std::unique_ptr<SystemShell> makePlatformSystemShell() { return std::make_unique<LinuxSystemShell>(); }

}  // namespace kit
