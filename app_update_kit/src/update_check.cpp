/*
 * Decides when to look for a newer build, remembers the one found and publishes it through
 * observables. configure must come before start, which picks the manifest or the Store as the
 * source, restores the stored find and sets off the first check. From then on onUsed runs the
 * automatic checks and their retries, and checkNow runs one on request; both go through attempt,
 * which lets checkOnce store the outcome before publishing it. Everything shares one process-wide
 * state without a lock, so it belongs on one thread. Work that resumes after a wait compares the
 * generation before it changes that state.
 */
#include "app_update_kit/update_check.h"

#include <QObject>

#include "app_core_kit/clock.h"
#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_update_kit/store_update.h"
#include "app_update_kit/update_installer_windows.h"
#include "app_update_kit/update_manifest.h"
#include "manifest_fetch.h"

namespace app {

namespace {

// Retries allowed after failures in a row; a successful automatic check restores the full number.
constexpr int kRetryBudget = 3;
// Not shorter than the 45 s gate in onUsed, which would otherwise turn an unforced retry away as
// too early.
constexpr std::chrono::seconds kRetryDelay{45};
// One day; with a Store provider this replaces the configured interval.
constexpr std::chrono::seconds kStoreInterval{86400};

// These names are the stored format: renaming one loses what an earlier run saved. A further field
// needs its key in clearFound, persistFound and restoreFound alike, or it outlives the update it
// belongs to.
const QString kFoundVersion = QStringLiteral("update_check_found_version");
const QString kFoundBuild = QStringLiteral("update_check_found_build");
const QString kFoundBeta = QStringLiteral("update_check_found_beta");
const QString kFoundPage = QStringLiteral("update_check_found_page");
const QString kFoundNotes = QStringLiteral("update_check_found_notes");
const QString kFoundNotesByLocale = QStringLiteral("update_check_found_notes_by_locale");
const QString kFoundDate = QStringLiteral("update_check_found_date");
const QString kFoundUrl = QStringLiteral("update_check_found_url");
const QString kFoundSize = QStringLiteral("update_check_found_size");
const QString kFoundSha256 = QStringLiteral("update_check_found_sha256");
const QString kFoundStore = QStringLiteral("update_check_found_store");

struct CheckState {
  // Empty until configure is called, which is how start tells that it may not run yet.
  std::optional<UpdateCheckConfig> config;
  // Gives configOf something to refer to before configure and after a reset.
  UpdateCheckConfig defaultConfig;
  UpdateCheckServices services;
  // Empty until start has learnt the running build; until then the configured fallback build
  // counts.
  std::optional<qint64> currentBuild;
  // Set only on the Store route; its presence switches the source, the interval and the meaning of
  // the beta setting.
  std::shared_ptr<StoreUpdateProvider> store;
  bool started = false;
  bool inProgress = false;
  // When the last attempt began, whether or not it succeeded.
  std::optional<QDateTime> lastAttempt;
  // 0 while no retry is pending.
  TimerId retryTimer = 0;
  int retriesLeft = kRetryBudget;
  std::unique_ptr<QObject> lifecycleObserver;
  // Bumped by resetForTests, so that a timer or a check of an earlier
  // configuration changes nothing.
  int generation = 0;

  Observable<std::optional<UpdateInfo>> available;
  Observable<bool> active{false};
  Observable<bool> includeBeta{false};
  Observable<qint64> dismissedBuild{0};
};

// Built on first use, so no observable exists before something asks for it.
CheckState& state() {
  static CheckState s;
  return s;
}

const UpdateCheckConfig& configOf() { return state().config ? *state().config : state().defaultConfig; }

void checkLog(const QString& text, const std::optional<QString>& error = std::nullopt) {
  const UpdateCheckConfig& config = configOf();
  if (config.onLog) {
    config.onLog(text, error);
    return;
  }
  printConsoleLine(QStringLiteral("[UpdateCheck] ") + text + (error ? QStringLiteral(": ") + *error : QString()));
}

// Neither this nor clock tests its pointer. start refuses to activate the checks without both
// services, so code that runs while active may rely on them.
PreferenceStore& prefs() { return *state().services.prefs; }
Clock& clock() { return *state().services.clock; }

std::chrono::seconds recheckAfterSuccess() { return state().store ? kStoreInterval : configOf().checkInterval; }

QString buildText(const std::optional<UpdateInfo>& update) {
  return update ? QString::number(update->build) : QStringLiteral("null");
}

// Forgets the stored update together with the dismissal, in the preferences and in memory. It
// leaves the published update alone, so callers that need it withdrawn do that themselves.
QCoro::Task<> clearFound() {
  for (const QString& key : {kFoundVersion, kFoundBuild, kFoundBeta, kFoundPage, kFoundNotes, kFoundNotesByLocale,
                             kFoundDate, kFoundUrl, kFoundSize, kFoundSha256, kFoundStore, UpdateCheck::kDismissedKey}) {
    QCoro::Task<> removing = prefs().remove(key);
    co_await std::move(removing);
  }
  state().dismissedBuild.set(0);
}

// Writes an optional field, or removes its key when it is absent.
QCoro::Task<> setOrRemove(QString key, std::optional<QVariant> value) {
  if (value) {
    QCoro::Task<> writing = prefs().setValue(key, *value);
    co_await std::move(writing);
  } else {
    QCoro::Task<> removing = prefs().remove(key);
    co_await std::move(removing);
  }
}

// An absent value stays absent, which setOrRemove turns into removing the key.
template <typename T>
std::optional<QVariant> variantOf(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return QVariant::fromValue(*value);
}

// Stores the update field by field. Absent fields are removed rather than skipped: if the previous
// update had a hash and this one has none, the old hash would otherwise be restored with the new
// build.
QCoro::Task<> persistFound(UpdateInfo update) {
  const std::vector<std::pair<QString, std::optional<QVariant>>> fields = {
      {kFoundVersion, QVariant(update.version)},
      {kFoundBuild, QVariant::fromValue(update.build)},
      {kFoundBeta, QVariant(update.beta)},
      {kFoundPage, QVariant(update.page.toString())},
      {kFoundNotes, QVariant(update.notes)},
      {kFoundNotesByLocale, update.notesByLocale.isEmpty()
                                ? std::nullopt
                                : std::optional<QVariant>(QString::fromUtf8(notesByLocaleToJson(update.notesByLocale)))},
      {kFoundDate, variantOf(update.date)},
      {kFoundUrl, update.url ? std::optional<QVariant>(update.url->toString()) : std::nullopt},
      {kFoundSize, variantOf(update.size)},
      {kFoundSha256, variantOf(update.sha256)},
      {kFoundStore, update.store ? std::optional<QVariant>(appStoreKindName(*update.store)) : std::nullopt},
  };
  for (const auto& [key, value] : fields) {
    QCoro::Task<> writing = setOrRemove(key, value);
    co_await std::move(writing);
  }
}

// Publishes the update an earlier run stored, if it still applies. Needs the running build, the
// store and the beta setting in place, because it judges the stored update by all three.
QCoro::Task<> restoreFound() {
  const std::optional<qint64> build = prefs().getInt(kFoundBuild);
  const std::optional<QString> version = prefs().getString(kFoundVersion);
  // Build and version are the minimum; without either there is nothing to show.
  if (!build || !version) co_return;
  const bool beta = prefs().getBool(kFoundBeta).value_or(false);
  const std::optional<QString> storeName = prefs().getString(kFoundStore);
  const std::optional<QString> expectedStore =
      state().store ? std::optional<QString>(appStoreKindName(state().store->kind())) : std::nullopt;
  // A beta update while beta builds are off stays stored for a later opt-in.
  const bool outdated = *build <= UpdateCheck::currentBuild();
  if (!outdated && beta && !state().includeBeta.value()) co_return;
  // An update found by the Store must not appear in a direct installation, nor the reverse.
  // Without a store both names are absent and compare equal.
  if (outdated || storeName != expectedStore) {
    QCoro::Task<> clearing = clearFound();
    co_await std::move(clearing);
    co_return;
  }
  const UpdateCheckConfig& config = configOf();
  UpdateInfo update;
  update.version = *version;
  update.build = *build;
  update.beta = beta;
  update.store = storeName ? appStoreKindByName(*storeName) : std::nullopt;
  // Stored addresses pass the https rule again. A page that fails it becomes the configured
  // download page, an artifact address that fails it becomes absent.
  update.page = httpsUrl(prefs().getString(kFoundPage).value_or(QString())).value_or(config.downloadPageUrl);
  if (const auto url = prefs().getString(kFoundUrl)) update.url = httpsUrl(*url);
  update.notes = prefs().getStringList(kFoundNotes).value_or(QStringList());
  update.notesByLocale = notesByLocaleFromJson(prefs().getString(kFoundNotesByLocale).value_or(QString()).toUtf8());
  update.date = prefs().getString(kFoundDate);
  update.size = prefs().getInt(kFoundSize);
  update.sha256 = prefs().getString(kFoundSha256);
  state().available.set(update);
}

// Gets the manifest through the fetcher in the services when there is one, else by the https GET.
// lookUp and refreshArtifact both depend on it.
QCoro::Task<QByteArray> fetchManifest() {
  const UpdateCheckServices& services = state().services;
  if (services.fetchManifest) {
    QCoro::Task<QByteArray> fetching = services.fetchManifest(configOf().manifestUrl);
    QByteArray body = co_await std::move(fetching);
    co_return body;
  }
  QCoro::Task<QByteArray> fetching = update_detail::fetchManifestOverHttps(configOf().manifestUrl, services.ssl);
  QByteArray body = co_await std::move(fetching);
  co_return body;
}

// The update the manifest or the Store offers now; throws when it cannot be told.
QCoro::Task<std::optional<UpdateInfo>> lookUp() {
  // This copy keeps the provider alive during the wait, as its check still uses its own members
  // afterwards.
  std::shared_ptr<StoreUpdateProvider> store = state().store;
  if (store) {
    QCoro::Task<std::optional<UpdateInfo>> asking = store->check(UpdateCheck::currentBuild());
    std::optional<UpdateInfo> found = co_await std::move(asking);
    co_return found;
  }
  QCoro::Task<QByteArray> fetching = fetchManifest();
  const QByteArray body = co_await std::move(fetching);
  // The beta setting is read after the wait, so a switch made while the manifest was on its way
  // already counts.
  co_return parseUpdateManifest(body, UpdateCheck::currentBuild(), state().includeBeta.value(), configOf().downloadPageUrl);
}

// One check; throws when it failed (nothing stored or shown changed then).
QCoro::Task<> checkOnce() {
  // Remembered before the first wait; if a reset happens meanwhile, the answer belongs to an
  // earlier configuration and is dropped.
  const int generation = state().generation;
  QCoro::Task<std::optional<UpdateInfo>> looking = lookUp();
  const std::optional<UpdateInfo> found = co_await std::move(looking);
  if (generation != state().generation) co_return;
  if (!found) {
    checkLog(QStringLiteral("checked: up to date (current %1)").arg(UpdateCheck::currentBuild()));
    QCoro::Task<> clearing = clearFound();
    co_await std::move(clearing);
  } else {
    checkLog(QStringLiteral("checked: update available %1 (%2)").arg(found->version).arg(found->build) +
        (found->beta ? QStringLiteral(" beta") : QString()));
    QCoro::Task<> persisting = persistFound(*found);
    co_await std::move(persisting);
  }
  // Storing waits too, so a reset may have come since the first comparison.
  if (generation != state().generation) co_return;
  // Published only after storing succeeded. An empty result is published as well and withdraws an
  // update shown before.
  state().available.set(found);
}

// One attempt: true when the check succeeded.
QCoro::Task<bool> attempt() {
  const int generation = state().generation;
  // Taken at the beginning, so the 45 s gate counts from the start of a slow check and not from
  // its end.
  state().lastAttempt = clock().now();
  // Set before the first wait, so that onUsed and checkNow meet it and do not run a second check
  // alongside.
  state().inProgress = true;
  bool ok = false;
  try {
    QCoro::Task<> checking = checkOnce();
    co_await std::move(checking);
    // Only a success moves this time, kept in milliseconds; after a failure the next check stays
    // due.
    if (generation == state().generation) {
      QCoro::Task<> saving = prefs().setInt(UpdateCheck::kLastSuccessKey, clock().nowMicros() / 1000);
      co_await std::move(saving);
    }
    ok = true;
  } catch (...) {
    // Every failure ends here as a log line and a false result, so callers need no handler of
    // their own.
    checkLog(QStringLiteral("check failed"), describeException(std::current_exception()));
  }
  // After a reset the flag may already belong to a newer attempt, so an old one leaves it alone.
  if (generation == state().generation) state().inProgress = false;
  co_return ok;
}

// Connects at most once. The observer is the connection's context object, so destroying it in
// resetForTests also ends the calls.
void observeLifecycle() {
  if (!state().services.observeLifecycle || state().lifecycleObserver) return;
  state().lifecycleObserver = std::make_unique<QObject>();
  QObject::connect(&kit::AppLifecycle::instance(), &kit::AppLifecycle::stateChanged, state().lifecycleObserver.get(),
                   [](kit::LifecycleState lifecycle) {
                     if (lifecycle == kit::LifecycleState::resumed)
                       fireAndForget(UpdateCheck::onUsed(false), QStringLiteral("[UpdateCheck] onUsed"));
                   });
}

// The Store half of start. If no provider is found or it cannot tell the installed build, active
// stays false and both onUsed and checkNow do nothing.
QCoro::Task<> startStore() {
  std::shared_ptr<StoreUpdateProvider> store =
      state().services.storeProvider ? state().services.storeProvider() : nullptr;
  if (!store) {
    checkLog(QStringLiteral("start: store build, store not detected - проверка выключена"));
    co_return;
  }
  // Set before restoreFound, which compares the stored store name with this provider's.
  state().store = store;
  try {
    QCoro::Task<qint64> asking = store->currentBuild();
    state().currentBuild = co_await std::move(asking);
  } catch (...) {
    checkLog(QStringLiteral("store currentBuild failed"), describeException(std::current_exception()));
    // Undone, so that no later call takes the Store route without a known build.
    state().store.reset();
    co_return;
  }
  state().active.set(true);
  // Loaded before restoreFound publishes an update, so that a listener calling shouldOffer already
  // sees the stored dismissal.
  state().dismissedBuild.set(prefs().getInt(UpdateCheck::kDismissedKey).value_or(0));
  QCoro::Task<> restoring = restoreFound();
  co_await std::move(restoring);
  checkLog(QStringLiteral("start: store=%1 build=%2 restored=%3 dismissed=%4")
          .arg(appStoreKindName(store->kind()))
          .arg(UpdateCheck::currentBuild())
          .arg(buildText(state().available.value()))
          .arg(state().dismissedBuild.value()));
  observeLifecycle();
  fireAndForget(UpdateCheck::onUsed(true), QStringLiteral("[UpdateCheck] onUsed"));
}

}  // namespace

bool isDirectDistribution(const QString& executablePath, const WindowsSideloadIdentity& identity) {
  return isWindowsDirectInstall(executablePath, identity);
}

Observable<std::optional<UpdateInfo>>& UpdateCheck::available() { return state().available; }
Observable<bool>& UpdateCheck::active() { return state().active; }
Observable<bool>& UpdateCheck::includeBeta() { return state().includeBeta; }
Observable<qint64>& UpdateCheck::dismissedBuild() { return state().dismissedBuild; }

const UpdateCheckConfig& UpdateCheck::config() { return configOf(); }
const UpdateCheckServices& UpdateCheck::services() { return state().services; }

// Only stores its arguments; nothing runs until start.
void UpdateCheck::configure(UpdateCheckConfig config, UpdateCheckServices services) {
  state().config = std::move(config);
  state().services = std::move(services);
}

qint64 UpdateCheck::currentBuild() { return state().currentBuild.value_or(configOf().fallbackBuild); }

std::optional<AppStoreKind> UpdateCheck::store() {
  if (!state().store) return std::nullopt;
  return state().store->kind();
}

// Runs once per configuration and chooses the route by the executable's path.
QCoro::Task<> UpdateCheck::start() {
  CheckState& s = state();
  if (s.started) co_return;
  // Returns before started is set, so that a later start after configure still works.
  if (!s.config || !s.services.clock || !s.services.prefs) {
    checkLog(QStringLiteral("start без configure - проверка выключена"));
    co_return;
  }
  // Set before the first wait, so that a second call made during it returns at once.
  s.started = true;
  if (!isDirectDistribution(s.services.executablePath, s.config->sideloadIdentity)) {
    QCoro::Task<> starting = startStore();
    co_await std::move(starting);
    co_return;
  }
  try {
    const QString number = s.services.packageBuildNumber ? s.services.packageBuildNumber() : QString();
    bool isNumber = false;
    // A missing or non-numeric build number gives the fallback build. An exception leaves
    // currentBuild empty, and the accessor then gives the same fallback.
    const qint64 build = number.toLongLong(&isNumber, 10);
    s.currentBuild = isNumber ? build : s.config->fallbackBuild;
  } catch (...) {
    checkLog(QStringLiteral("PackageInfo failed"), describeException(std::current_exception()));
  }
  s.active.set(true);
  s.dismissedBuild.set(prefs().getInt(kDismissedKey).value_or(0));
  // Must precede restoreFound, which holds back a stored beta while this is false.
  s.includeBeta.set(prefs().getBool(kIncludeBetaKey).value_or(false));
  QCoro::Task<> restoring = restoreFound();
  co_await std::move(restoring);
  // Read after the restore, so that the sweep is told the installer file of the restored update as
  // the one to keep.
  const std::optional<UpdateInfo> restored = s.available.value();
  std::optional<QString> keep;
  if (restored) keep = UpdateInstallerWindows::fileNameFor(*restored);
  fireAndForget(UpdateInstallerWindows::sweepStaleDownloads(keep), QStringLiteral("[UpdateInstaller] sweep"));
  checkLog(QStringLiteral("start: build=%1 includeBeta=%2 restored=%3 dismissed=%4")
          .arg(currentBuild())
          .arg(s.includeBeta.value() ? QStringLiteral("true") : QStringLiteral("false"))
          .arg(buildText(restored))
          .arg(s.dismissedBuild.value()));
  observeLifecycle();
  // Forced, so each start checks regardless of the interval; start itself does not wait for the
  // network.
  fireAndForget(onUsed(true), QStringLiteral("[UpdateCheck] onUsed"));
}

// Runs an automatic check if one is due and plans a retry when it fails. force skips the two time
// rules, but not the tests for being active and for a check under way.
QCoro::Task<> UpdateCheck::onUsed(bool force) {
  CheckState& s = state();
  if (!s.active.value() || s.inProgress) co_return;
  if (!force) {
    const QDateTime now = clock().now();
    // An attempt begun at 10:00:00 blocks a call at 10:00:30, as 30000 is below 45000; from
    // 10:00:45 on the interval decides.
    if (s.lastAttempt && s.lastAttempt->msecsTo(now) < 45'000) co_return;
    // Without a recorded success the time is 0, the epoch, so the interval has long passed.
    const qint64 lastSuccess = prefs().getInt(kLastSuccessKey).value_or(0);
    if (!checkDue(s.lastAttempt, lastSuccess, now, recheckAfterSuccess()) || s.inProgress) co_return;
  }
  // This check replaces the pending retry; left running, the timer would set off a further check.
  if (s.retryTimer) {
    clock().cancelTimer(s.retryTimer);
    s.retryTimer = 0;
  }
  const int generation = s.generation;
  QCoro::Task<bool> attempting = attempt();
  const bool ok = co_await std::move(attempting);
  if (generation != s.generation) co_return;
  if (ok) {
    s.retriesLeft = kRetryBudget;
  } else if (s.retriesLeft > 0) {
    // With a budget of 3, the first three failures in a row each plan a retry and the fourth plans
    // none. Later calls still check, but get no retry until one of them succeeds.
    --s.retriesLeft;
    s.retryTimer = clock().startTimer(kRetryDelay, [force, generation] {
      if (generation != state().generation) return;
      // Cleared first, since the timer has already fired and onUsed would otherwise cancel it.
      state().retryTimer = 0;
      fireAndForget(onUsed(force), QStringLiteral("[UpdateCheck] retry"));
    });
  }
}

// Checks at once, without the time rules, retries or a change to the retry budget. failed also
// covers being inactive and a check already under way.
QCoro::Task<UpdateCheckResult> UpdateCheck::checkNow() {
  if (!state().active.value() || state().inProgress) co_return UpdateCheckResult::failed;
  QCoro::Task<bool> attempting = attempt();
  const bool ok = co_await std::move(attempting);
  if (!ok) co_return UpdateCheckResult::failed;
  // attempt has published its result by now, so the observable tells found from up to date.
  co_return state().available.value() ? UpdateCheckResult::found : UpdateCheckResult::upToDate;
}

// Saves the choice and, for the manifest source, checks again under it.
QCoro::Task<> UpdateCheck::setIncludeBeta(bool value) {
  CheckState& s = state();
  if (s.includeBeta.value() == value || !s.services.prefs) co_return;
  s.includeBeta.set(value);
  QCoro::Task<> saving = prefs().setBool(kIncludeBetaKey, value);
  co_await std::move(saving);
  // lookUp does not pass this setting to a Store, so there the saved value is all that changes.
  if (s.store || !s.active.value()) co_return;
  // A shown beta is withdrawn without waiting for the check. Clearing also drops its dismissal:
  // with beta 620 dismissed, a stable 618 would otherwise stay hidden.
  if (!value && s.available.value() && s.available.value()->beta) {
    s.available.set(std::nullopt);
    QCoro::Task<> clearing = clearFound();
    co_await std::move(clearing);
  }
  // Lifts the 45 s gate in case checkNow is turned away because a check is running.
  s.lastAttempt.reset();
  QCoro::Task<UpdateCheckResult> checking = checkNow();
  co_await std::move(checking);
}

// A dismissal covers every build up to its own: after dismissing 620, 619 and 620 stay hidden and
// 621 is offered.
bool UpdateCheck::shouldOffer(const UpdateInfo& update) { return update.build > state().dismissedBuild.value(); }

QCoro::Task<> UpdateCheck::dismissOffer(UpdateInfo update) {
  // Takes effect in memory at once; without preferences it lasts only for this run.
  state().dismissedBuild.set(update.build);
  if (!state().services.prefs) co_return;
  QCoro::Task<> saving = prefs().setInt(kDismissedKey, update.build);
  co_await std::move(saving);
}

QCoro::Task<> UpdateCheck::openStoreUpdate(UpdateInfo update) {
  // The copy keeps the provider alive until the start has been answered.
  std::shared_ptr<StoreUpdateProvider> store = state().store;
  if (!store) co_return;
  checkLog(QStringLiteral("open store update: %1 %2").arg(appStoreKindName(store->kind()), update.displayVersion()));
  QCoro::Task<> starting = store->startUpdate();
  co_await std::move(starting);
}

// Reads the manifest again for the current address, size and hash of an update already found.
// Gives nothing on the Store route, on a failure, or when the manifest no longer offers that same
// build.
QCoro::Task<std::optional<UpdateInfo>> UpdateCheck::refreshArtifact(UpdateInfo update) {
  if (state().store || !state().config) co_return std::nullopt;
  const int generation = state().generation;
  std::optional<UpdateInfo> fresh;
  try {
    QCoro::Task<QByteArray> fetching = fetchManifest();
    const QByteArray body = co_await std::move(fetching);
    fresh = parseUpdateManifest(body, currentBuild(), state().includeBeta.value(), configOf().downloadPageUrl);
    if (!fresh || fresh->build != update.build || generation != state().generation) co_return std::nullopt;
    // The same build may be published again with another file; that is logged, and the fresh
    // values win.
    if (fresh->size != update.size || fresh->sha256 != update.sha256) {
      const auto sizeText = [](const std::optional<qint64>& size) {
        return size ? QString::number(*size) : QStringLiteral("null");
      };
      checkLog(QStringLiteral("artifact of build %1 changed since last check: size %2 -> %3")
              .arg(update.build)
              .arg(sizeText(update.size), sizeText(fresh->size)));
    }
    // Stored for the next start; the published update and the time of the last success stay as
    // they were.
    QCoro::Task<> persisting = persistFound(*fresh);
    co_await std::move(persisting);
  } catch (...) {
    checkLog(QStringLiteral("refresh before install failed"), describeException(std::current_exception()));
    co_return std::nullopt;
  }
  co_return fresh;
}

QUrl UpdateCheck::downloadPage(const UpdateInfo& update, const QString& languageCode) {
  return buildDownloadPage(update.page, languageCode);
}

// An unreadable manifest gives the same answer as one without an update. lookUp calls
// parseUpdateManifest directly instead, because there the exception has to make the check fail.
std::optional<UpdateInfo> UpdateCheck::parseManifest(const QByteArray& text, qint64 currentBuild, bool includeBeta) {
  try {
    return parseUpdateManifest(text, currentBuild, includeBeta, configOf().downloadPageUrl);
  } catch (const UpdateManifestError&) {
    return std::nullopt;
  }
}

void UpdateCheck::resetForTests() {
  CheckState& s = state();
  // Must come before the services are dropped, as the timer belongs to their clock.
  if (s.retryTimer && s.services.clock) s.services.clock->cancelTimer(s.retryTimer);
  s.retryTimer = 0;
  s.config.reset();
  s.services = {};
  s.currentBuild.reset();
  s.store.reset();
  s.started = false;
  s.inProgress = false;
  s.lastAttempt.reset();
  s.retriesLeft = kRetryBudget;
  s.lifecycleObserver.reset();
  // Turns checks that are still waiting and timers of the old configuration into strangers, which
  // then leave the state alone.
  ++s.generation;
  s.available.set(std::nullopt);
  s.active.set(false);
  s.includeBeta.set(false);
  s.dismissedBuild.set(0);
}

}  // namespace app
