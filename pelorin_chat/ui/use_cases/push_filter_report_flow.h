#pragma once
// The push-filter report: after notification banners were held back, offers
// to send the application log to the support account's chat. What is sent is
// a cleaned copy of the log: links keep only their scheme and host, and the
// values of tokens, tickets, session ids, secrets and passwords are removed.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

struct PushFilterReportServices {
  struct Pending {
    int count = 0;
    std::optional<QString> last;
  };
  struct ChatOrError {
    std::optional<QString> chatId;
    std::optional<QString> error;
  };
  std::function<Pending()> pending;
  std::function<QCoro::Task<>()> clear;
  std::function<QCoro::Task<ChatOrError>(QString userId)> getOrAddChat;
  // Each gives an error text, or none when sent.
  std::function<QCoro::Task<std::optional<QString>>(QString chatId, QString path, QString caption)> sendChatFile;
  std::function<QCoro::Task<std::optional<QString>>(QString chatId, QString text)> sendMessage;
  // The main log file, pending entries written first; none when unknown.
  std::function<QCoro::Task<std::optional<QString>>()> logPath;
  // Completes when the application is unlocked (no lock screen is up): the
  // offer never opens over the lock. None: no wait.
  std::function<QCoro::Task<>()> waitUntilUnlocked;
  // The public user id of the account that receives the reports.
  QString supportAccountId;
  // Where the cleaned copy of the log is written (empty: next to the log).
  QString reportPath;
};

// The log text with its capability links and secrets removed.
QString redactLogForReport(const QString& text);

// Runs once at a time; completes when done.
QCoro::Task<> maybeShowPushFilterReport(QWidget* context, PushFilterReportServices services);

}  // namespace app
