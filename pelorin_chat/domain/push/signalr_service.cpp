/*
 * Keeps a hub connection to one URL and turns its "message" invocations into PushNotifications.
 * connect replaces the hub, wires its handlers, starts it and waits for the outcome; after that
 * each invocation runs onNotify as a detached task, which parses the first argument, has
 * PushIngest normalise it and awaits the NotificationService. _generation tells a waiting connect
 * whether its hub is still the current one, and QPointer guards cover the service being destroyed
 * during a wait.
 */
#include "domain/push/signalr_service.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/limited_json.h"
#include "domain/signalr_client/hub_connection.h"
#include "models/push_ingest.h"
#include "utils/log_accessor.h"

namespace app {

namespace {

const LogAccessor kSignalRLog(QStringLiteral("SignalRService"));

void console(const QString& line) { qDebug().noquote() << line; }

QString forLog(const QString& url) { return signalr::redactedUrl(QUrl(url)); }

// These names go into log lines and error texts; a value that passes none of the tests, such as a
// binary one, also reads "Null".
const char* typeName(const nlohmann::json& v) {
  if (v.is_string()) return "String";
  if (v.is_object()) return "Map";
  if (v.is_array()) return "List";
  if (v.is_number()) return "num";
  if (v.is_boolean()) return "bool";
  return "Null";
}

// Thrown and caught inside onNotify. Its text is logged, so the messages carry sizes and type
// names instead of payload content.
class NotifyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

SignalRService::SignalRService(Deps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {}

SignalRService::~SignalRService() = default;

QString SignalRService::describe(const nlohmann::json& value) {
  // The replace handler keeps dump from throwing on invalid UTF-8, so a malformed payload can
  // still be described. The length is that of the compact re-serialised form: {"a": 1} counts 7
  // bytes, without its space.
  const qsizetype length = qsizetype(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size());
  if (!value.is_object()) return QStringLiteral("%1 (%2 bytes)").arg(QString::fromLatin1(typeName(value))).arg(length);
  QStringList keys;
  for (auto it = value.begin(); it != value.end(); ++it) keys << QString::fromStdString(it.key()).left(64);
  return QStringLiteral("keys=[%1] (%2 bytes)").arg(keys.join(QStringLiteral(", "))).arg(length);
}

std::unique_ptr<signalr::HubConnection> SignalRService::buildSignalRHub(const QString& url, Clock& clock,
                                                                        const QSslConfiguration& ssl) {
  signalr::Options options;  // 2 s negotiation, 15 s keep-alive, 30 s server time-out, 2/5/10/20 s reconnects
  options.ssl = ssl;
  return std::make_unique<signalr::HubConnection>(QUrl(url), options, clock);
}

bool SignalRService::isConnected() const { return _hub && _hub->state() == signalr::State::connected; }

// An empty URL is ignored and leaves the present hub running. The same URL is a no-op only while
// the hub is connected; during a start or a reconnect it replaces the hub.
QCoro::Task<> SignalRService::connect(QString url) {
  if (url.isEmpty()) co_return;
  if (_currentUrl == url && isConnected()) {
    console(QStringLiteral("[SignalR] already connected to ") + forLog(url));
    co_return;
  }
  QPointer<SignalRService> self(this);
  // Stopping is synchronous, so no other connect runs between it and the new hub.
  const quint64 generation = ++_generation;
  stopHub();
  // Set after stopHub, which clears it.
  _currentUrl = url;
  _hub = buildSignalRHub(url, *_deps.clock, _deps.ssl);
  _hubsMade += 1;
  wireHub(*_hub);
  auto starting = signalr::startHub(*_hub);
  const QString error = co_await std::move(starting);
  // self is tested first because _generation can't be read once the service is gone. If this call
  // took generation 1 and a later one took 2, then 1 != 2 ends this one without a log line.
  if (!self || generation != _generation) co_return;  // stopped by a later connect or a disconnect
  if (error.isEmpty()) {
    console(QStringLiteral("[SignalR] connected to ") + forLog(url));
    kSignalRLog.log(LogLevel::info, QStringLiteral("Connected to ") + forLog(url));
    co_return;
  }
  // The failed hub and its URL stay current: a later connect with the same URL retries.
  console(QStringLiteral("[SignalR] connect error: ") + error);
  LogOptions o;
  o.errorObject = error;
  kSignalRLog.log(LogLevel::error, QStringLiteral("Connect error: ") + error, o);
}

// Has no wait inside, so the hub is already stopped when the call returns.
QCoro::Task<> SignalRService::disconnect() {
  ++_generation;  // a connect waiting for its start ends quietly
  stopHub();
  co_return;
}

void SignalRService::stopHub() {
  // _hub is emptied before stop(), so whatever stop() calls back into finds isConnected() false.
  if (auto hub = std::move(_hub)) {
    hub->stop();
    hub.release()->deleteLater();  // its handlers may be on the stack
  }
  _currentUrl.reset();
}

void SignalRService::wireHub(signalr::HubConnection& hub) {
  auto& h = hub.handlers();
  h.closed = [](const QString& error) {
    console(QStringLiteral("[SignalR] connection closed: ") + error);
    kSignalRLog.log(LogLevel::warning, QStringLiteral("Connection closed: ") + error);
  };
  h.reconnecting = [](const QString& error) { console(QStringLiteral("[SignalR] reconnecting: ") + error); };
  h.reconnected = [](const QString& id) { console(QStringLiteral("[SignalR] reconnected: ") + id); };
  h.dropped = [](const QString& reason, qint64 length) {
    console(QStringLiteral("[SignalR] dropped a record (%1, %2 bytes)").arg(reason).arg(length));
  };
  QPointer<SignalRService> self(this);
  // A stopped hub lives on until its deferred deletion and may outlive the service, hence the
  // QPointer. The handlers above capture nothing and need none.
  hub.on(QStringLiteral("message"), [self](const nlohmann::json& arguments) {
    if (self) fireAndForget(self->onNotify(arguments), QStringLiteral("SignalRService/message"));
  });
}

// The arguments are taken by value so that the coroutine frame owns them; the hub's reference need
// not last beyond the handler call.
QCoro::Task<> SignalRService::onNotify(nlohmann::json arguments) {
  const qint64 started = _deps.clock->monotonicMs();
  if (!arguments.is_array() || arguments.empty()) co_return;
  QPointer<SignalRService> self(this);
  try {
    const nlohmann::json& first = arguments.front();
    std::optional<nlohmann::json> payload;
    if (first.is_string()) {
      // Outside JSON: nested deeper than the limit is malformed (its copies would recurse without bound).
      const std::string& text = first.get_ref<const std::string&>();
      JsonRefusal why = JsonRefusal::syntax;
      std::optional<nlohmann::json> parsed = parseLimitedJson(text, &why);
      if (!parsed && why == JsonRefusal::tooDeep) {
        throw NotifyError("the payload text is nested deeper than " + std::to_string(kMaxOutsideJsonDepth) + " (" +
                          std::to_string(text.size()) + " bytes)");
      }
      if (!parsed) throw NotifyError("the payload text is not JSON (" + std::to_string(text.size()) + " bytes)");
      if (!parsed->is_object()) throw NotifyError(std::string("the payload text holds a ") + typeName(*parsed) + ", not an object");
      payload = std::move(parsed);
    } else if (first.is_object()) {
      payload = first;
    }
    // Reached without a payload only when the first argument is neither text nor object, such as a
    // number; unusable text has thrown above.
    if (!payload) {
      console(QStringLiteral("[SignalR] unexpected payload %1: %2").arg(QString::fromLatin1(typeName(first)), describe(first)));
      co_return;
    }
    const PushIngestResult result = PushIngest::fromDataMap(*payload);
    if (!result.type || result.type->isEmpty()) {
      console(QStringLiteral("[SignalR] missing type after unify: ") + describe(*payload));
      co_return;
    }
    const QString type = *result.type;
    const auto date = payload->find("Date");
    QString latency;
    // A missing, null or unparsable date only leaves the latency out, but a value of another type
    // throws and the push is not handed on. A push sent at 12:00:00.000 and read at 12:00:00.250
    // logs 250 ms; a server clock that runs ahead gives a negative number.
    if (date != payload->end() && !date->is_null()) {
      if (!date->is_string()) throw NotifyError(std::string("\"Date\" is a ") + typeName(*date) + ", not a text");
      const QDateTime sent = QDateTime::fromString(QString::fromStdString(date->get<std::string>()), Qt::ISODateWithMs);
      if (sent.isValid()) latency = QStringLiteral(", server→client=%1ms").arg(sent.msecsTo(_deps.clock->now()));
    }
    console(QStringLiteral("[SignalR] received type=%1 (parse=%2ms%3)").arg(type).arg(_deps.clock->monotonicMs() - started).arg(latency));

    NotificationService* service = _deps.notificationService ? _deps.notificationService() : nullptr;
    if (!service) throw NotifyError("no NotificationService is registered");
    PushNotification push;
    push.declaredType = type;
    // Without data the service gets an empty object, not null.
    push.payload = result.data.value_or(nlohmann::json::object());
    push.callerTag = result.tag.value_or(QStringLiteral("signalr"));
    push.source = QStringLiteral("signalr");
    auto processing = service->processNotification(std::move(push));
    co_await std::move(processing);
    // The wait may have outlived the service, and the line below reads _deps.
    if (!self) co_return;
    console(QStringLiteral("[SignalR] type=%1 processed in %2ms").arg(type).arg(_deps.clock->monotonicMs() - started));
  } catch (...) {
    // Touches no member, since the exception may come out of the wait after the service has gone.
    const QString error = describeException(std::current_exception());
    console(QStringLiteral("[SignalR] _onNotify error: ") + error);
    LogOptions o;
    o.errorObject = error;
    kSignalRLog.log(LogLevel::error, QStringLiteral("_onNotify error: ") + error, o);
  }
}

}  // namespace app
