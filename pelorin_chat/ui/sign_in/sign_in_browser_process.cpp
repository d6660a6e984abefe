#include "ui/sign_in/sign_in_browser_process.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>
#include <dlfcn.h>

#include "ui/sign_in/sign_in_browser_protocol.h"
#include "ui/sign_in/sign_in_redaction.h"

namespace app {

namespace {

// app.so sits in data/ next to the host; test programs one folder above it.
QString ownFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

constexpr int kEndGraceMs = 5000;

}  // namespace

QString SignInBrowserProcess::helperPath() {
  const QString folder = ownFolder();
  for (const QString& candidate : {folder + QStringLiteral("/sign_in_browser"), folder + QStringLiteral("/data/sign_in_browser")}) {
    if (QFileInfo(candidate).isExecutable()) return candidate;
  }
  return {};
}

SignInBrowserProcess::SignInBrowserProcess(const QUrl& signInUrl, const QString& callbackScheme, QObject* parent)
    : QObject(parent), _process(new QProcess(this)), _scheme(callbackScheme) {
  _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  connect(_process, &QProcess::readyReadStandardOutput, this, &SignInBrowserProcess::readLines);
  connect(_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    qInfo().noquote() << "[WebAuth] the sign-in browser ended:" << (status == QProcess::NormalExit ? code : -1);
    emit ended();
  });
  connect(_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    qWarning().noquote() << "[WebAuth] the sign-in browser did not start:" << _process->errorString();
    emit ended();
  });
  const QString helper = helperPath();
  if (helper.isEmpty()) {
    qWarning().noquote() << "[WebAuth] no sign-in browser next to" << ownFolder();
    QMetaObject::invokeMethod(this, &SignInBrowserProcess::ended, Qt::QueuedConnection);
    return;
  }
  _process->start(helper, {});
  // The URL goes through the pipe: a command line is readable by every local user.
  _process->write(web_auth::startLine(callbackScheme, signInUrl));
}

SignInBrowserProcess::~SignInBrowserProcess() {
  disconnect(_process, nullptr, this, nullptr);
  if (_process->state() == QProcess::NotRunning) return;
  // The helper ends when its input closes; it is not waited for here (the UI
  // thread never blocks), and one that hangs is killed after a grace time.
  QProcess* process = _process;
  process->setParent(QCoreApplication::instance());
  connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QTimer::singleShot(kEndGraceMs, process, [process] { process->kill(); });
  process->closeWriteChannel();
}

qint64 SignInBrowserProcess::processId() const { return _process->state() == QProcess::NotRunning ? 0 : _process->processId(); }

void SignInBrowserProcess::readLines() {
  while (_process->canReadLine()) {
    const QByteArray line = _process->readLine();
    const std::optional<web_auth::BrowserMessage> message = web_auth::parseBrowserLine(line, _scheme);
    if (!message) {
      qWarning() << "[WebAuth] the sign-in browser sent a line it may not; ignored";
      continue;
    }
    switch (message->kind) {
      case web_auth::BrowserEvent::window:
        if (_windowSeen) break;
        _windowSeen = true;
        emit windowReady(quintptr(message->window));
        break;
      case web_auth::BrowserEvent::callback: emit callback(message->text); break;
      case web_auth::BrowserEvent::close:
        qInfo() << "[WebAuth] closed in the page";
        emit closeRequested();
        break;
      case web_auth::BrowserEvent::log: qInfo().noquote() << redactSignInSecrets(message->text); break;
    }
  }
  // A line longer than the protocol allows: the helper is not to be trusted further.
  if (_process->bytesAvailable() > web_auth::kMaxBrowserLine + 1) {
    qWarning() << "[WebAuth] the sign-in browser sent an over-long line; ended";
    _process->kill();
  }
}

}  // namespace app
