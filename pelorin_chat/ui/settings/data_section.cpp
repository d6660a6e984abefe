/*
 * Builds the rows of the data settings and runs the clearing actions behind them. A row reads its
 * source through the installed ports or the people context, puts the value into a fresh settings
 * row and swaps that row in whenever the source reports a change. Taps start coroutines that ask
 * first, call a port, and report with a toast. Widgets can be destroyed while a coroutine is
 * suspended, so a QPointer taken before the first wait is checked after it. The ports have to be
 * installed before rows are constructed, because the history and sync rows subscribe in their
 * constructors alone.
 */
#include "ui/settings/data_section.h"

#include <QAbstractButton>
#include <QDebug>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/theme.h"
#include "legacy/errors/api_error.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/home/unsent_prompt.h"
#include "ui/people/blocked_users_screen.h"
#include "ui/people/blocked_users_state.h"
#include "ui/people/people_context.h"
#include "ui/settings/settings_section.h"
#include "ui/settings/settings_services.h"

namespace app::settings {

// One mutable object for the whole process, created on first use. Assigning to its fields is how
// ports are installed; coroutines here take a copy, so a port being awaited stays alive even if
// the fields are replaced meanwhile.
DataSectionPorts& DataSectionPorts::installed() {
  static DataSectionPorts ports;
  return ports;
}

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// Puts a fresh settings row into the row's column in place of the old one.
kit::SettingsListRow* placeRow(QWidget* owner, const kit::SettingsListRow::Options& options, const QString& name) {
  // The row returned by an earlier call is replaced here, so callers overwrite their stored
  // pointer with the new result at once.
  QVBoxLayout* column = replaceSectionRows(owner);
  auto* row = new kit::SettingsListRow(options);
  row->setObjectName(name);
  column->addWidget(row);
  return row;
}

// The tap target over a row's painted chevron; it draws nothing itself.
class ChevronTapArea : public QAbstractButton {
 public:
  using QAbstractButton::QAbstractButton;

 protected:
  // QAbstractButton leaves paintEvent pure virtual, so the empty override is needed for the class
  // to be instantiated at all.
  void paintEvent(QPaintEvent*) override {}
};

// The chevron's 24 px, its 16 px margin and some room before it.
constexpr int kChevronTapWidth = 52;

// A snack bar while the screen that asked is still there.
void snack(const QPointer<QWidget>& context, const QString& text) {
  // The pointer is null once the widget is destroyed, and the message is then dropped.
  if (context) kit::showApplicationToast(context, text);
}

}  // namespace

QString formatCount(qint64 n) {
  if (n < 1000) return QString::number(n);
  // The remainder is padded with zeros to three digits: 1005 gives 1 and 5 and reads "1 005",
  // where an unpadded remainder would read "1 5".
  return QString::number(n / 1000) + QLatin1Char(' ') + QStringLiteral("%1").arg(n % 1000, 3, 10, QLatin1Char('0'));
}

QString formatBytes(qint64 n) {
  // Zero and negative sizes both end here, so the loop below sees positive values only.
  if (n < 1) return QStringLiteral("0 B");
  static const char* const units[] = {"B", "KB", "MB", "GB"};
  double value = double(n);
  int unit = 0;
  // Stops at GB even if the value is still 1024 or more. For 1536 one division gives 1.5 and unit
  // 1, so "1.5 KB"; for 102400 it gives 100, which drops the decimal: "100 KB".
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  const int decimals = (value >= 100 || unit == 0) ? 0 : 1;
  return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

// The texts are fetched before the first wait, so the later messages need the widget only as the
// place to show them.
QCoro::Task<> confirmClearHistory(QWidget* context) {
  QPointer<QWidget> self(context);
  const AppLocalizations l10n = textsFor(context);
  auto asking = kit::awaitRouteAs<bool>(kit::openYesNoSheet(context, l10n.yes(), l10n.no(), l10n.clearHistoryTitle(),
                                                            l10n.clearHistoryMessage(), kit::Icon::none,
                                                            QColor(kit::kDangerRed)));
  const std::optional<bool> answer = co_await asking;
  // A sheet closed without an answer yields no value and counts as "no". The widget is checked
  // too: if it went away while the sheet was open, nothing is deleted.
  if (!answer.value_or(false) || !self) co_return;
  const DataSectionPorts ports = DataSectionPorts::installed();
  if (!ports.deleteHistory) co_return;
  try {
    auto deleting = ports.deleteHistory();
    const qint64 code = co_await deleting;
    // A refusal arrives in two ways with separate messages: a nonzero code is handled here, a
    // thrown error in the catch below.
    if (code != 0) {
      snack(self, l10n.historyDeleteFailed());
      co_return;
    }
    HistoryAndContactsProvider* history = ports.history ? ports.history() : nullptr;
    // The shared pointer keeps the notifier alive while its refresh is awaited. With no history
    // port, no provider or no notifier the refresh is skipped.
    if (std::shared_ptr<HistoryAndContactsNotifier> notifier = history ? history->notifier() : nullptr) {
      auto refreshing = notifier->refresh();
      co_await refreshing;
    }
    snack(self, l10n.historyCleared());
  } catch (...) {
    qInfo().noquote() << "[Settings] clear history failed: " + describeException(std::current_exception());
    snack(self, l10n.historyDeleteError());
  }
}

QCoro::Task<bool> confirmClearMediaCache(QWidget* context) {
  QPointer<QWidget> self(context);
  const AppLocalizations l10n = textsFor(context);
  kit::AppBottomSheetConfirm confirm;
  confirm.title = l10n.mediaCacheClear();
  confirm.message = l10n.mediaCacheClearMessage();
  confirm.confirmLabel = l10n.clear();
  confirm.confirmColor = QColor(kit::kDangerRed);
  confirm.cancelText = l10n.cancel();
  auto asking = kit::awaitRouteAs<bool>(kit::openAppConfirmSheet(context, confirm));
  const std::optional<bool> answer = co_await asking;
  // False covers a refusal, a dismissed sheet and a vanished widget; the caller then leaves its
  // measured size alone.
  if (!answer.value_or(false) || !self) co_return false;
  const DataSectionPorts ports = DataSectionPorts::installed();
  try {
    if (ports.clearMediaCache) {
      auto clearing = ports.clearMediaCache();
      co_await clearing;
    }
  } catch (...) {
    qInfo().noquote() << "[Settings] clear media cache failed: " + describeException(std::current_exception());
    snack(self, l10n.mediaCacheClearFailed());
    co_return false;
  }
  snack(self, l10n.mediaCacheCleared());
  co_return true;
}

// ---- the call history ----

HistoryRow::HistoryRow(QWidget* parent) : QWidget(parent) {
  const DataSectionPorts& ports = DataSectionPorts::installed();
  if (HistoryAndContactsProvider* history = ports.history ? ports.history() : nullptr) {
    // The watch calls back on every history change; rebuild reads the state from the watch itself,
    // not from the callback's argument.
    _watch.emplace(history->watch([this](const HistoryState&) { rebuild(); }));
  }
  rebuild();
}

HistoryRow::~HistoryRow() { _watch.reset(); }

void HistoryRow::rebuild() {
  // Until history data is available the count is 0, which also hides the chevron and its tap area.
  const HistoryAndContactsData* data = _watch ? _watch->state().dataOrNull() : nullptr;
  const qint64 count = data ? data->items.size() : 0;
  // History changes that leave the number of items alone keep the existing row. The count starts
  // at -1, so the first call always builds one, even for 0.
  if (count == _count && _row) return;
  _count = count;
  const AppLocalizations l10n = textsFor(this);
  kit::SettingsListRow::Options o;
  o.title = l10n.history();
  o.icon = kit::Icon::history;
  o.trailingText = formatCount(count);
  o.showChevron = count > 0;
  _row = placeRow(this, o, QStringLiteral("DataRow_history"));
  _chevron = nullptr;
  if (count > 0) {
    // Only the chevron clears: a tap elsewhere on the row does nothing.
    auto* chevron = new ChevronTapArea(this);
    chevron->setObjectName(QStringLiteral("HistoryRow_clear"));
    chevron->setCursor(Qt::PointingHandCursor);
    connect(chevron, &QAbstractButton::clicked, this,
            [this] { fireAndForget(confirmClearHistory(this), QStringLiteral("Settings/clearHistory")); });
    _chevron = chevron;
    placeChevron();
    chevron->show();
  }
}

void HistoryRow::resizeEvent(QResizeEvent*) { placeChevron(); }

void HistoryRow::placeChevron() {
  if (!_chevron) return;
  // Over the row's chevron at its end (the start in right-to-left).
  const int w = kChevronTapWidth;
  // In a row 400 px wide the area starts at 348 left to right, and at 0 right to left. It is
  // raised because the settings row is a sibling that could otherwise cover it.
  _chevron->setGeometry(layoutDirection() == Qt::RightToLeft ? 0 : width() - w, 0, w, height());
  _chevron->raise();
}

// ---- the media cache ----

MediaCacheRow::MediaCacheRow(QWidget* parent) : QWidget(parent) {
  const SettingsServices& s = SettingsServices::installed();
  // Each state change measures again, and measure() folds the ones that arrive during a running
  // measurement into one.
  if (s.onStateChanged) s.onStateChanged(this, [this] { measure(); });
  measure();
}

void MediaCacheRow::measure() {
  // Three calls during one measurement set the same flag three times, so a single further
  // measurement follows.
  if (_measuring) {
    // One measurement at a time: a burst of rebuilds gives one more after it.
    _measureAgain = true;
    return;
  }
  _measuring = true;
  // Shows the ellipsis before the measurement starts; the chevron and tap still follow the
  // previous size.
  rebuild();
  fireAndForget(runMeasurement(_generation), QStringLiteral("Settings/mediaCacheSize"));
}

QCoro::Task<> MediaCacheRow::runMeasurement(quint64 generation) {
  QPointer<MediaCacheRow> self(this);
  const DataSectionPorts ports = DataSectionPorts::installed();
  qint64 size = 0;
  try {
    if (ports.mediaCacheSize) {
      auto measuring = ports.mediaCacheSize();
      size = co_await measuring;
    }
  } catch (...) {
    // A failed measurement shows 0 B, which leaves nothing to clear.
    qInfo().noquote() << "[Settings] media cache size failed: " + describeException(std::current_exception());
  }
  // A measurement begun before a clearing carries an older generation. It leaves without touching
  // the flags, since they now belong to the newer run.
  if (!self || generation != _generation) co_return;
  _size = size;
  _measuring = false;
  if (_measureAgain) {
    // Both flags are down before measure() is called, otherwise it would only queue itself again.
    // The size just stored already decides the chevron during the repeat.
    _measureAgain = false;
    measure();
    co_return;
  }
  rebuild();
}

QCoro::Task<> MediaCacheRow::clearTapped() {
  QPointer<MediaCacheRow> self(this);
  auto clearing = confirmClearMediaCache(this);
  const bool cleared = co_await clearing;
  if (!cleared || !self) co_return;
  // A new counter: the row starts from nothing and waits for the new size.
  ++_reloads;
  // Raising the generation disowns a measurement still in flight, which may have counted files
  // that are now deleted. The flags are lowered so that measure() starts at once and does not wait
  // for it.
  ++_generation;
  _size.reset();
  _measuring = false;
  _measureAgain = false;
  measure();
}

void MediaCacheRow::rebuild() {
  const AppLocalizations l10n = textsFor(this);
  const bool clearable = _size.value_or(0) > 0;
  kit::SettingsListRow::Options o;
  o.title = l10n.mediaCache();
  o.icon = kit::Icon::storage;
  o.trailingText = _measuring ? kEllipsis : formatBytes(_size.value_or(0));
  o.showChevron = clearable;
  if (clearable) {
    QPointer<MediaCacheRow> self(this);
    o.onTap = [self] {
      if (self) fireAndForget(self->clearTapped(), QStringLiteral("Settings/clearMediaCache"));
    };
  }
  _row = placeRow(this, o, QStringLiteral("DataRow_mediaCache"));
}

// ---- the manual sync ----

SyncMessagesRow::SyncMessagesRow(QWidget* parent) : QWidget(parent) {
  // The subscription id stays 0 when there is no status, and the destructor takes 0 as nothing to
  // cancel.
  if (auto* status = DataSectionPorts::installed().historySyncStatus) {
    QPointer<SyncMessagesRow> self(this);
    _listener = status->listen([self](const std::optional<HistorySyncStatus>&) {
      if (self) self->rebuild();
    });
  }
  rebuild();
}

SyncMessagesRow::~SyncMessagesRow() {
  // The id is valid only for the observable that issued it, so the installed ports must name the
  // same status for as long as the row lives.
  if (auto* status = DataSectionPorts::installed().historySyncStatus; status && _listener) status->unlisten(_listener);
}

void SyncMessagesRow::rebuild() {
  const AppLocalizations l10n = textsFor(this);
  const DataSectionPorts& ports = DataSectionPorts::installed();
  const std::optional<HistorySyncStatus> status =
      ports.historySyncStatus ? ports.historySyncStatus->value() : std::nullopt;
  const bool running = status && status->running;
  kit::SettingsListRow::Options o;
  o.title = l10n.syncMessages();
  o.icon = kit::Icon::sync;
  if (running) {
    // Before the total is known the ellipsis stands in; with 12 of 40 chats done the progress text
    // gets 12 and 40.
    o.trailingText = status->chatsTotal < 1 ? kEllipsis : l10n.syncMessagesProgress(status->chatsDone, status->chatsTotal);
  }
  o.showChevron = !running;
  QPointer<SyncMessagesRow> self(this);
  // The tap stays active during a sync, when only the chevron is hidden, so the sheet can be
  // opened then too. The ports are read at the tap.
  o.onTap = [self] {
    if (!self) return;
    const DataSectionPorts& p = DataSectionPorts::installed();
    fireAndForget(home::showSyncMessagesSheet(self, p.syncAllChatsHistory, p.historySyncStatus),
                  QStringLiteral("Settings/syncMessages"));
  };
  _row = placeRow(this, o, QStringLiteral("DataRow_syncMessages"));
}

// ---- the blocked users ----

BlockedUsersRow::BlockedUsersRow(QWidget* parent) : QWidget(parent) {
  if (people::BlockedUsersNotifier* blocked = people::peopleContext().blocked) {
    // Connected before ensureStarted(), so a change signalled while starting is not missed. The
    // connection ends with the row.
    connect(blocked, &people::BlockedUsersNotifier::changed, this, [this] { rebuild(); });
    blocked->ensureStarted();
  }
  rebuild();
}

void BlockedUsersRow::rebuild() {
  const people::BlockedUsersNotifier* blocked = people::peopleContext().blocked;
  const bool loaded = blocked && blocked->state().phase == people::BlockedUsersState::Phase::loaded;
  const AppLocalizations l10n = textsFor(this);
  kit::SettingsListRow::Options o;
  o.title = l10n.blockedUsers();
  o.icon = kit::Icon::block;
  // Any phase other than loaded shows 0, and so does a missing notifier.
  o.trailingText = QString::number(loaded ? blocked->state().users.size() : 0);
  o.showChevron = true;
  QPointer<BlockedUsersRow> self(this);
  o.onTap = [self] {
    if (self) people::openBlockedUsersScreen(self);
  };
  _row = placeRow(this, o, QStringLiteral("DataRow_blockedUsers"));
}

QList<QWidget*> dataItems() {
  // The rows are created without a parent, so their constructors look up texts and build content
  // before they join the section.
  return joinWithSectionDividers({new HistoryRow, new MediaCacheRow, new SyncMessagesRow});
}

}  // namespace app::settings
