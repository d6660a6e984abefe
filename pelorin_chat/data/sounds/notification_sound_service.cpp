/*
 * Holds the fixed table of sounds and turns the stored preference into a usable choice. Both ways
 * of reading pass the stored text through normalize: load keeps the key in _current for the rest
 * of the run, while readCurrentSoundFromPrefs goes to the store each time and returns the table's
 * entry.
 */
#include "data/sounds/notification_sound_service.h"

#include "app_core_kit/preference_store.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

// The asset name is given separately because some assets carry a number the key lacks: "mirror"
// with "03_mirror.wav" gives the resource "snd_mirror" and the file "snd_mirror.wav".
NotificationSound entry(const char* key, const char* asset) {
  const QString k = QString::fromLatin1(key);
  return {k, QStringLiteral("snd_") + k, QStringLiteral("snd_") + k + QStringLiteral(".wav"),
          QStringLiteral("assets/sounds/new-message/") + QString::fromLatin1(asset)};
}

}  // namespace

NotificationSoundService& NotificationSoundService::instance() {
  // The store is looked up when load runs, not when the service is built, so instance() may be
  // called before the store is registered.
  static NotificationSoundService service([]() -> PreferenceStore& { return LegacyServiceLocator::get<PreferenceStore>(); });
  return service;
}

const QList<NotificationSound>& NotificationSoundService::catalogue() {
  // Built at the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const QList<NotificationSound> sounds = [] {
    // The first entry's sound file keeps its own name, not the key's.
    NotificationSound signature = entry("pelorin_signature", "05_pelorin_signature.wav");
    signature.soundFile = QStringLiteral("snd_brand_signature.wav");
    return QList<NotificationSound>{
        signature,
        entry("sig_bell", "sig_bell.wav"),
        entry("sig_bamboo", "sig_bamboo.wav"),
        entry("sig_xylophone", "sig_xylophone.wav"),
        entry("sig_metal", "sig_metal.wav"),
        entry("sig_glass", "sig_glass.wav"),
        entry("sig_triangle", "sig_triangle.wav"),
        entry("sig_shush", "sig_shush.wav"),
        entry("sig_brush", "sig_brush.wav"),
        entry("sig_water", "sig_water.wav"),
        entry("sig_harp", "sig_harp.wav"),
        entry("sig_flute", "sig_flute.wav"),
        entry("sig_celesta", "sig_celesta.wav"),
        entry("dialogue", "01_dialogue.wav"),
        entry("one_click", "02_one_click.wav"),
        entry("mirror", "03_mirror.wav"),
        entry("presence", "04_presence.wav"),
        entry("desert_signal", "06_desert_signal.wav"),
        entry("mechanical_lock", "07_mechanical_lock.wav"),
        entry("soft_meow", "08_soft_meow.wav"),
        entry("soft_quail", "11_soft_quail.wav"),
        entry("quail_reply", "12_quail_reply.wav"),
        entry("pelorin_quail", "13_pelorin_quail.wav"),
        entry("siskin_soft", "14_siskin_soft.wav"),
        entry("siskin_clear", "15_siskin_clear.wav"),
        entry("siskin_tiny", "16_siskin_tiny.wav"),
    };
  }();
  return sounds;
}

std::optional<NotificationSound> NotificationSoundService::soundByKey(const QString& key) {
  for (const NotificationSound& sound : catalogue()) {
    if (sound.key == key) return sound;
  }
  return std::nullopt;
}

QString NotificationSoundService::normalize(const std::optional<QString>& stored) {
  if (!stored || stored->isEmpty()) return QString::fromLatin1(kDefaultKey);
  // "default" needs its own test: it has no entry, so the look-up alone would replace it with the
  // default key.
  if (*stored == QLatin1String("default") || soundByKey(*stored)) return *stored;
  return QString::fromLatin1(kDefaultKey);
}

QCoro::Task<QString> NotificationSoundService::load() {
  if (!_loaded) {
    // If the store access throws, _loaded stays false and a later call reads again.
    _current = normalize(_store().getString(QString::fromLatin1(kPreferenceKey)));
    _loaded = true;
    // Sent after both fields are set, so a slot that asks for the key gets the loaded one. It is
    // sent even when the key did not change.
    emit changed();
  }
  const QString key = _current;
  co_return key;
}

QCoro::Task<std::optional<NotificationSound>> NotificationSoundService::readCurrentSoundFromPrefs(PreferenceStore& store) {
  // This process is the store's only writer, so its values are the file's.
  const QString key = normalize(store.getString(QString::fromLatin1(kPreferenceKey)));
  // Only "default" finds nothing here, since normalize lets no other unknown key through.
  co_return soundByKey(key);
}

}  // namespace app
