#pragma once
// Internal numeric user ids to public user ids, cached for good in the
// preference "user_id_internal_to_public_v1". One server request per id is in
// flight at a time; failures give none and are asked again next time.

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace app {

class PreferenceStore;

// The server call GetUserIdByInternalId (the messenger service answers it).
class UserIdLookup {
 public:
  struct Reply {
    int resultCode = 0;
    std::optional<QString> userId;
  };
  virtual ~UserIdLookup() = default;
  virtual QCoro::Task<Reply> getUserIdByInternalId(qint64 internalId) = 0;
};

class UserIdResolver {
 public:
  static inline const QString kKey = QStringLiteral("user_id_internal_to_public_v1");

  // lookup: none looks up UserIdLookup in the service registry at each request.
  explicit UserIdResolver(PreferenceStore& prefs, std::shared_ptr<UserIdLookup> lookup = nullptr);

  void warmFromPersistent();
  std::optional<QString> cachedSync(qint64 internalId) const;
  QCoro::Task<std::optional<QString>> resolve(qint64 internalId);

 private:
  struct Pending;
  QCoro::Task<std::optional<QString>> request(qint64 internalId);
  void persist();

  PreferenceStore& _prefs;
  std::shared_ptr<UserIdLookup> _lookup;
  QHash<qint64, QString> _cache;
  QHash<qint64, std::shared_ptr<Pending>> _pending;
};

}  // namespace app
