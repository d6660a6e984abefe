/*
 * Sends requests to the companion as numbered lines and matches each answer to the waiting call by
 * its id. A call registers a Pending entry, queues its line and suspends; handle fills the entry
 * and complete resumes the call from the event loop. Lines that arrive while a long one is parsed
 * on a worker wait in the inbox, so they are handled in arrival order. The end of the stream or
 * the destructor fails the calls still waiting. The typed calls build the params, go through call
 * and mostly decode its result.
 */
#include "hv_ipc/client.h"

#include "hv_ipc/activation.h"
#include "hv_ipc/endpoint.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace app {
namespace {

// Lines from 262144 bytes up are parsed off the main thread; a shorter one is parsed where it is
// handled.
constexpr std::size_t kParseOnWorkerBytes = 256 * 1024;

HvIpcError connectionClosed() { return HvIpcError(QStringLiteral("unavailable"), QStringLiteral("connection closed")); }

// Completes a waiting call; its coroutine resumes from the event loop, never
// inside the line handler that completed it.
void complete(const std::shared_ptr<HvIpcClient::Pending>& pending) {
  // Set even without a waiter: a call that awaits later sees done and does not suspend.
  pending->done = true;
  if (!pending->waiter) return;
  std::coroutine_handle<> waiter = std::exchange(pending->waiter, nullptr);
  // Posted to the application object rather than the client, so the resume still runs when the
  // client is being destroyed.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

struct PendingAwaiter {
  std::shared_ptr<HvIpcClient::Pending> pending;
  bool await_ready() const noexcept { return pending->done; }
  void await_suspend(std::coroutine_handle<> waiter) { pending->waiter = waiter; }
  HvJson await_resume() {
    if (pending->error) std::rethrow_exception(pending->error);
    return std::move(*pending->result);
  }
};

}  // namespace

QCoro::Task<std::unique_ptr<HvIpcClient>> HvIpcClient::connect() { return connect(HvIpcEndpoint::pipeAddress()); }

QCoro::Task<std::unique_ptr<HvIpcClient>> HvIpcClient::connect(std::string address, std::chrono::milliseconds limit) {
  std::unique_ptr<NamedPipeChannel> channel;
  try {
    QCoro::Task<std::unique_ptr<NamedPipeChannel>> opening = NamedPipeChannel::connect(std::move(address), limit);
    channel = co_await opening;
  } catch (const HvIpcError&) {
    // An error that already carries a code passes unchanged; others become unavailable with their
    // own text.
    throw;
  } catch (const std::exception& e) {
    throw HvIpcError(QStringLiteral("unavailable"), QString::fromUtf8(e.what()));
  }
  co_return std::make_unique<HvIpcClient>(std::move(channel));
}

std::string HvIpcClient::serverExecutable() const { return _channel ? _channel->serverExecutable() : std::string(); }

HvIpcClient::HvIpcClient(std::unique_ptr<NamedPipeChannel> channel) : _channel(std::move(channel)) {
  QObject::connect(_channel.get(), &NamedPipeChannel::lineReceived, this, &HvIpcClient::onLine);
  // Both ways the lines can end lead to onLinesOver, which takes no parameter and so drops the
  // error: waiting calls see connection closed either way.
  QObject::connect(_channel.get(), &NamedPipeChannel::linesFailed, this, &HvIpcClient::onLinesOver);
  QObject::connect(_channel.get(), &NamedPipeChannel::linesEnded, this, &HvIpcClient::onLinesOver);
}

HvIpcClient::~HvIpcClient() {
  // Disconnected first, so that nothing the channel emits while the members are destroyed reaches
  // this object. onDisconnected then fails the waiting calls, which resume later and use only
  // their own Pending.
  QObject::disconnect(_channel.get(), nullptr, this, nullptr);
  onDisconnected();
}

QCoro::Task<HvJson> HvIpcClient::call(QString method, HvJson params) {
  // Thrown inside a coroutine, this reaches the caller when the task is awaited.
  if (!_connected) throw connectionClosed();
  const qint64 id = _nextId++;
  auto pending = std::make_shared<Pending>();
  // Registered before sending, so an answer finds its entry.
  _pending.emplace(id, pending);
  _channel->sendLine(HvIpcRequest{id, method, std::move(params)}.toLine());
  PendingAwaiter awaiter{pending};
  HvJson result = co_await awaiter;
  co_return result;
}

QCoro::Task<> HvIpcClient::close() {
  QPointer self(this);
  // Refuses new calls during the wait; those already waiting fail once the end of the lines is
  // handled.
  _connected = false;
  QCoro::Task<> closing = _channel->close();
  co_await closing;
  if (!self) co_return;
  // An end still queued behind a line on the worker has not closed the events yet; this does, and
  // that line's event is then dropped.
  closeEvents();
}

void HvIpcClient::onLine(const std::string& line) {
  // The short cut holds only when nothing is ahead of this line; otherwise it would overtake
  // queued lines.
  if (_inbox.empty() && !_parsingOnWorker && line.size() < kParseOnWorkerBytes) {
    handle(classifyHvIpcLine(line));
    return;
  }
  _inbox.emplace_back(line);
  drainInbox();
}

void HvIpcClient::onLinesOver() {
  // An empty entry marks the end, so the lines before it are handled first.
  _inbox.emplace_back(std::nullopt);
  drainInbox();
}

void HvIpcClient::drainInbox() {
  // An event's handler may delete the client.
  QPointer self(this);
  while (self && !_parsingOnWorker && !_inbox.empty()) {
    // Taken out before handling, so a nested drain from a handler does not see this line again.
    std::optional<std::string> line = std::move(_inbox.front());
    _inbox.pop_front();
    if (!line) {
      onDisconnected();
    } else if (line->size() < kParseOnWorkerBytes) {
      handle(classifyHvIpcLine(*line));
    } else {
      // Stops the loop until finished clears it; later lines wait in the inbox meanwhile.
      _parsingOnWorker = true;
      auto* watcher = new QFutureWatcher<std::shared_ptr<HvIpcIncoming>>(this);
      QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        std::shared_ptr<HvIpcIncoming> incoming = watcher->result();
        watcher->deleteLater();
        _parsingOnWorker = false;
        handle(std::move(*incoming));
        drainInbox();
      });
      // The result is held by shared pointer because the watcher hands out copies.
      watcher->setFuture(QtConcurrent::run(
          [](std::string text) { return std::make_shared<HvIpcIncoming>(classifyHvIpcLine(text)); }, std::move(*line)));
    }
  }
}

void HvIpcClient::handle(HvIpcIncoming incoming) {
  if (auto* response = std::get_if<HvIpcResponse>(&incoming)) {
    auto it = _pending.find(response->id);
    // No call waits under this id, as after a second answer to the same request: the response is
    // dropped.
    if (it == _pending.end()) return;
    std::shared_ptr<Pending> pending = std::move(it->second);
    _pending.erase(it);
    if (response->code) {
      // A code without a message serves as both: the code denied alone gives the text denied.
      pending->error = std::make_exception_ptr(HvIpcError(*response->code, response->message.value_or(*response->code)));
    } else {
      pending->result = std::move(response->result);
    }
    complete(pending);
  } else if (auto* event = std::get_if<HvIpcEvent>(&incoming)) {
    if (_eventsOpen) emit eventReceived(*event);
  }
}

void HvIpcClient::onDisconnected() {
  _connected = false;
  std::map<qint64, std::shared_ptr<Pending>> waiting;
  waiting.swap(_pending);
  for (auto& [id, pending] : waiting) {
    pending->error = std::make_exception_ptr(connectionClosed());
    complete(pending);
  }
  closeEvents();
}

void HvIpcClient::closeEvents() {
  // Several paths lead here, and the flag lets only the first one emit.
  if (!_eventsOpen) return;
  _eventsOpen = false;
  emit eventsClosed();
}

QCoro::Task<HvHelloResult> HvIpcClient::hello(QString name, std::optional<QString> token,
                                              std::optional<QString> pairCode, std::optional<QString> avatar) {
  HvJson params = HvJson::object();
  params["app"] = "pelorin_chat";
  params["name"] = hvUtf8(name);
  if (token) params["token"] = hvUtf8(*token);
  if (pairCode) params["pairCode"] = hvUtf8(*pairCode);
  if (avatar) params["avatar"] = hvUtf8(*avatar);
  params["caps"] = HvJson::array({"outgoing_file", "outgoing_result"});
  const HvJson self = HvIpcActivation::selfInfo().toJson();
  // The activation keys join the same object; a key already present would be overwritten.
  for (auto it = self.begin(); it != self.end(); ++it) params[it.key()] = it.value();
  QCoro::Task<HvJson> calling = call(QStringLiteral("hello"), std::move(params));
  HvJson result = co_await calling;
  co_return HvHelloResult::fromJson(result);
}

QCoro::Task<bool> HvIpcClient::status() {
  QCoro::Task<HvJson> calling = call(QStringLiteral("status"));
  HvJson result = co_await calling;
  auto identity = result.find("identity");
  // A missing or non-boolean identity counts as false, not as a decode error.
  co_return identity != result.end() && identity->is_boolean() && identity->get<bool>();
}

QCoro::Task<HvProfile> HvIpcClient::getProfile() {
  QCoro::Task<HvJson> calling = call(QStringLiteral("getProfile"));
  HvJson result = co_await calling;
  co_return HvProfile::fromJson(result);
}

QCoro::Task<QString> HvIpcClient::encrypt(HvJson appInfo, QString plaintext, QString recipient) {
  HvJson params = HvJson::object();
  params["recipient"] = hvUtf8(recipient);
  params["plaintext"] = hvUtf8(plaintext);
  HvJson meta = HvJson::object();
  meta["type"] = "app_info";
  meta["data"] = std::move(appInfo);
  params["meta"] = std::move(meta);
  QCoro::Task<HvJson> calling = call(QStringLiteral("encrypt"), std::move(params));
  HvJson result = co_await calling;
  auto armored = result.find("armored");
  // Missing or null gives a null QString; another type than text throws.
  if (armored == result.end() || armored->is_null()) co_return QString();
  if (!armored->is_string()) throw HvIpcDecodeError("hv_ipc: \"armored\" is not a text");
  co_return QString::fromStdString(armored->get<std::string>());
}

QCoro::Task<HvDecryptResult> HvIpcClient::decrypt(QString armored) {
  HvJson params = HvJson::object();
  params["armored"] = hvUtf8(armored);
  QCoro::Task<HvJson> calling = call(QStringLiteral("decrypt"), std::move(params));
  HvJson result = co_await calling;
  co_return HvDecryptResult::fromJson(result);
}

QCoro::Task<HvEncryptFileResult> HvIpcClient::encryptFile(QString name, std::optional<QString> note, QString path,
                                                          QString recipient) {
  HvJson params = HvJson::object();
  params["recipient"] = hvUtf8(recipient);
  params["path"] = hvUtf8(path);
  params["name"] = hvUtf8(name);
  if (note) params["note"] = hvUtf8(*note);
  QCoro::Task<HvJson> calling = call(QStringLiteral("encryptFile"), std::move(params));
  HvJson result = co_await calling;
  co_return HvEncryptFileResult::fromJson(result);
}

QCoro::Task<HvDecryptFileResult> HvIpcClient::decryptFile(QString path) {
  HvJson params = HvJson::object();
  params["path"] = hvUtf8(path);
  QCoro::Task<HvJson> calling = call(QStringLiteral("decryptFile"), std::move(params));
  HvJson result = co_await calling;
  co_return HvDecryptFileResult::fromJson(result);
}

QCoro::Task<HvPeerInfoResult> HvIpcClient::setPeerInfo(QString address, std::optional<QString> avatarBase64,
                                                       std::optional<QString> name) {
  // Checked before anything is sent; the caller meets it on awaiting.
  if (!name && !avatarBase64) throw std::invalid_argument("name or avatarBase64 is required");
  HvJson params = HvJson::object();
  params["address"] = hvUtf8(address);
  if (name) params["name"] = hvUtf8(*name);
  if (avatarBase64) params["avatar"] = hvUtf8(*avatarBase64);
  QCoro::Task<HvJson> calling = call(QStringLiteral("setPeerInfo"), std::move(params));
  HvJson result = co_await calling;
  co_return HvPeerInfoResult::fromJson(result);
}

QCoro::Task<HvJson> HvIpcClient::show() { return call(QStringLiteral("show")); }

QCoro::Task<HvJson> HvIpcClient::unlink() { return call(QStringLiteral("unlink")); }

QCoro::Task<HvJson> HvIpcClient::outgoingResult(bool accepted, QString pushId, std::optional<QString> reason) {
  HvJson params = HvJson::object();
  params["pushId"] = hvUtf8(pushId);
  params["accepted"] = accepted;
  // A reason goes out only with a refusal: accepted true with a reason sends no reason.
  if (!accepted && reason) params["reason"] = hvUtf8(*reason);
  return call(QStringLiteral("outgoingResult"), std::move(params));
}

}  // namespace app
