#pragma once
// Helpers for tests that run coroutines and Qt event loops.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <qcorotask.h>

namespace testing_support {

// Creates the process's QCoreApplication when there is none yet.
QCoreApplication& ensureCoreApp();

// Runs a task to completion on a local event loop and gives its result.
template <typename T>
T runTask(QCoro::Task<T>&& task) {
  ensureCoreApp();
  return QCoro::waitFor(std::move(task));
}

inline void runTask(QCoro::Task<>&& task) {
  ensureCoreApp();
  QCoro::waitFor(std::move(task));
}

}  // namespace testing_support
