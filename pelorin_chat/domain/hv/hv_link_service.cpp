/*
 * Keeps one authenticated pipe session to a companion process and remembers the pairing token that
 * opens it. The token is read from secure storage once at start, and openings then run through
 * ensurePushConnection() and ensureSession() to openSession(), which connects, says hello and
 * hands the client to adoptClient(). When that client's event stream ends, the service goes
 * offline, starts a delayed reconnect and watches the start marker's folder for the companion's
 * return. Pairing and session openings end in the same adoption step, while probes and window
 * requests may use a short-lived client of their own. Coroutines can outlive the service, so those
 * that go back to its members after a suspension hold a QPointer and test it first.
 */
#include "domain/hv/hv_link_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/limited_json.h"
#include "app_log_kit/app_log.h"
#include "hv_ipc/endpoint.h"
#include "hv_ipc/pipe_io.h"
#include "utils/storage/secure_storage.h"

namespace app {

namespace {

// Each failed attempt in confirmLinkAfterLaunch() is followed by a one-second pause, the last one
// included, so a full run waits 30 x 1 s plus the time the attempts themselves take.
constexpr int kConfirmAttempts = 30;
constexpr std::chrono::milliseconds kConfirmPause{1000};
constexpr std::chrono::milliseconds kReconnectDelay{2000};
constexpr std::chrono::milliseconds kUnlinkLimit{10000};

// The code matters more than the text: connectRaw() turns "unavailable" from a connection attempt
// into the offline state, and confirmLinkAfterLaunch() retries on it while other codes end its
// loop.
HvIpcError unavailable(const QString& message) { return HvIpcError(QStringLiteral("unavailable"), message); }

// Closes a client that nobody uses any more; the frame owns it until its
// close has ended.
QCoro::Task<> closeAndRelease(std::unique_ptr<HvIpcClient> client) {
  if (!client) co_return;
  QCoro::Task<> closing = client->close();
  co_await std::move(closing);
}

// Starts closing the client from the event loop, so that it is never
// destroyed inside one of its own signals.
void releaseLater(std::unique_ptr<HvIpcClient> client) {
  if (!client) return;
  // Ownership passes through a raw pointer between here and the queued call, which wraps it again
  // at once. The close therefore begins only when the application's event loop next runs.
  HvIpcClient* raw = client.release();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [raw] { fireAndForget(closeAndRelease(std::unique_ptr<HvIpcClient>(raw)), QStringLiteral("HV close client")); },
      Qt::QueuedConnection);
}

// The unlink request of the session, or its time-out, whichever ends first.
struct UnlinkRace {
  bool done = false;
  std::optional<QString> failure;
  std::coroutine_handle<> waiter;
  // Both the reply and the timer call this, and the first one wins. With no waiter yet, setting
  // done is enough, because await_ready() then skips the suspension. The handle is taken out
  // before use, so it is resumed once at most, and the resumption is queued so that unlink() does
  // not continue inside the timer callback or inside sendUnlink().
  void finish() {
    if (done) return;
    done = true;
    if (std::coroutine_handle<> handle = std::exchange(waiter, {})) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
  }
};

// Awaitable for the end of the race. It has room for one waiter, and its shared pointer keeps the
// race alive while that waiter is suspended.
struct UnlinkRaceEnd {
  std::shared_ptr<UnlinkRace> race;
  bool await_ready() const noexcept { return race->done; }
  void await_suspend(std::coroutine_handle<> handle) { race->waiter = handle; }
  void await_resume() const noexcept {}
};

// Runs detached from unlink(), which may stop waiting first. The shared race lets a late answer
// still land in a living object.
QCoro::Task<> sendUnlink(HvIpcClient* client, std::shared_ptr<UnlinkRace> race) {
  std::optional<QString> failure;
  try {
    QCoro::Task<HvJson> call = client->unlink();
    co_await std::move(call);
  } catch (const HvIpcError& e) {
    failure = e.toString();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // After a time-out the recorded reason stays "timed out"; a later error of the call is dropped.
  if (!race->done) race->failure = failure;
  race->finish();
}

// The arguments are taken by value because the caller does not wait for the write. Errors end here
// in the log, and the avatar already held in memory stays in use.
QCoro::Task<> writeAvatarFile(QString file, QByteArray bytes) {
  try {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QCoro::Task<> writing = AtomicFileWriter::shared().write(file, bytes);
    co_await std::move(writing);
    appLog(LogLabel::app, QStringLiteral("HV avatar saved: ") + QString::number(bytes.size()) + QStringLiteral("B"));
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("HV avatar save"), std::current_exception());
  }
}

// The same path on both sides, links and "." resolved; empty when missing.
QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

// Storage and clock are kept as plain pointers, so both objects must outlive the service, whose
// destructor still cancels timers on the clock. The application name, icon and connection limit
// are not set here and keep what the type gives them.
HvLinkSetup HvLinkSetup::standard(SecureStorage& storage, Clock& clock, const QString& supportDir) {
  HvLinkSetup setup;
  setup.storage = &storage;
  setup.clock = &clock;
  setup.pipeAddress = HvIpcEndpoint::pipeAddress();
  setup.statusFile = QString::fromStdString(HvIpcEndpoint::statusFilePath());
  setup.startMarker = QString::fromStdString(HvIpcEndpoint::startMarkerPath());
  setup.avatarFile = QDir(supportDir).filePath(QStringLiteral("hv_app_avatar.bin"));
  setup.exchangeDir = QString::fromStdString(HvIpcEndpoint::exchangeDirPath());
  setup.supportDir = supportDir;
  return setup;
}

// The constructor does not wait for either task. Code that needs the stored token soon after start
// goes through readToken(), which joins the warm-up begun here.
HvLinkService::HvLinkService(HvLinkSetup setup, QObject* parent) : HvService(parent), _setup(std::move(setup)) {
  fireAndForget(purgeDecryptedFilesOnStart(), QStringLiteral("HV start-up purge"));
  fireAndForget(joinTokenWarmUp(), QStringLiteral("HV token warm-up"));
}

QCoro::Task<> HvLinkService::joinTokenWarmUp() {
  QPointer self(this);
  // A local copy of the shared pointer keeps the flight object alive if the service is destroyed
  // while this coroutine waits. ensureSession() and probePresence() do the same.
  std::shared_ptr<SingleFlight<bool>> warm = _warmFlight;
  QCoro::Task<bool> flight = warm->run([self]() -> QCoro::Task<bool> {
    if (!self) throw unavailable(QStringLiteral("service gone"));
    return self->warmToken();
  });
  co_await std::move(flight);
}

// The timer callbacks capture this, so pending ones must be cancelled before the members go. A
// destructor cannot await, which is why closing the client is left to the event loop.
HvLinkService::~HvLinkService() {
  stopChannelWatch();
  if (_reconnectTimer) _setup.clock->cancelTimer(std::exchange(_reconnectTimer, 0));
  if (_replayTimer) _setup.clock->cancelTimer(std::exchange(_replayTimer, 0));
  releaseLater(std::move(_client));
}

void HvLinkService::log(const QString& text) const {
  appLog(LogLabel::app, text);
  qDebug().noquote() << "[HV]" << text;
}

bool HvLinkService::pipePresent() const { return hvPipePresent(_setup.pipeAddress); }

// A present pipe is enough here, so this can be true for a companion that has not been paired.
bool HvLinkService::isRunning() const { return (_client && _client->connected()) || pipePresent(); }

// Any one sign will do: a token counts even while the companion is not running, and the status
// file counts as last seen by runProbe().
bool HvLinkService::isPresentOnDevice() const { return linked() || pipePresent() || _presentByStatusFile; }

// Stricter than isRunning(): _client is filled by adoptClient(), which is reached only after a
// hello that reported paired.
bool HvLinkService::hasVerifiedPeer() const { return _client && _client->connected(); }

// Tells "no usable status file" (empty) from "file present, no identity" (false). For example,
// {"identity": false} gives false, while {"identity": "yes"}, a missing key or a missing file give
// an empty result.
std::optional<bool> HvLinkService::statusMarker() const {
  QFile file(_setup.statusFile);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // At most 65536 bytes are read. A longer object is cut off there, fails to parse and counts as
  // no marker.
  const std::optional<HvJson> json = parseLimitedJson(file.read(64 * 1024).toStdString());
  if (!json || !json->is_object()) return std::nullopt;
  const auto identity = json->find("identity");
  if (identity == json->end() || !identity->is_boolean()) return std::nullopt;
  return identity->get<bool>();
}

// --- the token ---

QCoro::Task<bool> HvLinkService::warmToken() {
  QPointer self(this);
  std::optional<QString> token;
  try {
    QCoro::Task<std::optional<QString>> reading = _setup.storage->read(kTokenKey);
    token = co_await std::move(reading);
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("HV token read"), std::current_exception());
  }
  if (!self) co_return false;
  // saveToken() or forgetToken() may have run while the read was suspended. They set the flag
  // themselves, so their newer value stands and the stored one read here is dropped. A failed read
  // also counts as warmed, with no token.
  if (!_tokenWarmed) {
    _token = token;
    _tokenWarmed = true;
  }
  emit changed();
  if (linked()) {
    warmHvAvatar();
    // The flag must be set before this call: ensurePushConnection() uses readToken(), which would
    // otherwise join the very warm-up that is still running here.
    fireAndForget(ensurePushConnection(), QStringLiteral("HV ensurePushConnection"));
  }
  co_return true;
}

QCoro::Task<std::optional<QString>> HvLinkService::readToken() {
  QPointer self(this);
  if (!_tokenWarmed) {
    // Joins the one warm-up read.
    QCoro::Task<> warming = joinTokenWarmUp();
    co_await std::move(warming);
    if (!self) co_return std::nullopt;
  }
  std::optional<QString> token = _token;
  co_return token;
}

// Memory is updated before the write, so other code sees the new token while storage is still
// busy. A storage error goes on to the caller; in openSession() and pair() it makes the opening
// fail, though the token stays in memory.
QCoro::Task<> HvLinkService::saveToken(QString token) {
  _token = token;
  _tokenWarmed = true;
  QPointer self(this);
  QCoro::Task<> writing = _setup.storage->write(kTokenKey, token);
  co_await std::move(writing);
  if (self) emit changed();
}

// Marking the token as warmed keeps a start-up read still in progress from bringing the old value
// back. A failed delete is only logged, so unlink() can go on to close the client.
QCoro::Task<> HvLinkService::forgetToken() {
  _token.reset();
  _tokenWarmed = true;
  QPointer self(this);
  try {
    QCoro::Task<> removing = _setup.storage->remove(kTokenKey);
    co_await std::move(removing);
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("HV token delete"), std::current_exception());
  }
  if (self) emit changed();
}

// Does not return normally: once the token is forgotten it throws "not_paired". openSession()
// relies on this, since the code after its calls must not run with a rejected token.
QCoro::Task<> HvLinkService::onTokenRejected() {
  QCoro::Task<> forgetting = forgetToken();
  co_await std::move(forgetting);
  throw HvIpcError(QStringLiteral("not_paired"), QStringLiteral("token rejected"));
}

// --- sessions ---

QCoro::Task<> HvLinkService::ensurePushConnection() {
  QPointer self(this);
  QCoro::Task<std::optional<QString>> reading = readToken();
  const std::optional<QString> token = co_await std::move(reading);
  if (!self) co_return;
  // An empty string counts as no token, as it does in openSession().
  if (!token || token->isEmpty()) {
    appLog(LogLabel::app, QStringLiteral("HV ensurePushConnection skip: not linked"));
    co_return;
  }
  if (_client && _client->connected()) {
    appLog(LogLabel::app, QStringLiteral("HV ensurePushConnection: already connected"));
    co_return;
  }
  // Failures end in the log because timers and watch events have no use for an exception. Callers
  // that need the outcome look at _client afterwards, as onChannelSignal() does.
  try {
    QCoro::Task<HvIpcClient*> session = ensureSession();
    co_await std::move(session);
    appLog(LogLabel::app, QStringLiteral("HV ensurePushConnection: connected"));
  } catch (...) {
    appLog(LogLabel::app, QStringLiteral("HV ensurePushConnection failed: ") + describeException(std::current_exception()));
  }
}

QCoro::Task<> HvLinkService::revalidate() {
  QCoro::Task<> ensuring = ensurePushConnection();
  co_await std::move(ensuring);
}

// Callers that arrive while a session is being opened share that one opening and its result or
// error. The returned pointer is borrowed: _client owns the object, and a lost connection or
// closeClient() ends its use.
QCoro::Task<HvIpcClient*> HvLinkService::ensureSession() {
  if (_client && _client->connected()) co_return _client.get();
  QPointer self(this);
  std::shared_ptr<SingleFlight<HvIpcClient*>> sessions = _sessionFlight;
  QCoro::Task<HvIpcClient*> flight = sessions->run([self]() -> QCoro::Task<HvIpcClient*> {
    if (!self) throw unavailable(QStringLiteral("service gone"));
    return self->openSession();
  });
  HvIpcClient* client = co_await std::move(flight);
  co_return client;
}

// Ends the present session before it connects, so a failed attempt leaves the service without a
// client. The new client is not adopted here: the caller owns it and must either adopt it or close
// it.
QCoro::Task<std::unique_ptr<HvIpcClient>> HvLinkService::connectRaw() {
  QPointer self(this);
  QCoro::Task<> closing = closeClient();
  co_await std::move(closing);
  if (!self) throw unavailable(QStringLiteral("service gone"));
  std::unique_ptr<HvIpcClient> client;
  try {
    QCoro::Task<std::unique_ptr<HvIpcClient>> connecting = HvIpcClient::connect(_setup.pipeAddress, _setup.connectLimit);
    client = co_await std::move(connecting);
  } catch (const HvIpcError& e) {
    // Only "unavailable" means offline here; other error codes leave the state as it was and just
    // pass through.
    if (self && e.code() == QLatin1String("unavailable")) setOffline(true);
    throw;
  }
  if (!self) throw unavailable(QStringLiteral("service gone"));
  // Reaching the pipe already clears the offline state, before hello has shown whether the token
  // is accepted.
  setOffline(false);
  co_return client;
}

QCoro::Task<HvIpcClient*> HvLinkService::openSession() {
  QPointer self(this);
  // Works on a copy, since _token can change during the waits below.
  const std::optional<QString> token = _token;
  if (!token || token->isEmpty()) throw HvIpcError(QStringLiteral("not_paired"), QStringLiteral("no pairing token"));
  QCoro::Task<std::unique_ptr<HvIpcClient>> connecting = connectRaw();
  std::unique_ptr<HvIpcClient> client = co_await std::move(connecting);
  // C++ does not allow co_await inside a catch block, so the error is stored and the client is
  // closed after the try statement. pair(), showWindow() and runProbe() use the same form.
  std::exception_ptr failure;
  bool badRequest = false;
  try {
    if (!self) throw unavailable(QStringLiteral("service gone"));
    QCoro::Task<std::optional<QString>> avatarPrep = appAvatarBase64();
    const std::optional<QString> avatar = co_await std::move(avatarPrep);
    if (!self) throw unavailable(QStringLiteral("service gone"));
    QCoro::Task<HvHelloResult> greeting = client->hello(_setup.appName, *token, std::nullopt, avatar);
    HvHelloResult hello = co_await std::move(greeting);
    if (!self) throw unavailable(QStringLiteral("service gone"));
    if (hello.avatarError) log(QStringLiteral("hello avatarError=") + *hello.avatarError);
    if (!hello.paired) {
      QCoro::Task<> rejecting = onTokenRejected();
      co_await std::move(rejecting);
    }
    // The companion may hand out a new token in its answer. If it repeats the one already held,
    // nothing is written.
    if (hello.token && hello.token != _token) {
      QCoro::Task<> saving = saveToken(*hello.token);
      co_await std::move(saving);
      if (!self) throw unavailable(QStringLiteral("service gone"));
    }
    QCoro::Task<> meta = saveHelloMeta(*client, std::move(hello));
    co_await std::move(meta);
  } catch (const HvIpcError& e) {
    // A hello refused as "bad_request" is treated like a rejected token: it is forgotten below,
    // and the caller gets "not_paired" instead of the original code.
    badRequest = e.code() == QLatin1String("bad_request");
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    QCoro::Task<> closing = closeAndRelease(std::move(client));
    co_await std::move(closing);
    // onTokenRejected() throws, so the rethrow below is reached for the other errors, or when the
    // service has gone.
    if (badRequest && self) {
      QCoro::Task<> rejecting = onTokenRejected();
      co_await std::move(rejecting);
    }
    std::rethrow_exception(failure);
  }
  if (!self) throw unavailable(QStringLiteral("service gone"));
  // Taken before the move, which leaves the local pointer empty.
  HvIpcClient* adopted = client.get();
  adoptClient(std::move(client));
  co_return adopted;
}

void HvLinkService::adoptClient(std::unique_ptr<HvIpcClient> client) {
  // A pairing that opened meanwhile may have been adopted: the later one wins.
  releaseLater(std::move(_client));
  _client = std::move(client);
  // With a client in place the marker has nothing left to announce; setOffline() starts a new
  // watch when the connection is lost.
  stopChannelWatch();
  HvIpcClient* raw = _client.get();
  // Comparing with raw drops events of a client that has been replaced in the meantime.
  connect(raw, &HvIpcClient::eventReceived, this, [this, raw](const HvIpcEvent& event) {
    if (_client.get() == raw) onClientEvent(raw, event);
  });
  connect(raw, &HvIpcClient::eventsClosed, this, [this, raw] { onClientEventsClosed(raw); });
  emit changed();
  // Texts that failed for lack of the companion are decrypted again, after
  // the opening that adopted this client has ended.
  QMetaObject::invokeMethod(
      this, [this] { fireAndForget(replayPendingDecrypts(), QStringLiteral("HV replay decrypt")); },
      Qt::QueuedConnection);
}

QCoro::Task<> HvLinkService::closeClient() {
  // Taken out before the first suspension, so other code sees no client while this one is still
  // closing.
  std::unique_ptr<HvIpcClient> client = std::move(_client);
  if (!client) co_return;
  // Without this, the end of the event stream caused by our own close could be handled as a lost
  // connection and start a reconnect.
  QObject::disconnect(client.get(), nullptr, this, nullptr);
  QCoro::Task<> closing = closeAndRelease(std::move(client));
  co_await std::move(closing);
}

void HvLinkService::onClientEventsClosed(HvIpcClient* client) {
  // A client that was replaced or is being closed on purpose must not put the service offline.
  if (_client.get() != client) return;
  // The lost client is closed too: its handle and workers go with it.
  std::unique_ptr<HvIpcClient> lost = std::move(_client);
  QObject::disconnect(lost.get(), nullptr, this, nullptr);
  releaseLater(std::move(lost));
  log(QStringLiteral("connection lost"));
  // _client is already empty at this point, which matters because going offline may start a new
  // connection attempt straight away through the channel watch.
  setOffline(true);
  // The timer covers a short break with one attempt after two seconds; a companion that returns
  // later is noticed by the watch.
  schedulePushReconnect();
  emit changed();
}

// Repeating the same value does nothing, so a series of failed connections moves the texts and
// drops the files once, not at each failure.
void HvLinkService::setOffline(bool value) {
  if (_offline == value) return;
  _offline = value;
  if (value) {
    // Done before changed() is emitted, so listeners already find the offline state of texts and
    // files.
    moveTextsToPending();
    dropFiles(false, QStringLiteral("offline"));
  }
  // Announced before the watch starts: the watch may find the companion's
  // pipe at once and connect again before this returns.
  emit changed();
  if (value) watchChannelAppear();
}

void HvLinkService::schedulePushReconnect() {
  // A non-zero id means an attempt is already scheduled, and several losses in a row share it.
  if (_reconnectTimer || !linked() || _disposed) return;
  _reconnectTimer = _setup.clock->startTimer(kReconnectDelay, [this] {
    // Cleared first, so a loss during the attempt below can schedule the next one.
    _reconnectTimer = 0;
    // Both conditions are tested again because two seconds have passed: the watch may have
    // connected already, or the token may have been forgotten.
    if (linked() && !(_client && _client->connected())) {
      fireAndForget(ensurePushConnection(), QStringLiteral("HV reconnect"));
    }
  });
}

// --- the start marker's watch ---

void HvLinkService::watchChannelAppear() {
  // Without a token there is no session to restore, so nothing is watched. A non-null _watch means
  // the watch is already running.
  if (!linked() || _watch || _disposed) return;
  try {
    const QFileInfo marker(_setup.startMarker);
    const QString folder = marker.absolutePath();
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create " + folder.toStdString());
    _markerName = marker.fileName().toLower();
    _watch = std::make_unique<QFileSystemWatcher>();
    // The folder is watched because the marker may not exist yet, and QFileSystemWatcher accepts
    // only existing paths.
    if (!_watch->addPath(folder)) {
      _watch.reset();
      throw std::runtime_error("cannot watch " + folder.toStdString());
    }
    // A touch of an existing marker changes the file, not the folder.
    if (marker.exists()) _watch->addPath(marker.absoluteFilePath());
    connect(_watch.get(), &QFileSystemWatcher::directoryChanged, this, [this] { onWatchEvent(); });
    connect(_watch.get(), &QFileSystemWatcher::fileChanged, this, [this] { onWatchEvent(); });
    log(QStringLiteral("channel watch started: ") + folder);
    // A companion that started before the watch did would cause no further event, so its pipe is
    // looked for once here.
    if (pipePresent()) fireAndForget(onChannelSignal(), QStringLiteral("HV channel signal"));
  } catch (const std::exception& e) {
    log(QStringLiteral("channel watch unavailable: ") + QString::fromUtf8(e.what()));
  }
}

void HvLinkService::onWatchEvent() {
  if (!_watch) return;
  const QFileInfo marker(_setup.startMarker);
  // Deletions are no signal; a marker made anew is watched from now on.
  if (!marker.exists() || marker.fileName().toLower() != _markerName) return;
  // QFileSystemWatcher stops following a file once it is removed or renamed, so a recreated marker
  // has to be added again.
  if (!_watch->files().contains(marker.absoluteFilePath())) _watch->addPath(marker.absoluteFilePath());
  fireAndForget(onChannelSignal(), QStringLiteral("HV channel signal"));
}

QCoro::Task<> HvLinkService::onChannelSignal() {
  if (_connectingOnSignal) {
    // The companion may have (re)started during this attempt: one more follows it.
    _signalWhileConnecting = true;
    co_return;
  }
  if (_client && _client->connected()) {
    stopChannelWatch();
    co_return;
  }
  QPointer self(this);
  _connectingOnSignal = true;
  // The flag is cleared before each attempt and read after it, so three signals during one attempt
  // lead to one more attempt, not three. The loop also ends once a client is connected or the
  // service is disposed.
  do {
    _signalWhileConnecting = false;
    log(QStringLiteral("channel signal: HV appeared, connecting"));
    QCoro::Task<> ensuring = ensurePushConnection();
    co_await std::move(ensuring);
    if (!self) co_return;
  } while (_signalWhileConnecting && !(_client && _client->connected()) && !_disposed);
  _connectingOnSignal = false;
}

void HvLinkService::stopChannelWatch() {
  if (!_watch) return;
  // This can run inside a signal of the watcher itself, through onWatchEvent() and
  // onChannelSignal(), so the object is deleted later. Releasing it empties _watch at once, and a
  // new watch can start without waiting for that deletion.
  _watch->disconnect(this);
  _watch.release()->deleteLater();
}

// --- what hello brings ---

QCoro::Task<> HvLinkService::saveHelloMeta(HvIpcClient& client, HvHelloResult hello) {
  // The client is asked for its executable before the first suspension and is not used after it. A
  // refused launch path does not keep the avatar from being saved, and missing values become empty
  // strings, which both steps ignore.
  QPointer self(this);
  QCoro::Task<> path =
      saveLaunchPath(hello.launchPath.value_or(QString()), QString::fromStdString(client.serverExecutable()));
  co_await std::move(path);
  if (self) saveHvAvatar(hello.avatar.value_or(QString()));
}

QCoro::Task<> HvLinkService::saveLaunchPath(QString path, QString serverExecutable) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty() || trimmed == _launchPath) co_return;
  // The path is started later: only the verified server's own program.
  const QFileInfo info(trimmed);
  // canonical() gives an empty string for a missing file, so two missing files would compare
  // equal. The isFile() test rules that out, because the left side then names an existing file.
  if (!info.isAbsolute() || !info.isFile() || serverExecutable.isEmpty() ||
      canonical(trimmed) != canonical(serverExecutable)) {
    log(QStringLiteral("launch path refused (not the companion's executable): ") + trimmed);
    co_return;
  }
  _launchPath = trimmed;
  // Tells readLaunchPath() that storage need not be asked any more. If the write below fails, the
  // path still serves until the program ends.
  _launchPathRead = true;
  try {
    QCoro::Task<> writing = _setup.storage->write(kLaunchPathKey, trimmed);
    co_await std::move(writing);
    appLog(LogLabel::app, QStringLiteral("launch path saved: ") + trimmed);
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("HV launch path save"), std::current_exception());
  }
}

QCoro::Task<std::optional<QString>> HvLinkService::readLaunchPath() {
  if (_launchPath || _launchPathRead) co_return std::optional<QString>(_launchPath);
  _launchPathRead = true;
  QPointer self(this);
  std::optional<QString> path;
  try {
    QCoro::Task<std::optional<QString>> reading = _setup.storage->read(kLaunchPathKey);
    path = co_await std::move(reading);
  } catch (...) {
    appLogError(LogLabel::app, QStringLiteral("HV launch path read"), std::current_exception());
  }
  if (!self) co_return std::nullopt;
  // A hello may have delivered a path while storage was being read; that newer one is kept.
  if (!_launchPath) _launchPath = path;
  co_return std::optional<QString>(_launchPath);
}

// Nothing here clears the avatar: empty, malformed or oversized input leaves the present picture
// in place. The limit applies to the decoded bytes, and a picture of exactly that size is
// accepted.
void HvLinkService::saveHvAvatar(const QString& base64) {
  const QString trimmed = base64.trimmed();
  if (trimmed.isEmpty()) return;
  const QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    appLogError(LogLabel::app, QStringLiteral("HV avatar save"), QStringLiteral("not Base64"));
    return;
  }
  if (decoded.decoded.size() > kHvCompanionAvatarLimit) {
    log(QStringLiteral("HV avatar ignored: ") + QString::number(decoded.decoded.size()) + QStringLiteral("B over ") +
        QString::number(kHvCompanionAvatarLimit) + QStringLiteral("B"));
    return;
  }
  _companionAvatar = decoded.decoded;
  // Keeps a later warmHvAvatar() from replacing this picture with the older one on disk.
  _companionAvatarWarmed = true;
  emit changed();
  if (_setup.avatarFile.isEmpty()) return;
  fireAndForget(writeAvatarFile(_setup.avatarFile, decoded.decoded), QStringLiteral("HV avatar save"));
}

void HvLinkService::warmHvAvatar() {
  if (_companionAvatarWarmed) return;
  // Set before the file is touched, so the disk is tried once, whatever the outcome.
  _companionAvatarWarmed = true;
  QFile file(_setup.avatarFile);
  if (_setup.avatarFile.isEmpty() || !file.exists()) return;
  if (!file.open(QIODevice::ReadOnly) || file.size() > kHvCompanionAvatarLimit) {
    appLogError(LogLabel::app, QStringLiteral("HV avatar warm"), file.errorString());
    return;
  }
  _companionAvatar = file.readAll();
  emit changed();
}

// The prepared picture is kept for later greetings. A failure to read or prepare the icon is
// logged instead of thrown, so it does not stop a session or a pairing.
QCoro::Task<std::optional<QString>> HvLinkService::appAvatarBase64() {
  if (_appAvatar) co_return std::optional<QString>(*_appAvatar);
  QPointer self(this);
  std::optional<QString> avatar;
  try {
    QFile icon(_setup.appIcon);
    if (!icon.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + _setup.appIcon.toStdString());
    QCoro::Task<std::optional<QString>> preparing = hvPreparePeerAvatarBase64(icon.readAll());
    avatar = co_await std::move(preparing);
  } catch (...) {
    log(QStringLiteral("app avatar prepare failed: ") + describeException(std::current_exception()));
  }
  if (!self) co_return std::nullopt;
  if (!_appAvatar) _appAvatar = avatar;
  co_return std::optional<QString>(*_appAvatar);
}

QCoro::Task<std::optional<QString>> HvLinkService::preparePeerAvatarBase64(QByteArray imageBytes) {
  QCoro::Task<std::optional<QString>> preparing = hvPreparePeerAvatarBase64(std::move(imageBytes));
  std::optional<QString> avatar = co_await std::move(preparing);
  co_return avatar;
}

// --- presence ---

QCoro::Task<> HvLinkService::probePresence() {
  QPointer self(this);
  std::shared_ptr<SingleFlight<bool>> probes = _probeFlight;
  QCoro::Task<bool> flight = probes->run([self]() -> QCoro::Task<bool> {
    if (!self) throw unavailable(QStringLiteral("service gone"));
    return self->runProbe();
  });
  try {
    co_await std::move(flight);
  } catch (...) {
    if (self) log(QStringLiteral("presence probe failed: ") + describeException(std::current_exception()));
  }
}

// Leaves _client and the offline state alone, so probing does not disturb a running session. The
// caller owns the result and has to close it.
QCoro::Task<std::unique_ptr<HvIpcClient>> HvLinkService::connectOneShot() {
  QCoro::Task<std::unique_ptr<HvIpcClient>> connecting = HvIpcClient::connect(_setup.pipeAddress, _setup.connectLimit);
  std::unique_ptr<HvIpcClient> client = co_await std::move(connecting);
  co_return client;
}

// Combines two sources: the status file gives a first answer, and a live reply over the pipe
// overrides it. If the file says false and status() says true, identity becomes true; if the pipe
// request fails with an HvIpcError, the file's answer stands.
QCoro::Task<bool> HvLinkService::runProbe() {
  QPointer self(this);
  const std::optional<bool> marker = statusMarker();
  bool presentByStatusFile = marker.has_value();
  std::optional<bool> identity = marker;
  const bool piped = pipePresent();
  if (piped) {
    try {
      QCoro::Task<std::unique_ptr<HvIpcClient>> connecting = connectOneShot();
      std::unique_ptr<HvIpcClient> client = co_await std::move(connecting);
      std::exception_ptr failure;
      try {
        QCoro::Task<bool> asking = client->status();
        identity = co_await std::move(asking);
      } catch (...) {
        failure = std::current_exception();
      }
      QCoro::Task<> closing = closeAndRelease(std::move(client));
      co_await std::move(closing);
      if (failure) std::rethrow_exception(failure);
    } catch (const HvIpcError&) {
      identity = marker;
    }
  }
  if (!self) co_return false;
  if (linked() && !piped) {
    QCoro::Task<std::optional<QString>> reading = readLaunchPath();
    const std::optional<QString> path = co_await std::move(reading);
    if (!self) co_return false;
    // The token is dropped only on clear evidence: linked, no pipe at the start of the probe, and
    // a known launch path where nothing exists any more. With an unknown path the token is kept.
    if (path && !path->isEmpty() && !QFileInfo::exists(*path)) {
      log(QStringLiteral("HV gone while linked (launch path missing) → forget token"));
      QCoro::Task<> forgetting = forgetToken();
      co_await std::move(forgetting);
      if (!self) co_return false;
      // The status file may have been left behind by the removed program, so it no longer counts
      // as a sign of presence in this probe.
      presentByStatusFile = false;
      identity.reset();
    }
  }
  // An empty identity and false are different values here, so a change from "none" to "false" is
  // announced as well.
  const bool changedNow = identity != _identity || presentByStatusFile != _presentByStatusFile;
  _identity = identity;
  _presentByStatusFile = presentByStatusFile;
  log(QStringLiteral("presence probe: identity=") +
      (identity ? (*identity ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("none")) +
      QStringLiteral(" statusFile=") + (presentByStatusFile ? QStringLiteral("yes") : QStringLiteral("no")));
  if (changedNow) emit changed();
  co_return true;
}

// --- pairing, launch, window, unlink ---

QCoro::Task<HvProfile> HvLinkService::pair(QString pairCode) {
  // Connects directly instead of joining ensureSession(), because the hello must carry the pairing
  // code. connectRaw() closes any present session first.
  QPointer self(this);
  QCoro::Task<std::unique_ptr<HvIpcClient>> connecting = connectRaw();
  std::unique_ptr<HvIpcClient> client = co_await std::move(connecting);
  std::exception_ptr failure;
  try {
    if (!self) throw unavailable(QStringLiteral("service gone"));
    QCoro::Task<std::optional<QString>> avatarPrep = appAvatarBase64();
    const std::optional<QString> avatar = co_await std::move(avatarPrep);
    if (!self) throw unavailable(QStringLiteral("service gone"));
    const std::optional<QString> token = linked() ? _token : std::nullopt;
    QCoro::Task<HvHelloResult> greeting = client->hello(_setup.appName, token, pairCode, avatar);
    HvHelloResult hello = co_await std::move(greeting);
    if (!self) throw unavailable(QStringLiteral("service gone"));
    if (hello.avatarError) log(QStringLiteral("hello avatarError=") + *hello.avatarError);
    // Unlike openSession(), a refusal here leaves a token from an earlier pairing untouched.
    if (!hello.paired) throw HvIpcError(QStringLiteral("denied"), QStringLiteral("pairing not confirmed"));
    if (hello.token && hello.token != _token) {
      QCoro::Task<> saving = saveToken(*hello.token);
      co_await std::move(saving);
      if (!self) throw unavailable(QStringLiteral("service gone"));
    }
    QCoro::Task<> meta = saveHelloMeta(*client, std::move(hello));
    co_await std::move(meta);
    if (!self) throw unavailable(QStringLiteral("service gone"));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    QCoro::Task<> closing = closeAndRelease(std::move(client));
    co_await std::move(closing);
    std::rethrow_exception(failure);
  }
  if (!self) throw unavailable(QStringLiteral("service gone"));
  HvIpcClient* adopted = client.get();
  adoptClient(std::move(client));
  // The pairing is complete and the client adopted by now. If this request fails, the caller gets
  // the error but the link remains.
  QCoro::Task<HvProfile> asking = adopted->getProfile();
  HvProfile profile = co_await std::move(asking);
  co_return profile;
}

// True means that the process was started, not that its pipe answers yet; confirmLinkAfterLaunch()
// does that waiting.
QCoro::Task<bool> HvLinkService::launchApp() {
  QPointer self(this);
  QCoro::Task<std::optional<QString>> reading = readLaunchPath();
  const std::optional<QString> path = co_await std::move(reading);
  if (!self || !path || path->isEmpty()) co_return false;
  const QFileInfo program(*path);
  // Checked again at each launch, since the program may have been moved or removed after its path
  // was saved.
  if (!program.isAbsolute() || !program.isFile()) {
    log(QStringLiteral("launch HV failed: not an executable file: ") + *path);
    co_return false;
  }
  // Started as a program with no arguments, never through a shell.
  if (!QProcess::startDetached(program.absoluteFilePath(), {})) {
    log(QStringLiteral("launch HV failed: cannot start ") + *path);
    co_return false;
  }
  log(QStringLiteral("launched HV binary"));
  co_return true;
}

// Returns true for an open session, false for a missing or rejected token, and an empty result
// when the question stays open: time-out, another error or the service gone.
QCoro::Task<std::optional<bool>> HvLinkService::confirmLinkAfterLaunch() {
  QPointer self(this);
  for (int attempt = 0; attempt < kConfirmAttempts; ++attempt) {
    try {
      QCoro::Task<HvIpcClient*> session = ensureSession();
      co_await std::move(session);
      co_return true;
    } catch (const HvIpcError& e) {
      // Tested before the code, because a vanished service also reports "unavailable" and must not
      // be retried.
      if (!self) co_return std::nullopt;
      if (e.code() == QLatin1String("not_paired")) {
        log(QStringLiteral("confirmLinkAfterLaunch: token rejected"));
        co_return false;
      }
      if (e.code() != QLatin1String("unavailable")) {
        log(QStringLiteral("confirmLinkAfterLaunch stop: ") + e.code());
        co_return std::nullopt;
      }
    } catch (...) {
      if (!self) co_return std::nullopt;
      log(QStringLiteral("confirmLinkAfterLaunch stop: ") + describeException(std::current_exception()));
      co_return std::nullopt;
    }
    if (!self) co_return std::nullopt;
    // If attempts fail at once and the pipe appears after 4.5 s, those at 0 to 4 s fail and the
    // sixth, at about 5 s, can connect.
    Clock::SleepAwaiter pause = _setup.clock->sleep(kConfirmPause);
    co_await pause;
    if (!self) co_return std::nullopt;
  }
  log(QStringLiteral("confirmLinkAfterLaunch: timed out"));
  co_return std::nullopt;
}

// Prefers the adopted session; otherwise it sends the request over a one-shot client without a
// hello. Errors of type HvIpcError end in the log, while others reach the caller.
QCoro::Task<> HvLinkService::showWindow() {
  try {
    if (_client && _client->connected()) {
      QCoro::Task<HvJson> showing = _client->show();
      co_await std::move(showing);
      co_return;
    }
    QCoro::Task<std::unique_ptr<HvIpcClient>> connecting = connectOneShot();
    std::unique_ptr<HvIpcClient> client = co_await std::move(connecting);
    std::exception_ptr failure;
    try {
      QCoro::Task<HvJson> showing = client->show();
      co_await std::move(showing);
    } catch (...) {
      failure = std::current_exception();
    }
    QCoro::Task<> closing = closeAndRelease(std::move(client));
    co_await std::move(closing);
    if (failure) std::rethrow_exception(failure);
  } catch (const HvIpcError& e) {
    appLog(LogLabel::app, QStringLiteral("HV showWindow failed: ") + e.code());
  }
}

QCoro::Task<> HvLinkService::bringToFront() {
  QCoro::Task<> showing = showWindow();
  co_await std::move(showing);
}

// The companion is asked first, while the token can still open a session. Whatever comes of that,
// the token is then forgotten and the client closed, so unlinking also works when the companion is
// not running.
QCoro::Task<> HvLinkService::unlink() {
  QPointer self(this);
  try {
    QCoro::Task<HvIpcClient*> session = ensureSession();
    HvIpcClient* client = co_await std::move(session);
    if (!self) co_return;
    auto race = std::make_shared<UnlinkRace>();
    // The callback holds the race and not the service, so it may still fire after the service has
    // gone. A reply after 3 s ends the wait with no failure recorded; silence ends it after 10 s
    // with "timed out".
    const TimerId limit = _setup.clock->startTimer(kUnlinkLimit, [race] {
      if (!race->done) race->failure = QStringLiteral("timed out");
      race->finish();
    });
    fireAndForget(sendUnlink(client, race), QStringLiteral("HV unlink"));
    UnlinkRaceEnd end{race};
    co_await end;
    // Must come before the timer is cancelled, because the clock pointer is a member of the
    // service.
    if (!self) co_return;
    _setup.clock->cancelTimer(limit);
    if (race->failure) appLog(LogLabel::app, QStringLiteral("HV unlink (ipc) skipped: ") + *race->failure);
  } catch (...) {
    appLog(LogLabel::app, QStringLiteral("HV unlink (ipc) skipped: ") + describeException(std::current_exception()));
  }
  if (!self) co_return;
  QCoro::Task<> forgetting = forgetToken();
  co_await std::move(forgetting);
  if (!self) co_return;
  QCoro::Task<> closing = closeClient();
  co_await std::move(closing);
}

// The variant a caller can wait for: it returns once the client's close has ended. Watch and
// timers stop first, so that they do not open a new session meanwhile. The token is kept for the
// next start.
QCoro::Task<> HvLinkService::closeForExit() {
  stopChannelWatch();
  if (_reconnectTimer) _setup.clock->cancelTimer(std::exchange(_reconnectTimer, 0));
  if (_replayTimer) _setup.clock->cancelTimer(std::exchange(_replayTimer, 0));
  QCoro::Task<> closing = closeClient();
  co_await std::move(closing);
}

void HvLinkService::dispose() {
  // Set first: from here on no new watch or reconnect timer is started, and the loop in
  // onChannelSignal() ends after its current attempt.
  _disposed = true;
  stopChannelWatch();
  if (_reconnectTimer) _setup.clock->cancelTimer(std::exchange(_reconnectTimer, 0));
  if (_replayTimer) _setup.clock->cancelTimer(std::exchange(_replayTimer, 0));
  // Disconnected before the release, so the coming close does not reach onClientEventsClosed().
  if (_client) QObject::disconnect(_client.get(), nullptr, this, nullptr);
  releaseLater(std::move(_client));
  // Coroutines still running may emit changed() later; with its connections removed, those signals
  // reach nobody.
  disconnect(this, &HvService::changed, nullptr, nullptr);
}

}  // namespace app
