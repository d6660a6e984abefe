/*
 * Reads the JSON meta text of messages into typed records and builds such text. Most parsers
 * follow one path: decode turns the text into an object, kindMatches checks its declared type,
 * bodyOf picks the object that holds the fields, and the readers take the first usable spelling of
 * each key. A missing required field gives no record and can leave a console line. The system
 * parser is looser: it takes any declared type, reads its other fields from the data object and
 * logs nothing. The helpers at the end apply the parsers to whole messages, where a forward joins
 * the inner message's file with its own upload id.
 */
#include "models/message_meta.h"

#include <QDebug>
#include <QMap>
#include <cmath>
#include <initializer_list>

namespace app {

namespace {

using Keys = std::initializer_list<const char*>;

void consoleLine(const QString& line) { qDebug().noquote() << line; }

// A refused meta's console line: its kind (the tag), why and its length, never
// its text (a peer's message, and any size).
void refusedLine(const char* tag, const QString& why, const QString& meta) {
  // arg applies to the last literal alone, so a percent sign inside `why` is left as it is.
  consoleLine(QString::fromLatin1(tag) + why + QStringLiteral(" (%1 chars)").arg(meta.size()));
}

// The text form of a scalar (numbers as decimal text), trimmed; none when empty.
std::optional<QString> textValue(const Json& v) {
  QString text;
  // Unsigned is tested before integer because is_number_integer is true for both. Read as qint64,
  // 18446744073709551615 would turn into -1.
  if (v.is_string()) text = toQString(v.get_ref<const std::string&>());
  else if (v.is_number_unsigned()) text = QString::number(v.get<quint64>());
  else if (v.is_number_integer()) text = QString::number(v.get<qint64>());
  else if (v.is_number() || v.is_boolean()) text = toQString(v.dump());
  else return std::nullopt;
  text = text.trimmed();
  // A blank text counts as unusable, so firstOf goes on to the next spelling of the key.
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// A number out of range is unusable, like a text that is no integer.
std::optional<qint64> intValue(const Json& v) {
  if (v.is_number()) return integerOf<qint64>(JsonNode(v));
  if (v.is_string()) {
    bool ok = false;
    // The whole trimmed text must be an integer within range: " 42 " gives 42, while "4.5" and
    // "12px" give none.
    const qint64 n = toQString(v.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

std::optional<double> doubleValue(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = toQString(v.get_ref<const std::string&>()).trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return std::nullopt;
}

// Numbers are milliseconds since the epoch; texts digits or ISO-8601; UTC.
// Milliseconds beyond the dates the records can hold are unusable.
std::optional<DateTime> dateValue(const Json& v) {
  if (v.is_number()) {
    const auto ms = integerOf<qint64>(JsonNode(v));
    return ms ? DateTime::utcFromMilliseconds(*ms) : std::nullopt;
  }
  if (!v.is_string()) return std::nullopt;
  const QString text = toQString(v.get_ref<const std::string&>()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 ms = text.toLongLong(&ok);
  // Digits are taken as milliseconds before any date form is tried: "1500" is 1.5 seconds after
  // the epoch, not a year.
  if (ok) return DateTime::utcFromMilliseconds(ms);
  if (auto parsed = DateTime::tryParse(text)) return parsed->toUtc();
  return std::nullopt;
}

// The first key variant that gives a usable value.
template <typename Read>
auto firstOf(const Json& body, Keys keys, Read read) -> decltype(read(body)) {
  // The order of the keys is the order of preference, and a present but unusable value does not
  // end the search: an empty "width" beside a "Width" of 640 gives 640.
  for (const char* key : keys) {
    const auto it = body.find(key);
    if (it == body.end()) continue;
    if (auto value = read(*it)) return value;
  }
  return std::nullopt;
}

std::optional<QString> textOf(const Json& body, Keys keys) { return firstOf(body, keys, textValue); }

// Meta is read with a depth limit: deeper meta is unreadable, so nothing deep
// reaches the recursive writer (a snapshot's "Meta" object is written back
// to text, the local path injection writes the whole meta). Throws
// Json::exception on a syntax error, JsonReadError when too deep.
Json parseMeta(std::string_view utf8) {
  // The depth is checked on the raw text, so a tree that is too deep is not even built.
  if (!jsonTextDepthWithin(utf8, kMaxJsonDepth)) throw JsonReadError(QStringLiteral("nested deeper than %1").arg(kMaxJsonDepth));
  return Json::parse(utf8);
}
std::optional<qint64> intOf(const Json& body, Keys keys) { return firstOf(body, keys, intValue); }

// The source text stays beside the tree so that a reader refusing the meta later can still report
// its length.
struct Decoded {
  Json top;
  QString text;
};

// Steps shared by the readers: blank → none; undecodable or not an object →
// none with the kind's console line (when it has one).
std::optional<Decoded> decode(const std::optional<QString>& meta, const char* tag, bool logNotObject) {
  if (!meta || meta->trimmed().isEmpty()) return std::nullopt;
  Decoded d{Json(), *meta};
  try {
    // The catches below go from special to general; the general one has to stay last, or it would
    // take the errors whose details the others report.
    d.top = parseMeta(toUtf8(*meta));
  } catch (const JsonReadError& e) {
    if (tag) refusedLine(tag, QStringLiteral("not a JSON: ") + e.message(), *meta);
    return std::nullopt;
  } catch (const Json::parse_error& e) {
    // Not e.what(): the parser quotes the text it last read.
    if (tag) refusedLine(tag, QStringLiteral("not a JSON: a syntax error at byte %1").arg(e.byte), *meta);
    return std::nullopt;
  } catch (const std::exception&) {
    if (tag) refusedLine(tag, QStringLiteral("not a JSON"), *meta);
    return std::nullopt;
  }
  if (!d.top.is_object()) {
    // With logNotObject false, valid JSON that is no object is dropped silently, while a syntax
    // error is still reported if there is a tag.
    if (tag && logNotObject) refusedLine(tag, QStringLiteral("not a JSON object: ") + QString::fromLatin1(d.top.type_name()), *meta);
    return std::nullopt;
  }
  return d;
}

std::optional<QString> declaredType(const Json& top) { return textOf(top, {"type", "Type"}); }

// A declared kind, when present, must be `kind`; `required` also refuses none.
bool kindMatches(const Json& top, const char* kind, bool required) {
  const auto declared = declaredType(top);
  // With no declared type, file, location and contact metas go on to be judged by their fields,
  // but reply and forward metas are refused.
  if (!declared) return !required;
  return declared->compare(QLatin1String(kind), Qt::CaseInsensitive) == 0;
}

const Json* dataObject(const Json& top) {
  for (const char* key : {"data", "Data"}) {
    const auto it = top.find(key);
    // A "data" that is null or a plain value is passed over and "Data" is tried. The pointer leads
    // into `top` and is valid only while `top` lives.
    if (it != top.end() && it->is_object()) return &*it;
  }
  return nullptr;
}

// The object that holds the fields.
const Json& bodyOf(const Json& top, Keys markers) {
  // Presence alone decides here, so a marker at the top level selects `top` even if its value is
  // null. The result refers into `top`, which must outlive it.
  for (const char* key : markers) {
    if (top.contains(key)) return top;
  }
  if (const Json* data = dataObject(top)) return *data;
  const Json* only = nullptr;
  int objects = 0;
  for (const auto& [key, value] : top.items()) {
    if (value.is_object()) {
      ++objects;
      only = &value;
    }
  }
  // A single nested object is taken as the body whatever its key:
  // {"type":"file","payload":{"upload_id":7}} gives the payload. With two or more the choice would
  // be unclear, so `top` is used.
  return objects == 1 ? *only : top;
}

// The name/value items of a file meta's "meta" list; later names win.
QMap<QString, QString> nameValueItems(const Json& body) {
  QMap<QString, QString> items;
  const auto it = body.find("meta");
  if (it == body.end() || !it->is_array()) return items;
  for (const Json& element : *it) {
    if (!element.is_object()) continue;
    const auto name = textOf(element, {"name"}) ? textOf(element, {"name"}) : textOf(element, {"Name"});
    if (!name) continue;
    // Unlike textValue, this neither trims nor refuses an empty text, so item values are kept as
    // they came.
    const auto value = firstOf(element, {"value", "Value"}, [](const Json& v) -> std::optional<QString> {
      if (v.is_string()) return toQString(v.get_ref<const std::string&>());
      if (v.is_number_unsigned()) return QString::number(v.get<quint64>());
      if (v.is_number_integer()) return QString::number(v.get<qint64>());
      if (v.is_number() || v.is_boolean()) return toQString(v.dump());
      return std::nullopt;
    });
    // A name without a usable value is still stored, with an empty text. contains() therefore
    // finds it, while nameValueInt gives none for it.
    items.insert(*name, value.value_or(QString()));
  }
  return items;
}

std::optional<qint64> nameValueInt(const QMap<QString, QString>& items, const QString& name) {
  const auto it = items.constFind(name);
  if (it == items.cend()) return std::nullopt;
  bool ok = false;
  const qint64 n = it->trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

// With the default handler dump throws on invalid UTF-8; `replace` writes a replacement character
// instead. The output is compact, and non-ASCII characters are not escaped.
QString encode(const Json& json) { return toQString(json.dump(-1, ' ', false, Json::error_handler_t::replace)); }

Json durationItem(qint64 durationMs) {
  // Each inner pair starts with a string, which makes the braces an object and not an array. The
  // duration is written as text, and nameValueInt turns it back into a number.
  return Json{{"name", "duration_ms"}, {"value", std::to_string(durationMs)}, {"tag", 0}};
}

}  // namespace

// ---- file -------------------------------------------------------------------

std::optional<FileMessageMeta> FileMessageMeta::tryParse(const std::optional<QString>& meta) {
  const auto d = decode(meta, "[FileMessageMeta] ", true);
  if (!d || !kindMatches(d->top, "file", false)) return std::nullopt;
  // The same three spellings serve as markers and as keys, so a flat meta with its upload id at
  // the top level is read there even if it also has a data object.
  const Json& body = bodyOf(d->top, {"upload_id", "UploadId", "uploadId"});
  const auto uploadId = intOf(body, {"upload_id", "UploadId", "uploadId"});
  if (!uploadId) {
    // Only a meta that calls itself a file is a broken file meta; one without
    // a declared kind (a location's or a contact's, which summaries and
    // layouts try as a file first) is simply another kind.
    if (declaredType(d->top)) refusedLine("[FileMessageMeta] ", QStringLiteral("no upload_id"), d->text);
    return std::nullopt;
  }
  const auto items = nameValueItems(body);
  FileMessageMeta f;
  f.uploadId = *uploadId;
  // Without a usable content type the field keeps the default from its declaration.
  f.contentType = textOf(body, {"content_type", "ContentType", "contentType"}).value_or(f.contentType);
  f.filename = textOf(body, {"filename", "Filename", "fileName"}).value_or(QString());
  f.filesize = intOf(body, {"filesize", "Filesize", "fileSize", "byte_size"}).value_or(0);
  f.localPath = textOf(body, {"local_path", "LocalPath", "localPath"}).value_or(QString());
  // The body's own size comes first, then the item list, then 0. A width of 0 in the body is a
  // usable value, so the list is not asked in that case.
  f.width = intOf(body, {"width", "Width"}).value_or(nameValueInt(items, "width").value_or(0));
  f.height = intOf(body, {"height", "Height"}).value_or(nameValueInt(items, "height").value_or(0));
  f.durationMs = nameValueInt(items, "duration_ms").value_or(0);
  return f;
}

QString FileMessageMeta::buildOptimisticMetaJson(const QString& contentType, qint64 durationMs, const QString& filename,
                                                 qint64 filesize, qint64 height, const QString& localPath,
                                                 qint64 width) {
  Json data = Json::object();
  // tryParse refuses a file meta without an upload id, so the key is written even though its value
  // is 0.
  data["upload_id"] = 0;
  data["local_path"] = toUtf8(localPath);
  data["content_type"] = toUtf8(contentType);
  data["filename"] = toUtf8(filename);
  data["filesize"] = filesize;
  if (width > 0) data["width"] = width;
  if (height > 0) data["height"] = height;
  // The duration goes into the item list because that is the only place tryParse looks for it.
  // Sizes and durations of 0 or less are left out and read back as 0.
  if (durationMs > 0) data["meta"] = Json::array({durationItem(durationMs)});
  return encode(Json{{"type", "file"}, {"data", std::move(data)}});
}

QString FileMessageMeta::injectLocalPathIntoServerMeta(const QString& serverMeta, const QString& localPath,
                                                       qint64 durationMs, qint64 height, qint64 width) {
  // With nothing to add, the text is returned before any parsing, so its formatting and key
  // spelling stay untouched.
  if (localPath.isEmpty() && width <= 0 && height <= 0 && durationMs <= 0) return serverMeta;
  Json top;
  try {
    top = parseMeta(toUtf8(serverMeta));
  } catch (const std::exception&) {
    return serverMeta;
  }
  if (!top.is_object()) return serverMeta;
  // Points into `top`, so changes made through it appear when `top` is encoded. Unlike bodyOf, the
  // choice does not fall back to a single nested object; such a meta is returned unchanged.
  Json* target = nullptr;
  if (top.contains("upload_id") || top.contains("UploadId") || top.contains("uploadId")) {
    target = &top;
  } else {
    for (const char* key : {"data", "Data"}) {
      auto it = top.find(key);
      if (it != top.end() && it->is_object()) {
        target = &*it;
        break;
      }
    }
  }
  if (!target) return serverMeta;
  // "local_path" is the first spelling tryParse looks for, so the new path wins even if a
  // "LocalPath" is already there. The same holds for "width" and "height".
  if (!localPath.isEmpty()) (*target)["local_path"] = toUtf8(localPath);
  if (width > 0) (*target)["width"] = width;
  if (height > 0) (*target)["height"] = height;
  // A duration already in the list is kept, even one whose value cannot be read, so the name does
  // not appear twice.
  if (durationMs > 0 && !nameValueItems(*target).contains("duration_ms")) {
    const auto it = target->find("meta");
    // Existing items are copied and kept; a "meta" that is no list gives way to a new one.
    Json list = (it != target->end() && it->is_array()) ? *it : Json::array();
    list.push_back(durationItem(durationMs));
    (*target)["meta"] = std::move(list);
  }
  return encode(top);
}

bool FileMessageMeta::isAudioContent(const QString& contentType, const QString& filename) {
  // This test is case-sensitive, so "Audio/ogg" is not matched here and the filename decides.
  if (contentType.startsWith(QLatin1String("audio/"))) return true;
  const qsizetype dot = filename.lastIndexOf(u'.');
  // A name with no dot, or with a dot at its very end, has no extension to look up.
  if (dot < 0 || dot == filename.size() - 1) return false;
  static const QStringList kAudio = {".m4a", ".aac", ".mp3", ".ogg", ".oga", ".opus", ".wav", ".flac", ".amr"};
  // mid(dot) keeps the dot, as the entries of the list do: "Song.MP3" is looked up as ".mp3".
  return kAudio.contains(filename.mid(dot).toLower());
}

// An unset change keeps the current value, while one set to an empty text clears the field. Width,
// height and duration are carried over.
FileMessageMeta FileMessageMeta::copyWith(const Changes& c) const {
  FileMessageMeta f = *this;
  if (c.uploadId) f.uploadId = *c.uploadId;
  if (c.contentType) f.contentType = *c.contentType;
  if (c.filename) f.filename = *c.filename;
  if (c.filesize) f.filesize = *c.filesize;
  if (c.localPath) f.localPath = *c.localPath;
  return f;
}

std::optional<std::chrono::milliseconds> FileMessageMeta::duration() const {
  // tryParse stores 0 when no duration is given, so 0 and negative values count as unknown.
  if (durationMs < 1) return std::nullopt;
  return std::chrono::milliseconds(durationMs);
}

// ---- reply ------------------------------------------------------------------

std::optional<ReplyMessageSnapshot> ReplyMessageSnapshot::tryParse(const Json* object) {
  if (!object || !object->is_object()) return std::nullopt;
  const Json& o = *object;
  ReplyMessageSnapshot s;
  const auto id = textOf(o, {"Id", "id"});
  // The id is the only required field of a snapshot; the others fall back to empty texts or stay
  // unset.
  if (!id) return std::nullopt;
  s.id = *id;
  s.userId = textOf(o, {"UserId", "userId"}).value_or(QString());
  s.type = textOf(o, {"Type", "type"}).value_or(QString());
  s.text = textOf(o, {"Text", "text"}).value_or(QString());
  // Presence decides here, not usability: a "Meta" that is null still hides a "meta" with content.
  const auto metaIt = o.contains("Meta") ? o.find("Meta") : o.find("meta");
  if (metaIt != o.end()) {
    // An object is written back to text, because the meta parsers take text. Values of other kinds
    // leave the snapshot without a meta.
    if (metaIt->is_string()) s.meta = toQString(metaIt->get_ref<const std::string&>());
    else if (metaIt->is_object()) s.meta = encode(*metaIt);
  }
  s.created = firstOf(o, {"Created", "created", "SentAt", "sentAt"}, dateValue);
  return s;
}

std::optional<ReplyMessageMeta> ReplyMessageMeta::tryParse(const std::optional<QString>& meta) {
  const auto d = decode(meta, "[ReplyMessageMeta] ", true);
  if (!d || !kindMatches(d->top, "reply", true)) return std::nullopt;
  const Json& body = bodyOf(d->top, {"message_id", "MessageId", "messageId", "Message", "message"});
  ReplyMessageMeta r;
  for (const char* key : {"Message", "message"}) {
    const auto it = body.find(key);
    if (it == body.end()) continue;
    if (it->is_object()) {
      // An object ends the search even if it gives no snapshot, for example because it has no id.
      r.snapshot = ReplyMessageSnapshot::tryParse(&*it);
      break;
    }
    // The message may also be JSON text inside a string. Text that does not parse to an object is
    // no error: it is skipped without a console line and the next key is tried.
    if (it->is_string() && !toQString(it->get_ref<const std::string&>()).trimmed().isEmpty()) {
      try {
        const Json inner = parseMeta(it->get_ref<const std::string&>());
        if (inner.is_object()) {
          r.snapshot = ReplyMessageSnapshot::tryParse(&inner);
          break;
        }
      } catch (const std::exception&) {
      }
    }
  }
  auto messageId = textOf(body, {"message_id", "MessageId", "messageId"});
  // The reply's own id goes first and the snapshot's id fills in for it, so a reply is refused
  // only when neither is there. The date falls back in the same way, but may stay unset.
  if (!messageId && r.snapshot) messageId = r.snapshot->id;
  if (!messageId) {
    refusedLine("[ReplyMessageMeta] ", QStringLiteral("no message_id"), d->text);
    return std::nullopt;
  }
  r.messageId = *messageId;
  r.messageDate = firstOf(body, {"message_date", "MessageDate", "messageDate"}, dateValue);
  if (!r.messageDate && r.snapshot) r.messageDate = r.snapshot->created;
  return r;
}

QString ReplyMessageMeta::buildMetaJson(const std::optional<DateTime>& messageDate, const QString& messageId) {
  Json data{{"message_id", toUtf8(messageId)}};
  // Written in UTC, which is also what dateValue converts to when the meta is read.
  if (messageDate) data["message_date"] = toUtf8(messageDate->toUtc().toIso8601());
  return encode(Json{{"type", "reply"}, {"data", std::move(data)}});
}

// ---- location ---------------------------------------------------------------

std::optional<LocationMessageMeta> LocationMessageMeta::tryParse(const std::optional<QString>& meta) {
  const auto d = decode(meta, "[LocationMessageMeta] ", true);
  if (!d || !kindMatches(d->top, "location", false)) return std::nullopt;
  const Json& body = bodyOf(d->top, {"latitude", "Latitude", "lat", "longitude", "Longitude", "lng", "lon"});
  const auto latitude = firstOf(body, {"latitude", "Latitude", "lat"}, doubleValue);
  const auto longitude = firstOf(body, {"longitude", "Longitude", "lon", "lng"}, doubleValue);
  if (!latitude || !longitude) {
    refusedLine("[LocationMessageMeta] ", QStringLiteral("no lat/lon"), d->text);
    return std::nullopt;
  }
  LocationMessageMeta l;
  const double accuracy = firstOf(body, {"accuracy", "Accuracy", "acc"}, doubleValue).value_or(0);
  // A negative accuracy becomes 0. NaN needs its own branch, because std::max(0.0, NaN) gives 0.0
  // and would make an unknown accuracy look exact.
  l.accuracy = std::isnan(accuracy) ? accuracy : std::max(0.0, accuracy);
  l.name = textOf(body, {"name", "Name"});
  l.latitude = *latitude;
  l.longitude = *longitude;
  // The range test is written as a negation so that NaN is refused too: every comparison with NaN
  // is false. The limits 90 and 180 themselves are accepted.
  if (!(l.latitude >= -90 && l.latitude <= 90 && l.longitude >= -180 && l.longitude <= 180)) {
    refusedLine("[LocationMessageMeta] ", QStringLiteral("coords out of range"), d->text);
    return std::nullopt;
  }
  return l;
}

QString LocationMessageMeta::buildMetaJson(double accuracy, double latitude, double longitude, const QString& name) {
  Json data{{"latitude", latitude}, {"longitude", longitude}, {"accuracy", accuracy}};
  // A blank name is left out, since the reader treats a blank one as absent anyway.
  if (!name.trimmed().isEmpty()) data["name"] = toUtf8(name.trimmed());
  return encode(Json{{"type", "location"}, {"data", std::move(data)}});
}

QUrl LocationMessageMeta::webMapsUri() const {
  // dump writes a point as the decimal sign in any locale, and enough digits to read the same
  // number back.
  const QString lat = toQString(Json(latitude).dump());
  const QString lon = toQString(Json(longitude).dump());
  // Both coordinates are used twice, for the marker and for the centre of the map view.
  return QUrl(QStringLiteral("https://www.openstreetmap.org/?mlat=%1&mlon=%2#map=16/%1/%2").arg(lat, lon));
}

// ---- contact, forward, system -------------------------------------------------

std::optional<ContactMessageMeta> ContactMessageMeta::tryParse(const std::optional<QString>& meta) {
  const auto d = decode(meta, "[ContactMessageMeta] ", false);
  if (!d || !kindMatches(d->top, "contact", false)) return std::nullopt;
  const Json& body = bodyOf(d->top, {"user_id", "userId", "UserId"});
  // "id" is accepted as a field but is not a marker for bodyOf. So {"id":5} gives 5, while
  // {"id":5,"data":{"user_id":7}} is read from the data object and gives 7.
  const auto userId = intOf(body, {"user_id", "userId", "UserId", "id", "Id"});
  if (!userId) {
    refusedLine("[ContactMessageMeta] ", QStringLiteral("no int user_id"), d->text);
    return std::nullopt;
  }
  return ContactMessageMeta{*userId, textOf(body, {"user_name", "userName", "UserName", "name", "Name"}).value_or(QString())};
}

QString ContactMessageMeta::buildMetaJson(const QString& userName) {
  // The user id is written as 0 because tryParse refuses a contact that has no integer id.
  return encode(Json{{"type", "contact"}, {"data", Json{{"user_id", 0}, {"user_name", toUtf8(userName)}}}});
}

std::optional<ForwardMessageMeta> ForwardMessageMeta::tryParse(const std::optional<QString>& meta) {
  const auto d = decode(meta, "[ForwardMessageMeta] ", true);
  if (!d || !kindMatches(d->top, "forward", true)) return std::nullopt;
  const Json& body = bodyOf(d->top, {"message_id", "MessageId", "messageId"});
  const auto messageId = textOf(body, {"message_id", "MessageId", "messageId"});
  if (!messageId) {
    refusedLine("[ForwardMessageMeta] ", QStringLiteral("no message_id"), d->text);
    return std::nullopt;
  }
  // A missing source chat becomes an empty text, but the upload id stays optional:
  // effectiveFileMeta has to tell a missing one from a number.
  return ForwardMessageMeta{*messageId, textOf(body, {"source_chat_id", "SourceChatId", "sourceChatId"}).value_or(QString()),
                            intOf(body, {"upload_id", "UploadId", "uploadId"})};
}

std::optional<SystemMessageMeta> SystemMessageMeta::tryParse(const std::optional<QString>& meta) {
  const auto d = decode(meta, nullptr, false);
  if (!d) return std::nullopt;
  // Without a data object the fields are looked up in this empty one and stay unset, while the
  // type is still read from the top level. It is static so that the reference below remains valid.
  static const Json kEmpty = Json::object();
  const Json* data = dataObject(d->top);
  const Json& body = data ? *data : kEmpty;
  const auto lower = [](std::optional<QString> text) {
    if (text) *text = text->toLower();
    return text;
  };
  SystemMessageMeta s;
  // No kind is checked here: any declared type is taken in lower case, and a missing one becomes
  // an empty text.
  s.type = declaredType(d->top).value_or(QString()).toLower();
  s.userId = intOf(body, {"user_id", "userId", "UserId", "userid"});
  s.name = textOf(body, {"name", "Name"});
  s.reason = lower(textOf(body, {"reason", "Reason"}));
  s.media = lower(textOf(body, {"media", "Media"}));
  s.messageId = textOf(body, {"message_id", "messageId", "MessageId", "messageid"});
  s.text = textOf(body, {"text", "Text"});
  return s;
}

// ---- message-level helpers ----------------------------------------------------

std::optional<FileMessageMeta> effectiveFileMeta(const ChatMessage& message) {
  const ChatMessage* forwarded = message.forwarded();
  if (message->type != QStringLiteral("forward") && !forwarded) return FileMessageMeta::tryParse(message->meta);
  // A forward without its inner message has no file to show, and its own meta is not tried as one.
  if (!forwarded) return std::nullopt;
  auto file = FileMessageMeta::tryParse((*forwarded)->meta);
  if (!file || message->isMe) return file;
  const auto forward = ForwardMessageMeta::tryParse(message->meta);
  // In a forward from someone else, the inner upload id is not used as a fallback: without an
  // upload id of its own the forward gives no file. With 7 inside and 12 on the forward, the
  // result has 12, or 7 if the message is one's own.
  if (!forward || !forward->uploadId) return std::nullopt;
  file->uploadId = *forward->uploadId;
  return file;
}

// Takes the same steps as decode without a tag: blank, unreadable or non-object meta gives none
// and no console line.
std::optional<QString> readDeclaredMetaType(const std::optional<QString>& meta) {
  if (!meta || meta->trimmed().isEmpty()) return std::nullopt;
  Json top;
  try {
    top = parseMeta(toUtf8(*meta));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!top.is_object()) return std::nullopt;
  const auto declared = declaredType(top);
  if (!declared) return std::nullopt;
  return declared->toLower();
}

bool isNonTextMessageContent(const std::optional<QString>& meta, const std::optional<QString>& type) {
  const QString kind = type.value_or(QString()).toLower();
  // The message type settles these kinds before the meta is read, so a file message with a missing
  // or broken meta still counts as non-text.
  if (kind == u"file" || kind == u"location" || kind == u"contact") return true;
  if (!meta || meta->isEmpty()) return false;
  // Of the system messages, only missed calls count as non-text content.
  if (kind == u"system") {
    const auto system = SystemMessageMeta::tryParse(meta);
    return system && system->isMissedCall();
  }
  // Other types are judged by their meta. A meta declared as a reply or a forward fails
  // kindMatches in all three parsers, so it counts as text; one without a declared type counts as
  // non-text if any parser accepts its fields.
  return FileMessageMeta::tryParse(meta) || LocationMessageMeta::tryParse(meta) || ContactMessageMeta::tryParse(meta);
}

}  // namespace app
