/*
 * Typed preferences over a map of variants, kept in one JSON file. The typed getters and setters
 * go through value and setValue; the JSON store answers reads from memory, and each set or remove
 * changes the map first and then writes the whole file through the shared AtomicFileWriter.
 * Opening loads the file once, so later changes made to it by others are not seen. fromJson and
 * toJson must agree on types, since the getters check the stored type before converting.
 */
#include "app_core_kit/preference_store.h"

#include <QDebug>
#include <QFile>
#include <nlohmann/json.hpp>

#include "app_core_kit/atomic_file_writer.h"

namespace app {

using Json = nlohmann::ordered_json;

// A value of another type counts as absent: the string "true" gives none, not true.
std::optional<bool> PreferenceStore::getBool(const QString& key) const {
  auto v = value(key);
  if (!v || v->typeId() != QMetaType::Bool) return std::nullopt;
  return v->toBool();
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const {
  auto v = value(key);
  if (!v) return std::nullopt;
  // All four integer types are accepted because a value set in this run may hold any of them,
  // while one loaded from the file is a LongLong. A double gives none, even when it is whole.
  switch (v->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return v->toLongLong();
    default:
      return std::nullopt;
  }
}

std::optional<QString> PreferenceStore::getString(const QString& key) const {
  auto v = value(key);
  if (!v || v->typeId() != QMetaType::QString) return std::nullopt;
  return v->toString();
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const {
  auto v = value(key);
  if (!v || v->typeId() != QMetaType::QStringList) return std::nullopt;
  return v->toStringList();
}

QCoro::Task<> PreferenceStore::setBool(const QString& key, bool v) { return setValue(key, QVariant(v)); }
QCoro::Task<> PreferenceStore::setInt(const QString& key, qint64 v) { return setValue(key, QVariant(v)); }
QCoro::Task<> PreferenceStore::setString(const QString& key, const QString& v) {
  return setValue(key, QVariant(v));
}
QCoro::Task<> PreferenceStore::setStringList(const QString& key, const QStringList& v) {
  return setValue(key, QVariant(v));
}

namespace {

// None means the value has no counterpart here, as with null, an object or an array holding
// anything but strings; open then leaves its key out of the map.
std::optional<QVariant> fromJson(const Json& j) {
  if (j.is_boolean()) return QVariant(j.get<bool>());
  if (j.is_number_integer()) return QVariant(qint64(j.get<int64_t>()));
  if (j.is_number_float()) return QVariant(j.get<double>());
  if (j.is_string()) return QVariant(QString::fromStdString(j.get<std::string>()));
  if (j.is_array()) {
    // An empty array becomes an empty list, so getStringList returns that list and not none.
    QStringList list;
    for (const auto& item : j) {
      if (!item.is_string()) return std::nullopt;
      list << QString::fromStdString(item.get<std::string>());
    }
    return QVariant(list);
  }
  return std::nullopt;
}

Json toJson(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return int64_t(v.toLongLong());
    case QMetaType::Double:
      // A double of 3 is written as 3.0, which keeps it a double when the file is loaded again.
      return v.toDouble();
    case QMetaType::QStringList: {
      Json list = Json::array();
      for (const QString& s : v.toStringList()) list.push_back(s.toStdString());
      return list;
    }
    default:
      // Strings end up here, and so does any type not listed above, in its text form.
      return v.toString().toStdString();
  }
}

}  // namespace

// A missing file gives an empty store without a warning. One that cannot be opened or does not
// hold a JSON object is kept aside first, because the next save replaces whatever is at the path.
std::unique_ptr<JsonFilePreferenceStore> JsonFilePreferenceStore::open(const QString& path,
                                                                        AtomicFileWriter& writer) {
  QVariantMap values;
  QFile file(path);
  if (file.exists()) {
    bool readable = file.open(QIODevice::ReadOnly);
    if (readable) {
      const QByteArray bytes = file.readAll();
      file.close();
      // With exceptions turned off, bad text gives a discarded value, for which is_object is
      // false; broken JSON and a wrong top-level type thus take the same path.
      Json doc = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
      readable = doc.is_object();
      if (readable) {
        for (auto it = doc.begin(); it != doc.end(); ++it) {
          if (auto v = fromJson(it.value())) values.insert(QString::fromStdString(it.key()), *v);
        }
      }
    }
    if (!readable) {
      const QString aside = keepFileAside(path);
      qWarning().noquote() << "[Preferences] unreadable" << path << "kept aside as" << aside;
    }
  }
  return std::unique_ptr<JsonFilePreferenceStore>(new JsonFilePreferenceStore(path, writer, std::move(values)));
}

JsonFilePreferenceStore::JsonFilePreferenceStore(QString path, AtomicFileWriter& writer, QVariantMap values)
    : _path(std::move(path)), _writer(writer), _values(std::move(values)) {}

std::optional<QVariant> JsonFilePreferenceStore::value(const QString& key) const {
  auto it = _values.constFind(key);
  if (it == _values.constEnd()) return std::nullopt;
  return *it;
}

QStringList JsonFilePreferenceStore::keys() const { return _values.keys(); }

// The new value is readable as soon as this returns, before the write is done, and it stays in
// memory if the write fails.
QCoro::Task<> JsonFilePreferenceStore::setValue(const QString& key, QVariant v) {
  _values.insert(key, std::move(v));
  return save();
}

// Saves even when the key was not there.
QCoro::Task<> JsonFilePreferenceStore::remove(const QString& key) {
  _values.remove(key);
  return save();
}

namespace {

// The whole file made from a copy of the values when the writer's worker asks
// for it: a set on the UI thread costs a shared copy of the map, not the
// encoding of every stored value (the saved document among them), and a write
// that a newer one replaces before it starts is never encoded.
class PreferencesText : public FileText {
 public:
  explicit PreferencesText(QVariantMap values) : _values(std::move(values)) {}
  std::optional<std::string_view> next() override {
    // The text is one piece: the first call returns it all and the second ends the sequence.
    if (_made) return std::nullopt;
    _made = true;
    Json doc = Json::object();
    for (auto it = _values.constBegin(); it != _values.constEnd(); ++it) doc[it.key().toStdString()] = toJson(*it);
    // The returned view points into _text, which is why the text is a member and not a local. Keys
    // come out in the map's sorted order.
    _text = doc.dump(2);
    return std::string_view(_text);
  }

 private:
  const QVariantMap _values;
  std::string _text;
  bool _made = false;
};

}  // namespace

QCoro::Task<> JsonFilePreferenceStore::save() {
  // Copied before the first suspension, so a later set does not change what this write encodes.
  std::shared_ptr<FileText> text = std::make_shared<PreferencesText>(_values);
  try {
    co_await _writer.write(_path, std::move(text));
  } catch (const FileWriteError& e) {
    throw PreferenceStoreError(e.message());
  }
}

}  // namespace app
