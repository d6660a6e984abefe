#pragma once
// Looking a user up by public or internal id. Each id's answer is kept for
// the life of these providers (one per application); callers that ask while
// a look-up runs share it. Every failure reads as no user. Answers belong to
// one sign-in: they are forgotten when the signed-in flag changes.

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/observable.h"
#include "legacy/utils/single_flight.h"
#include "state/async_value.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

using UserInfoAnswer = std::optional<vcapp::UserInfo>;

class UserInfoProviders {
 public:
  UserInfoProviders(vcapp::VcAppApi& api, Observable<bool>& signedIn);
  ~UserInfoProviders();
  UserInfoProviders(const UserInfoProviders&) = delete;
  UserInfoProviders& operator=(const UserInfoProviders&) = delete;

  // FindUser with the trimmed id; none for a blank id or while signed out.
  QCoro::Task<UserInfoAnswer> userInfoByExternalIdProvider(QString id);
  // FindUserById; none for an id of 0 or less or while signed out.
  QCoro::Task<UserInfoAnswer> userInfoByInternalIdProvider(qint64 id);

  // What is known about an id now: loading (never asked, or running) or the answer.
  AsyncValue<UserInfoAnswer> externalIdState(const QString& id) const;
  AsyncValue<UserInfoAnswer> internalIdState(qint64 id) const;

 private:
  struct Entry {
    std::optional<UserInfoAnswer> answer;
    SingleFlight<UserInfoAnswer> flight;
  };
  template <typename Key>
  using Family = QHash<Key, std::shared_ptr<Entry>>;

  template <typename Key>
  static std::shared_ptr<Entry> entryIn(Family<Key>& family, const Key& key);
  static QCoro::Task<UserInfoAnswer> lookUpExternal(vcapp::VcAppApi* api, QString id);
  static QCoro::Task<UserInfoAnswer> lookUpInternal(vcapp::VcAppApi* api, qint64 id);
  static QCoro::Task<UserInfoAnswer> answerOf(std::shared_ptr<Entry> entry,
                                              std::function<QCoro::Task<UserInfoAnswer>()> lookUp);

  vcapp::VcAppApi& _api;
  Observable<bool>& _signedIn;
  int _signedInListener = 0;
  Family<QString> _byExternalId;
  Family<qint64> _byInternalId;
};

}  // namespace app
