#include "domain/push/message_banners.h"

#include <QDebug>
#include <QFileInfo>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/limited_json.h"
#include "app_log_kit/app_log.h"

namespace app {

namespace {

QString metaOr(const PushMap& data, const char* meta, const char* key) {
  if (auto v = PushIngest::metaValue(data, QString::fromLatin1(meta))) return v->trimmed();
  const auto it = data.find(key);
  if (it == data.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>()).trimmed();
}

}  // namespace

QString LocalNotificationPayload::toJson() const {
  nlohmann::json j = {{"type", type.toStdString()}, {"chatId", chatId.toStdString()}};
  if (messageId && !messageId->isEmpty()) j["messageId"] = messageId->toStdString();
  if (reactionId && !reactionId->isEmpty()) j["reactionId"] = reactionId->toStdString();
  return QString::fromStdString(j.dump());
}

int MessageBanners::messageBannerId(const QString& messageId) {
  quint32 hash = 0x811C9DC5u;
  for (const QChar unit : messageId.trimmed()) {
    hash ^= unit.unicode();  // one step per UTF-16 unit
    hash *= 16777619u;
  }
  return int(hash & 0x7FFFFFFFu);
}

std::optional<LocalNotificationPayload> MessageBanners::parseLocalPayload(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  // A launch argument comes back from outside: read with the nesting limit.
  const std::optional<nlohmann::json> parsed = parseLimitedJson(text.toStdString());
  if (!parsed) {
    qDebug().noquote() << QStringLiteral("[PelMessagePush.parseLocalPayload] not JSON (%1 chars)").arg(text.size());
    return std::nullopt;
  }
  const nlohmann::json& j = *parsed;
  if (!j.is_object()) return std::nullopt;
  const auto read = [&j](const char* key) {
    const auto it = j.find(key);
    return it == j.end() ? std::optional<QString>() : PushIngest::readString(*it);
  };
  LocalNotificationPayload p;
  p.type = read("type").value_or(QString());
  if (p.type != QLatin1String("pel-message") && p.type != QLatin1String("pel-reaction")) return std::nullopt;
  p.chatId = read("chatId").value_or(QString());
  if (p.chatId.isEmpty()) return std::nullopt;
  p.messageId = read("messageId");
  p.reactionId = read("reactionId");
  return p;
}

QCoro::Task<bool> MessageBanners::initialiseOnce() {
  bool ok = false;
  try {
    auto initialising = _deps.notifications->initialise(_deps.onResponse);
    ok = co_await std::move(initialising);
  } catch (...) {
    const QString error = describeException(std::current_exception());
    qDebug().noquote() << "[PelMessagePush.init] error:" << error;
    appLog(LogLabel::push, QStringLiteral("PelMessagePush.init"), QStringLiteral("FAILED: ") + error);
  }
  if (ok) {
    _ready = true;
    // A program launched from a banner opens that banner's chat.
    if (const auto launch = _deps.notifications->launchPayload()) {
      if (const auto payload = parseLocalPayload(*launch)) _pendingLaunchChatId = payload->chatId;
    }
  } else {
    appLog(LogLabel::push, QStringLiteral("PelMessagePush.init"), QStringLiteral("FAILED: no banner service"));
  }
  co_return ok;
}

QCoro::Task<bool> MessageBanners::init() {
  if (_ready) co_return true;
  // Every caller meanwhile waits for the same attempt; after a failure the next caller tries again.
  auto attempt = _init.run([this] { return initialiseOnce(); });
  const bool ok = co_await std::move(attempt);
  co_return ok;
}

QCoro::Task<bool> MessageBanners::ensureReady() {
  if (_ready) co_return true;
  auto initialising = init();
  const bool ok = co_await std::move(initialising);
  co_return ok;
}

QCoro::Task<std::optional<QString>> MessageBanners::picture(QString url) {
  url = url.trimmed();
  if (url.isEmpty() || !_deps.downloadPicture) co_return std::nullopt;
  auto downloading = _deps.downloadPicture(url);
  const std::optional<QString> path = co_await std::move(downloading);
  if (path && QFileInfo::exists(*path)) co_return path;
  if (path) qDebug().noquote() << "[PelMessagePush] iconPath does not exist on disk:" << *path;
  co_return std::nullopt;
}

void MessageBanners::registerForegroundChat(const QString& chatId) {
  const QString id = chatId.trimmed();
  _foregroundChatId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

void MessageBanners::unregisterForegroundChat(const QString& chatId) {
  if (_foregroundChatId == chatId.trimmed()) _foregroundChatId.reset();
}

bool MessageBanners::isForegroundChat(const QString& chatId) const {
  const QString id = chatId.trimmed();
  return !id.isEmpty() && _foregroundChatId == id;
}

bool MessageBanners::isChatVisibleToUser(const QString& chatId) const {
  if (!isForegroundChat(chatId)) return false;
  const ChatPaneState pane = _deps.chatPane ? _deps.chatPane() : ChatPaneState{};
  if (!pane.active) return true;  // the chat is open full screen
  if (pane.currentChatId != chatId.trimmed()) return true;
  if (!homeChatsTab()) return false;
  return !pane.detailShown;
}

bool MessageBanners::shouldSuppressForegroundBanner(const QString& chatId) const {
  const auto state = _deps.lifecycleState ? _deps.lifecycleState() : std::nullopt;
  if (state && *state != QLatin1String("resumed")) return false;
  if (!_windowFocused) return false;
  if (isChatVisibleToUser(chatId)) return true;
  if (!homeChatsTab()) return false;
  const auto canPop = _deps.rootCanPop ? _deps.rootCanPop() : std::nullopt;
  return canPop && !*canPop;
}

void MessageBanners::rememberNotified(const QString& messageId) {
  if (messageId.isEmpty()) return;
  const std::string key = messageId.toStdString();
  if (_notified.count(key)) return;
  while (int(_notifiedOrder.size()) >= kMaxNotified) {
    _notified.erase(_notifiedOrder.front().toStdString());
    _notifiedOrder.pop_front();
  }
  _notifiedOrder.push_back(messageId);
  _notified.insert(key);
}

bool MessageBanners::wasNotified(const QString& messageId) const {
  return !messageId.isEmpty() && _notified.count(messageId.toStdString()) > 0;
}

int MessageBanners::nextCounterId() {
  _counter = int((quint32(_counter) + 1u) & 0x7FFFFFFFu);
  return _counter;
}

QCoro::Task<> MessageBanners::showForPayload(QString chatId, std::optional<QString> messageId, PushMap data,
                                             std::optional<QString> defaultBody, QString payloadType,
                                             std::optional<QString> reactionId) {
  if (chatId.isEmpty()) co_return;
  auto readying = ensureReady();
  const bool ready = co_await std::move(readying);
  if (!ready) {
    appLog(LogLabel::push, QStringLiteral("showForPayload"), QStringLiteral("SKIP plugin not ready chatId=%1 type=%2").arg(chatId, payloadType));
    co_return;
  }
  try {
    QString title = metaOr(data, "title", "Title");
    if (title.isEmpty()) title = QStringLiteral("Pelorin");
    const QString text = metaOr(data, "text", "Text");
    const QString body = _deps.stripMarkdown ? _deps.stripMarkdown(text) : text;
    const QString fallback = defaultBody && !defaultBody->trimmed().isEmpty() ? defaultBody->trimmed() : title;
    const bool byMessage = payloadType == QLatin1String("pel-message") && messageId && !messageId->isEmpty();
    BannerRequest banner;
    banner.id = byMessage ? messageBannerId(*messageId) : nextCounterId();
    banner.title = title;
    banner.body = body.trimmed().isEmpty() ? fallback : body;
    banner.launch = _deps.chatDeepLink ? _deps.chatDeepLink(chatId) : chatId;
    banner.payload = LocalNotificationPayload{payloadType, chatId, messageId, reactionId}.toJson();
    if (_deps.withActions && byMessage) banner.actions = {{QStringLiteral("mark_read"), QStringLiteral("Mark as read")}};
    QString icon;
    if (const auto it = data.find("Icon"); it != data.end() && it->is_string()) {
      icon = QString::fromStdString(it->get<std::string>());
    }
    auto fetching = picture(icon);
    banner.picturePath = co_await std::move(fetching);
    auto showing = _deps.notifications->show(banner);
    co_await std::move(showing);
    const QString remembered = messageId && !messageId->isEmpty()
                                   ? *messageId
                                   : PushIngest::metaValue(data, QStringLiteral("msg-id")).value_or(QString());
    rememberNotified(remembered);
    appLog(LogLabel::push, QStringLiteral("showForPayload"),
           QStringLiteral("shown id=%1 chatId=%2 type=%3").arg(banner.id).arg(chatId, payloadType));
  } catch (...) {
    const QString error = describeException(std::current_exception());
    qDebug().noquote() << "[PelMessagePush.showForPayload]" << error;
    appLog(LogLabel::push, QStringLiteral("showForPayload"), QStringLiteral("FAILED chatId=%1 %2").arg(chatId, error));
  }
}

QCoro::Task<> MessageBanners::showForReactionPayload(QString chatId, std::optional<QString> messageId, PushMap data,
                                                     std::optional<QString> reactionId) {
  auto showing = showForPayload(chatId, messageId, std::move(data), QStringLiteral("Новая реакция"),
                                QStringLiteral("pel-reaction"), reactionId);
  co_await std::move(showing);
}

QCoro::Task<> MessageBanners::clearMessageNotifications(QString chatId, QStringList messageIds) {
  if (chatId.trimmed().isEmpty() || messageIds.isEmpty()) co_return;
  auto readying = ensureReady();
  const bool ready = co_await std::move(readying);
  if (!ready) co_return;
  try {
    for (const QString& id : messageIds) {
      auto cancelling = _deps.notifications->cancel(messageBannerId(id));
      co_await std::move(cancelling);
    }
    appLog(LogLabel::push, QStringLiteral("read-elsewhere"),
           QStringLiteral("chatId=%1 read=%2 cancel sent").arg(chatId.trimmed()).arg(messageIds.size()));
  } catch (...) {
    const QString error = describeException(std::current_exception());
    qDebug().noquote() << "[PelMessagePush.clearMessageNotifications]" << error;
    appLog(LogLabel::push, QStringLiteral("read-elsewhere"), QStringLiteral("FAILED chatId=%1 %2").arg(chatId, error));
  }
}

QCoro::Task<> MessageBanners::showForChatMessage(QString text, QString chatId, QString messageId, QString title,
                                                 QString iconUrl, bool withActions) {
  if (chatId.isEmpty() || messageId.isEmpty()) co_return;
  auto readying = ensureReady();
  const bool ready = co_await std::move(readying);
  if (!ready) {
    appLog(LogLabel::push, QStringLiteral("showForChatMessage"),
           QStringLiteral("SKIP plugin not ready chatId=%1 msgId=%2").arg(chatId, messageId));
    co_return;
  }
  try {
    title = title.trimmed();
    if (title.isEmpty()) title = QStringLiteral("Pelorin");
    QString body = (_deps.stripMarkdown ? _deps.stripMarkdown(text) : text).trimmed();
    if (body.isEmpty()) body = title;
    BannerRequest banner;
    banner.id = messageBannerId(messageId);
    banner.title = title;
    banner.body = body;
    banner.launch = _deps.chatDeepLink ? _deps.chatDeepLink(chatId) : chatId;
    banner.payload = LocalNotificationPayload{QStringLiteral("pel-message"), chatId, messageId, std::nullopt}.toJson();
    if (_deps.withActions && withActions) banner.actions = {{QStringLiteral("mark_read"), QStringLiteral("Mark as read")}};
    auto fetching = picture(iconUrl);
    banner.picturePath = co_await std::move(fetching);
    auto showing = _deps.notifications->show(banner);
    co_await std::move(showing);
    rememberNotified(messageId);
    // The title is a chat or person name, never message text.
    appLog(LogLabel::push, QStringLiteral("socket-banner"),
           QStringLiteral("shown chatId=%1 msgId=%2 title=\"%3\"").arg(chatId, messageId, title));
  } catch (...) {
    qDebug().noquote() << "[PelMessagePush.showForChatMessage]" << describeException(std::current_exception());
  }
}

QCoro::Task<> MessageBanners::clearAllNotifications() {
  if (!_ready) co_return;
  try {
    auto cancelling = _deps.notifications->cancelAll();
    co_await std::move(cancelling);
  } catch (...) {
    qDebug().noquote() << "[PelMessagePush.clearAllNotifications]" << describeException(std::current_exception());
  }
}

}  // namespace app
