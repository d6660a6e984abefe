/*
 * Subscribes the installation for push and copies the realtime endpoints from the server's reply
 * into the stored document. Both ensure methods run subscribeDesktop, which goes from installation
 * data through buildMeta and the server call to the two settings readers, and then saves. The
 * reply's items hold JSON as text, so they are parsed leniently: an unusable item yields no
 * endpoint instead of an error. unsubscribe takes a separate path that depends on a push token.
 * Failures in either path are logged and not thrown on to the caller.
 */
#include "domain/realtime/push_subscription_service.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app_core_kit/limited_json.h"
#include "app_core_kit/text_exception.h"
#include "errors/api_error.h"
#include "utils/log_accessor.h"

namespace app {

namespace {

const LogAccessor kPushSubscriptionLog(QStringLiteral("PushSubscriptionService"));

LogOptions tagged(const char* tag) {
  LogOptions o;
  o.tagName = QString::fromLatin1(tag);
  return o;
}


// The first item of the name with a non-empty value.
std::optional<QString> firstValue(const std::optional<vcapp::NameAndValueList>& settings, const QString& name) {
  if (!settings) return std::nullopt;
  for (const auto& item : *settings) {
    // An empty value does not end the search, so a later item of the same name can still supply
    // one.
    if (item.name == name && item.value && !item.value->isEmpty()) return item.value;
  }
  return std::nullopt;
}

// Gives nothing for text the parser rejects and also for valid JSON that is not an object, such as
// [1,2], so callers can look up members without a type check.
std::optional<nlohmann::json> objectFrom(const QString& text) {
  auto json = app::parseLimitedJson(text.toStdString());
  if (!json || !json->is_object()) return std::nullopt;
  return json;
}

// Capitalised member when present and not null, else the lower-case one.
const nlohmann::json* member(const nlohmann::json& o, const char* upper, const char* lower) {
  // With {"Host":null,"host":"a"} the result is "a", but an empty "Host" text still wins over
  // "host". The pointer refers into the object passed in, which must outlive it.
  auto it = o.find(upper);
  if (it != o.end() && !it->is_null()) return &*it;
  it = o.find(lower);
  if (it != o.end() && !it->is_null()) return &*it;
  return nullptr;
}

// Missing and null members become empty text, which the caller treats as absent. A number 7
// becomes "7", and an object or array becomes its JSON text.
QString textOf(const nlohmann::json* v) {
  if (!v) return {};
  if (v->is_string()) return QString::fromStdString(v->get<std::string>()).trimmed();
  if (v->is_structured()) return QString::fromStdString(v->dump()).trimmed();
  if (v->is_boolean()) return v->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  if (v->is_number_integer()) return QString::number(v->get<qint64>());
  if (v->is_number_unsigned()) return QString::number(v->get<quint64>());
  if (v->is_number_float()) return QString::number(v->get<double>());
  return {};
}

}  // namespace

vcapp::NameAndValueList PushSubscriptionService::buildMeta(const InstallationInfoModel& info, bool signalR) {
  auto item = [](const char* name, const QString& value) {
    return vcapp::NameAndValue{QString::fromLatin1(name), value, 0};
  };
  vcapp::NameAndValueList meta{
      item("vendor", QStringLiteral("Microsoft")),
      item("model", info.model.isEmpty() ? QStringLiteral("Windows") : info.model),
      item("os-ver", info.osVersion),
      item("app-ver", info.appVersion),
      item("app-build", info.appBuild),
      item("app-build-type", QStringLiteral("RELEASE")),
      item("payload-ver", QStringLiteral("2")),
      item("mode", QStringLiteral("production")),
      item("bundle-id", info.packageName),
  };
  // The item is left out when SignalR is off; it is not sent as "false".
  if (signalR) meta << item("signal-r", QStringLiteral("true"));
  return meta;
}

std::optional<QString> PushSubscriptionService::signalRUrlFrom(const std::optional<vcapp::NameAndValueList>& settings) {
  const auto value = firstValue(settings, QStringLiteral("signal-r"));
  if (!value) return std::nullopt;
  const auto o = objectFrom(*value);
  if (!o) return std::nullopt;
  // Only this spelling and only a string are accepted, unlike the socket-io members, which may
  // also be lower-case.
  const auto it = o->find("Url");
  if (it == o->end() || !it->is_string()) return std::nullopt;
  const QString url = QString::fromStdString(it->get<std::string>()).trimmed();
  return url.isEmpty() ? std::nullopt : std::optional<QString>(url);
}

// Returns 0 for anything that is not a port from 1 to 65535. For example 8080.9 is cut to 8080,
// the text " 443 " gives 443, and the text "443.5" gives 0 because it is not a whole number.
int PushSubscriptionService::portFrom(const nlohmann::json& v) {
  auto inRange = [](double n) { return n >= 1 && n <= 65535 ? int(n) : 0; };
  if (v.is_number_integer() || v.is_number_unsigned()) {
    // The range is tested before narrowing to int: 4294967739 gives 0 here, while its low 32 bits
    // alone would read as 443.
    const long double n = v.get<long double>();
    return n >= 1 && n <= 65535 ? int(n) : 0;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? inRange(std::trunc(d)) : 0;
  }
  if (v.is_string()) {
    bool ok = false;
    const int n = QString::fromStdString(v.get<std::string>()).trimmed().toInt(&ok);
    return ok ? inRange(n) : 0;
  }
  return 0;
}

std::optional<SocketIoEndpoint> PushSubscriptionService::socketIoFrom(const std::optional<vcapp::NameAndValueList>& settings) {
  const auto value = firstValue(settings, QStringLiteral("socket-io"));
  if (!value) return std::nullopt;
  const auto o = objectFrom(*value);
  if (!o) return std::nullopt;
  SocketIoEndpoint e;
  e.host = textOf(member(*o, "Host", "host"));
  e.path = textOf(member(*o, "Path", "path"));
  e.ns = textOf(member(*o, "Namespace", "namespace"));
  e.token = textOf(member(*o, "Token", "token"));
  // A missing or unusable port stays 0 and does not reject the endpoint.
  if (const auto* port = member(*o, "Port", "port")) e.port = portFrom(*port);
  // Without a host and a token the item is no endpoint.
  if (e.host.isEmpty() || e.token.isEmpty()) return std::nullopt;
  return e;
}

// The subscribed flag is only logged: the server is asked on every call, so the stored endpoints
// are refreshed even for a subscribed installation. The outcome is dropped here;
// ensureSubscribedWithFeedback runs the same steps and returns it.
QCoro::Task<> PushSubscriptionService::ensureSubscribed(bool subscribed, Reader read, Writer write) {
  kPushSubscriptionLog.log(LogLevel::debug, QStringLiteral("ensureSubscribed: alreadySubscribed=%1").arg(subscribed ? "true" : "false"),
           tagged("notification"));
  auto run = subscribeDesktop(std::move(read), std::move(write));
  co_await std::move(run);
}

QCoro::Task<PushEnsureResult> PushSubscriptionService::ensureSubscribedWithFeedback(Reader read, Writer write) {
  kPushSubscriptionLog.log(LogLevel::debug, QStringLiteral("ensureSubscribedWithFeedback: alreadySubscribed=false"), tagged("notification"));
  auto run = subscribeDesktop(std::move(read), std::move(write));
  const PushEnsureResult result = co_await std::move(run);
  co_return result;
}

QCoro::Task<PushEnsureResult> PushSubscriptionService::subscribeDesktop(Reader read, Writer write) {
  try {
    auto asking = _deps.installation();
    const InstallationInfoModel info = co_await std::move(asking);
    const QString deviceId = info.deviceId.trimmed();
    // The server call is keyed by the device id, so without a real one the method stops here and
    // the document is left untouched.
    if (deviceId.isEmpty() || deviceId == QLatin1String("unknown")) {
      kPushSubscriptionLog.log(LogLevel::warning,
               QStringLiteral("ensureSubscribed(desktop): deviceId unavailable ('%1'), skip subscribe — socket-io endpoint won't be fetched")
                   .arg(deviceId));
      co_return PushEnsureResult::skipped;
    }
    // Unset callbacks mean SignalR on and lcid 1033.
    const auto meta = buildMeta(info, _deps.signalREnabled ? _deps.signalREnabled() : true);
    auto calling = _deps.api->subscribeWithMeta(deviceId, _deps.lcid ? _deps.lcid() : 1033, meta);
    const vcapp::SubscribeWithMetaResponse reply = co_await std::move(calling);
    const auto url = signalRUrlFrom(reply.settings);
    const auto socket = socketIoFrom(reply.settings);
    kPushSubscriptionLog.log(LogLevel::debug,
             QStringLiteral("Подписка (desktop): deviceId=%1 tag=5 signalR=%2 socketIo host=%3 port=%4 path=%5 ns=%6 token=%7")
                 .arg(deviceId, url.value_or(QStringLiteral("null")), socket ? socket->host : QStringLiteral("null"),
                      socket && socket->port ? QString::number(socket->port) : QStringLiteral("-"),
                      socket && !socket->path.isEmpty() ? socket->path : QStringLiteral("-"),
                      socket && !socket->ns.isEmpty() ? socket->ns : QStringLiteral("-"), socket ? "yes" : "no"),
             tagged("Push Trace"));
    // Read only after the server has answered, so changes made to the document during the wait are
    // not overwritten by an older copy.
    AppData next = read();
    // The flag is false even after a successful desktop subscription; success is told by the
    // returned result.
    next.pushSubscribed = false;
    // A reply without a usable URL leaves the stored one in place.
    if (url) next.signalRUrl = *url;
    // All five fields are replaced together, including a port of 0 or an empty path, so a new
    // token is not paired with an old host.
    if (socket) {
      next.socketIoHost = socket->host;
      next.socketIoPort = socket->port;
      next.socketIoPath = socket->path;
      next.socketIoNamespace = socket->ns;
      next.socketIoSubscriptionToken = socket->token;
    }
    auto saving = write(std::move(next));
    co_await std::move(saving);
    co_return PushEnsureResult::success;
  } catch (...) {
    // A failed save also ends here, so failure does not prove that the server refused the
    // subscription.
    const QString error = errorTextForm(std::current_exception());
    LogOptions o;
    o.errorObject = error;
    o.appendStackTrace = true;
    kPushSubscriptionLog.log(LogLevel::error, QStringLiteral("ensureSubscribed(desktop) error: ") + error, o);
  }
  co_return PushEnsureResult::failure;
}

QCoro::Task<> PushSubscriptionService::unsubscribe(Reader read, Writer write, bool subscribed) {
  kPushSubscriptionLog.log(LogLevel::debug, QStringLiteral("unsubscribe: subscribed=%1").arg(subscribed ? "true" : "false"), tagged("notification"));
  if (!subscribed) co_return;
  try {
    std::optional<QString> token;
    try {
      // With no provider callback the fallback task throws when awaited. The inner handler
      // rethrows that error, so the stored token is not tried and the document stays unchanged.
      auto asking = _deps.providerToken ? _deps.providerToken() : unsupportedPushProvider();
      token = co_await std::move(asking);
    } catch (const std::exception& e) {
      // Only a provider that exists can fail its token; a missing provider fails the whole step.
      if (QString::fromUtf8(e.what()) == QLatin1String("Unsupported ecosystem!")) throw;
      kPushSubscriptionLog.log(LogLevel::warning, QStringLiteral("unsubscribe: getToken failed, trying stored: ") + QString::fromUtf8(e.what()));
    }
    // Reached when the provider gave no token or failed for another reason; the token saved in the
    // document is then used.
    if (!token || token->isEmpty()) {
      const QString stored = read().pushToken.trimmed();
      if (!stored.isEmpty()) token = stored;
    }
    kPushSubscriptionLog.log(LogLevel::debug,
             QStringLiteral("unsubscribe: token=%1").arg(token && !token->isEmpty() ? "ok" : "null/empty"), tagged("notification"));
    if (!token || token->isEmpty()) co_return;
    auto calling = _deps.api->unsubscribe(*token);
    co_await std::move(calling);
    // The document changes only after the server call has succeeded; if it throws, the stored flag
    // and voipToken stay as they were.
    AppData next = read();
    next.pushSubscribed = false;
    next.voipToken.clear();
    auto saving = write(std::move(next));
    co_await std::move(saving);
  } catch (...) {
    const QString error = errorTextForm(std::current_exception());
    LogOptions o;
    o.errorObject = error;
    o.appendStackTrace = true;
    kPushSubscriptionLog.log(LogLevel::error, QStringLiteral("unsubscribe error: ") + error, o);
  }
}

QCoro::Task<std::optional<QString>> unsupportedPushProvider() {
  // The desktop has neither of the phone push services.
  kPushSubscriptionLog.log(LogLevel::debug, QStringLiteral("getPushProvider: no push provider on this platform (desktop)"), tagged("notification"));
  // unsubscribe compares the error text with this exact literal, so the two must change together.
  throw TextError(QStringLiteral("Unsupported ecosystem!"));
  // Not reached, but a co_return makes this function a coroutine, so the error is raised when the
  // task is awaited.
  co_return std::nullopt;
}

bool isTagAllowedForNotificationCenter(const QString& tag, const QString& type) {
  // The type counts only when the tag is empty: tag "x" with type "pel-ar-new" is not allowed.
  const QString key = tag.isEmpty() ? type : tag;
  return key == QLatin1String("pel-ar-accept") || key == QLatin1String("pel-ar-new") || key == QLatin1String("pel-ar-reject");
}

}  // namespace app
