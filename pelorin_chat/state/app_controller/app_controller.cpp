// AppController: construction, the write protocol, start-up initialisation,
// the account-information fetch and the push subscription run.

#include "state/app_controller/app_controller.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <coroutine>
#include <cstdio>
#include <utility>
#include <vector>
#include <qcorofuture.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_log.h"
#include "app_log_kit/log_redaction.h"
#include "auth/auth_repository.h"
#include "config/boot_preferences.h"
#include "data/app_repository/app_repository.h"
#include "data/file_transfer/downloaded_files_controller.h"
#include "data/file_transfer/file_uploader.h"
#include "domain/hv/hv_service.h"
#include "legacy/installation/installation_info.h"
#include "legacy/soap/error_api.h"
#include "models/model_texts.h"
#include "models/name_and_value_meta_lookup.h"
#include "state/app_controller/app_controller_internal.h"
#include "state/history_and_contacts.h"
#include "state/user_info_providers.h"
#include "utils/registry/legacy_service_locator.h"
#include "utils/security/pin_guard.h"
#include "utils/security/pin_store.h"
#include "utils/storage/keychain_locked_error.h"

namespace app {

// Console lines pass the log's masking too: an error text may carry a session id or a token.
void console(const QString& line) { std::fprintf(stderr, "%s\n", redactLogText(line).toUtf8().constData()); }

namespace {

QCoro::Task<QString> defaultErrorText(int code) {
  QCoro::Task<QString> lookUp = getApiErrorMessageByCode(code);
  const QString text = co_await std::move(lookUp);
  co_return text;
}

QString joinMeta(const std::optional<vcapp::NameAndValueList>& meta) {
  if (!meta) return QStringLiteral("<null>");
  QStringList entries;
  for (const vcapp::NameAndValue& item : *meta) {
    entries << item.name.value_or(QString()) + QLatin1Char('=') + item.value.value_or(QString());
  }
  return entries.join(QStringLiteral(", "));
}

}  // namespace

namespace {
QCoro::Task<QString> faceAuthDeviceId() {
  QCoro::Task<InstallationInfoModel> reading = LegacyServiceLocator::get<InstallationInfoProvider>().getInstallationInfo();
  const InstallationInfoModel info = co_await std::move(reading);
  co_return info.deviceId;
}

QCoro::Task<> donateRegistered(QString chatId, QString title) {
  if (!LegacyServiceLocator::isRegistered<SendDonation>()) co_return;
  QCoro::Task<> donating = LegacyServiceLocator::get<SendDonation>().afterSend(chatId, title);
  co_await std::move(donating);
}

QCoro::Task<std::optional<qint64>> measureRegisteredAudio(QString path) {
  if (!LegacyServiceLocator::isRegistered<AudioDurationMeasure>()) co_return std::nullopt;
  QCoro::Task<std::optional<qint64>> measuring = LegacyServiceLocator::get<AudioDurationMeasure>().micros(path);
  const std::optional<qint64> micros = co_await std::move(measuring);
  co_return micros;
}
}  // namespace

AppControllerDeps AppControllerDeps::fromRegistry() {
  using L = LegacyServiceLocator;
  AppControllerDeps deps;
  deps.api = &L::get<vcapp::VcAppApi>();
  deps.repository = &L::get<AppRepository>();
  deps.auth = &L::get<AuthRepository>();
  deps.clock = &L::get<Clock>();
  if (L::isRegistered<SessionProvider>()) deps.sessions = &L::get<SessionProvider>();
  if (L::isRegistered<CurrentAccountProvider>()) deps.account = &L::get<CurrentAccountProvider>();
  if (L::isRegistered<PreferenceStore>()) deps.preferences = &L::get<PreferenceStore>();
  if (L::isRegistered<ChatRealtime>()) deps.realtime = &L::get<ChatRealtime>();
  if (L::isRegistered<PushSubscription>()) deps.push = &L::get<PushSubscription>();
  if (L::isRegistered<ConnectivityFlag>()) deps.online = L::get<ConnectivityFlag>().online;
  deps.packageFacts = [] {
    const std::shared_ptr<InstallationPlatform> platform = makeDesktopInstallationPlatform();
    return FaceAuthPackageFacts{platform->osVersion(), QCoreApplication::applicationName(), platform->appVersion(),
                                platform->appBuild()};
  };
  if (L::isRegistered<InstallationInfoProvider>()) deps.deviceId = faceAuthDeviceId;
  if (L::isRegistered<FileUploader>()) deps.uploader = &L::get<FileUploader>();
  if (L::isRegistered<DownloadedFilesController>()) deps.downloadedFiles = &L::get<DownloadedFilesController>();
  if (L::isRegistered<HvService>()) deps.hv = &L::get<HvService>();
  deps.members = []() -> MemberDirectory* {
    return L::isRegistered<MemberDirectory>() ? &L::get<MemberDirectory>() : nullptr;
  };
  deps.emoji = &datasetEmojiIndex();
  deps.measureAudioMicros = measureRegisteredAudio;
  deps.donateAfterSend = donateRegistered;
  return deps;
}

AppController::AppController(AppControllerDeps deps, QObject* parent) : QObject(parent), _deps(std::move(deps)) {
  if (!_deps.errorTextForCode) _deps.errorTextForCode = defaultErrorText;
  wireConnectivityAutoRetry();
}

AppController::~AppController() {
  // Objects made around the controller as its children (the screens' state
  // notifiers) listen to its members: they go while those members still live.
  const QList<QPointer<QObject>> owned(children().cbegin(), children().cend());
  for (const QPointer<QObject>& child : owned) delete child.data();
  // Commits still waiting for their save are saved now, as they would be at
  // the next turn.
  flushPendingSave();
  if (_readElsewhereBannerTimer) _deps.clock->cancelTimer(_readElsewhereBannerTimer);
  for (TimerId timer : std::as_const(_unreadReconcileTimers)) _deps.clock->cancelTimer(timer);
  if (PinGuardHooks::signOut && _pinHookOwner) PinGuardHooks::signOut = nullptr;
  disposeConnectivityListener();
  disposeHvOutgoingMessages();
}

void AppController::build() {
  // Realtime streams, the connectivity auto-retry and the silence watchdog
  // are wired by the realtime layer when it exists.
  wireHvOutgoingMessages();
  PinGuardHooks::signOut = [this]() -> QCoro::Task<> { return logout(); };
  _pinHookOwner = true;
  QPointer<AppController> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) fireAndForget(self->init(), QStringLiteral("AppController/_init"));
  });
}

HistoryDependencies AppController::historyDependencies() {
  HistoryDependencies deps;
  deps.api = _deps.api;
  deps.repository = _deps.repository;
  deps.clock = _deps.clock;
  deps.signedIn = &_signedIn;
  QPointer<AppController> self(this);
  deps.syncContacts = [self](const QList<vcapp::ContactInfo>& list) {
    if (self) self->startBackground(self->syncPelorinContactsFromList(list), QStringLiteral("History contacts"));
  };
  return deps;
}

HistoryAndContactsProvider& AppController::history() {
  if (!_history) _history = std::make_unique<HistoryAndContactsProvider>(historyDependencies());
  return *_history;
}

UserInfoProviders& AppController::userInfo() {
  if (!_userInfo) _userInfo = std::make_unique<UserInfoProviders>(*_deps.api, _signedIn);
  return *_userInfo;
}

void AppController::startBackground(QCoro::Task<> task, const QString& what) {
  fireAndForget(std::move(task), QStringLiteral("AppController/") + what);
}

// ---- the write protocol ----------------------------------------------------------

void AppController::publish(AppState next) {
  _state = std::move(next);
  if (_publishHeld || _publishHolds > 0) {
    _publishPending = true;
    return;
  }
  notifyObservers();
}

void AppController::notifyObservers(bool releaseOnWorker) {
  AppState before = std::exchange(_notifiedState, _state);
  const AppData& data = _state.data();
  if (!sameChatList(before.data().chats, data.chats)) {
    int total = 0;
    for (const Chat& chat : data.chats) total += chat->unreadCount;
    _totalUnread.set(total);
  }
  _slices.notify(before, _state);
  _signedIn.set(data.isLoggedIn);
  emit stateChanged();
  // The state's values are immutable shared data: any thread may let them go.
  if (releaseOnWorker) {
    QThreadPool::globalInstance()->start([gone = std::move(before)]() mutable { const AppState released = std::move(gone); });
  }
}

void AppController::holdPublishesForThisTurn() {
  if (_publishHeld) return;
  _publishHeld = true;
  QMetaObject::invokeMethod(this, &AppController::releaseHeldPublishes, Qt::QueuedConnection);
}

void AppController::releaseHeldPublishes() {
  _publishHeld = false;
  if (!_publishPending || _publishHolds > 0) return;
  _publishPending = false;
  notifyObservers();
}

AppController::PublishHold::PublishHold(AppController* controller) : _controller(controller) {
  if (controller) ++controller->_publishHolds;
}

AppController::PublishHold& AppController::PublishHold::operator=(PublishHold&& other) noexcept {
  if (this != &other) {
    release();
    _controller = std::exchange(other._controller, nullptr);
  }
  return *this;
}

void AppController::PublishHold::release() {
  AppController* c = _controller.data();
  _controller = nullptr;
  if (!c || --c->_publishHolds > 0 || c->_publishHeld || !c->_publishPending) return;
  c->_publishPending = false;
  c->notifyObservers(true);
}

void AppController::publishData(AppData data) { publish(_state.withData(std::move(data))); }

QCoro::Task<> AppController::saveData(AppData data) {
  QCoro::Task<> saving = _deps.repository->saveCache(std::move(data));
  co_await std::move(saving);
}

// The commits waiting for one save. They are resumed together, in the order
// they came, one turn after the save ended (as a watched future would resume
// them), and each sees the save's failure.
struct AppController::SaveBatch {
  std::vector<std::coroutine_handle<>> waiters;
  quint64 generation = 0;  // the sign-in its commits were made under
  std::exception_ptr failure;
  bool done = false;

  struct Wait {
    std::shared_ptr<SaveBatch> batch;
    bool await_ready() const noexcept { return batch->done; }
    void await_suspend(std::coroutine_handle<> waiter) { batch->waiters.push_back(waiter); }
    void await_resume() const {
      if (batch->failure) std::rethrow_exception(batch->failure);
    }
  };

  // The wait of a commit made under a SaveHold: already over.
  static std::shared_ptr<SaveBatch> settled() {
    static const std::shared_ptr<SaveBatch> batch = [] {
      auto made = std::make_shared<SaveBatch>();
      made->done = true;
      return made;
    }();
    return batch;
  }

  static void finish(const std::shared_ptr<SaveBatch>& batch, std::exception_ptr failure) {
    batch->failure = std::move(failure);
    batch->done = true;
    auto resumeAll = [batch] {
      const std::vector<std::coroutine_handle<>> waiters = std::exchange(batch->waiters, {});
      for (std::coroutine_handle<> waiter : waiters) waiter.resume();
    };
    if (QCoreApplication::instance()) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), resumeAll, Qt::QueuedConnection);
    } else {
      resumeAll();
    }
  }
};

// Not a coroutine itself: the document is published before it returns and
// only the small wait for the save stays alive.
QCoro::Task<> AppController::commit(AppData data) {
  publishData(std::move(data));
  return awaitSave(scheduleSave());
}

QCoro::Task<> AppController::commitChangedInPlace() {
  publish(AppState(_state));
  return awaitSave(scheduleSave());
}

QCoro::Task<> AppController::awaitSave(std::shared_ptr<SaveBatch> batch) {
  SaveBatch::Wait saved{std::move(batch)};
  co_await saved;  // passes on a failed save
}

std::shared_ptr<AppController::SaveBatch> AppController::scheduleSave() {
  if (_saveHolds > 0) {
    _saveHeldChanges = true;
    return SaveBatch::settled();
  }
  return nextSaveBatch();
}

std::shared_ptr<AppController::SaveBatch> AppController::nextSaveBatch() {
  if (!_saveBatch) {
    _saveBatch = std::make_shared<SaveBatch>();
    _saveBatch->generation = _signInGeneration;
    QMetaObject::invokeMethod(this, &AppController::startScheduledSave, Qt::QueuedConnection);
  }
  return _saveBatch;
}

void AppController::startScheduledSave() {
  if (!_saveBatch) return;
  _runningSave = _saveBatch;
  fireAndForget(runScheduledSave(std::exchange(_saveBatch, nullptr)), QStringLiteral("AppController/save"));
}

bool AppController::isSaving() const {
  if (_saveBatch) return true;
  const std::shared_ptr<SaveBatch> running = _runningSave.lock();
  return running && !running->done;
}

QCoro::Task<> AppController::runScheduledSave(std::shared_ptr<SaveBatch> batch) {
  std::exception_ptr failure;
  try {
    // The newest published document covers every commit of the batch. Commits of a sign-in that has ended
    // are not saved: the document may still be the old account's while the sign-out clears it.
    if (batch->generation == _signInGeneration && !_signOutClearing) {
      QCoro::Task<> saving = saveData(_state.data());
      co_await std::move(saving);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  SaveBatch::finish(batch, failure);
}

void AppController::flushPendingSave() {
  // Changes under a save hold are saved now as well.
  if (std::exchange(_saveHeldChanges, false)) nextSaveBatch();
  startScheduledSave();
}

AppController::SaveHold::SaveHold(AppController* controller) : _controller(controller) {
  if (controller) ++controller->_saveHolds;
}

AppController::SaveHold::~SaveHold() {
  if (AppController* c = _controller.data()) c->releaseSaveHold();
}

QCoro::Task<> AppController::SaveHold::release() {
  AppController* c = _controller.data();
  _controller = nullptr;
  return awaitSave(c ? c->releaseSaveHold() : SaveBatch::settled());
}

std::shared_ptr<AppController::SaveBatch> AppController::releaseSaveHold() {
  if (--_saveHolds > 0 || !std::exchange(_saveHeldChanges, false)) return SaveBatch::settled();
  return nextSaveBatch();
}

PushSubscription::Writer AppController::pushWriter() {
  return [fence = signInFence()](AppData next) { return writeDocument(fence, std::move(next)); };
}

QCoro::Task<> AppController::writeDocument(SignInFence fence, AppData data) {
  if (fence.over()) co_return;
  QCoro::Task<> writing = fence->commit(std::move(data));
  co_await std::move(writing);
}

QCoro::Task<ErrorText> AppController::commitOrErrorText(AppData data) {
  try {
    QCoro::Task<> writing = commit(std::move(data));
    co_await std::move(writing);
  } catch (...) {
    const QString message = getApiErrorMessageFromException(std::current_exception());
    co_return message;
  }
  co_return std::nullopt;
}

QCoro::Task<QString> AppController::errorTextFor(qint64 code) {
  QCoro::Task<QString> lookUp = _deps.errorTextForCode(int(code));
  const QString text = co_await std::move(lookUp);
  co_return text;
}

QCoro::Task<ErrorText> AppController::errorTextUnlessOk(qint64 result) {
  if (result == 0) co_return std::nullopt;
  QCoro::Task<QString> lookUp = errorTextFor(result);
  const QString text = co_await std::move(lookUp);
  co_return text;
}

QCoro::Task<> AppController::evict(QString url) {
  if (!_deps.evictAvatarUrl || url.isEmpty()) co_return;
  QCoro::Task<> evicting = _deps.evictAvatarUrl(url);
  co_await std::move(evicting);
}

// ---- start-up -----------------------------------------------------------------

void AppController::unlockApp() { publish(_state.copyWith({.appUnlocked = true})); }

void AppController::setPinConfigured(bool value) { publish(_state.copyWith({.pinConfigured = value})); }

bool AppController::looksLikeFxid(const QString& name) {
  if (name.size() != 12) return false;
  bool ok = false;
  name.toLongLong(&ok);
  return ok;
}

QCoro::Task<AppData> AppController::migrateHomeDefaultsIfNeeded(AppData d) {
  if (d.homeDefaultsVersion >= 2) co_return d;
  if (d.homeDefaultsVersion < 1) {
    d.homeTabsOrder = {HomeTabId::chats, HomeTabId::contacts, HomeTabId::settings};
    d.homeActiveTab = HomeTabId::chats;
  }
  d.homeProfileTabEnabled = false;
  d.homeDefaultsVersion = 2;
  QCoro::Task<> saving = saveData(d);
  co_await std::move(saving);
  co_return d;
}

QCoro::Task<> AppController::init() {
  QPointer<AppController> self(this);
  std::exception_ptr failure;
  try {
    QCoro::Task<> steps = initInternal();
    co_await std::move(steps);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!_state.authBootstrapped()) publish(_state.copyWith({.authBootstrapped = true}));
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AppController::initInternal() {
  QPointer<AppController> self(this);
  QCoro::Task<AppData> loading = _deps.repository->loadCache();
  AppData w = co_await std::move(loading);
  if (!self) co_return;
  if (looksLikeFxid(w.accountName)) w.accountName = localizedTextOr(u"userFallback", QStringLiteral("User"));
  QCoro::Task<AppData> migrating = migrateHomeDefaultsIfNeeded(w);
  w = co_await std::move(migrating);
  if (!self) co_return;

  std::optional<bool> hasActivation;
  try {
    QCoro::Task<bool> asking = _deps.auth->hasActivation();
    hasActivation = co_await std::move(asking);
  } catch (const KeychainLockedError& error) {
    appLog(LogLabel::activation, QStringLiteral("AppController._init keychain_locked"),
           QStringLiteral("cached.isLoggedIn=%1, accountId=%2, error=%3")
               .arg(boolText(w.isLoggedIn), w.accountId, error.message()));
    console(QStringLiteral("[AppController] _init: Keychain locked (cold start before unlock?), preserving "
                           "activation as-is: ") +
            error.message());
  }
  if (!self) co_return;
  appLog(LogLabel::activation, QStringLiteral("AppController._init state"),
         QStringLiteral("cached.isLoggedIn=%1, hasActivation=%2, accountId=%3")
             .arg(boolText(w.isLoggedIn), hasActivation ? boolText(*hasActivation) : QStringLiteral("null"),
                  w.accountId));

  if (hasActivation) {
    if (w.isLoggedIn && !*hasActivation) {
      appLog(LogLabel::activation, QStringLiteral("AppController._init force_logout"),
             QStringLiteral("reason=cached.isLoggedIn && !hasActivation"));
      QCoro::Task<> resetting = _deps.auth->resetActivation();
      co_await std::move(resetting);
      if (!self) co_return;
      w = AppData::empty();
      QCoro::Task<> saving = saveData(w);
      co_await std::move(saving);
      if (!self) co_return;
    } else if (!w.isLoggedIn && *hasActivation && !_state.data().isLoggedIn) {
      // (A sign-in that finished while the cache loaded owns that activation: it is kept.)
      console(QStringLiteral("[AppController] _init: credentials orphaned (isLoggedIn=false but hasActivation=true), "
                             "cleaning up"));
      appLog(LogLabel::activation, QStringLiteral("AppController._init orphaned_credentials"),
             QStringLiteral("reason=!cached.isLoggedIn && hasActivation, cleanup=resetActivation"));
      try {
        QCoro::Task<> resetting = _deps.auth->resetActivation();
        co_await std::move(resetting);
      } catch (...) {
        appLogError(LogLabel::app, QStringLiteral("_init resetActivation cleanup: ") +
                                       errorTextForm(std::current_exception()));
      }
      if (!self) co_return;
    }
  }

  if (!w.isLoggedIn && w.pushSubscribed && _deps.push) {
    console(QStringLiteral("[AppController] _init: push still subscribed after logout, unsubscribing"));
    // The reader and writer work on the working copy; the state is not touched.
    auto working = std::make_shared<AppData>(w);
    PushSubscription::Reader read = [working] { return *working; };
    PushSubscription::Writer write = [working, this](AppData next) {
      *working = next;
      return saveData(std::move(next));
    };
    try {
      QCoro::Task<> unsubscribing = _deps.push->unsubscribe(read, write, true);
      co_await std::move(unsubscribing);
    } catch (...) {
      appLogError(LogLabel::app,
                  QStringLiteral("_init push unsubscribe cleanup: ") + errorTextForm(std::current_exception()));
    }
    if (!self) co_return;
    w = *working;
  }

  // A sign-in that finished while the steps above ran is kept.
  AppData d = w;
  const AppData& current = _state.data();
  const bool currentHasContacts = !current.pelorinContacts.isEmpty();
  if (currentHasContacts || current.isLoggedIn) {
    if (currentHasContacts) {
      d.pelorinContacts = current.pelorinContacts;
      d.favoriteContactOrder = current.favoriteContactOrder;
    }
    if (current.isLoggedIn) {
      d.isLoggedIn = true;
      auto take = [&](QString AppData::*field) {
        if (!(current.*field).isEmpty()) d.*field = current.*field;
      };
      take(&AppData::accountId);
      take(&AppData::accountName);
      take(&AppData::accountAvatarUrl);
      take(&AppData::accountQrId);
      take(&AppData::pushToken);
      d.accountIsTester = current.accountIsTester;
      d.pushSubscribed = current.pushSubscribed;
    }
  }

  bool pin = false;
  try {
    QCoro::Task<bool> asking = PinStore::instance().hasPin();
    pin = co_await std::move(asking);
  } catch (...) {
    console(QStringLiteral("[AppController] _init: PinStore.hasPin failed: ") + errorTextForm(std::current_exception()));
  }
  if (!self) co_return;

  AppState::Changes changes;
  changes.data = d;
  changes.authBootstrapped = true;
  changes.pinConfigured = pin;
  publish(_state.copyWith(changes));
  startBackground(ThemeBoot::save(d.themeMode), QStringLiteral("ThemeBoot.save"));

  if (d.isLoggedIn) {
    fetchAccountQrId();
    ensurePushSubscribed();
    QTimer::singleShot(0, this, [self] {
      if (self) self->startBackground(discardResult(self->loadChatList()), QStringLiteral("loadChatList"));
    });
    if (!staleFailedMessages().isEmpty()) {
      QTimer::singleShot(0, this, [] {
        if (staleFailedMessagesHandler) staleFailedMessagesHandler();
      });
    }
  }
}

// ---- account information ------------------------------------------------------------

QCoro::Task<> AppController::accountInfoSynced() {
  if (!_accountInfoRun) co_return;
  QFuture<void> done = _accountInfoRun->done.future();
  co_await done;
}

void AppController::fetchAccountQrId() {
  auto run = std::make_shared<PendingRun>();
  _accountInfoRun = run;
  startBackground(finishing(runFetchAccountQrId(), run), QStringLiteral("_fetchAccountQrId"));
}

QCoro::Task<> finishing(QCoro::Task<> task, std::shared_ptr<PendingRun> run) {
  try {
    co_await std::move(task);
  } catch (...) {
    run->done.finish();
    throw;
  }
  run->done.finish();
}

QCoro::Task<> AppController::runFetchAccountQrId() {
  // A reply of an earlier sign-in's fetch is not the current account's.
  const SignInFence self = signInFence();
  try {
    QCoro::Task<bool> asking = _deps.auth->hasActivation();
    const bool activated = co_await std::move(asking);
    if (!self || !activated) co_return;
    if (_deps.sessions) {
      QCoro::Task<QString> session = _deps.sessions->retrieveSession();
      co_await std::move(session);
      if (!self) co_return;
    }
    QCoro::Task<vcapp::GetAccountInfoResponse> call = _deps.api->getAccountInfo();
    const vcapp::GetAccountInfoResponse reply = co_await std::move(call);
    if (!self) co_return;
    if (reply.result != 0 || !reply.info) co_return;
    const vcapp::UserInfo& info = *reply.info;
    const QString qrId = info.id.value_or(QString()).trimmed();
    if (qrId.isEmpty()) co_return;
    const QList<QString> roles = reply.roles ? QList<QString>(*reply.roles) : QList<QString>();
    const bool tester = isTesterFromRoles(roles);
    const AppData& now = _state.data();
    QString name = info.name.value_or(QString()).trimmed();
    if (name.isEmpty()) name = now.accountName.trimmed();
    const QString replyAvatar = info.avatar.value_or(QString()).trimmed();
    const QString avatar = replyAvatar.isEmpty() ? now.accountAvatarUrl.trimmed() : replyAvatar;
    const qint64 internalId = reply.internalId > 0 ? reply.internalId : now.accountInternalId;
    const QString hv = name_and_value_meta_lookup::hvAddress(info.meta);
    const bool nameAssigned = name_and_value_meta_lookup::nameAssigned(info.meta);
    const AccountPasswordState password = name_and_value_meta_lookup::passwordState(info.meta);
    appLog(LogLabel::app, QStringLiteral("GetAccountInfo meta"), joinMeta(info.meta));
    if (!replyAvatar.isEmpty()) {
      const QString currentAvatar = _state.data().accountAvatarUrl;
      QCoro::Task<> evicting = evict(replyAvatar);
      co_await std::move(evicting);
      if (!self) co_return;
      if (!currentAvatar.isEmpty() && currentAvatar != replyAvatar) {
        QCoro::Task<> evictingOld = evict(currentAvatar);
        co_await std::move(evictingOld);
        if (!self) co_return;
      }
    }
    const AppData& cur = _state.data();
    const bool differs = cur.accountQrId != qrId || cur.accountIsTester != tester || cur.accountRoles != roles ||
                         cur.accountName != name || cur.accountAvatarUrl != avatar ||
                         cur.accountInternalId != internalId || cur.accountHvAddress != hv ||
                         cur.accountNameAssigned != nameAssigned || cur.accountPasswordState != password;
    if (differs) {
      AppData d = cur;
      d.accountQrId = qrId;
      d.accountIsTester = tester;
      d.accountRoles = roles;
      d.accountName = name;
      d.accountAvatarUrl = avatar;
      d.accountInternalId = internalId;
      d.accountHvAddress = hv;
      d.accountNameAssigned = nameAssigned;
      d.accountPasswordState = password;
      QCoro::Task<> writing = commit(std::move(d));
      co_await std::move(writing);
      if (!self) co_return;
    } else if (!replyAvatar.isEmpty() && replyAvatar == cur.accountAvatarUrl) {
      QCoro::Task<> writing = commit(cur);
      co_await std::move(writing);
      if (!self) co_return;
    }
    QCoro::Task<> wallet = applyWalletRole(roles);
    co_await std::move(wallet);
  } catch (...) {
    console(QStringLiteral("[AppController] _fetchAccountQrId: ") + errorTextForm(std::current_exception()));
  }
}

// ---- push subscription ------------------------------------------------------------------

void AppController::ensurePushSubscribed() {
  // A run of an earlier sign-in does not stand for this one's: its reply is dropped.
  if (_pushRunGeneration == _signInGeneration) {
    console(QStringLiteral("[AppController] _ensurePushSubscribed: already in progress, skipping"));
    return;
  }
  _pushRunGeneration = _signInGeneration;
  startBackground(runEnsurePushSubscribed(), QStringLiteral("_ensurePushSubscribed"));
}

QCoro::Task<> AppController::runEnsurePushSubscribed() {
  const SignInFence self = signInFence();
  try {
    QCoro::Task<bool> asking = _deps.auth->hasActivation();
    const bool activated = co_await std::move(asking);
    if (!self) {
      endPushRun(self);
      co_return;
    }
    if (activated) {
      if (_deps.push) {
        PushSubscription::Reader read = [this] { return _state.data(); };
        PushSubscription::Writer write = pushWriter();
        QCoro::Task<> subscribing = _deps.push->ensureSubscribed(_state.data().pushSubscribed, read, write);
        co_await std::move(subscribing);
        if (!self) {
          endPushRun(self);
          co_return;
        }
      }
      if (_deps.realtime) _deps.realtime->connect(_state.data());
      if (_state.data().chats.isEmpty()) {
        QTimer::singleShot(0, this, [self] {
          if (self) self->startBackground(discardResult(self->loadChatList()), QStringLiteral("loadChatList"));
        });
      }
    }
  } catch (...) {
    console(QStringLiteral("[AppController] _ensurePushSubscribed: ") + errorTextForm(std::current_exception()));
  }
  endPushRun(self);
}

void AppController::endPushRun(const SignInFence& run) {
  if (run.self && run->_pushRunGeneration == run.generation) run->_pushRunGeneration.reset();
}

// ---- the process-wide controller --------------------------------------------------------

AppController& appControllerProvider() {
  return LegacyServiceLocator::registerIfAbsent<AppController>([] {
    auto controller = std::make_shared<AppController>(AppControllerDeps::fromRegistry());
    controller->build();
    return controller;
  });
}

}  // namespace app
