#pragma once
// Helpers shared by the source files of AppController.

#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "errors/api_error.h"
#include "state/app_controller/app_controller.h"

namespace app {

struct PendingRun {
  PendingRun() { done.start(); }
  QPromise<void> done;
};

// A console line (the platform's debug print).
void console(const QString& line);

inline QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The text of the failure being handled (inside a catch): the server's own, else the error's.
inline QString exceptionText() { return getApiErrorMessageFromException(std::current_exception()); }

// The text, none when it is empty.
inline std::optional<QString> unlessEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// Runs a task whose error-text result nobody reads.
template <typename T>
QCoro::Task<> discardResult(QCoro::Task<T> task) {
  co_await std::move(task);
}

// Runs the task, then completes the pending run (also on a failure, which
// passes on).
QCoro::Task<> finishing(QCoro::Task<> task, std::shared_ptr<PendingRun> run);

// The text a failure leaves on the message: the server's own text, else none.
QString sendErrorText(std::exception_ptr error);

// A failed message sent longer ago than this is left to the unsent-messages prompt.
constexpr qint64 kStaleFailedMicros = 3'600'000'000;

// The error text of a reply's result code: none for 0.
template <typename Reply>
QCoro::Task<ErrorText> replyErrorText(QCoro::Task<Reply> call, std::function<QCoro::Task<QString>(int)> textFor) {
  const Reply reply = co_await std::move(call);
  if (reply.result == 0) co_return std::nullopt;
  QCoro::Task<QString> lookUp = textFor(int(reply.result));
  const QString text = co_await std::move(lookUp);
  co_return text;
}

// Reaction lists are equal when they have the same length and every (name,
// user) pair of b occurs in a; symbols, ids and times are not compared.
bool reactionsEqual(const QList<MessageReaction>& a, const QList<MessageReaction>& b);

// The key of a deleted message purged after it was read.
inline QString purgedDeletedKey(const QString& chatId, const QString& messageId) {
  return chatId + QChar(u'\0') + messageId;
}

}  // namespace app
