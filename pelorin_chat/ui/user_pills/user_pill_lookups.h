#pragma once
// The user-info look-ups behind a screen's pills: what is known about an id
// now, a look-up started once per id, and a call back when an answer arrives
// that a watching view asked for (the view then builds again; the count of
// answers becomes part of what its rows are built from).

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "state/async_value.h"
#include "vc_app_api/vc_app_people_records.h"

namespace app {

struct UserInfoSource {
  using Answer = std::optional<vcapp::UserInfo>;
  std::function<AsyncValue<Answer>(const QString& id)> externalState;
  std::function<QCoro::Task<Answer>(QString id)> lookUpExternal;
  std::function<AsyncValue<Answer>(qint64 id)> internalState;
  std::function<QCoro::Task<Answer>(qint64 id)> lookUpInternal;
};

class UserPillLookups {
 public:
  explicit UserPillLookups(UserInfoSource source);
  ~UserPillLookups();
  UserPillLookups(const UserPillLookups&) = delete;
  UserPillLookups& operator=(const UserPillLookups&) = delete;

  // None while loading or when the look-up failed.
  std::optional<vcapp::UserInfo> external(const QString& id, bool watch);
  std::optional<vcapp::UserInfo> internal(qint64 id, bool watch);
  // Answers that arrived so far.
  int arrived() const { return _shared->arrived; }
  // A watched answer arrived.
  std::function<void()> onArrived;

  struct Shared {
    bool alive = true;
    bool notifyPending = false;
    int arrived = 0;
    QSet<QString> asked, watched;  // "e:" + id or "i:" + id
    std::function<void()> notify;
  };

 private:
  UserInfoSource _source;
  std::shared_ptr<Shared> _shared = std::make_shared<Shared>();
};

}  // namespace app
