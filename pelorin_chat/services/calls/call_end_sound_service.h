#pragma once
// The user's choice of the tone played when a call ends: one of the five
// call-end sounds, or "none". The default "end_03" is never stored: choosing
// it removes the preference "call_end_sound"; anything else is written. An
// empty or unknown key reads as "end_03".

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

class PreferenceStore;

struct CallEndSound {
  QString key;
  QString asset;  // "assets/sounds/call-end/<key>.mp3"
};

class CallEndSoundService : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kPreferenceKey = "call_end_sound";
  static constexpr const char* kDefaultKey = "end_03";

  using StoreAccess = std::function<PreferenceStore&()>;
  explicit CallEndSoundService(StoreAccess store) : _store(std::move(store)) {}
  // The process-wide service over the registry's preference store.
  static CallEndSoundService& instance();

  const QString& currentKey() const { return _current; }
  bool loaded() const { return _loaded; }
  // Reads the stored choice once; gives the current key.
  QCoro::Task<QString> load();
  // Makes the key current and stores it (unless it already is current).
  QCoro::Task<> set(QString key);
  std::optional<CallEndSound> currentSound() const { return soundByKey(_current); }

  // The five sounds, "end_01" to "end_05".
  static const QList<CallEndSound>& sounds();
  static std::optional<CallEndSound> soundByKey(const QString& key);
  // None or empty: "end_03"; "none" and the five keys stay; else "end_03".
  static QString normalize(const std::optional<QString>& key);

 signals:
  void changed();

 private:
  StoreAccess _store;
  QString _current = QString::fromLatin1(kDefaultKey);
  bool _loaded = false;
};

}  // namespace app
