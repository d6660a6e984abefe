#pragma once
// What a ceremony run on a worker thread gives back to the awaiting
// coroutine: its value or its platform error (exceptions do not cross the
// thread).

#include <exception>
#include <optional>

#include "passkey_client_kit/passkey_client.h"

namespace app {

template <typename T>
struct CeremonyOutcome {
  std::optional<T> value;
  PlatformPasskeyError error;

  // The value, or the error thrown as a PlatformPasskeyException.
  T take() {
    if (!value) throw PlatformPasskeyException(error);
    return std::move(*value);
  }
};

template <typename T, typename Work>
CeremonyOutcome<T> ceremonyOutcomeOf(Work work) {
  try {
    return {work(), {}};
  } catch (const PlatformPasskeyException& e) {
    return {std::nullopt, e.error};
  } catch (const std::exception& e) {
    return {std::nullopt, {PlatformPasskeyError::Kind::other, {}, QString::fromUtf8(e.what())}};
  }
}

}  // namespace app
