#pragma once
// The remembered emoji choices: the recent emoji ("emoji.recent.v1"), the
// preferred skin tone ("emoji.skinTone.v1") and the selection modes of the
// emoji and recipient pickers. Each service has one instance that reads and
// writes the application's preference store (LegacyServiceLocator) itself;
// tests make their own over another store.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

class PreferenceStore;
using PreferenceStoreAccess = std::function<PreferenceStore&()>;

enum class SkinTone { none, light, mediumLight, medium, mediumDark, dark };
inline constexpr int kSkinToneCount = 6;

QString skinToneName(SkinTone tone);
// The emoji with the tone's modifier after its first code point and after
// each further man, woman or person of a joined sequence, so that each person
// of a couple takes the tone (a U+FE0F right after a toned code point is
// dropped); unchanged for none, for an emoji that already carries a modifier
// and for an empty text.
QString applySkinTone(const QString& emoji, SkinTone tone);

class RecentEmojisService {
 public:
  static constexpr int kMaxRecent = 28;
  static RecentEmojisService& instance();
  explicit RecentEmojisService(PreferenceStoreAccess store) : _store(std::move(store)) {}

  // The stored list, newest first, with mis-decoded entries repaired and
  // duplicates dropped; written back when anything changed.
  QCoro::Task<QStringList> load();
  // Puts the emoji first (an empty text does nothing).
  QCoro::Task<> push(QString emoji);
  // A text whose UTF-8 bytes were once read as Windows-1252, decoded again;
  // none when it needs no repair or is no such text.
  static std::optional<QString> repairMojibake(const QString& text);

 private:
  PreferenceStoreAccess _store;
};

class SkinToneService : public QObject {
  Q_OBJECT
 public:
  static SkinToneService& instance();
  explicit SkinToneService(PreferenceStoreAccess store) : _store(std::move(store)) {}

  SkinTone tone() const { return _tone; }
  bool loaded() const { return _loaded; }
  QCoro::Task<SkinTone> load();
  // Stores the tone and then notifies; the cached tone again does nothing.
  QCoro::Task<> set(SkinTone tone);

 signals:
  void changed();

 private:
  PreferenceStoreAccess _store;
  SkinTone _tone = SkinTone::none;
  bool _loaded = false;
};

class PickerModeService {
 public:
  static PickerModeService& instance();
  explicit PickerModeService(PreferenceStoreAccess store) : _store(std::move(store)) {}

  // None: not read yet or never stored.
  std::optional<bool> emojiAllowMultiple() const { return _emoji; }
  std::optional<bool> recipientAllowMultiple() const { return _recipient; }
  QCoro::Task<std::optional<bool>> loadEmojiAllowMultiple();
  QCoro::Task<std::optional<bool>> loadRecipientAllowMultiple();
  QCoro::Task<> setEmojiAllowMultiple(bool value);
  QCoro::Task<> setRecipientAllowMultiple(bool value);

 private:
  std::optional<bool> load(std::optional<bool>& cache, const char* key);
  PreferenceStoreAccess _store;
  std::optional<bool> _emoji;
  std::optional<bool> _recipient;
};

}  // namespace app
