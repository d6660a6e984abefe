/*
 * Downloads the installer, verifies it, starts it, and clears old installers out of the download
 * folder. download() refreshes the artifact data, reuses a file that already passes verifyFile(),
 * and otherwise lets fetch() stream a new one while hashing it; only a passed check sets _ready.
 * installAndExit() needs that flag and repeats the check before launching. The coroutines suspend
 * while their object may be destroyed, so they hold a shared flag or a QPointer to notice it.
 * Problems travel as optional texts, where none means the check passed.
 */
#include "app_update_kit/update_installer_windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>
#include <qcoronetworkreply.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/text_exception.h"
#include "app_update_kit/update_check.h"
#include "app_update_kit/update_installer_log.h"
#include "sha256_stream.h"

namespace app {

namespace {

constexpr std::chrono::seconds kHeadersWithin{30};
constexpr std::chrono::hours kStaleAfter{24};
constexpr qint64 kHashChunk = 1024 * 1024;
constexpr qint64 kBodyStep = 256 * 1024;

// Returned by reference, so setUpdateInstallerLog() replaces the one sink that installerLog()
// reads; an empty sink sends lines to the console.
std::function<void(const QString&)>& logSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

void installerLog(const QString& text) {
  if (logSink())
    logSink()(text);
  else
    printConsoleLine(QStringLiteral("[UpdateInstaller] ") + text);
}

// Looked up on every call, so a clock configured later is picked up by the next timer or sweep.
Clock& updateClock() {
  static RealClock real;
  Clock* configured = UpdateCheck::services().clock;
  return configured ? *configured : real;
}

// download() compares a problem with this text to tell an ordinary first download from a rejected
// file, so verifyFile() has to return this very constant for a missing one.
const QString kNoFile = QStringLiteral("no file");
const QString kNoChecks = QStringLiteral("no size/sha256 in manifest");

struct FileDigest {
  std::optional<QString> sha256;  // none: unreadable
  // Counted from the bytes actually hashed, not taken from the file's metadata.
  qint64 length = 0;
  QString error;
};

// The SHA-256 of the whole file (on a worker thread).
FileDigest digestOf(const QString& path) {
  FileDigest out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = file.errorString();
    return out;
  }
  update_detail::Sha256Stream hash;
  while (!file.atEnd()) {
    const QByteArray chunk = file.read(kHashChunk);
    // An empty chunk alone is no failure. With an error set it ends the loop, which could
    // otherwise spin if atEnd() never turned true.
    if (chunk.isEmpty() && file.error() != QFile::NoError) {
      out.error = file.errorString();
      return out;
    }
    hash.add(chunk);
    out.length += chunk.size();
  }
  out.sha256 = hash.finishHex();
  return out;
}

// The version comes from the manifest and becomes part of a file name. "2.4.1" passes; "2.4/1" and
// an empty text fail, and fileNameFor() then uses the build alone.
bool isSafeVersion(const QString& version) {
  static const QRegularExpression safe(QStringLiteral("^[0-9A-Za-z._+-]+$"));
  return safe.match(version).hasMatch();
}

// Whether the name is one plain file name of the folder (no separators, no "." or "..").
bool staysInside(const QString& folder, const QString& name) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name == QLatin1String(".") || name == QLatin1String(".."))
    return false;
  // Second test, on the resolved path: the parent of the joined name must be the folder itself.
  const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + name);
  return QFileInfo(joined).absolutePath() == QFileInfo(QDir::cleanPath(folder)).absoluteFilePath();
}

// Aborts from the event loop, never inside the reply's or a timer's own call:
// the abort resumes the waiting download, which then ends and frees what that
// call still uses.
void abortLater(QNetworkReply* reply) {
  // The reply is the receiver, so Qt drops the queued call if the reply is destroyed first.
  QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
}

// Finding the default folder can throw, so both callers wrap this in a try block.
QString configuredFolder() {
  const QString given = UpdateCheck::services().downloadFolder;
  return given.isEmpty() ? updateDownloadFolder() : given;
}

}  // namespace

void setUpdateInstallerLog(std::function<void(const QString&)> sink) { logSink() = std::move(sink); }

// _update keeps what the caller gave and names the file; _artifact may be replaced by refreshed
// data. Members initialise in declaration order, so _update must stay declared before _artifact,
// or it would copy a moved-from value.
UpdateInstallerWindows::UpdateInstallerWindows(UpdateInfo update, OnExit onExit, UpdateInstallerOptions options)
    : _update(update), _artifact(std::move(update)), _onExit(std::move(onExit)), _options(std::move(options)) {}

// The flag must be cleared before the client closes: the abort can resume fetch() and download()
// at once, and they read it before touching any member.
UpdateInstallerWindows::~UpdateInstallerWindows() {
  // A download still waiting resumes once the client closes, and ends without touching this.
  *_alive = false;
  closeClient();
}

// With prefix "App-", version 2.4.1 and build 310 this gives "App-2.4.1-310.exe"; an unusable
// version gives "App-310.exe".
QString UpdateInstallerWindows::fileNameFor(const UpdateInfo& update) {
  const QString prefix = UpdateCheck::config().installerFilePrefix;
  const QString build = QString::number(update.build);
  return prefix + (isSafeVersion(update.version) ? update.version + QLatin1Char('-') + build : build) +
         QStringLiteral(".exe");
}

// The first folder found is kept for the object's life. A failure is not stored, so the next call
// tries again, and the empty result makes targetFile() return an empty path.
QString UpdateInstallerWindows::folder() {
  if (!_folder) {
    try {
      _folder = _options.folder.isEmpty() ? configuredFolder() : _options.folder;
    } catch (...) {
      installerLog(QStringLiteral("download folder unavailable: ") + describeException(std::current_exception()));
      return {};
    }
  }
  return *_folder;
}

// Built from _update rather than _artifact, so download() and installAndExit() arrive at the same
// path even after a refresh changed the artifact. Empty means there is no usable place, and both
// refuse it.
QString UpdateInstallerWindows::targetFile() {
  const QString where = folder();
  const QString name = fileNameFor(_update);
  if (where.isEmpty() || !staysInside(where, name)) return {};
  return QDir(where).filePath(name);
}

void UpdateInstallerWindows::setReceived(qint64 count) {
  if (count == _receivedBytes) return;
  _receivedBytes = count;
  emit progressChanged();
}

// None stands for an unknown share, as when neither the manifest nor the server gives a size.
void UpdateInstallerWindows::setProgress(std::optional<double> progress) {
  if (progress == _progress) return;
  _progress = progress;
  emit progressChanged();
}

// Can be called repeatedly, since the pointers are cleared; download() calls it when a transfer
// ends and the destructor calls it again.
void UpdateInstallerWindows::closeClient() {
  if (_reply) {
    _reply->abort();
    _reply->deleteLater();
  }
  _reply = nullptr;
  // Later: an abort can resume the waiting download inside the reply's own call.
  // The manager is the application's child, so that it goes (with its
  // network thread) with the application even when no event loop runs
  // again to delete it: one left for the exit handlers tore down TLS state
  // they had already destroyed.
  if (_client) _client->deleteLater();
  _client = nullptr;
}

// The flag is set before the abort is queued, so the resumed coroutine sees a cancellation and not
// a network error. It also stops a download() that is still refreshing or checking a file, when
// there is no reply to abort.
void UpdateInstallerWindows::cancel() {
  _cancelled = true;
  if (_reply) abortLater(_reply);
}

QCoro::Task<bool> UpdateInstallerWindows::download() {
  // This copy keeps the flag readable after the object is gone. After each co_await it must be
  // tested before any member is used.
  const std::shared_ptr<bool> alive = _alive;
  if (_cancelled) co_return false;
  QCoro::Task<std::optional<UpdateInfo>> refreshing = UpdateCheck::refreshArtifact(_update);
  const std::optional<UpdateInfo> refreshed = co_await std::move(refreshing);
  if (!*alive || _cancelled) co_return false;
  // Refreshed data without an address is ignored and the artifact from the constructor stays in
  // use.
  if (refreshed && refreshed->url) _artifact = *refreshed;
  _totalBytes = _artifact.size;
  const QString path = targetFile();
  const QString name = fileNameFor(_update);
  if (path.isEmpty()) {
    installerLog(QStringLiteral("download failed: no place for ") + name + QStringLiteral(" in the download folder"));
    co_return false;
  }
  QCoro::Task<std::optional<QString>> checking = verifyFile(path, _artifact.sha256, _artifact.size);
  const std::optional<QString> problem = co_await std::move(checking);
  if (!*alive || _cancelled) co_return false;
  if (!problem) {
    // The size is set here: verifyFile() reports a problem whenever the size or the hash is
    // missing.
    setReceived(*_artifact.size);
    setProgress(1.0);
    _ready = true;
    installerLog(QStringLiteral("reusing ") + name + QStringLiteral(": checks ok"));
    co_return true;
  }
  if (*problem != kNoFile) installerLog(QStringLiteral("existing file rejected: ") + *problem);
  // Without a hash verifyArtifact() could never pass, so no request is made. A missing size alone
  // does not stop the download; the hash then decides.
  if (!_artifact.sha256) co_return false;

  bool ok = false;
  try {
    QCoro::Task<bool> fetching = fetch(path);
    ok = co_await std::move(fetching);
  } catch (...) {
    installerLog(QStringLiteral("download failed: ") + describeException(std::current_exception()));
  }
  if (!*alive) co_return false;
  closeClient();
  // Whatever did not pass its checks is removed, partial files included. fetch() has ended by now,
  // so its QFile is closed, which Windows needs before it lets the file be deleted.
  if (!_ready) QFile::remove(path);
  co_return ok && _ready;
}

// Throws a TextError for failures that download() should log, and returns false for a cancellation
// or a failure it has logged itself. The path is taken by value because a reference could dangle
// while the coroutine is suspended.
QCoro::Task<bool> UpdateInstallerWindows::fetch(QString path) {
  const std::shared_ptr<bool> alive = _alive;
  const std::optional<QUrl> url = _artifact.url ? httpsUrl(_artifact.url->toString()) : std::nullopt;
  if (!url) throw TextError(QStringLiteral("the installer address is not https"));
  _client = new QNetworkAccessManager(QCoreApplication::instance());
  // Clears a rejected or partial earlier file, since opening with NewOnly fails on a name that
  // exists.
  QFile::remove(path);
  // A new file only: an existing name (a link put there meanwhile) is never opened. The installer
  // is a program of this user's alone (where files carry modes, it must be executable to start).
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
    throw TextError(file.errorString());

  QNetworkRequest request(*url);
  request.setSslConfiguration(_options.ssl ? *_options.ssl : UpdateCheck::services().ssl);
  // Redirects are followed, but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = _client->get(request);
  // Each turn of the event loop hashes and writes at most this much.
  reply->setReadBufferSize(kBodyStep);
  _reply = reply;

  // Lives in the coroutine frame and is shared by reference with the signal handlers and the
  // timer. Status 0 means that no response arrived.
  struct Transfer {
    update_detail::Sha256Stream hash;
    qint64 count = 0;
    int status = 0;
    bool headers = false;
    bool timedOut = false;
    bool writeFailed = false;
  } transfer;
  const auto takeBody = [this, reply, &file, &transfer] {
    // Only the body of a 200 answer reaches the file, so an error page is never stored as an
    // installer.
    if (transfer.status != 200 || transfer.writeFailed) return;
    if (_cancelled) return;
    // The reply buffers at most kBodyStep, so one turn handles at most that much.
    while (reply->bytesAvailable() > 0) {
      const QByteArray chunk = reply->read(kBodyStep);
      if (chunk.isEmpty()) return;
      // A short write counts as a failure. The flag stops further writing while the queued abort
      // is still on its way.
      if (file.write(chunk) != chunk.size()) {
        transfer.writeFailed = true;
        abortLater(reply);
        return;
      }
      transfer.hash.add(chunk);
      transfer.count += chunk.size();
    }
    setReceived(transfer.count);
    // The test for at least 1 keeps the division from a zero total. With 5 MB received of 20 MB
    // the progress is 0.25.
    if (_totalBytes && *_totalBytes >= 1) setProgress(double(transfer.count) / double(*_totalBytes));
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply, &transfer] {
    transfer.headers = true;
    transfer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (transfer.status != 200) return;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    // A size from the manifest wins over the server's. A missing length header converts to 0 and
    // is ignored, which leaves the progress unset.
    if (!_totalBytes && length > 0) _totalBytes = length;
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, takeBody);
  ScopedTimer headersTimer(updateClock());
  QPointer<QNetworkReply> guard(reply);
  // Bounds only the wait for headers: once they have arrived the timer does nothing, however long
  // the body takes.
  headersTimer.start(kHeadersWithin, [guard, &transfer] {
    if (!guard || transfer.headers) return;
    transfer.timedOut = true;
    abortLater(guard);
  });
  auto waiting = qCoro(reply).waitForFinished();
  co_await std::move(waiting);
  if (!*alive) co_return false;
  headersTimer.cancel();
  // Data can still sit in the reply's buffer when it finishes; without this last read the hash and
  // the count would miss the tail.
  if (reply->isReadable()) takeBody();
  // The handlers hold references to locals of this coroutine, so they must be cut off before it
  // returns.
  QObject::disconnect(reply, nullptr, nullptr, nullptr);
  // The order of these tests matters. A cancel, a timeout and a failed write each abort the reply,
  // which then reports a generic error of its own, so the specific causes come first.
  if (_cancelled) co_return false;
  if (transfer.timedOut) throw TextError(QStringLiteral("no response headers within 30 s"));
  if (transfer.writeFailed) throw TextError(file.errorString());
  if (transfer.status == 0) throw TextError(reply->errorString());
  if (transfer.status != 200) {
    installerLog(QStringLiteral("HTTP %1").arg(transfer.status));
    co_return false;
  }
  // A 200 answer whose body broke off ends here, before its hash is compared.
  if (reply->error() != QNetworkReply::NoError) throw TextError(reply->errorString());
  const QString actual = transfer.hash.finishHex();
  // Buffered bytes may fail to reach the disk only now, so the flush must succeed before the file
  // can count as ready.
  if (!file.flush()) throw TextError(file.errorString());
  file.close();
  if (const std::optional<QString> problem = verifyArtifact(actual, _artifact.sha256, _artifact.size, transfer.count)) {
    installerLog(*problem);
    co_return false;
  }
  setProgress(1.0);
  _ready = true;
  installerLog(QStringLiteral("downloaded %1: %2 bytes, checks ok").arg(QFileInfo(path).fileName()).arg(transfer.count));
  co_return true;
}

// Runs the cheap tests first and hashes only a plain file of the right size. Returns the problem
// as text, or none when size and hash both match.
QCoro::Task<std::optional<QString>> UpdateInstallerWindows::verifyFile(QString path, std::optional<QString> sha256,
                                                                       std::optional<qint64> size) {
  if (!sha256 || !size) co_return kNoChecks;
  const QFileInfo info(path);
  // exists() is false for a link whose target is missing, so the link test sends such a link on to
  // the refusal below instead of reporting no file.
  if (!info.exists() && !info.isSymLink()) co_return kNoFile;
  if (info.isSymLink() || !info.isFile()) co_return QStringLiteral("unreadable: not a plain file");
  if (info.size() != *size) co_return QStringLiteral("size mismatch: %1 != %2").arg(info.size()).arg(*size);
  // Hashing a large file would block the event loop, so it runs on a worker thread.
  QFuture<FileDigest> hashing = QtConcurrent::run(digestOf, path);
  const FileDigest digest = co_await std::move(hashing);
  if (!digest.sha256) co_return QStringLiteral("unreadable: ") + digest.error;
  // Checks the size once more against the bytes hashed, as the file may have changed since its
  // metadata was read.
  co_return verifyArtifact(*digest.sha256, sha256, size, digest.length);
}

// A missing size is skipped, but a missing hash is itself a problem. The expected hash must
// already be lower-case, as sha256Of() delivers it, because only the actual one is lowered here.
std::optional<QString> UpdateInstallerWindows::verifyArtifact(const QString& actualSha256,
                                                              const std::optional<QString>& sha256,
                                                              const std::optional<qint64>& size, qint64 actualSize) {
  if (size && *size != actualSize) return QStringLiteral("size mismatch: %1 != %2").arg(actualSize).arg(*size);
  if (!sha256) return kNoChecks;
  const QString actual = actualSha256.toLower();
  if (actual != *sha256) return QStringLiteral("sha256 mismatch: %1 != %2").arg(actual, *sha256);
  return std::nullopt;
}

// The worker turns an exception into text and the waiting side throws it again. Empty text means
// success, so an error without a message gets a fixed one.
QCoro::Task<> UpdateInstallerWindows::launchDetached(DetachedStart start) {
  QFuture<QString> starting = QtConcurrent::run([start] {
    try {
      startDetachedProcess(start);
      return QString();
    } catch (...) {
      const QString error = describeException(std::current_exception());
      return error.isEmpty() ? QStringLiteral("the installer did not start") : error;
    }
  });
  const QString error = co_await std::move(starting);
  if (!error.isEmpty()) throw TextError(error);
}

QCoro::Task<> UpdateInstallerWindows::installAndExit() {
  QPointer self(this);
  const QString path = targetFile();
  const QString name = fileNameFor(_update);
  // The file is checked again right before it starts: what runs is what was verified.
  const std::optional<qint64> size = _artifact.size ? _artifact.size : std::optional<qint64>(_receivedBytes);
  // When the manifest gave no size, the number of bytes received stands in for it; without one
  // verifyFile() would refuse the file.
  QCoro::Task<std::optional<QString>> checking = verifyFile(path, _artifact.sha256, size);
  std::optional<QString> problem = co_await std::move(checking);
  if (!self) co_return;
  // The signature is examined only after size and hash have matched, through the replacement in
  // the options if one is set.
  if (!problem && _ready && !path.isEmpty())
    problem = _options.signatureProblem ? _options.signatureProblem(path)
                                        : installerSignatureProblem(path, UpdateCheck::config().installerPublisher);
  if (!_ready || path.isEmpty() || problem) {
    const QString why = problem ? *problem : QStringLiteral("not downloaded");
    installerLog(QStringLiteral("installer refused: ") + why);
    throw TextError(QStringLiteral("installer refused: ") + why);
  }
  installerLog(QStringLiteral("starting installer ") + name + QStringLiteral(", exiting app"));
  const DetachedStart start{path, {QStringLiteral("/SILENT"), QStringLiteral("/NORESTART"), QStringLiteral("/RELAUNCH=1")}};
  QCoro::Task<> launching = _options.launch ? _options.launch(start) : launchDetached(start);
  // A failed start throws from here, so the exit callback does not run and the app stays open.
  co_await std::move(launching);
  installerLog(QStringLiteral("installer started"));
  const OnExit onExit = _onExit;
  if (!onExit) co_return;
  QCoro::Task<> exiting = onExit();
  co_await std::move(exiting);
}

// The folder lookup is caught and logged, so a missing download folder ends the sweep without an
// exception.
QCoro::Task<> UpdateInstallerWindows::sweepStaleDownloads(std::optional<QString> keep) {
  QString where;
  try {
    where = configuredFolder();
  } catch (...) {
    installerLog(QStringLiteral("sweep failed: ") + describeException(std::current_exception()));
    co_return;
  }
  QCoro::Task<> sweeping =
      sweepStaleDownloadsIn(where, UpdateCheck::config().installerFilePrefix, std::move(keep), updateClock().now());
  co_await std::move(sweeping);
}

QCoro::Task<> UpdateInstallerWindows::sweepStaleDownloadsIn(QString folder, QString prefix, std::optional<QString> keep,
                                                            QDateTime now) {
  const QDir dir(folder);
  if (!dir.exists()) {
    installerLog(QStringLiteral("sweep failed: no folder ") + folder);
    co_return;
  }
  // A file changed 25 hours before now is swept and one changed 23 hours before stays; exactly 24
  // hours also stays.
  const QDateTime cutoff = now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(kStaleAfter).count());
  for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
    const QString name = file.fileName();
    // Only names with the installer prefix and ".exe" are candidates, which spares other files in
    // a shared folder. When keep is none, no name equals it.
    if (!name.startsWith(prefix) || !name.endsWith(QLatin1String(".exe")) || name == keep) continue;
    if (file.lastModified() >= cutoff) continue;
    // A file that can't be removed is passed over without a log line, and a later sweep meets it
    // again.
    if (QFile::remove(file.absoluteFilePath())) installerLog(QStringLiteral("swept stale ") + name);
  }
}

}  // namespace app
