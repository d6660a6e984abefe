/*
 * Answers the calls the host makes by method name: incoming pushes, notification taps and actions,
 * links, missed calls and accepted calls. handleVoipPushCall picks the branch, checks the kind of
 * the arguments and passes the work to the functions in VoipPushPorts; a port that is not set
 * makes its step do nothing. Push and tap payloads both go through payloadOf and then normalise
 * before they become a PushNotification. The answer is the default one, except that a notification
 * action answers true and a push that meets a locked keychain carries an error code.
 */
#include "app/voip_push_handler.h"

#include <QVariantList>
#include <QVariantMap>
#include <chrono>
#include <type_traits>
#include <variant>

#include "app_core_kit/clock.h"
#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "models/push_ingest.h"
#include "utils/storage/keychain_locked_error.h"

namespace app {

namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// With the delay below, the retries add up to about 5 seconds of waiting.
constexpr int kNavigatorRetries = 50;
constexpr std::chrono::milliseconds kNavigatorRetryDelay{100};

// Null when the value is of another kind; otherwise a pointer into the value, good only while that
// value lives.
const EncodableMap* asMap(const EncodableValue& value) { return value.Get<EncodableMap>(); }

// A map entry's text: texts as they are, numbers and truth values written
// out; "" when missing or of another kind.
QString textOf(const EncodableMap& map, const char* key) {
  const EncodableValue* value = engine::FindValue(map, key);
  if (!value) return QString();
  if (const auto* text = value->Get<std::string>()) return QString::fromStdString(*text);
  if (const auto* flag = value->Get<bool>()) return *flag ? QStringLiteral("true") : QStringLiteral("false");
  if (const auto* number = value->Get<int32_t>()) return QString::number(*number);
  if (const auto* number = value->Get<int64_t>()) return QString::number(*number);
  // Qt writes a double with up to six significant digits here, so 3.0 becomes 3 and 3.25 stays
  // 3.25.
  if (const auto* number = value->Get<double>()) return QString::number(*number);
  return QString();
}

// Takes a truth value or its text in any letter case, such as True; a number 1 becomes the text 1
// and counts as false, as does a missing entry.
bool isTrue(const EncodableMap& map, const char* key) { return textOf(map, key).toLower() == QLatin1String("true"); }

QString kindOf(const EncodableValue& value) {
  static const char* const kKinds[] = {"null",      "bool",       "int",        "int",         "double",
                                       "String",    "Uint8List",  "Int32List",  "Int64List",   "Float64List",
                                       "List",      "Map",        "Float32List"};
  // The index is that of the variant's active alternative, so the table must keep the order in
  // which the variant declares its types. That is why int stands there twice.
  return QString::fromLatin1(kKinds[value.index()]);
}

// The "payload" value as a map: a map as it is, a non-empty text decoded
// when it is a JSON object; none otherwise (a text that is no JSON is printed).
std::optional<nlohmann::json> payloadOf(const EncodableMap& arguments) {
  const EncodableValue* value = engine::FindValue(arguments, "payload");
  if (!value) return std::nullopt;
  // A map goes through encodableToJson, which drops entries whose key is not a text.
  if (asMap(*value)) return encodableToJson(*value);
  const auto* text = value->Get<std::string>();
  if (!text || text->empty()) return std::nullopt;
  // The last argument turns exceptions off: bad text gives a discarded value, which the next test
  // catches.
  nlohmann::json decoded = nlohmann::json::parse(*text, nullptr, false);
  if (decoded.is_discarded()) {
    printConsoleLine(QStringLiteral("[main] push payload is not JSON"));
    return std::nullopt;
  }
  // Valid JSON of another shape, such as [1,2], is refused too, because the later steps expect
  // named fields.
  if (!decoded.is_object()) return std::nullopt;
  return decoded;
}

// A push after its declared type and payload were merged: the type is known, the data is there
// even if empty, and the tag is optional.
struct NormalisedPush {
  QString type;
  nlohmann::json data;
  std::optional<QString> tag;
};

// PushIngest settles the type from the declared one and the payload. Without a type the push is
// dropped with a console line; missing data becomes an empty object so that callers need no
// further check.
std::optional<NormalisedPush> normalise(const QString& declaredType, const nlohmann::json& payload) {
  const PushIngestResult result = PushIngest::mergeDeclaredType(declaredType, payload);
  if (!result.type) {
    printConsoleLine(QStringLiteral("[main] push without a type, declared type=") + declaredType);
    return std::nullopt;
  }
  return NormalisedPush{*result.type, result.data.value_or(nlohmann::json::object()), result.tag};
}

// Takes the ports and the map by value, since the coroutine still reads them after it has been
// suspended. A push without a usable payload or type ends with the default answer before anything
// is written to the push log.
QCoro::Task<VoipPushAnswer> onVoipPush(VoipPushPorts ports, EncodableMap arguments) {
  const QString declaredType = textOf(arguments, "type");
  const std::optional<nlohmann::json> payload = payloadOf(arguments);
  if (!payload) co_return {};
  const std::optional<NormalisedPush> push = normalise(declaredType, *payload);
  if (!push) co_return {};
  const QString appState = textOf(arguments, "appState");
  const bool busy = isTrue(arguments, "busy");
  QString details = QStringLiteral("type=") + push->type;
  if (const QString available = textOf(arguments, "contentAvailable"); !available.isEmpty()) {
    details += QStringLiteral(" contentAvailable=") + available;
  }
  if (!appState.isEmpty()) details += QStringLiteral(" appState=") + appState;
  // The comparison is exact, so a missing state or any other text counts as not in the background.
  const bool background = appState == QLatin1String("background");
  details += QStringLiteral(" background=") + (background ? QStringLiteral("true") : QStringLiteral("false"));
  if (busy) details += QStringLiteral(" calleeBusy=true");
  appLog(LogLabel::push, QStringLiteral("onVoIPPush"), details);
  if (!ports.processNotification) co_return {};
  try {
    // The fields are filled by position, so a change to their order in PushNotification must be
    // matched here and in onNotificationTap.
    PushNotification notification{push->type, push->data, push->tag, QStringLiteral("apns-native"), background, busy};
    QCoro::Task<> processing = ports.processNotification(std::move(notification));
    co_await std::move(processing);
    // Reached only when the processing ended without an exception, so the log tells a finished
    // push from one that was just received.
    appLog(LogLabel::push, QStringLiteral("onVoIPPush"), QStringLiteral("processNotification done type=") + push->type);
  } catch (const KeychainLockedError&) {
    appLog(LogLabel::push, QStringLiteral("onVoIPPush"), QStringLiteral("KeychainLockedError type=") + push->type);
    // This failure alone is passed back to the host with a code. The others are logged below and
    // end in the default answer, so the host does not see them as errors.
    co_return VoipPushAnswer{{}, "keychain_locked", "Keychain is locked, cannot process push"};
  } catch (...) {
    const QString error = describeException(std::current_exception());
    appLog(LogLabel::push, QStringLiteral("onVoIPPush"), QStringLiteral("ERROR type=%1: %2").arg(push->type, error));
    printConsoleLine(QStringLiteral("[main] onVoIPPush error type=%1: %2").arg(push->type, error));
  }
  co_return {};
}

// Follows the same steps as onVoipPush but returns nothing: every failure, a locked keychain
// included, ends in a console line and the host gets the default answer.
QCoro::Task<> onNotificationTap(VoipPushPorts ports, EncodableMap arguments) {
  const QString declaredType = textOf(arguments, "type");
  const std::optional<nlohmann::json> payload = payloadOf(arguments);
  if (!payload) {
    printConsoleLine(QStringLiteral("[main] notification tap: payload missing/unparseable type=") + declaredType);
    co_return;
  }
  const std::optional<NormalisedPush> push = normalise(declaredType, *payload);
  if (!push) co_return;
  appLog(LogLabel::push, QStringLiteral("onNotificationTap"), QStringLiteral("tap type=") + push->type);
  if (!ports.processNotification) co_return;
  try {
    // A tap sets background and busy to false and adds a seventh value, true, which onVoipPush
    // leaves at its default.
    PushNotification notification{push->type, push->data, push->tag, QStringLiteral("native-tap"), false, false, true};
    QCoro::Task<> processing = ports.processNotification(std::move(notification));
    co_await std::move(processing);
  } catch (...) {
    printConsoleLine(QStringLiteral("[main] notification tap error: ") + describeException(std::current_exception()));
  }
}

// Waits for the root navigator's context: at once, then up to 50 more times 100 ms apart.
QCoro::Task<QWidget*> navigatorContext(VoipPushPorts ports) {
  if (!ports.navigatorContext) co_return nullptr;
  QWidget* context = ports.navigatorContext();
  // Without a clock there is no way to wait, so the first try is then the only one.
  for (int retry = 0; !context && retry < kNavigatorRetries && ports.clock; ++retry) {
    co_await ports.clock->sleep(kNavigatorRetryDelay);
    // Asked anew after each pause, because the context may come into being between two tries.
    context = ports.navigatorContext();
  }
  co_return context;
}

QCoro::Task<> onMissedCallTap(VoipPushPorts ports, QString partnerId) {
  QCoro::Task<QWidget*> waiting = navigatorContext(ports);
  QWidget* context = co_await std::move(waiting);
  // If the context did not appear in time, the tap is dropped without a message.
  if (!context || !ports.showContactDetails) co_return;
  QCoro::Task<> showing = ports.showContactDetails(context, partnerId);
  co_await std::move(showing);
}

QCoro::Task<> onCallAcceptFromIntent(VoipPushPorts ports, EncodableMap arguments) {
  bool numeric = false;
  // The id may arrive as a number or as text, since textOf writes both out. A missing or
  // non-numeric id clears the flag and the call is ignored, so no room 0 is made up from a failed
  // conversion.
  const qint64 room = textOf(arguments, "roomId").toLongLong(&numeric);
  if (!numeric) co_return;
  const bool owned = isTrue(arguments, "isRoomOwnedByMe");
  const bool audioOnly = isTrue(arguments, "audioOnly");
  appLog(LogLabel::push, QStringLiteral("onCallAcceptFromIntent"),
         QStringLiteral("roomId=%1 isOwned=%2 audioOnly=%3")
             .arg(QString::number(room), owned ? QStringLiteral("true") : QStringLiteral("false"),
                  audioOnly ? QStringLiteral("true") : QStringLiteral("false")));
  // The marking is awaited before the next step because processPendingAcceptedCall gets just a
  // reason text and no room, audio flag or owner.
  if (ports.markPendingAccepted) {
    QCoro::Task<> marking = ports.markPendingAccepted(audioOnly, owned, room);
    co_await std::move(marking);
  }
  if (ports.processPendingAcceptedCall) {
    QCoro::Task<> answering = ports.processPendingAcceptedCall(QStringLiteral("accept intent"));
    co_await std::move(answering);
  }
}

}  // namespace

// Converts recursively by the active alternative: an empty value becomes null, lists and maps are
// walked item by item, and the rest goes straight to the JSON constructor. A typed list such as
// Uint8List becomes an array of numbers.
nlohmann::json encodableToJson(const EncodableValue& value) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, engine::EncodableList>) {
          nlohmann::json list = nlohmann::json::array();
          for (const EncodableValue& item : v) list.push_back(encodableToJson(item));
          return list;
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          nlohmann::json object = nlohmann::json::object();
          for (const auto& [key, item] : v) {
            // JSON names are texts, so an entry with a key of another kind is left out.
            if (const auto* name = key.template Get<std::string>()) object[*name] = encodableToJson(item);
          }
          return object;
        } else {
          return nlohmann::json(v);
        }
      },
      static_cast<const engine::EncodableVariant&>(value));
}

// The Qt counterpart of encodableToJson, used for notification actions. For example, a map with a
// = [1, null] becomes a QVariantMap whose a is a list of 1 and an invalid QVariant.
QVariant encodableToVariant(const EncodableValue& value) {
  return std::visit(
      [](const auto& v) -> QVariant {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return QVariant();
        } else if constexpr (std::is_same_v<T, std::string>) {
          // Text and maps are tested before the last branch, which loops over whatever is left and
          // would split a text into characters.
          return QString::fromStdString(v);
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          QVariantMap map;
          for (const auto& [key, item] : v) {
            if (const auto* name = key.template Get<std::string>()) map.insert(QString::fromStdString(*name), encodableToVariant(item));
          }
          return map;
        } else if constexpr (std::is_arithmetic_v<T>) {
          // Covers truth values as well as numbers, and each keeps its own C++ type in the
          // QVariant.
          return QVariant::fromValue(v);
        } else {
          QVariantList list;
          for (const auto& item : v) {
            // Items of a general list are values themselves and need the recursion; items of a
            // typed list are plain numbers and are wrapped directly.
            if constexpr (std::is_same_v<T, engine::EncodableList>) list.append(encodableToVariant(item));
            else list.append(QVariant::fromValue(item));
          }
          return list;
        }
      },
      static_cast<const engine::EncodableVariant&>(value));
}

// The branches for text arguments and for no arguments come first, because the check further down
// turns away anything that is not a map. The arguments are held by value, so the pointers taken
// into them stay good across each co_await.
QCoro::Task<VoipPushAnswer> handleVoipPushCall(VoipPushPorts ports, std::string method, EncodableValue arguments) {
  if (method == "onLocalNotificationTap") {
    // An empty text is still routed here, unlike the links below.
    if (const auto* text = arguments.Get<std::string>(); text && ports.routeLocalNotificationTap) {
      ports.routeLocalNotificationTap(QString::fromStdString(*text));
    }
    co_return {};
  }
  if (method == "onVoIPTokenRefreshed") {
    if (ports.tokenRefreshed) ports.tokenRefreshed();
    co_return {};
  }
  if (method == "onFaceAuthJoin" || method == "onDeepLink") {
    const auto* text = arguments.Get<std::string>();
    if (!text || text->empty()) co_return {};
    const QString link = QString::fromStdString(*text);
    if (method == "onDeepLink") {
      if (ports.handleDeepLink) ports.handleDeepLink(link);
    } else if (ports.processInviteLink) {
      // The invite link is not awaited, so the host gets its answer while the joining goes on.
      fireAndForget(ports.processInviteLink(link), QStringLiteral("voip_push/onFaceAuthJoin"));
    }
    co_return {};
  }
  // Stands before the general map check so that a tap with wrong arguments leaves a line naming
  // their kind, where other methods are dropped silently.
  if (method == "onNotificationTap" && !asMap(arguments)) {
    printConsoleLine(QStringLiteral("[main] notification tap: unexpected args type=") + kindOf(arguments));
    co_return {};
  }
  const EncodableMap* map = asMap(arguments);
  if (!map) co_return {};  // every other method takes a map
  if (method == "onVoIPPush") {
    QCoro::Task<VoipPushAnswer> handling = onVoipPush(ports, *map);
    co_return co_await std::move(handling);
  }
  if (method == "onNotificationTap") {
    QCoro::Task<> handling = onNotificationTap(ports, *map);
    co_await std::move(handling);
  } else if (method == "onNotificationAction") {
    if (ports.handleNotificationAction) {
      QCoro::Task<> handling = ports.handleNotificationAction(encodableToVariant(arguments));
      co_await std::move(handling);
    }
    // Answers true even when no action handler is set; the answer waits for the handler when there
    // is one.
    co_return VoipPushAnswer{true};
  } else if (method == "onMissedCallTap") {
    const QString partnerId = textOf(*map, "partnerId");
    // Without a partner there is nobody to show, so the wait for the navigator is not started.
    if (partnerId.isEmpty()) co_return {};
    QCoro::Task<> handling = onMissedCallTap(ports, partnerId);
    co_await std::move(handling);
  } else if (method == "onCallAcceptFromIntent") {
    QCoro::Task<> handling = onCallAcceptFromIntent(ports, *map);
    co_await std::move(handling);
  } else if (method == "onMissedCallCallback") {
    const QString partnerId = textOf(*map, "partnerId");
    if (partnerId.isEmpty() || !ports.callBack) co_return {};
    // The name may be empty when the host sent none; only the id is required.
    QCoro::Task<> calling = ports.callBack(partnerId, textOf(*map, "partnerName"));
    co_await std::move(calling);
  }
  // Also reached by a method name that matched no branch, which is thus answered like a finished
  // call.
  co_return {};
}

}  // namespace app
