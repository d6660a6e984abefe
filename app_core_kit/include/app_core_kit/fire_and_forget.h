#pragma once
// Starting a coroutine without awaiting it. Every such start goes through
// fireAndForget, so a failure is reported instead of being dropped.
//
// The "still shown" pattern for member coroutines of a QObject:
//
//   QCoro::Task<> ChatScreen::reload() {
//     QPointer self(this);            // before the first co_await
//     auto page = co_await _api.fetchPage();
//     if (!self) co_return;           // the screen went away while we waited
//     showPage(page);
//   }
//   ...
//   app::fireAndForget(reload(), "ChatScreen/reload");

#include <QString>
#include <exception>
#include <functional>
#include <qcorotask.h>

namespace app {

// Receives the failures of fire-and-forget tasks; the application log installs
// its reporter at start. Without one, failures go to qWarning.
using FailureReporter = std::function<void(const QString& what, std::exception_ptr error)>;
void setFireAndForgetReporter(FailureReporter reporter);

void fireAndForget(QCoro::Task<> task, const QString& what);

// A task that is already done, for the ways through with nothing to wait for.
QCoro::Task<> nothingToDo();

// Text of an exception for log lines.
QString describeException(std::exception_ptr error);

}  // namespace app
