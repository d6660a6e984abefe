#pragma once
// The value of an asynchronously built state: loading, data or an error with
// the stack trace where it was caught.

#include <QString>
#include <exception>
#include <variant>

namespace app {

template <typename T>
class AsyncValue {
 public:
  static AsyncValue loading() { return AsyncValue(Loading{}); }
  static AsyncValue data(T value) { return AsyncValue(std::move(value)); }
  static AsyncValue error(std::exception_ptr error, QString stackTrace = {}) {
    return AsyncValue(Error{std::move(error), std::move(stackTrace)});
  }

  bool isLoading() const { return std::holds_alternative<Loading>(_v); }
  bool hasData() const { return std::holds_alternative<T>(_v); }
  bool hasError() const { return std::holds_alternative<Error>(_v); }

  // Null unless the value holds data.
  const T* dataOrNull() const { return std::get_if<T>(&_v); }
  // Null unless the value holds an error.
  std::exception_ptr error() const {
    const Error* e = std::get_if<Error>(&_v);
    return e ? e->error : nullptr;
  }
  QString stackTrace() const {
    const Error* e = std::get_if<Error>(&_v);
    return e ? e->stackTrace : QString();
  }

  // The same state with its data (if any) transformed.
  template <typename F>
  auto map(F&& f) const -> AsyncValue<decltype(f(std::declval<const T&>()))> {
    using U = decltype(f(std::declval<const T&>()));
    if (const T* value = dataOrNull()) return AsyncValue<U>::data(f(*value));
    if (hasError()) return AsyncValue<U>::error(error(), stackTrace());
    return AsyncValue<U>::loading();
  }

 private:
  struct Loading {};
  struct Error {
    std::exception_ptr error;
    QString stackTrace;
  };
  explicit AsyncValue(std::variant<Loading, T, Error> v) : _v(std::move(v)) {}
  std::variant<Loading, T, Error> _v;
};

}  // namespace app
