/*
 * Answers user look-ups from a per-id cache and asks the API only for ids that have no answer yet.
 * A public method checks the id and the signed-in flag, finds or creates the id's entry, and hands
 * it to answerOf, which returns the kept answer or joins the entry's single flight. A change of
 * the signed-in flag empties both caches, while running look-ups go on with the entries they hold.
 */
#include "state/user_info_providers.h"

namespace app {

namespace {

template <typename Family, typename Key>
AsyncValue<UserInfoAnswer> stateIn(const Family& family, const Key& key) {
  // value() yields a null pointer for an unknown id and inserts nothing, so reading a state never
  // creates an entry.
  const auto entry = family.value(key);
  // A kept "no user" is data too; only an entry without any answer reads as loading.
  if (entry && entry->answer) return AsyncValue<UserInfoAnswer>::data(*entry->answer);
  return AsyncValue<UserInfoAnswer>::loading();
}

}  // namespace

template <typename Key>
std::shared_ptr<UserInfoProviders::Entry> UserInfoProviders::entryIn(Family<Key>& family, const Key& key) {
  std::shared_ptr<Entry>& slot = family[key];
  if (!slot) slot = std::make_shared<Entry>();
  // Returned by value, so the caller shares ownership and the entry survives a clear of the
  // family.
  return slot;
}

UserInfoProviders::UserInfoProviders(vcapp::VcAppApi& api, Observable<bool>& signedIn)
    : _api(api), _signedIn(signedIn) {
  _signedInListener = _signedIn.listen([this](const bool&) {
    // Running look-ups keep their own entries; their answers are not kept.
    _byExternalId.clear();
    _byInternalId.clear();
  });
}

// The listener captures this, so it must be removed before the object goes away.
UserInfoProviders::~UserInfoProviders() { _signedIn.unlisten(_signedInListener); }

QCoro::Task<UserInfoAnswer> UserInfoProviders::userInfoByExternalIdProvider(QString id) {
  const QString key = id.trimmed();
  // Checked before the entry is made, so refused ids leave nothing in the cache.
  if (key.isEmpty() || !_signedIn.value()) co_return std::nullopt;
  // The look-up captures the API pointer instead of this, so it does not depend on the providers
  // while suspended; the API itself must outlive it.
  vcapp::VcAppApi* api = &_api;
  QCoro::Task<UserInfoAnswer> answer =
      answerOf(entryIn(_byExternalId, key), [api, key] { return lookUpExternal(api, key); });
  co_return co_await std::move(answer);
}

QCoro::Task<UserInfoAnswer> UserInfoProviders::userInfoByInternalIdProvider(qint64 id) {
  if (id <= 0 || !_signedIn.value()) co_return std::nullopt;
  vcapp::VcAppApi* api = &_api;
  QCoro::Task<UserInfoAnswer> answer =
      answerOf(entryIn(_byInternalId, id), [api, id] { return lookUpInternal(api, id); });
  co_return co_await std::move(answer);
}

AsyncValue<UserInfoAnswer> UserInfoProviders::externalIdState(const QString& id) const {
  return stateIn(_byExternalId, id.trimmed());
}

AsyncValue<UserInfoAnswer> UserInfoProviders::internalIdState(qint64 id) const { return stateIn(_byInternalId, id); }

QCoro::Task<UserInfoAnswer> UserInfoProviders::answerOf(std::shared_ptr<Entry> entry,
                                                        std::function<QCoro::Task<UserInfoAnswer>()> lookUp) {
  if (entry->answer) {
    // A copy: co_return of the kept lvalue would move it out of the cache.
    UserInfoAnswer kept = *entry->answer;
    co_return kept;
  }
  QCoro::Task<UserInfoAnswer> shared = entry->flight.run(std::move(lookUp));
  UserInfoAnswer answer = co_await std::move(shared);
  // A failed look-up arrives here as no user and is kept as well, so the id is not asked again
  // until the flag changes. If the family was cleared meanwhile, this entry is no longer in it and
  // the answer reaches only the waiting callers.
  entry->answer = answer;
  co_return answer;
}

QCoro::Task<UserInfoAnswer> UserInfoProviders::lookUpExternal(vcapp::VcAppApi* api, QString id) {
  try {
    QCoro::Task<vcapp::FindUserResponse> call = api->findUser(id);
    const vcapp::FindUserResponse reply = co_await std::move(call);
    // Only a reply about the user asked for counts.
    if (reply.result == 0) co_return reply.userAskedFor();
  } catch (...) {
  }
  co_return std::nullopt;
}

QCoro::Task<UserInfoAnswer> UserInfoProviders::lookUpInternal(vcapp::VcAppApi* api, qint64 id) {
  try {
    QCoro::Task<vcapp::FindUserByIdResponse> call = api->findUserById(id);
    const vcapp::FindUserByIdResponse reply = co_await std::move(call);
    if (reply.result == 0) co_return reply.info;
  } catch (...) {
  }
  co_return std::nullopt;
}

}  // namespace app
