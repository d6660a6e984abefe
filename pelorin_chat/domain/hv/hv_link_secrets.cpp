// The link's secret texts and files: encryption and decryption through the
// companion, the caches that let every view show plaintext without asking
// again, one request per text or file at a time, the replay of texts that
// failed for lack of the companion, the staged copies handed to it, and the
// decrypted copies, which live only in the "hv_files" folder of the
// temporary folder and never survive a restart.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "domain/hv/hv_files.h"
#include "domain/hv/hv_link_service.h"

namespace app {

namespace {

// The wait before pending texts are tried again after the companion answered "locked".
constexpr std::chrono::milliseconds kReplayRetry{3000};

// Carries the code "unavailable", so callers treat a vanished service like an absent companion.
HvIpcError serviceGone() { return HvIpcError(QStringLiteral("unavailable"), QStringLiteral("service gone")); }

// The codes that say nothing about the text itself: the same request can succeed once the
// companion runs, is unlocked and is paired. Other codes are a final answer for that text.
bool waitsForCompanion(const QString& code) {
  return code == QLatin1String("unavailable") || code == QLatin1String("locked") ||
         code == QLatin1String("not_paired");
}

// Microseconds since the epoch, never the same twice in this process.
qint64 uniqueMicros() {
  // An unlocked static: call this from the service's coroutines, not from the worker lambdas.
  static qint64 last = 0;
  const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // With last at 1000, a clock reading of 1000 gives 1001, and a clock set back to 900 then gives
  // 1002, so names built from it do not collide.
  last = std::max(now, last + 1);
  return last;
}

// Copies a file on a worker (a target already there is replaced).
QCoro::Task<> copyOnWorker(QString from, QString to) {
  // The lambda captures copies of both paths and reports failure as text; an empty text means
  // success, and the exception is raised in the awaiting coroutine.
  QFuture<QString> copying = QtConcurrent::run([from, to]() -> QString {
    // QFile::copy refuses to overwrite, so an old target must go first.
    QFile::remove(to);
    QFile source(from);
    if (!source.copy(to)) return QStringLiteral("copy ") + from + QStringLiteral(" → ") + to + QStringLiteral(": ") + source.errorString();
    return {};
  });
  const QString failure = co_await copying;
  if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
}

// Joins the request under way for the key, or starts one; the entry goes
// when the request ends (unless the service went first).
template <typename T>
using Flights = QHash<QString, std::shared_ptr<SingleFlight<T>>>;

template <typename T>
QCoro::Task<T> joinKeyed(QPointer<QObject> owner, Flights<T>* flights, QString key,
                         std::function<QCoro::Task<T>()> start) {
  // The local shared pointer keeps the flight alive even if the service and its table are
  // destroyed during the wait.
  std::shared_ptr<SingleFlight<T>> flight = flights->value(key);
  if (!flight) {
    flight = std::make_shared<SingleFlight<T>>();
    flights->insert(key, flight);
  }
  QCoro::Task<T> run = flight->run(std::move(start));
  std::optional<T> result;
  std::exception_ptr failure;
  try {
    result = co_await std::move(run);
  } catch (...) {
    failure = std::current_exception();
  }
  // The owner is tested first because the table is a member of it and dies with it. Several
  // joiners resume one after another: the first removes the entry, and the comparison stops a
  // later one from removing a newer flight started for the same key.
  if (owner && !flight->pending() && flights->value(key) == flight) flights->remove(key);
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

// Why a path the companion named was not taken: nothing there, or not a
// regular local file of the kind asked.
QString missingOrRefused(const QString& path) {
  const QFileInfo info(path);
  // The link test catches a dangling link, for which exists() is false although something is
  // there.
  return info.exists() || info.isSymLink() ? QStringLiteral("refused") : QStringLiteral("missing");
}

void removeQuietly(const QString& file) {
  if (!file.isEmpty()) QFile::remove(file);
}

}  // namespace

// --- texts ---

std::optional<HvDecryptResult> HvLinkService::cachedDecrypt(const QString& armored) const {
  // Trimmed as on insertion, so white space around a message does not cause a miss.
  const auto hit = _plaintexts.constFind(armored.trimmed());
  if (hit == _plaintexts.cend()) return std::nullopt;
  return *hit;
}

// Stores a plaintext that is already known, such as that of a text just encrypted here, with the
// sender left empty.
void HvLinkService::rememberPlaintext(const QString& armored, const QString& plaintext) {
  const QString key = armored.trimmed();
  if (key.isEmpty()) return;
  _plaintexts.insert(key, HvDecryptResult{.plaintext = plaintext, .sender = QString()});
  emit changed();
}

// Has the companion encrypt a text and remembers the plaintext under the armoured result, so that
// the sent message can be shown without a decrypt request.
QCoro::Task<QString> HvLinkService::encrypt(QString plaintext, QString recipientAddress) {
  QPointer self(this);
  QCoro::Task<HvIpcClient*> session = ensureSession();
  HvIpcClient* client = co_await std::move(session);
  if (!self) throw serviceGone();
  HvJson appInfo = HvJson::object();
  appInfo["name"] = "pelorin_chat";
  appInfo["ver"] = hvUtf8(QCoreApplication::applicationVersion());
  QCoro::Task<QString> encrypting = guard(client->encrypt(appInfo, plaintext, recipientAddress));
  QString armored = co_await std::move(encrypting);
  // If the service went during the wait, the armoured text is still returned and only the
  // remembering is skipped.
  if (self) rememberPlaintext(armored, plaintext);
  co_return armored;
}

// Answers from the cache when it can, else joins or starts the one request for this text. The
// cache is asked first, so a remembered text is returned whatever the concealed set says.
QCoro::Task<HvDecryptResult> HvLinkService::decrypt(QString armored) {
  const QString key = armored.trimmed();
  if (const auto hit = _plaintexts.constFind(key); hit != _plaintexts.cend()) co_return *hit;
  // A concealed text starts no new request, but a request already under way for it is still
  // joined.
  if (!_textFlights.contains(key) && _concealedTexts.contains(key)) {
    throw HvIpcError(QStringLiteral("unavailable"), QStringLiteral("concealed by user"));
  }
  QPointer self(this);
  // The lambda is a plain function that returns decryptOnce's task, not a coroutine itself, so its
  // captures need not outlive the call; decryptOnce takes its own copy of the key.
  QCoro::Task<HvDecryptResult> joining =
      joinKeyed<HvDecryptResult>(QPointer<QObject>(this), &_textFlights, key, [self, key]() -> QCoro::Task<HvDecryptResult> {
        if (!self) throw serviceGone();
        return self->decryptOnce(key);
      });
  HvDecryptResult result = co_await std::move(joining);
  co_return result;
}

// The single request behind decrypt. On success the plaintext is cached and the key leaves the
// pending set; on a code from waitsForCompanion the key joins that set for replayPendingDecrypts,
// and the error still reaches the caller.
QCoro::Task<HvDecryptResult> HvLinkService::decryptOnce(QString key) {
  QPointer self(this);
  std::optional<HvDecryptResult> result;
  try {
    QCoro::Task<HvIpcClient*> session = ensureSession();
    HvIpcClient* client = co_await std::move(session);
    if (!self) throw serviceGone();
    QCoro::Task<HvDecryptResult> decrypting = guard(client->decrypt(key));
    result = co_await std::move(decrypting);
  } catch (const HvIpcError& e) {
    if (self && waitsForCompanion(e.code())) _pendingDecrypts.insert(key);
    throw;
  }
  // The caller gets the plaintext even when the service is gone; only the caches and the signal
  // are skipped.
  if (!self) co_return std::move(*result);
  // The cache is filled before the signal, so a view that repaints on changed() finds the text
  // through cachedDecrypt.
  _plaintexts.insert(key, *result);
  _pendingDecrypts.remove(key);
  emit changed();
  co_return std::move(*result);
}

// Tries the pending texts one by one through decrypt, which removes a key once its request
// succeeds. How it goes on after a failure depends on the code: stop, retry later, or drop the
// text.
QCoro::Task<> HvLinkService::replayPendingDecrypts() {
  if (_pendingDecrypts.isEmpty()) co_return;
  // A snapshot, because decryptOnce inserts into and removes from the set while this loop waits.
  const QStringList texts = _pendingDecrypts.values();
  log(QStringLiteral("replay decrypt: ") + QString::number(texts.size()) + QStringLiteral(" envelope(s)"));
  QPointer self(this);
  for (const QString& text : texts) {
    try {
      QCoro::Task<HvDecryptResult> decrypting = decrypt(text);
      co_await std::move(decrypting);
    } catch (const HvIpcError& e) {
      if (!self) co_return;
      // Without the companion the remaining texts would fail as well; they stay pending for a
      // later replay.
      if (e.code() == QLatin1String("unavailable")) co_return;
      // "locked" also stops the pass, but a timer is set, and the texts not reached remain in the
      // set.
      if (e.code() == QLatin1String("locked")) {
        scheduleReplayRetry();
        co_return;
      }
      // Any other code drops this text alone, so that one failing text does not hold up the rest.
      _pendingDecrypts.remove(text);
      continue;
    } catch (...) {
      if (self) log(QStringLiteral("replay decrypt stop: ") + describeException(std::current_exception()));
      co_return;
    }
    if (!self) co_return;
  }
}

void HvLinkService::scheduleReplayRetry() {
  // At most one retry is scheduled at a time, and none after disposal; a timer id of 0 means no
  // timer.
  if (_replayTimer || _disposed) return;
  _replayTimer = _setup.clock->startTimer(kReplayRetry, [this] {
    // Cleared before the replay starts, else a replay that meets "locked" again could not schedule
    // the next retry.
    _replayTimer = 0;
    // Without a connected client the retry is let go and the texts stay pending.
    if (_client && _client->connected()) fireAndForget(replayPendingDecrypts(), QStringLiteral("HV replay decrypt"));
  });
}

// Forgets the plaintexts but keeps their keys as pending, so a later replay can ask for them
// again. The keys must be copied before the clear.
void HvLinkService::moveTextsToPending() {
  for (auto it = _plaintexts.cbegin(); it != _plaintexts.cend(); ++it) _pendingDecrypts.insert(it.key());
  _plaintexts.clear();
}

// --- files ---

QString HvLinkService::decryptedBase() const {
  // Empty when no temporary folder is set up; callers must test for that, because a path built on
  // an empty folder would be relative.
  return _setup.tempDir.isEmpty() ? QString() : QDir(_setup.tempDir).filePath(QStringLiteral("hv_files"));
}

// A set-up hook may choose another folder for new copies; dropFiles still deletes only below
// decryptedBase().
QString HvLinkService::decryptedDir() const { return _setup.decryptedDir ? _setup.decryptedDir() : decryptedBase(); }

std::optional<HvDecryptedFile> HvLinkService::cachedFileDecrypt(const QString& uploadId) const {
  // A text that is not a number converts to 0, and decryptFileOnce stores only ids above 0, so
  // such an id finds nothing.
  const auto hit = _decryptedFiles.constFind(uploadId.toLongLong());
  if (hit == _decryptedFiles.cend()) return std::nullopt;
  return *hit;
}

bool HvLinkService::isFileConcealed(const QString& uploadId) const {
  return _concealedFiles.contains(uploadId.toLongLong());
}

// Copies a file into the exchange folder and returns the copy's path; the caller must delete it.
// The copy's name shows only the extension: "report.pdf" becomes something like
// "in_1700000000000000.pdf".
QCoro::Task<QString> HvLinkService::stageForHv(QString safeName, QString source) {
  const QString folder = _setup.exchangeDir;
  // The copy may be plaintext, so nothing is written unless the folder could be restricted to its
  // owner.
  if (folder.isEmpty() || !hvMakeUserOnlyFolder(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
  const QString staged = QDir(folder).filePath(QStringLiteral("in_") + QString::number(uniqueMicros()) +
                                               hvStagingExtension(safeName));
  QCoro::Task<> copying = copyOnWorker(source, staged);
  co_await std::move(copying);
  co_return staged;
}

// Each upload gets a fresh folder, so the file can carry exactly the upload name without meeting
// another upload of the same name. uploadName must already be a safe base name.
QCoro::Task<QString> HvLinkService::stageUpload(QString container, QString uploadName) {
  if (_setup.tempDir.isEmpty()) throw std::runtime_error("no temporary folder");
  const QString folder =
      QDir(_setup.tempDir).filePath(QStringLiteral("hv_up_") + QString::number(uniqueMicros()));
  if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
  const QString staged = QDir(folder).filePath(uploadName);
  QCoro::Task<> copying = copyOnWorker(container, staged);
  co_await std::move(copying);
  co_return staged;
}

// Stages the plaintext, has the companion encrypt it, checks the container it names and copies
// that to an upload folder. The service is tested after each wait, and every outcome past staging
// runs through the removal of the staged copy.
QCoro::Task<HvEncryptedFile> HvLinkService::encryptFile(QString name, std::optional<QString> note, QString path,
                                                        QString recipient) {
  QPointer self(this);
  const QString safe = hvSafeHvfBasename(name);
  QCoro::Task<QString> staging = stageForHv(safe, path);
  const QString staged = co_await std::move(staging);
  std::optional<HvEncryptedFile> result;
  // The error is held back instead of leaving the try block, so that the staged copy is removed on
  // success and on failure; it is thrown again afterwards.
  std::exception_ptr failure;
  try {
    if (!self) throw serviceGone();
    log(QStringLiteral("encryptFile → IPC recipient=") + recipient + QStringLiteral(" staged=") + staged +
        QStringLiteral(" headerName=") + name);
    // The session is opened after staging, so a link failure also passes through the clean-up
    // below.
    QCoro::Task<HvIpcClient*> session = ensureSession();
    HvIpcClient* client = co_await std::move(session);
    if (!self) throw serviceGone();
    QCoro::Task<HvEncryptFileResult> asking = guard(client->encryptFile(name, note, staged, recipient));
    const HvEncryptFileResult answer = co_await std::move(asking);
    if (!self) throw serviceGone();
    log(QStringLiteral("encryptFile ← IPC path=") + answer.path + QStringLiteral(" name=") + answer.name);
    // The answer is a path from another process: it must resolve to a real container before it is
    // copied for upload.
    const std::optional<QString> container = hvAcceptedPeerFile(answer.path, HvPeerFileKind::container);
    if (!container) {
      throw HvIpcError(QStringLiteral("internal"), QStringLiteral("encryptFile: container ") + missingOrRefused(answer.path) +
                                                       QStringLiteral(" at ") + answer.path);
    }
    const QString uploadName = hvUploadName(answer.name, answer.path);
    const QString wanted = answer.name.trimmed();
    // Only logged: the upload goes on under the name hvUploadName chose, for instance when the
    // companion's name lacks the container's extension.
    if (!wanted.isEmpty() && uploadName != wanted) {
      const auto q = [](const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
      log(QStringLiteral("encryptFile name mismatch ipc=") + q(wanted) + QStringLiteral(" path=") +
          q(QFileInfo(answer.path).fileName()) + QStringLiteral(" → upload=") + q(uploadName));
    }
    QCoro::Task<QString> uploading = stageUpload(*container, uploadName);
    const QString upload = co_await std::move(uploading);
    if (self) log(QStringLiteral("encryptFile ok → ") + upload + QStringLiteral(" name=") + uploadName);
    result = HvEncryptedFile{.uploadName = uploadName, .path = upload};
  } catch (...) {
    failure = std::current_exception();
  }
  // The plaintext copy never stays in the exchange folder.
  removeQuietly(staged);
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

// Returns the remembered copy for a known upload, else joins or starts the one request for this id
// and path. An id that is 0, negative or not a number is decrypted without being remembered.
QCoro::Task<HvDecryptedFile> HvLinkService::decryptFile(QString path, QString uploadId) {
  const qint64 id = uploadId.toLongLong();
  const QString trimmed = path.trimmed();
  // Id 42 with "/a/x.hvf" gives "42|/a/x.hvf"; files without an id all share 0, and the path keeps
  // their requests apart.
  const QString key = QString::number(id) + QLatin1Char('|') + trimmed;
  if (id > 0) {
    // Asking for the file again lifts its concealment, and does so before the cache can answer.
    _concealedFiles.remove(id);
    if (const auto hit = _decryptedFiles.constFind(id); hit != _decryptedFiles.cend()) co_return *hit;
  }
  QPointer self(this);
  QCoro::Task<HvDecryptedFile> joining =
      joinKeyed<HvDecryptedFile>(QPointer<QObject>(this), &_fileFlights, key, [self, trimmed, id]() -> QCoro::Task<HvDecryptedFile> {
        if (!self) throw serviceGone();
        return self->decryptFileOnce(trimmed, id);
      });
  HvDecryptedFile result = co_await std::move(joining);
  co_return result;
}

// Stages the container, has the companion decrypt it, then copies the plaintext it names into the
// decrypted folder and records that copy. As in encryptFile, an error is held back until the
// staged copy is removed.
QCoro::Task<HvDecryptedFile> HvLinkService::decryptFileOnce(QString path, qint64 uploadId) {
  QPointer self(this);
  // An invalid future means that no purge was started, so there is nothing to wait for.
  if (!_startPurgeDone && _startFolderPurge.isValid()) {
    // The start-up purge would delete a copy made meanwhile.
    QFuture<void> purging = _startFolderPurge;
    co_await purging;
    if (!self) throw serviceGone();
  }
  // The fixed name gives the staged copy the ending ".hvf" whatever the source file is called.
  QCoro::Task<QString> staging = stageForHv(QStringLiteral("in.hvf"), path);
  const QString staged = co_await std::move(staging);
  std::optional<HvDecryptedFile> result;
  std::exception_ptr failure;
  try {
    if (!self) throw serviceGone();
    QCoro::Task<HvIpcClient*> session = ensureSession();
    HvIpcClient* client = co_await std::move(session);
    if (!self) throw serviceGone();
    QCoro::Task<HvDecryptFileResult> asking = guard(client->decryptFile(staged));
    const HvDecryptFileResult answer = co_await std::move(asking);
    if (!self) throw serviceGone();
    // Checked as a plain file: real, local and not a link, but with no demand on its ending or
    // first bytes.
    const std::optional<QString> plain = hvAcceptedPeerFile(answer.path, HvPeerFileKind::plain);
    if (!plain) {
      throw HvIpcError(QStringLiteral("internal"), QStringLiteral("decryptFile: plaintext ") + missingOrRefused(answer.path) +
                                                       QStringLiteral(" at ") + answer.path);
    }
    const QString name = hvSafeHvfBasename(answer.name);
    const QString folder = decryptedDir();
    // The base is restricted first, so that a folder chosen below it also has an owner-only
    // parent; its result is not needed, as the folder itself is tested next.
    if (!decryptedBase().isEmpty()) hvMakeUserOnlyFolder(decryptedBase());
    if (folder.isEmpty() || !hvMakeUserOnlyFolder(folder)) {
      throw std::runtime_error("cannot create the decrypted files' folder " + folder.toStdString());
    }
    // Upload 42 gives "u42-report.pdf", a stable name that a repeated decrypt replaces; without an
    // id the time-based "t" prefix makes each copy new.
    const QString prefix = uploadId > 0 ? QStringLiteral("u") + QString::number(uploadId)
                                        : QStringLiteral("t") + QString::number(uniqueMicros());
    const QString copy = QDir(folder).filePath(prefix + QLatin1Char('-') + name);
    QCoro::Task<> copying = copyOnWorker(*plain, copy);
    co_await std::move(copying);
    // The companion's size is used when it is at least 1, else the copy is measured; an answer of
    // 0 for a 2048-byte copy gives 2048.
    const HvDecryptedFile record{.path = copy,
                                 .name = name,
                                 .contentType = hvContentTypeForName(name),
                                 .size = answer.size >= 1 ? answer.size : QFileInfo(copy).size()};
    if (self) {
      // Recorded only after the copy is complete, so cachedFileDecrypt does not point to a
      // half-written file.
      if (uploadId > 0) _decryptedFiles.insert(uploadId, record);
      log(QStringLiteral("decryptFile ok uploadId=") + QString::number(uploadId) + QStringLiteral(" name=") + name +
          QStringLiteral(" size=") + QString::number(record.size));
      emit changed();
    }
    result = record;
  } catch (...) {
    failure = std::current_exception();
  }
  removeQuietly(staged);
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

void HvLinkService::dropFileDecryptCache(const QString& reason) { dropFiles(true, reason); }

void HvLinkService::dropFiles(bool notify, const QString& reason) {
  // The trailing slash limits the match to files inside the folder: "/tmp/hv_files2/a" does not
  // start with "/tmp/hv_files/".
  const QString base = decryptedBase().isEmpty() ? QString() : QFileInfo(decryptedBase()).absoluteFilePath() + QLatin1Char('/');
  for (const HvDecryptedFile& file : std::as_const(_decryptedFiles)) {
    // A copy outside the base folder is forgotten but not deleted.
    if (!base.isEmpty() && QFileInfo(file.path).absoluteFilePath().startsWith(base)) removeQuietly(file.path);
  }
  _decryptedFiles.clear();
  log(QStringLiteral("file decrypt cache dropped: ") + reason);
  if (notify) emit changed();
}

// Clears plaintext left on disk, first the folders on a worker, then through the optional
// purgePlaintextTwins hook. Failures are logged and do not stop the start.
QCoro::Task<> HvLinkService::purgeDecryptedFilesOnStart() {
  QPointer self(this);
  // Either entry may be empty when its folder is not set up; the worker skips empty and missing
  // ones.
  const QStringList folders{decryptedBase(), _setup.supportDir.isEmpty()
                                                 ? QString()
                                                 : QDir(_setup.supportDir).filePath(QStringLiteral("hv_files"))};
  const QString exchange = _setup.exchangeDir;
  const QString temp = _setup.tempDir;
  // Plaintext left by an earlier run: decrypted copies, the staged copies of
  // the exchange folder ("in_*") and the upload staging folders ("hv_up_*").
  QFuture<QStringList> work = QtConcurrent::run([folders, exchange, temp] {
    QStringList failed;
    QStringList dirs = folders;
    // An empty path makes QDir mean the current directory, hence the test before listing.
    for (const QString& up : temp.isEmpty() ? QStringList() : QDir(temp).entryList({QStringLiteral("hv_up_*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
      dirs << QDir(temp).filePath(up);
    }
    for (const QString& dir : std::as_const(dirs)) {
      if (dir.isEmpty() || !QFileInfo::exists(dir)) continue;
      if (!QDir(dir).removeRecursively()) failed << dir;
    }
    // The same rule guards the exchange folder: without this return, "in_*" files of the working
    // directory would be deleted.
    if (exchange.isEmpty()) return failed;
    // Only the staged files go; the folder and anything else in it stay.
    for (const QString& in : QDir(exchange).entryList({QStringLiteral("in_*")}, QDir::Files | QDir::Hidden)) {
      QFile::remove(QDir(exchange).filePath(in));
    }
    return failed;
  });
  // Stored before the first wait, so that a decryptFileOnce started meanwhile can find the running
  // purge and wait for it.
  _startFolderPurge = QFuture<void>(work);
  const QStringList failed = co_await work;
  if (!self) co_return;
  for (const QString& dir : failed) log(QStringLiteral("cleanup dir failed ") + dir + QStringLiteral(": not all removed"));
  if (_setup.purgePlaintextTwins) {
    try {
      QCoro::Task<> twins = _setup.purgePlaintextTwins();
      co_await std::move(twins);
    } catch (...) {
      if (self) log(QStringLiteral("plaintext twins purge failed: ") + describeException(std::current_exception()));
    }
  }
  // Set only after the hook has ended too, while decryptFileOnce waits for the folder purge alone;
  // once that future has finished, waiting on it costs nothing.
  if (self) _startPurgeDone = true;
}

}  // namespace app
