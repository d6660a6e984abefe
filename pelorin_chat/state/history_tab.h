#pragma once
// The parts of the History tab that do not depend on the server's records:
// the refresh trigger other parts use to ask for a reload, the filters, the
// call-status and subtitle rules, and the paging rule of "load more".

#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "models/history_item.h"

namespace app {

// ---- refresh trigger ----------------------------------------------------------

// Set by the root of the application each time it is built; gives the id of
// this registration.
quint64 setHistoryRefreshAction(std::function<QCoro::Task<>()> action);
// Removes the action only while it is the one that registration set, so an
// older registrant going away never removes a newer one's action.
void clearHistoryRefreshAction(quint64 registration);
// Runs the registered action and waits for it; nothing without one.
QCoro::Task<> requestHistoryRefresh();
void markHistoryRefreshNeeded();
bool isHistoryRefreshPending();
// When a refresh is pending: clears the flag and requests it.
QCoro::Task<> flushPendingHistoryRefresh();

// ---- filters and texts ------------------------------------------------------

// Server records whose hint or text mention a finished or cancelled call
// are not shown.
bool historyRecordIsShown(const std::optional<QString>& hint, const std::optional<QString>& text);
// Cached entries: the same test on subtitle and title.
bool historyEntryIsShown(const HistoryItem& item);
QList<HistoryItem> shownHistoryEntries(const QList<HistoryItem>& items);

// The subtitle kind of a call from its hint and direction.
HistorySubtitleKind historyCallStatusKind(const std::optional<QString>& hint, bool incoming);
// The localized subtitle of a kind (English fallbacks; empty for raw).
QString historyBakedSubtitle(HistorySubtitleKind kind);

// ---- paging ---------------------------------------------------------------------

class HistoryPaging {
 public:
  static constexpr int kPageSize = 20;
  static constexpr int kMaxEmptyPages = 15;

  void reset();
  // Start of the next older page: the oldest entry minus 1 ms, or one day
  // before the last fruitless request. Clears the step-back cursor.
  DateTime nextRequestStart(const DateTime& oldestEntry);

  struct Outcome {
    bool reachedEnd = false;
    bool loadAnother = false;  // queue another page right after this one
  };
  // After a page: how many records the server sent (before filtering), how
  // many entries were new, and the start that was requested.
  Outcome afterPage(int recordsSent, int newEntries, const DateTime& requestStart);

  int emptyPageSteps() const { return _emptyPageSteps; }

 private:
  std::optional<DateTime> _stepBackCursor;
  int _emptyPageSteps = 0;
};

}  // namespace app
