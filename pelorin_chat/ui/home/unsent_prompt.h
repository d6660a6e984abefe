#pragma once
// Own messages that failed to send over an hour ago are not retried on
// their own: the user is asked about each of them once per run of the
// program, one sheet at a time, whether to retry or delete it. Also the
// report sheet of the full history sync, bound to its status.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_core_kit/observable.h"
#include "models/app_data.h"
#include "models/chat_message.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/history_sync_status.h"

namespace app::home {

struct UnsentPromptDeps {
  Clock* clock = nullptr;
  // The root navigator's current context, none while there is none.
  std::function<QWidget*()> navigatorContext;
  std::function<QCoro::Task<>()> waitUntilUnlocked;
  // The stale failed messages, in timeline order.
  std::function<QList<ChatMessage>()> staleFailedMessages;
  std::function<AppData()> data;
  // The question: "retry", "delete" or none when dismissed (default: the sheet).
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, ChatMessage message, AppData data)> ask;
  std::function<void(QString chatId, QString messageId)> retry;
  std::function<QCoro::Task<>(QString chatId, QString messageId)> deleteLocal;
};

class UnsentMessagePrompt {
 public:
  static constexpr int kContextLooks = 100;
  static constexpr std::chrono::milliseconds kContextLookEvery{100};

  explicit UnsentMessagePrompt(UnsentPromptDeps deps) : _deps(std::move(deps)) {}
  // The loop; returns at once while a run goes on.
  QCoro::Task<> maybePromptUnsentMessages();
  bool running() const { return _running; }
  const QSet<QString>& promptedIds() const { return _promptedIds; }

 private:
  QCoro::Task<> run();

  UnsentPromptDeps _deps;
  bool _running = false;
  QSet<QString> _promptedIds;
};

// The sheet's texts: the title of the message's chat ("" when it is not in
// the list) and the detail line (the trimmed text, else the file's name).
QString unsentMessageChatTitle(const AppData& data, const ChatMessage& message);
QString unsentMessageDetailLine(const ChatMessage& message);
QCoro::Task<std::optional<QString>> showUnsentMessageSheet(QWidget* context, ChatMessage message, AppData data);

// The report: title, six label and value rows, note, and the bar.
struct SyncReportView {
  QString title;
  QList<QPair<QString, QString>> rows;
  QString note;
  bool running = false;
  std::optional<double> progress;  // while running: done / total; none runs indeterminate
};
SyncReportView syncReportView(const AppLocalizations& texts, const std::optional<HistorySyncStatus>& status);

// Opens the report sheet bound to the status; completes when it closes.
QCoro::Task<> showSyncMessagesReportSheet(QWidget* context, Observable<std::optional<HistorySyncStatus>>* status);
// Starts the sync without waiting and opens the report at once.
QCoro::Task<> showSyncMessagesSheet(QWidget* context, std::function<void()> startSync,
                                    Observable<std::optional<HistorySyncStatus>>* status);

}  // namespace app::home
