#pragma once
// The new-message sounds: the catalogue of 26, looked up by key, and the
// service that reads the chosen key ("new_message_sound") once per run. A
// stored key outside the catalogue, or an empty one, reads as "siskin_clear";
// "default" stays "default" and has no entry.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

class PreferenceStore;

struct NotificationSound {
  QString key;           // stored in the preference
  QString resourceName;  // the platform's resource name
  QString soundFile;     // the sound file's name
  QString asset;         // "assets/sounds/new-message/…"
};

class NotificationSoundService : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kPreferenceKey = "new_message_sound";
  static constexpr const char* kDefaultKey = "siskin_clear";

  using StoreAccess = std::function<PreferenceStore&()>;
  explicit NotificationSoundService(StoreAccess store) : _store(std::move(store)) {}
  // The process-wide service over the registry's preference store.
  static NotificationSoundService& instance();

  const QString& currentKey() const { return _current; }
  bool loaded() const { return _loaded; }
  // Reads the preference once per run; later calls give the key without reading.
  QCoro::Task<QString> load();
  // The stored choice's entry, read afresh (none for "default").
  static QCoro::Task<std::optional<NotificationSound>> readCurrentSoundFromPrefs(PreferenceStore& store);

  static const QList<NotificationSound>& catalogue();
  static std::optional<NotificationSound> soundByKey(const QString& key);
  // None or empty: "siskin_clear"; "default" and catalogue keys stay; else "siskin_clear".
  static QString normalize(const std::optional<QString>& stored);

 signals:
  void changed();

 private:
  StoreAccess _store;
  QString _current = QString::fromLatin1(kDefaultKey);
  bool _loaded = false;
};

}  // namespace app
