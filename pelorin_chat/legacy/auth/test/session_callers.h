#pragma once
// Two callers asking the session provider for a session at the same time.

#include <QStringList>
#include <qcorotask.h>

#include "services/session_contracts.h"

namespace app::test {

inline QCoro::Task<QStringList> twoCallers(SessionProvider& sessions) {
  QCoro::Task<QString> first = sessions.retrieveSession();
  QCoro::Task<QString> second = sessions.retrieveSession();
  const QString a = co_await std::move(first);
  const QString b = co_await std::move(second);
  co_return QStringList{a, b};
}

}  // namespace app::test
