/*
 * Serves installations that the Microsoft Store keeps up to date. The executable's path decides
 * whether the Store is in charge; if so, the provider asks over a method channel for the offered
 * and the installed version and can start the update. Versions are packed into single numbers, so
 * that they compare like build numbers.
 */
#include "app_update_kit/store_update.h"

#include <QDesktopServices>

#include "engine/awaitable_method_call.h"
#include "engine/binary_messenger.h"

namespace app {

// Packs the first four dotted parts into one number, four decimal digits each, so that numeric
// order is version order. "1.2.3" grows as 1, 10002, 100020003 and, with the absent fourth part as
// 0, 1000200030000.
qint64 encodeVersionNumber(const QString& version) {
  const QStringList parts = version.trimmed().split(QLatin1Char('.'));
  qint64 number = 0;
  for (int i = 0; i < 4; ++i) {
    qint64 part = 0;
    if (i < parts.size()) {
      for (const QChar c : parts[i]) {
        // Reading stops at the first non-digit, so "3-rc" counts as 3. The cap of 9999 keeps a
        // part from spilling into the one before it, and the total within 64 bits.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        part = std::min<qint64>(part * 10 + (c.unicode() - '0'), 9999);
      }
    }
    number = number * 10000 + part;
  }
  return number;
}

bool isWindowsDirectInstall(const QString& executablePath, const WindowsSideloadIdentity& identity) {
  static const QString marker = QStringLiteral("\\windowsapps\\");
  const QString lower = executablePath.toLower();
  const qsizetype at = lower.indexOf(marker);
  if (at < 0) return true;
  const qsizetype from = at + marker.size();
  const qsizetype end = lower.indexOf(QLatin1Char('\\'), from);
  if (end < 0) return true;
  const QString folder = lower.mid(from, end - from);
  return folder.startsWith(identity.name.toLower() + QLatin1Char('_')) &&
         folder.endsWith(QStringLiteral("__") + identity.publisherId.toLower());
}

namespace {

class MessengerStoreUpdateChannel : public StoreUpdateChannelClient {
 public:
  explicit MessengerStoreUpdateChannel(engine::BinaryMessenger& messenger) : _channel(messenger, kStoreUpdateChannelName) {}

  QCoro::Task<engine::EncodableValue> invoke(std::string method) override {
    engine::MethodCallAwaiter call(_channel, method);
    engine::MethodAnswer answer = co_await call;
    // A refusal and a missing handler throw different types, because startUpdate falls back to the
    // Store page only for the refusal.
    if (answer.kind == engine::MethodAnswer::Kind::error) throw StoreChannelError(answer.code, answer.message);
    if (answer.kind == engine::MethodAnswer::Kind::notImplemented)
      throw std::runtime_error(engine::MissingPluginText(method));
    co_return answer.value;
  }

 private:
  engine::MethodChannel _channel;
};

// A value that is not a string reads as empty, which check takes as no update and currentBuild as
// 0.
QString channelText(const engine::EncodableValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return QString::fromStdString(*text);
  return {};
}

}  // namespace

std::shared_ptr<StoreUpdateChannelClient> makeMessengerStoreUpdateChannel(engine::BinaryMessenger& messenger) {
  return std::make_shared<MessengerStoreUpdateChannel>(messenger);
}

StoreUpdateWindows::StoreUpdateWindows(std::shared_ptr<StoreUpdateChannelClient> channel, QString productId, OpenUrl openUrl)
    : _channel(std::move(channel)), _productId(std::move(productId)), _openUrl(std::move(openUrl)) {
  if (!_openUrl) _openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

QUrl StoreUpdateWindows::storePageUrl() const {
  return QUrl(QStringLiteral("ms-windows-store://pdp/?productid=") + _productId);
}

QCoro::Task<std::optional<UpdateInfo>> StoreUpdateWindows::check(qint64 currentBuild) {
  // Held by the coroutine, so that the channel lives until the answer is there.
  std::shared_ptr<StoreUpdateChannelClient> channel = _channel;
  QCoro::Task<engine::EncodableValue> asking = channel->invoke("check");
  const engine::EncodableValue reply = co_await std::move(asking);
  const auto* map = std::get_if<engine::EncodableMap>(&reply);
  if (!map) co_return std::nullopt;
  const auto found = map->find(engine::EncodableValue("version"));
  const QString version = found == map->end() ? QString() : channelText(found->second);
  if (version.isEmpty()) co_return std::nullopt;
  const qint64 build = encodeVersionNumber(version);
  if (build <= currentBuild) co_return std::nullopt;
  UpdateInfo update;
  update.version = version;
  update.build = build;
  update.page = storePageUrl();
  update.store = AppStoreKind::microsoftStore;
  co_return update;
}

QCoro::Task<qint64> StoreUpdateWindows::currentBuild() {
  std::shared_ptr<StoreUpdateChannelClient> channel = _channel;
  QCoro::Task<engine::EncodableValue> asking = channel->invoke("packageVersion");
  const engine::EncodableValue reply = co_await std::move(asking);
  co_return encodeVersionNumber(channelText(reply));
}

QCoro::Task<> StoreUpdateWindows::startUpdate() {
  // Whatever is needed after the wait is copied first, so that this object is not touched once the
  // call is under way.
  std::shared_ptr<StoreUpdateChannelClient> channel = _channel;
  const QUrl page = storePageUrl();
  const OpenUrl openUrl = _openUrl;
  bool hostRefused = false;
  try {
    QCoro::Task<engine::EncodableValue> starting = channel->invoke("start");
    co_await std::move(starting);
  } catch (const StoreChannelError&) {
    hostRefused = true;
  }
  if (hostRefused) openUrl(page);
}

std::shared_ptr<StoreUpdateProvider> detectStoreUpdateProvider(const QString& executablePath,
                                                               const UpdateCheckConfig& config,
                                                               std::shared_ptr<StoreUpdateChannelClient> channel) {
  // Null tells the caller that the Store does not update this installation.
  if (isWindowsDirectInstall(executablePath, config.sideloadIdentity)) return nullptr;
  return std::make_shared<StoreUpdateWindows>(std::move(channel), config.storeIds.microsoftStoreProductId);
}

}  // namespace app
