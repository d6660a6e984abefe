/*
 * Builds wallet records for tests and drains the background work of saves. The id drives amount
 * and times, so records can be told apart and ordered by it.
 */
#pragma once
// Records and waits shared by the wallet's tests.

#include <QCoreApplication>
#include <QThreadPool>

#include "state/wallet/wallet_state.h"
#include "testing/qt_test_support.h"

namespace app::wallet_test {

// Id 3 gives amount 3.0 and both times utc(3000000), so a higher id is also later.
inline vcapp::OperationDescEx operation(qint64 id, bool unread = false,
                                        vcapp::OperationDirection direction = vcapp::OperationDirection::in) {
  return {.id = id,
          .currency = vcapp::FxCurrencyType::fxe,
          .amount = double(id),
          .unread = unread,
          .created = ApiDateTime::utc(id * 1000000),
          .updated = ApiDateTime::utc(id * 1000000),
          .direction = direction};
}

// Newest first with both ends included: (5, 3) gives 5, 4, 3; a from below to gives an empty list.
inline QList<vcapp::OperationDescEx> operations(qint64 from, qint64 to) {
  QList<vcapp::OperationDescEx> out;
  for (qint64 id = from; id >= to; --id) out.append(operation(id));
  return out;
}

inline vcapp::PurseDescExt purse(vcapp::FxCurrencyType currency, double amount = 1) {
  return {.currency = currency, .amount = amount, .lastTranDate = ApiDateTime::utc(0)};
}

// Lets the cache texts built on workers reach the store.
inline void settleSaves() {
  testing_support::ensureCoreApp();
  // The end of a worker resumes the waiting coroutine through an event, and that may start more
  // work, hence several rounds.
  for (int round = 0; round < 3; ++round) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

}  // namespace app::wallet_test
