/*
 * Turns internal ids into public ones from a memory cache backed by one JSON preference, and asks
 * the server only for ids the cache lacks. resolve looks in the cache, then among the pending
 * requests, and only then calls request, which fills the cache and has persist write it out. Since
 * persist replaces the whole preference with the cache, warmFromPersistent must run before the
 * first resolve, or pairs saved earlier are lost.
 */
#include "legacy/registry/user_id_resolver.h"

#include <QFuture>
#include <QPromise>
#include <nlohmann/json.hpp>
#include <qcorofuture.h>

#include "app_core_kit/console_line.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

struct UserIdResolver::Pending {
  QPromise<std::optional<QString>> promise;
  QFuture<std::optional<QString>> future;
};

UserIdResolver::UserIdResolver(PreferenceStore& prefs, std::shared_ptr<UserIdLookup> lookup)
    : _prefs(prefs), _lookup(std::move(lookup)) {}

void UserIdResolver::warmFromPersistent() {
  try {
    const auto text = _prefs.getString(kKey);
    if (!text || text->isEmpty()) return;
    // With exceptions turned off, broken text parses to a discarded value, which is not an object,
    // so a damaged preference leaves the cache as it was.
    const auto doc = nlohmann::json::parse(text->toStdString(), nullptr, false);
    if (!doc.is_object()) return;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      bool ok = false;
      const qint64 id = QString::fromStdString(it.key()).trimmed().toLongLong(&ok);
      const QString value =
          it.value().is_string() ? QString::fromStdString(it.value().get<std::string>()).trimmed() : QString();
      if (ok && !value.isEmpty()) _cache.insert(id, value);
    }
  } catch (const std::exception& e) {
    printConsoleLine(QStringLiteral("[UserIdResolver] warmFromPersistent: ") + QString::fromUtf8(e.what()));
  }
}

std::optional<QString> UserIdResolver::cachedSync(qint64 internalId) const {
  // An unknown id yields an empty string, which can stand for absence because blank values never
  // enter the cache.
  const QString v = _cache.value(internalId);
  if (v.isEmpty()) return std::nullopt;
  return v;
}

QCoro::Task<std::optional<QString>> UserIdResolver::resolve(qint64 internalId) {
  if (auto cached = cachedSync(internalId)) co_return cached;
  if (auto it = _pending.find(internalId); it != _pending.end()) {
    // Copied, because the entry leaves _pending before this wait ends.
    QFuture<std::optional<QString>> shared = (*it)->future;
    co_return co_await shared;
  }
  auto pending = std::make_shared<Pending>();
  pending->future = pending->promise.future();
  pending->promise.start();
  _pending.insert(internalId, pending);
  std::optional<QString> result;
  std::exception_ptr failure;
  try {
    result = co_await request(internalId);
  } catch (...) {
    failure = std::current_exception();
  }
  // Removed before the promise finishes, so that a waiter who got none and asks again starts a new
  // request instead of joining the finished one. A found id is already in the cache by now.
  _pending.remove(internalId);
  pending->promise.addResult(result);
  pending->promise.finish();
  // The waiters have been given none; the exception goes only to the caller that started the
  // request.
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

QCoro::Task<std::optional<QString>> UserIdResolver::request(qint64 internalId) {
  std::optional<QString> id;
  std::exception_ptr failure;
  try {
    UserIdLookup& lookup = _lookup ? *_lookup : LegacyServiceLocator::get<UserIdLookup>();
    const UserIdLookup::Reply reply = co_await lookup.getUserIdByInternalId(internalId);
    // Any other reply gives none without being cached, so the next resolve asks the server again.
    if (reply.resultCode == 0 && reply.userId && !reply.userId->trimmed().isEmpty()) id = reply.userId->trimmed();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    printConsoleLine(QStringLiteral("[UserIdResolver] getUserIdByInternalId(%1): ").arg(internalId) +
            describeException(failure));
    co_return std::nullopt;
  }
  if (id) {
    _cache.insert(internalId, *id);
    persist();
  }
  co_return id;
}

void UserIdResolver::persist() {
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  for (auto it = _cache.constBegin(); it != _cache.constEnd(); ++it) {
    doc[QString::number(it.key()).toStdString()] = it.value().toStdString();
  }
  fireAndForget(_prefs.setString(kKey, QString::fromStdString(doc.dump())),
                QStringLiteral("[UserIdResolver] persist"));
}

}  // namespace app
