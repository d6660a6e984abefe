#pragma once
// Helpers for tests that run coroutines and Qt event loops.

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcorotask.h>

namespace testing_support {

// Creates the process's QCoreApplication when there is none yet (standard
// folders in test mode).
QCoreApplication& ensureCoreApp();

namespace detail {

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error, bool& done,
                      QEventLoop& loop) {
  try {
    result.emplace(co_await std::move(task));
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

inline QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

}  // namespace detail

// Runs a task to completion on a local event loop and gives its result or
// rethrows its failure.
template <typename T>
T runTask(QCoro::Task<T>&& task) {
  ensureCoreApp();
  QEventLoop loop;
  std::optional<T> result;
  std::exception_ptr error;
  bool done = false;
  auto runner = detail::capture<T>(std::move(task), result, error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void runTask(QCoro::Task<>&& task) {
  ensureCoreApp();
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  auto runner = detail::capture(std::move(task), error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
}

}  // namespace testing_support
