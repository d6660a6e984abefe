/*
 * Runs coroutine tasks that nobody awaits and sends their failures to one process-wide reporter,
 * or to a Qt warning while none is set. The task is awaited inside a second coroutine, whose
 * catch-all turns an exception into a report.
 */
#include "app_core_kit/fire_and_forget.h"

#include <QDebug>

namespace app {
namespace {

FailureReporter& reporter() {
  static FailureReporter instance;
  return instance;
}

void report(const QString& what, std::exception_ptr error) {
  if (reporter()) {
    reporter()(what, error);
  } else {
    qWarning().noquote() << "[Async]" << what << "failed:" << describeException(error);
  }
}

// Both parameters are taken by value because the coroutine frame must own them after fireAndForget
// has returned.
QCoro::Task<> runGuarded(QCoro::Task<> task, QString what) {
  try {
    co_await std::move(task);
  } catch (...) {
    report(what, std::current_exception());
  }
}

}  // namespace

void setFireAndForgetReporter(FailureReporter r) { reporter() = std::move(r); }

void fireAndForget(QCoro::Task<> task, const QString& what) {
  // The guarded coroutine runs on; its frame is freed when it completes.
  runGuarded(std::move(task), what);
}

// Rethrowing is how the exception's type is reached; a null pointer gives an empty string.
QString describeException(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
  return QString();
}

QCoro::Task<> nothingToDo() { co_return; }

}  // namespace app
