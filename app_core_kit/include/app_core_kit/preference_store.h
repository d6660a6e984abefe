#pragma once
// The key-value preference store. Reads answer from memory; a change applies
// at once and the returned task completes when it is on disk (or throws
// PreferenceStoreError). Values are bool, qint64, double, QString or
// QStringList; a typed getter of a value of another type answers none.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/text_exception.h"

namespace app {

class AtomicFileWriter;

class PreferenceStoreError : public TextError {
 public:
  using TextError::TextError;
};

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  virtual std::optional<QVariant> value(const QString& key) const = 0;
  virtual QStringList keys() const = 0;
  virtual QCoro::Task<> setValue(const QString& key, QVariant value) = 0;
  virtual QCoro::Task<> remove(const QString& key) = 0;
  // Takes in values another writer of the same store has made since the last
  // read. This program is the only writer of its file, so memory is current
  // and the default does nothing.
  virtual QCoro::Task<> reload() { co_return; }

  bool contains(const QString& key) const { return value(key).has_value(); }
  std::optional<bool> getBool(const QString& key) const;
  std::optional<qint64> getInt(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  QCoro::Task<> setBool(const QString& key, bool value);
  QCoro::Task<> setInt(const QString& key, qint64 value);
  QCoro::Task<> setString(const QString& key, const QString& value);
  QCoro::Task<> setStringList(const QString& key, const QStringList& value);
};

// The preferences as one JSON object in a file, written atomically off the UI
// thread. A file that cannot be read is kept aside and the store starts empty.
class JsonFilePreferenceStore : public PreferenceStore {
 public:
  // Reads the file (absent: empty store).
  static std::unique_ptr<JsonFilePreferenceStore> open(const QString& path, AtomicFileWriter& writer);

  std::optional<QVariant> value(const QString& key) const override;
  QStringList keys() const override;
  QCoro::Task<> setValue(const QString& key, QVariant value) override;
  QCoro::Task<> remove(const QString& key) override;

  const QString& path() const { return _path; }

 private:
  JsonFilePreferenceStore(QString path, AtomicFileWriter& writer, QVariantMap values);
  QCoro::Task<> save();

  QString _path;
  AtomicFileWriter& _writer;
  QVariantMap _values;
};

}  // namespace app
