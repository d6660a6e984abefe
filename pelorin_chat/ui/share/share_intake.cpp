/*
 * Carries a share payload from the receiver to the picker. Cold-start and streamed payloads are
 * decoded strictly, described in the log and passed to one gate, which consumes an app link at
 * once, parks the items in a single pending slot while the app is not ready, or delivers them. A
 * delivery lasts until its picker closes, and only then is the receiver reset. The steps are
 * coroutines on a process-wide object, so state read before an await is checked again after it.
 * The environment must be configured before listening starts, because starting uses its hooks at
 * once.
 */
#include "ui/share/share_intake.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>
#include <qcorosignal.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_log_kit/logging.h"
#include "app_ui_kit/navigator.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/lock/lock_state.h"

namespace app {

namespace {

// The tests pick this module's log records out by this name.
const QString kLoggerName = QStringLiteral("ShareIntake");

// Every line gets the "[#share] " mark here, so callers pass the bare message.
void shareLog(int level, const QString& message, std::optional<QString> error = std::nullopt,
              std::optional<QString> stack = std::nullopt) {
  logging::log(kLoggerName, level, QStringLiteral("[#share] ") + message, std::move(error), std::move(stack));
}

// An error line of the log with its console copy (error and stack trace).
void shareError(const QString& what, std::exception_ptr failure) {
  const QString error = describeException(failure);
  const QString stack = currentStackTrace();
  shareLog(logging::kError, what + error, error, stack);
  qWarning().noquote() << QStringLiteral("[ShareIntake] ") + what + error + QStringLiteral("\n") + stack;
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString mimeOf(const SharedMediaItem& item) { return item.mimeType.value_or(QStringLiteral("-")); }

// There is no default case, so a compiler can warn when a new state is added. The empty string
// after the switch is reached only by a value outside the enumeration.
QString lifecycleText(kit::LifecycleState state) {
  switch (state) {
    case kit::LifecycleState::unknown: return QStringLiteral("unknown");
    case kit::LifecycleState::resumed: return QStringLiteral("resumed");
    case kit::LifecycleState::inactive: return QStringLiteral("inactive");
    case kit::LifecycleState::hidden: return QStringLiteral("hidden");
    case kit::LifecycleState::paused: return QStringLiteral("paused");
    case kit::LifecycleState::detached: return QStringLiteral("detached");
  }
  return QString();
}

// Any build that is not for Windows reports "linux".
QString platformName() {
#ifdef Q_OS_WIN
  return QStringLiteral("windows");
#else
  return QStringLiteral("linux");
#endif
}

// Shares on the desktop never name a target chat.
const QString kDirect = QStringLiteral("null");

// The result holds one entry per file item with a path, in item order. Facts are matched to items
// by position in this shorter list: for a text, a file without a path and a file "/a", it is just
// "/a", and its facts sit at index 0. Code that walks items beside their facts must skip the same
// items.
QStringList filePaths(const QList<SharedMediaItem>& items) {
  QStringList paths;
  for (const SharedMediaItem& item : items) {
    if (item.isFile() && !item.path.isEmpty()) paths << item.path;
  }
  return paths;
}

// The first app link in the text items: each one's text, then its message.
std::optional<QString> firstAppLink(const QList<SharedMediaItem>& items,
                                    const std::function<std::optional<QString>(const QString&)>& extract) {
  // Calling an empty std::function would throw, so an environment without an extractor simply
  // finds no links.
  if (!extract) return std::nullopt;
  for (const SharedMediaItem& item : items) {
    if (!item.isText()) continue;
    if (!item.path.isEmpty()) {
      if (std::optional<QString> link = extract(item.path)) return link;
    }
    if (item.message && !item.message->isEmpty()) {
      if (std::optional<QString> link = extract(*item.message)) return link;
    }
  }
  return std::nullopt;
}

}  // namespace

// Together with isText this covers the five known types without overlap. The decoder rejects an
// item that fits neither, so a decoded item is exactly one of the two.
bool SharedMediaItem::isFile() const {
  return type == QLatin1String("image") || type == QLatin1String("video") || type == QLatin1String("file");
}

bool SharedMediaItem::isText() const { return type == QLatin1String("text") || type == QLatin1String("url"); }

// Decoding is all or nothing: one bad item rejects the whole payload, so no caller sees half a
// share. An empty array is valid and gives an empty list, which callers treat differently from the
// missing value of a rejected payload.
std::optional<QList<SharedMediaItem>> decodeSharePayload(const QString& payload) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QList<SharedMediaItem> items;
  for (const QJsonValue& value : document.array()) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue path = object.value(QLatin1String("path"));
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!path.isString() || !type.isString()) return std::nullopt;
    SharedMediaItem item{path.toString(), type.toString(), std::nullopt, std::nullopt};
    if (!item.isFile() && !item.isText()) return std::nullopt;
    // These keys may be absent or null, but any other non-string value rejects the payload. The
    // thumbnail is only checked for its type and then dropped, since the item has no field for it.
    for (const char* key : {"mimeType", "message", "thumbnail"}) {
      const QJsonValue optional = object.value(QLatin1String(key));
      if (optional.isUndefined() || optional.isNull()) continue;
      if (!optional.isString()) return std::nullopt;
      if (qstrcmp(key, "mimeType") == 0) item.mimeType = optional.toString();
      if (qstrcmp(key, "message") == 0) item.message = optional.toString();
    }
    const QJsonValue duration = object.value(QLatin1String("duration"));
    if (!duration.isUndefined() && !duration.isNull()) {
      // A duration must be a whole number: 3 survives the round trip through qint64, while 1.5
      // becomes 1 and no longer matches. The value is checked but not stored.
      if (!duration.isDouble() || duration.toDouble() != double(qint64(duration.toDouble()))) return std::nullopt;
    }
    items << item;
  }
  return items;
}

// The lambda owns a copy of the paths, so the worker shares no data with the caller. Facts come
// back one per path in the same order, which the matching by position relies on. A directory
// counts as not existing, because only isFile is asked, and gets size -1.
QCoro::Task<QList<SharedFileFacts>> statFilesOnWorker(QStringList paths) {
  QFuture<QList<SharedFileFacts>> reading = QtConcurrent::run([paths] {
    QList<SharedFileFacts> facts;
    facts.reserve(paths.size());
    for (const QString& path : paths) {
      const QFileInfo info(path);
      facts << SharedFileFacts{info.isFile(), info.isFile() ? info.size() : -1, std::nullopt};
    }
    return facts;
  });
  QList<SharedFileFacts> facts = co_await reading;
  co_return facts;
}

// The object is never deleted, so its destructor cannot run during static teardown after the
// application object is gone.
ShareIntake& ShareIntake::instance() {
  static auto* intake = new ShareIntake;
  return *intake;
}

// Replaces all hooks together; a hook left unset in the new environment does not keep its earlier
// value.
void ShareIntake::configure(ShareIntakeEnvironment environment) { _env = std::move(environment); }

// Drops the two subscriptions before clearing the state, so no later event reaches an unconfigured
// intake. Coroutines already running are not cancelled; they would go on with an empty
// environment, so the caller should let them end first.
void ShareIntake::resetForTest() {
  if (_unsubscribe) _unsubscribe();
  _unsubscribe = nullptr;
  // Zero is this class's mark for "no listener registered".
  if (_lockListener) LockState::visibleCount().unlisten(_lockListener);
  _lockListener = 0;
  _listening = false;
  _pending.reset();
  _openPicker.clear();
  _env = ShareIntakeEnvironment{};
}

void ShareIntake::startListening() {
  if (_listening) return;
  _listening = true;
  shareLog(logging::kInfo, QStringLiteral("startListening (platform=%1)").arg(platformName()));
  // The listener fires on each change of the lock screen count, but only the drop to zero can make
  // the app ready, so only that starts a flush.
  _lockListener = LockState::visibleCount().listen([](const int& count) {
    if (count == 0) fireAndForget(ShareIntake::instance().tryFlushPending(), QStringLiteral("ShareIntake/flush"));
  });
  if (_unsubscribe) _unsubscribe();
  _unsubscribe = nullptr;
  // The stream is subscribed before the cold-start read begins, so a share that arrives while that
  // read is waiting still has a handler.
  if (_env.subscribeMedia) {
    _unsubscribe = _env.subscribeMedia(
        [](QString payload) {
          fireAndForget(ShareIntake::instance().handleStreamEvent(std::move(payload)), QStringLiteral("ShareIntake/stream"));
        },
        [](QString error) {
          shareError(QStringLiteral("stream error: "), std::make_exception_ptr(std::runtime_error(error.toStdString())));
        });
  }
  fireAndForget(readInitial(), QStringLiteral("ShareIntake/readInitial"));
}

// Asks once for the share that started the program. A missing receiver, an undecodable payload and
// a failure while handling all end in the same logged error, and nothing is thrown to the caller.
QCoro::Task<> ShareIntake::readInitial() {
  QPointer self(this);
  try {
    if (!_env.getInitialMedia) throw std::runtime_error("no share receiver");
    QCoro::Task<std::optional<QString>> asking = _env.getInitialMedia();
    const std::optional<QString> payload = co_await std::move(asking);
    if (!self) co_return;
    // No payload means nothing was shared and becomes an empty list; only a payload that is
    // present but malformed leaves the optional empty and counts as an error.
    std::optional<QList<SharedMediaItem>> items =
        payload ? decodeSharePayload(*payload) : std::optional<QList<SharedMediaItem>>(QList<SharedMediaItem>{});
    if (!items) throw std::runtime_error("undecodable share payload");
    QCoro::Task<QString> describing = describe(*items);
    const QString description = co_await std::move(describing);
    shareLog(logging::kInfo, QStringLiteral("getInitialMedia (cold-start) count=%1 %2").arg(items->size()).arg(description));
    // An empty share stops here, so the receiver is not reset for it.
    if (!items->isEmpty()) {
      QCoro::Task<> handling = handleIncoming(*items);
      co_await std::move(handling);
    }
  } catch (...) {
    shareError(QStringLiteral("getInitialMedia error: "), std::current_exception());
  }
}

QCoro::Task<> ShareIntake::handleStreamEvent(QString payload) {
  const std::optional<QList<SharedMediaItem>> items = decodeSharePayload(payload);
  if (!items) {
    shareError(QStringLiteral("stream error: "), std::make_exception_ptr(std::runtime_error("undecodable share payload")));
    co_return;
  }
  QCoro::Task<QString> describing = describe(*items);
  const QString description = co_await std::move(describing);
  shareLog(logging::kInfo, QStringLiteral("getMediaStream (warm) count=%1 %2").arg(items->size()).arg(description));
  // Started without waiting, because handling lasts until the picker closes and this event's work
  // is done once the payload is logged.
  fireAndForget(handleIncoming(*items), QStringLiteral("ShareIntake/incoming"));
}

// The gate for both sources. The order matters: links first, then the lifecycle, then the relock
// verdict, and readiness last, since the verdict can change it.
QCoro::Task<> ShareIntake::handleIncoming(QList<SharedMediaItem> items) {
  QPointer self(this);
  if (items.isEmpty()) co_return;
  const std::optional<QString> link = firstAppLink(items, _env.extractLink);
  if (link) {
    if (_env.handleDeepLink) _env.handleDeepLink(*link);
    shareLog(logging::kInfo, QStringLiteral("consumed as pelorin link"));
    QCoro::Task<> resetting = resetPlugin(QStringLiteral("reset after deep-link error: "));
    co_await std::move(resetting);
    co_return;
  }
  // An unknown state, also used when there is no lifecycle hook, counts as foreground; otherwise
  // such an environment would park every share.
  const kit::LifecycleState lifecycle = _env.lifecycle ? _env.lifecycle() : kit::LifecycleState::unknown;
  if (lifecycle != kit::LifecycleState::unknown && lifecycle != kit::LifecycleState::resumed) {
    shareLog(logging::kInfo, QStringLiteral("defer until resumed (state=%1) direct=%2 count=%3")
                                 .arg(lifecycleText(lifecycle), kDirect)
                                 .arg(items.size()));
    // Assignment overwrites an older waiting share, so the slot holds at most the newest one.
    _pending = items;
    co_return;
  }
  QCoro::Task<> verdict = waitForRelockVerdict();
  co_await std::move(verdict);
  if (!self) co_return;
  if (!isReady()) {
    shareLog(logging::kInfo,
             QStringLiteral("app not ready (auth/pin lock) \u2192 pending direct=%1 count=%2").arg(kDirect).arg(items.size()));
    _pending = items;
    co_return;
  }
  // This completes only when the picker has closed or the delivery was given up, so the reset
  // below does not run while the user is still choosing.
  QCoro::Task<> delivering = deliver(items);
  co_await std::move(delivering);
  if (!self) co_return;
  QCoro::Task<> resetting = resetPlugin(QStringLiteral("reset error: "));
  co_await std::move(resetting);
}

// May be called at any time and as often as wanted: it returns at once when nothing waits and
// leaves the slot untouched when the app is still not ready.
QCoro::Task<> ShareIntake::tryFlushPending() {
  QPointer self(this);
  if (!_pending) co_return;
  QCoro::Task<> verdict = waitForRelockVerdict();
  co_await std::move(verdict);
  // Everything is checked again after the wait, because another flush may have taken the share
  // meanwhile or the verdict may have locked the app.
  if (!self || !_pending || !isReady()) co_return;
  // The slot is emptied before the next await. Two flushes that overlap therefore cannot deliver
  // the same share twice, and a share arriving from here on can use the slot.
  const QList<SharedMediaItem> items = *std::exchange(_pending, std::nullopt);
  QCoro::Task<QString> describing = describe(items);
  const QString description = co_await std::move(describing);
  if (!self) co_return;
  shareLog(logging::kInfo,
           QStringLiteral("flush pending count=%1 direct=%2 %3").arg(items.size()).arg(kDirect, description));
  QCoro::Task<> delivering = deliver(items);
  co_await std::move(delivering);
  if (!self) co_return;
  QCoro::Task<> resetting = resetPlugin(QStringLiteral("reset after flush error: "));
  co_await std::move(resetting);
}

// Only starts a flush and returns without waiting for it; it shows nothing itself.
void ShareIntake::maybeShowPreparingForResume() {
  fireAndForget(tryFlushPending(), QStringLiteral("ShareIntake/resume"));
}

// Without a state hook the answer is no, so shares wait instead of being opened blindly. The
// unlocked flag counts only when a PIN is configured, but a visible lock screen blocks in either
// case.
bool ShareIntake::isReady() const {
  if (!_env.state) return false;
  const AppState state = _env.state();
  if (!state.data().isLoggedIn) return false;
  if (state.pinConfigured() && !state.appUnlocked()) return false;
  return LockState::visibleCount().value() < 1;
}

// Waits only while a decision exists and has no result yet. It does not report the outcome, so
// callers ask isReady or the lock state afterwards. The local shared pointer keeps the decision
// alive during the wait, even if LockState replaces its own.
QCoro::Task<> ShareIntake::waitForRelockVerdict() {
  const std::shared_ptr<AwayRelockDecision> decision = LockState::lastAwayRelock();
  if (!decision || decision->result()) co_return;
  auto decided = qCoro(decision.get(), &AwayRelockDecision::decided);
  co_await std::move(decided);
}

// A failed reset goes to the console only and is swallowed, since the share itself has already
// been dealt with. The label tells which of the callers' resets failed.
QCoro::Task<> ShareIntake::resetPlugin(QString consoleLabel) {
  try {
    if (!_env.reset) throw std::runtime_error("no share receiver");
    QCoro::Task<> resetting = _env.reset();
    co_await std::move(resetting);
  } catch (...) {
    qWarning().noquote() << QStringLiteral("[ShareIntake] ") + consoleLabel + describeException(std::current_exception()) +
                                QStringLiteral("\n") + currentStackTrace();
  }
}

// Checks that something in the share can be read, then opens the picker and waits for it.
// Exceptions end here as a logged error, so the callers' later steps still run.
QCoro::Task<> ShareIntake::deliver(QList<SharedMediaItem> items) {
  QPointer self(this);
  try {
    // Held as a QPointer because the window can be destroyed during the awaits below; it is tested
    // again before each later use.
    QPointer<QWidget> context = _env.navigatorContext ? _env.navigatorContext() : nullptr;
    if (!context) {
      shareLog(logging::kWarning, QStringLiteral("deliver: no navigator context yet \u2192 re-pending"));
      _pending = items;
      co_return;
    }
    QCoro::Task<ShareSource> building = buildShareSourceFromFiles(items);
    const ShareSource source = co_await std::move(building);
    if (!self) co_return;
    bool binaryEntries = false;
    for (const SharedMediaItem& item : items) binaryEntries = binaryEntries || item.isFile();
    const bool hasText = source.text.has_value() && !source.text->isEmpty();
    shareLog(logging::kInfo, QStringLiteral("deliver: direct=%1 binaryEntries=%2 resolvedFiles=%3 hasText=%4")
                                 .arg(kDirect, flag(binaryEntries))
                                 .arg(source.files.size())
                                 .arg(flag(hasText)));
    // Gives up only when files were shared, none could be read and there is no text either. One
    // readable file out of three, or a missing file with the text "hi", still goes to the picker.
    if (binaryEntries && source.files.isEmpty() && !hasText) {
      QCoro::Task<QString> describing = describe(items);
      const QString description = co_await std::move(describing);
      if (!self) co_return;
      shareLog(logging::kWarning,
               QStringLiteral("deliver: all shared files unreadable \u2014 abort, notify user. raw=") + description);
      if (context && _env.showMessageBar) _env.showMessageBar(context, textsFor(context).shareFileUnreadable());
      co_return;
    }
    if (!context) co_return;
    // The picker receives the original items. The source built above serves only the check and the
    // log, so files dropped there are still in the list passed on.
    QCoro::Task<> picking = pushPicker(context, items);
    co_await std::move(picking);
  } catch (...) {
    shareError(QStringLiteral("deliver error: "), std::current_exception());
  }
}

// Waits for the unlock, opens the picker and completes when its route is done. The app may have
// locked since the gate was passed, so the lock is looked at again here.
QCoro::Task<> ShareIntake::pushPicker(QPointer<QWidget> context, QList<SharedMediaItem> items) {
  QPointer self(this);
  const std::shared_ptr<AwayRelockDecision> decision = LockState::lastAwayRelock();
  const bool verdictPending = decision && !decision->result();
  const AppState state = _env.state ? _env.state() : AppState::initial();
  // This test only decides whether a line is logged; the wait below runs in either case.
  if (verdictPending || LockState::isAppLocked(state)) {
    shareLog(logging::kInfo, QStringLiteral("picker: app locked / relock verdict pending \u2192 wait for unlock"));
  }
  if (_env.clock && _env.state) {
    QCoro::Task<> unlocking = LockState::waitUntilAppUnlocked(*_env.clock, _env.state);
    co_await std::move(unlocking);
  }
  if (!self || !context || !_env.openPicker) co_return;
  // The new picker is pushed before the old one is removed, so the page beneath is not uncovered
  // in between.
  QPointer<kit::Route> previous = _openPicker;
  QPointer<kit::Route> route = _env.openPicker(context, items);
  _openPicker = route;
  if (previous && previous->isActive()) {
    shareLog(logging::kInfo, QStringLiteral("picker: replace previous open picker"));
    // Removing the old route also ends the earlier delivery that waits on it, which then resets
    // the receiver itself.
    previous->navigator()->removeRoute(previous);
  }
  if (!route) co_return;
  QCoro::Task<> closing = kit::awaitRouteDone(route);
  co_await std::move(closing);
}

// Skips the query when there are no paths, so a share of text alone never starts a worker. The
// environment's own reader, if set, takes the place of the worker and must keep one fact per path,
// in order.
QCoro::Task<QList<SharedFileFacts>> ShareIntake::factsOf(QList<SharedMediaItem> items) {
  const QStringList paths = filePaths(items);
  if (paths.isEmpty()) co_return QList<SharedFileFacts>{};
  QCoro::Task<QList<SharedFileFacts>> reading = _env.statFiles ? _env.statFiles(paths) : statFilesOnWorker(paths);
  QList<SharedFileFacts> facts = co_await std::move(reading);
  co_return facts;
}

// Sorts the items into readable files and one joined text. Items that cannot be used are logged
// and counted but do not fail the build.
QCoro::Task<ShareSource> ShareIntake::buildShareSourceFromFiles(QList<SharedMediaItem> items) {
  QCoro::Task<QList<SharedFileFacts>> reading = factsOf(items);
  const QList<SharedFileFacts> facts = co_await std::move(reading);
  ShareSource source;
  int dropped = 0;
  qsizetype next = 0;
  QStringList texts;
  for (const SharedMediaItem& item : items) {
    if (item.isText()) {
      if (!item.path.isEmpty()) texts << item.path;
      if (item.message && !item.message->isEmpty()) texts << *item.message;
      continue;
    }
    if (item.path.isEmpty()) {
      ++dropped;
      shareLog(logging::kWarning, QStringLiteral("drop file: empty path type=%1 mime=%2").arg(item.type, mimeOf(item)));
      continue;
    }
    // The index moves only for items that filePaths also listed. If the facts list is too short,
    // the default fact says "does not exist" and the file is dropped rather than read past the
    // end.
    const SharedFileFacts fact = next < facts.size() ? facts[next] : SharedFileFacts{};
    ++next;
    if (!fact.exists) {
      ++dropped;
      shareLog(logging::kWarning, QStringLiteral("drop file: temp copy missing type=%1 mime=%2 path=%3")
                                      .arg(item.type, mimeOf(item), item.path));
      continue;
    }
    source.files << SharedFile{item.path, item.type, item.mimeType};
  }
  if (dropped > 0) {
    shareLog(logging::kWarning,
             QStringLiteral("built ShareSource: kept=%1 dropped=%2").arg(source.files.size()).arg(dropped));
  }
  // Only the ends of the joined text are trimmed: "  hello " and "look  " give "hello \nlook",
  // with the inner space kept. Text that is blank throughout leaves the source without a text.
  const QString text = texts.join(QLatin1Char('\n')).trimmed();
  if (!text.isEmpty()) source.text = text;
  co_return source;
}

// Builds the log's one-line summary, for example "[0 type=file mime=text/plain exists=true
// size=1]". Shared text itself is left out; a text item shows only its type and MIME type.
QCoro::Task<QString> ShareIntake::describe(QList<SharedMediaItem> items) {
  QCoro::Task<QList<SharedFileFacts>> reading = factsOf(items);
  const QList<SharedFileFacts> facts = co_await std::move(reading);
  QStringList entries;
  qsizetype next = 0;
  for (qsizetype i = 0; i < items.size(); ++i) {
    const SharedMediaItem& item = items[i];
    QString entry = QStringLiteral("[%1 type=%2 mime=%3").arg(i).arg(item.type, mimeOf(item));
    if (item.isFile()) {
      if (item.path.isEmpty()) {
        entry += QStringLiteral(" path=EMPTY");
      } else {
        // The same matching by position as in buildShareSourceFromFiles: the index advances only
        // for files that have a path.
        const SharedFileFacts fact = next < facts.size() ? facts[next] : SharedFileFacts{};
        ++next;
        // The default worker never sets an error, so this branch serves an environment with its
        // own reader.
        if (fact.error) {
          entry += QStringLiteral(" statErr=") + *fact.error;
        } else {
          entry += QStringLiteral(" exists=%1 size=%2").arg(flag(fact.exists)).arg(fact.exists ? fact.size : -1);
        }
      }
    }
    entries << entry + QStringLiteral("]");
  }
  co_return entries.join(QLatin1Char(' '));
}

}  // namespace app
