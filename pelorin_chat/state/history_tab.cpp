/*
 * Keeps one process-wide refresh action with a pending flag, filters and labels call entries by
 * their Russian hint texts, and decides where the next history page starts. Marking a refresh as
 * needed runs nothing by itself; flushPendingHistoryRefresh later turns the mark into one request.
 * For paging, nextRequestStart comes before the request and afterPage after its answer, and both
 * share the step-back cursor.
 */
#include "state/history_tab.h"

#include "models/model_texts.h"

namespace app {

namespace {

struct RefreshTrigger {
  std::function<QCoro::Task<>()> action;
  quint64 registration = 0;  // of the action set last
  bool pending = false;
};

RefreshTrigger& trigger() {
  static RefreshTrigger t;
  return t;
}

// Matches word stems anywhere in the text and in any letter case, so other endings of the same
// verbs are caught too.
bool mentionsEndedCall(const QString& text) {
  const QString lower = text.toLower();
  return lower.contains(u"завершил") || lower.contains(u"отменил");
}

constexpr qint64 kDayMicros = 86'400LL * 1'000'000;

}  // namespace

quint64 setHistoryRefreshAction(std::function<QCoro::Task<>()> action) {
  RefreshTrigger& t = trigger();
  t.action = std::move(action);
  return ++t.registration;
}

void clearHistoryRefreshAction(quint64 registration) {
  RefreshTrigger& t = trigger();
  if (registration == t.registration) t.action = {};
}

QCoro::Task<> requestHistoryRefresh() {
  // The copy keeps the callable alive while its task runs, even if the action is replaced or
  // cleared meanwhile.
  const auto action = trigger().action;
  if (action) co_await action();
}

void markHistoryRefreshNeeded() { trigger().pending = true; }
bool isHistoryRefreshPending() { return trigger().pending; }

QCoro::Task<> flushPendingHistoryRefresh() {
  if (!trigger().pending) co_return;
  // Cleared before the wait, so a mark set during the refresh stays for the next flush.
  trigger().pending = false;
  co_await requestHistoryRefresh();
}

bool historyRecordIsShown(const std::optional<QString>& hint, const std::optional<QString>& text) {
  return !mentionsEndedCall(hint.value_or(QString())) && !mentionsEndedCall(text.value_or(QString()));
}

bool historyEntryIsShown(const HistoryItem& item) {
  return !mentionsEndedCall(item.subtitle) && !mentionsEndedCall(item.title);
}

QList<HistoryItem> shownHistoryEntries(const QList<HistoryItem>& items) {
  QList<HistoryItem> shown;
  for (const HistoryItem& item : items) {
    if (historyEntryIsShown(item)) shown.append(item);
  }
  return shown;
}

HistorySubtitleKind historyCallStatusKind(const std::optional<QString>& hint, bool incoming) {
  const QString h = hint.value_or(QString()).toLower().trimmed();
  // Stems are tested before the two whole-word hints, and the direction flag decides last. "
  // Входящий " gives incomingCall even with incoming false, while "входящий звонок" matches
  // nothing and follows the flag.
  if (h.contains(u"отклон")) return HistorySubtitleKind::declinedCall;
  if (h.contains(u"занят")) return HistorySubtitleKind::busyCall;
  if (h.contains(u"пропуск")) return HistorySubtitleKind::missedCall;
  if (h == u"входящий") return HistorySubtitleKind::incomingCall;
  if (h == u"исходящий") return HistorySubtitleKind::outgoingCall;
  return incoming ? HistorySubtitleKind::incomingCall : HistorySubtitleKind::outgoingCall;
}

QString historyBakedSubtitle(HistorySubtitleKind kind) {
  switch (kind) {
    case HistorySubtitleKind::raw: return {};
    case HistorySubtitleKind::incomingCall: return localizedTextOr(u"incomingCall", QStringLiteral("Incoming call"));
    case HistorySubtitleKind::outgoingCall: return localizedTextOr(u"outgoingCall", QStringLiteral("Outgoing call"));
    case HistorySubtitleKind::missedCall: return localizedTextOr(u"missedCall", QStringLiteral("Missed call"));
    case HistorySubtitleKind::declinedCall: return localizedTextOr(u"declinedCall", QStringLiteral("Declined call"));
    case HistorySubtitleKind::busyCall: return localizedTextOr(u"busyCall", QStringLiteral("Busy"));
    case HistorySubtitleKind::invitationSent:
      return localizedTextOr(u"sentInvitation", QStringLiteral("Invitation sent"));
  }
  return {};
}

void HistoryPaging::reset() {
  _stepBackCursor.reset();
  _emptyPageSteps = 0;
}

DateTime HistoryPaging::nextRequestStart(const DateTime& oldestEntry) {
  // After a fruitless request that started on day 10 at 12:00, the next one starts on day 9 at
  // 12:00.
  const DateTime start = _stepBackCursor ? _stepBackCursor->addMicros(-kDayMicros) : oldestEntry.addMicros(-1000);
  _stepBackCursor.reset();
  return start;
}

HistoryPaging::Outcome HistoryPaging::afterPage(int recordsSent, int newEntries, const DateTime& requestStart) {
  if (newEntries > 0) _emptyPageSteps = 0;
  // A short page ends the history even when it brought new entries.
  if (recordsSent < kPageSize) return {true, false};
  if (newEntries > 0) return {false, false};
  ++_emptyPageSteps;
  // Twenty records with nothing new step back another day; the fifteenth such page in a row ends
  // the paging.
  if (_emptyPageSteps >= kMaxEmptyPages) return {true, false};
  _stepBackCursor = requestStart;
  return {false, true};
}

}  // namespace app
