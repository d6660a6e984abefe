/*
 * Turns the update manifest into the one update worth offering, and converts localised notes to
 * and from JSON. parseUpdateManifest() reads the top level and, if asked, the "beta" entry through
 * the same reader, then keeps the higher build if it is newer than the running one. Damage is
 * handled in two ways: a typed member of the wrong type throws and rejects the whole manifest,
 * while unusable identity data only drops its entry and unusable values only their field.
 */
#include "app_update_kit/update_manifest.h"

#include <QRegularExpression>

#include "app_core_kit/limited_json.h"

namespace app {

namespace {

using Json = nlohmann::json;

// The value must be a string, since get() throws on other types; callers test this first.
QString textOf(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

// The member, or nullptr when it is absent or null.
const Json* memberOf(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

// A member that must have its type when present: the wrong type makes the
// document unreadable.
const Json* typedMember(const Json& object, const char* key, bool (Json::*isType)() const noexcept, const char* type) {
  const Json* value = memberOf(object, key);
  // Null counts as absent because memberOf() filters it out, so only a real value of another type
  // throws.
  if (value && !(value->*isType)())
    throw UpdateManifestError(std::string("manifest member \"") + key + "\" is not " + type);
  return value;
}

// An integer member, unsigned ones above the signed range held to its top.
qint64 integerOf(const Json& value) {
  // 18446744073709551615 becomes 9223372036854775807; a plain cast would turn it into -1, and a
  // huge build would look older than the current one.
  if (value.is_number_unsigned()) return qint64(std::min<quint64>(value.get<quint64>(), quint64(INT64_MAX)));
  return value.get<qint64>();
}

// Items that are not text are skipped, so one odd entry doesn't cost the other notes.
QStringList textItems(const Json& array) {
  QStringList out;
  for (const Json& item : array)
    if (item.is_string()) out << textOf(item);
  return out;
}

// A language left without any text is omitted, which lets UpdateInfo::notesFor() fall back to
// English. From {"de": [], "en": ["Fixes"]} only "en" remains.
QMap<QString, QStringList> notesByLocaleOf(const Json& object) {
  QMap<QString, QStringList> out;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().is_array()) continue;
    QStringList items = textItems(it.value());
    if (!items.isEmpty()) out.insert(QString::fromStdString(it.key()), std::move(items));
  }
  return out;
}

// Accepts upper case and surrounding blanks, and returns the lower-case form that the installer
// compares with. Anything other than 64 hex digits counts as no hash, and the installer won't
// download without one.
std::optional<QString> sha256Of(const QString& text) {
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
  const QString normal = text.trimmed().toLower();
  if (!hex.match(normal).hasMatch()) return std::nullopt;
  return normal;
}

// One entry (the top level or "beta") as an update, or none when it has no
// Windows artifact object, no integer build or no text version.
std::optional<UpdateInfo> readEntry(const Json& entry, bool beta, const QUrl& page) {
  const Json* artifacts = memberOf(entry, "artifacts");
  // Two layouts are read. With an "artifacts" object the version and build stand in the entry
  // itself; otherwise they stand inside its "windows" object.
  const bool newLayout = artifacts && artifacts->is_object();
  const Json* artifact = newLayout ? memberOf(*artifacts, "windows") : memberOf(entry, "windows");
  if (!artifact || !artifact->is_object()) return std::nullopt;
  const Json& identity = newLayout ? entry : *artifact;
  const Json* version = memberOf(identity, "version");
  const Json* build = memberOf(identity, "build");
  if (!version || !version->is_string() || !build || !build->is_number_integer()) return std::nullopt;

  UpdateInfo info;
  info.version = textOf(*version);
  info.build = integerOf(*build);
  info.beta = beta;
  info.page = page;
  // An address that is not https leaves the field empty, but the update is still reported.
  if (const Json* url = typedMember(*artifact, "url", &Json::is_string, "a text")) info.url = httpsUrl(textOf(*url));
  if (const Json* size = typedMember(*artifact, "size", &Json::is_number_integer, "an integer")) {
    const qint64 bytes = integerOf(*size);
    // Zero or a negative size is treated as unknown.
    if (bytes >= 1) info.size = bytes;
  }
  if (const Json* sha = typedMember(*artifact, "sha256", &Json::is_string, "a text")) info.sha256 = sha256Of(textOf(*sha));
  const Json* date = memberOf(entry, "date");
  // "released" is read only when "date" is absent or null, not when it has the wrong type.
  if (!date) date = memberOf(entry, "released");
  if (date && date->is_string() && !date->get_ref<const std::string&>().empty()) info.date = textOf(*date);
  if (const Json* notes = typedMember(entry, "notes", &Json::is_array, "an array")) info.notes = textItems(*notes);
  if (const Json* byLocale = typedMember(entry, "notesByLocale", &Json::is_object, "an object"))
    info.notesByLocale = notesByLocaleOf(*byLocale);
  return info;
}

}  // namespace

// Throws UpdateManifestError when the manifest can't be read; none means that it was read and
// offers nothing newer.
std::optional<UpdateInfo> parseUpdateManifest(const QByteArray& text, qint64 currentBuild, bool includeBeta,
                                              const QUrl& defaultPage) {
  JsonRefusal why{};
  const std::optional<Json> document = parseLimitedJson<Json>(std::string_view(text.constData(), size_t(text.size())), &why);
  if (!document) throw UpdateManifestError(why == JsonRefusal::tooDeep ? "manifest nests too deep" : "manifest is not JSON");
  if (!document->is_object()) throw UpdateManifestError("manifest is not a JSON object");

  QUrl page = defaultPage;
  // An unusable page address falls back to the default page and does not reject the manifest.
  if (const Json* given = typedMember(*document, "page", &Json::is_string, "a text"))
    page = httpsUrl(textOf(*given)).value_or(defaultPage);

  std::optional<UpdateInfo> candidate = readEntry(*document, false, page);
  if (includeBeta) {
    if (const Json* beta = typedMember(*document, "beta", &Json::is_object, "an object")) {
      std::optional<UpdateInfo> betaEntry = readEntry(*beta, true, page);
      // Beta wins only with a strictly higher build: stable 120 against beta 120 stays stable,
      // against beta 125 the beta is taken. With build 125 already running, the test below then
      // yields none.
      if (betaEntry && (!candidate || betaEntry->build > candidate->build)) candidate = std::move(betaEntry);
    }
  }
  if (!candidate || candidate->build <= currentBuild) return std::nullopt;
  return candidate;
}

// Unreadable text gives an empty map here, where parseUpdateManifest() would throw.
QMap<QString, QStringList> notesByLocaleFromJson(const QByteArray& objectText) {
  if (objectText.isEmpty()) return {};
  const std::optional<Json> document =
      parseLimitedJson<Json>(std::string_view(objectText.constData(), size_t(objectText.size())));
  if (!document || !document->is_object()) return {};
  return notesByLocaleOf(*document);
}

// The counterpart of notesByLocaleFromJson(). An empty map is written as "{}" and reads back
// empty; a language with an empty list is written but dropped on reading.
QByteArray notesByLocaleToJson(const QMap<QString, QStringList>& notes) {
  Json object = Json::object();
  for (auto it = notes.begin(); it != notes.end(); ++it) {
    Json items = Json::array();
    for (const QString& line : it.value()) items.push_back(line.toStdString());
    object[it.key().toStdString()] = std::move(items);
  }
  return QByteArray::fromStdString(object.dump());
}

}  // namespace app
