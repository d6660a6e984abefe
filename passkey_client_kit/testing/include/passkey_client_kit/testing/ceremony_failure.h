#pragma once
// The failure kind of a passkey ceremony that a test expects to fail.

#include <gtest/gtest.h>

#include "passkey_client_kit/passkey_client.h"
#include "testing/qt_test_support.h"

namespace app::test {

inline PasskeyFailure ceremonyFailure(QCoro::Task<QString>&& ceremony) {
  try {
    testing_support::runTask(std::move(ceremony));
  } catch (const PasskeyClientException& e) {
    return e.kind;
  }
  ADD_FAILURE() << "the ceremony succeeded";
  return PasskeyFailure::failed;
}

}  // namespace app::test
