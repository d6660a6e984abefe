/*
 * Wires the push and banner services together in the service registry and adapts the window's
 * slots to the callbacks those services expect. SignalR pushes enter through NotificationService,
 * which shows banners through PelMessagePushImpl, which in turn uses MessageBanners over the
 * system's notifications. Clicks travel the other way, from MessageBanners back to
 * PelMessagePushImpl. The callbacks look up slots and optional services when they run, so a slot
 * filled or cleared later takes effect without registering again. The factories store plain
 * pointers to registry objects, which must therefore outlive the services that hold them.
 */
#include "state/message_push/message_push_registration.h"

#include <QStandardPaths>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "auth/auth_repository.h"
#include "config/debug_flags.h"
#include "domain/push/notification_action.h"
#include "domain/push/signalr_service.h"
#include "domain/realtime/push_filter_report.h"
#include "domain/realtime/socket_io_service.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "server_settings.h"
#include "state/app_controller/app_controller.h"
#include "state/realtime/realtime_chat_handlers.h"
#include "utils/links/pelorin_links.h"
#include "utils/message_markdown.h"
#include "utils/notification_pictures/notification_picture_cache.h"
#include "utils/registry/legacy_service_locator.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

// An unset slot gives the fallback instead of the exception an empty std::function would throw.
template <typename T>
T call(const std::function<T()>& slot, T fallback) {
  return slot ? slot() : fallback;
}

AppController* hostController() { return call<AppController*>(MessagePushHost::controller, nullptr); }
std::optional<QString> hostLifecycle() { return call<std::optional<QString>>(MessagePushHost::lifecycleState, std::nullopt); }

// The url is taken by value so that it lives in the coroutine frame across the wait.
QCoro::Task<std::optional<QString>> downloadPicture(QString url) {
  auto downloading = L::get<NotificationPictureCache>().downloadNotificationImage(url);
  const std::optional<QString> path = co_await std::move(downloading);
  co_return path;
}

QCoro::Task<std::optional<ChatOpenOutcome>> openChatDetail(QString chatId) {
  // No outcome tells PelMessagePushImpl::openChatById that there was no chat screen to open.
  if (!MessagePushHost::openChatDetail) co_return std::nullopt;
  auto opening = MessagePushHost::openChatDetail(chatId);
  const std::optional<ChatOpenOutcome> outcome = co_await std::move(opening);
  co_return outcome;
}

QCoro::Task<> forceSocketResync() {
  // The resync exists on the concrete handler class, so another ChatRealtime implementation, or
  // one not yet attached, makes this a no-op.
  auto* handlers = L::isRegistered<ChatRealtime>() ? dynamic_cast<RealtimeChatHandlers*>(&L::get<ChatRealtime>()) : nullptr;
  if (!handlers || !handlers->attached()) co_return;
  auto resync = handlers->forceSocketResync();
  co_await std::move(resync);
}

// NotificationActions is created while PelMessagePushImpl is being built, so it cannot be given
// the finished chain. This looks the chain up when a reply fails instead.
QCoro::Task<> notifyReplyFailed(QString chatId, QString messageId) {
  PelMessagePushImpl* chain = messagePush();
  if (!chain) co_return;
  auto showing = chain->notifyReplyFailed(chatId, messageId);
  co_await std::move(showing);
}

void recordFilter(const QString& chatId, const QString& messageId, const QString& reason, const QString& kind,
                  const QString& source) {
  // The report is missing when no PreferenceStore was registered in time; the filter decision
  // itself does not depend on it.
  if (!L::isRegistered<PushFilterReport>()) return;
  fireAndForget(L::get<PushFilterReport>().record(chatId, messageId.isEmpty() ? std::nullopt : std::optional<QString>(messageId),
                                                  reason, kind, source),
                QStringLiteral("PushFilterReport.record"));
}

}  // namespace

// A slot added to MessagePushHost must be reset here too, or it would keep calling into a root
// view that has gone.
void MessagePushHost::clear() {
  controller = nullptr;
  openChatDetail = nullptr;
  chatPane = nullptr;
  rootCanPop = nullptr;
  homeChatsTabActive = nullptr;
  lifecycleState = nullptr;
  bringWindowToFront = nullptr;
}

PelMessagePushImpl* messagePush() {
  return L::isRegistered<PelMessagePushImpl>() ? &L::get<PelMessagePushImpl>() : nullptr;
}

// May be called again: services already present are kept, so a replacement registered beforehand
// wins. ChatRealtime has to be registered before this call, because the socket hook at the end is
// installed directly and not on demand.
void registerMessagePushServices() {
  if (!L::isRegistered<NotificationPictureCache>()) {
    L::registerLazySingleton<NotificationPictureCache>([] {
      NotificationPictureCache::Options options;
      options.folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/notification_thumbs");
      options.ssl = serverSettings().ssl();
      return std::make_shared<NotificationPictureCache>(options, AtomicFileWriter::shared());
    });
  }
  // The PreferenceStore check happens now, not in the factory, so the store has to be registered
  // before this function runs.
  if (!L::isRegistered<PushFilterReport>() && L::isRegistered<PreferenceStore>()) {
    L::registerLazySingleton<PushFilterReport>([] {
      return std::make_shared<PushFilterReport>(L::get<PreferenceStore>(), L::get<Clock>(), [] { return DebugFlags::pushShowAll.value(); });
    });
  }
  if (!L::isRegistered<LocalNotifications>()) {
    L::registerLazySingleton<LocalNotifications>([] { return std::shared_ptr<LocalNotifications>(makeSystemNotifications()); });
  }
  if (!L::isRegistered<MessageBanners>()) {
    L::registerLazySingleton<MessageBanners>([] {
      MessageBanners::Deps d;
      d.notifications = &L::get<LocalNotifications>();
      d.chatDeepLink = pelorinChatDeepLink;
      d.stripMarkdown = [](const QString& text) { return MessageMarkdown::strip(text); };
      d.lifecycleState = hostLifecycle;
      d.chatPane = [] { return call<MessageBanners::ChatPaneState>(MessagePushHost::chatPane, {}); };
      // No value means that there is no root to ask, which differs from a root that answered
      // false.
      d.rootCanPop = [] { return call<std::optional<bool>>(MessagePushHost::rootCanPop, std::nullopt); };
      d.homeChatsTabActive = [] { return call<bool>(MessagePushHost::homeChatsTabActive, false); };
      d.downloadPicture = downloadPicture;
      // The chain holds these banners and the banners report back to the chain; looking it up per
      // response breaks that cycle during construction.
      d.onResponse = [](const QString& launch, const QString& key, const QString& payload) {
        if (PelMessagePushImpl* chain = messagePush()) chain->onNotificationResponse(launch, key, payload);
      };
      d.withActions = true;
      return std::make_shared<MessageBanners>(d);
    });
  }
  if (!L::isRegistered<NotificationActions>()) {
    L::registerLazySingleton<NotificationActions>([] {
      NotificationActions::Deps d;
      d.api = &L::get<vcapp::VcAppApi>();
      d.clock = &L::get<Clock>();
      // Asked anew at each call, so signing out takes effect at once. A missing account id and an
      // empty one both count as signed out.
      d.signedIn = [] {
        const auto id = L::isRegistered<CurrentAccountProvider>() ? L::get<CurrentAccountProvider>().accountId : std::nullopt;
        return id && !id->isEmpty();
      };
      d.notifyReplyFailed = notifyReplyFailed;
      return std::make_shared<NotificationActions>(d);
    });
  }
  if (!L::isRegistered<PelMessagePushImpl>()) {
    L::registerLazySingleton<PelMessagePushImpl>([] {
      PelMessagePushImpl::Deps d;
      d.banners = &L::get<MessageBanners>();
      d.clock = &L::get<Clock>();
      d.controller = hostController;
      d.openChatDetail = openChatDetail;
      d.bringWindowToFront = [] {
        // The slot is tested on each call, because it may be filled after the chain was built or
        // emptied again.
        if (MessagePushHost::bringWindowToFront) MessagePushHost::bringWindowToFront();
      };
      d.forceSocketResync = forceSocketResync;
      d.directActions = &L::get<NotificationActions>();
      // Read when a reply fails, so the text follows the localizations loaded at that moment;
      // without them notifyReplyFailed uses its English text.
      d.replyFailedText = []() -> std::optional<QString> {
        const std::optional<AppLocalizations> texts = globalL10n();
        return texts ? std::optional<QString>(texts->notificationReplyFailed()) : std::nullopt;
      };
      d.signalRConnected = [] { return L::isRegistered<SignalRService>() && L::get<SignalRService>().isConnected(); };
      d.recordFilter = recordFilter;
      d.pushShowAll = [] { return DebugFlags::pushShowAll.value(); };
      d.lifecycleState = hostLifecycle;
      // Passes the open chat on to the socket's handlers, which may be absent or of another class;
      // then just the banners know about it.
      d.setSocketForegroundChat = [](const QString& chatId) {
        auto* handlers = L::isRegistered<ChatRealtime>() ? dynamic_cast<RealtimeChatHandlers*>(&L::get<ChatRealtime>()) : nullptr;
        if (handlers) handlers->setForegroundChat(chatId);
      };
      return std::make_shared<PelMessagePushImpl>(d);
    });
  }
  if (!L::isRegistered<NotificationService>()) {
    L::registerLazySingleton<NotificationService>([] {
      NotificationServiceImpl::Deps d;
      d.clock = &L::get<Clock>();
      d.accountId = []() -> std::optional<QString> {
        return L::isRegistered<CurrentAccountProvider>() ? L::get<CurrentAccountProvider>().accountId : std::nullopt;
      };
      d.isMe = [](const QString& id) { return L::isRegistered<CurrentAccountProvider>() && L::get<CurrentAccountProvider>().isMe(id); };
      // No value means that there is no socket service at all, while a registered but disconnected
      // one still reports its last event time.
      d.socket = []() -> std::optional<NotificationServiceImpl::SocketState> {
        if (!L::isRegistered<SocketIoService>()) return std::nullopt;
        const SocketIoService& s = L::get<SocketIoService>();
        return NotificationServiceImpl::SocketState{s.isConnected(), s.lastRealtimeEventAt()};
      };
      // Pushes go to the chain rather than straight to MessageBanners, so they also reach its
      // follow-ups on the chat store, such as prefetching.
      d.banners = &L::get<PelMessagePushImpl>();
      // The calls subsystem registers its push handling; without it call pushes are logged and skipped.
      d.calls = L::isRegistered<CallPushHandler>() ? &L::get<CallPushHandler>() : nullptr;
      d.recordFilter = recordFilter;
      d.pushShowAll = [] { return DebugFlags::pushShowAll.value(); };
      d.lifecycleState = hostLifecycle;
      return std::make_shared<NotificationServiceImpl>(d);
    });
  }
  // The realtime intake asks the chain about each message stored from the socket.
  if (auto* handlers = L::isRegistered<ChatRealtime>() ? dynamic_cast<RealtimeChatHandlers*>(&L::get<ChatRealtime>()) : nullptr) {
    // Set on each call of this function. The chain is looked up per message, so the hook holds no
    // pointer that could go stale.
    handlers->setSocketBanner([](const QString& chatId, const ChatMessage& message) {
      if (PelMessagePushImpl* chain = messagePush()) chain->maybeShowSocketChatNotification(chatId, message);
    });
  }
}

}  // namespace app
