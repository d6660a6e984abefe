/*
 * Holds the chosen end tone in memory and mirrors it in the preference store. Both `load` and
 * `set` pass keys through `normalize`, so `currentKey` is "none" or one of the five keys, and
 * `changed` tells listeners of a new value. Whichever of the two runs first marks the service as
 * loaded, after which the store is no longer read.
 */
#include "services/calls/call_end_sound_service.h"

#include "app_core_kit/preference_store.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

CallEndSoundService& CallEndSoundService::instance() {
  static CallEndSoundService service([]() -> PreferenceStore& { return LegacyServiceLocator::get<PreferenceStore>(); });
  return service;
}

const QList<CallEndSound>& CallEndSoundService::sounds() {
  static const QList<CallEndSound> table = [] {
    QList<CallEndSound> list;
    for (int i = 1; i <= 5; ++i) {
      // Padded to two digits: 3 gives "end_03", the form `kDefaultKey` has.
      const QString key = QStringLiteral("end_%1").arg(i, 2, 10, QLatin1Char('0'));
      list << CallEndSound{key, QStringLiteral("assets/sounds/call-end/") + key + QStringLiteral(".mp3")};
    }
    return list;
  }();
  return table;
}

std::optional<CallEndSound> CallEndSoundService::soundByKey(const QString& key) {
  for (const CallEndSound& sound : sounds()) {
    if (sound.key == key) return sound;
  }
  return std::nullopt;
}

QString CallEndSoundService::normalize(const std::optional<QString>& key) {
  if (!key || key->isEmpty()) return QString::fromLatin1(kDefaultKey);
  if (*key == QLatin1String("none") || soundByKey(*key)) return *key;
  return QString::fromLatin1(kDefaultKey);
}

QCoro::Task<QString> CallEndSoundService::load() {
  if (!_loaded) {
    const QString key = normalize(_store().getString(QString::fromLatin1(kPreferenceKey)));
    _loaded = true;
    if (key != _current) {
      _current = key;
      emit changed();
    }
  }
  const QString current = _current;
  co_return current;
}

QCoro::Task<> CallEndSoundService::set(QString key) {
  const QString next = normalize(key);
  // Before loading, "end_03" is only the initial value: the store may hold "end_01", so choosing
  // "end_03" then still has to go on and remove it.
  if (next == _current && _loaded) co_return;
  _current = next;
  _loaded = true;
  PreferenceStore& store = _store();
  if (next == QLatin1String(kDefaultKey)) {
    auto removing = store.remove(QString::fromLatin1(kPreferenceKey));
    co_await removing;
  } else {
    auto writing = store.setString(QString::fromLatin1(kPreferenceKey), next);
    co_await writing;
  }
  emit changed();
}

}  // namespace app
