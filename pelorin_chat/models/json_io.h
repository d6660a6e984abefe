#pragma once
// Reading and writing the stored JSON forms of the chat records.
//
// Records are written through a small sink interface so that one writer serves
// both the JSON object form (`toJson`, an ordered_json that keeps the key
// order) and the fast text form of the message cache file. Readers take a
// node that wraps either an ordered_json value or a simdjson element, so the
// tolerance rules of a record are written once.

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app_core_kit/limited_json.h"
#include "models/date_time.h"

namespace app {

using Json = nlohmann::ordered_json;

// A stored value of the wrong JSON type, a missing required key or an
// unparsable required date: the record cannot be read.
class JsonReadError : public std::runtime_error {
 public:
  explicit JsonReadError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromUtf8(what()); }
};

QString toQString(const std::string& utf8);
std::string toUtf8(const QString& text);

// ---- writing ----------------------------------------------------------------

// Builds an ordered_json value from the writer calls.
class JsonBuilder {
 public:
  void beginObject() { open(Json::object()); }
  void beginArray() { open(Json::array()); }
  void end() { _stack.pop_back(); }
  void key(std::string_view name) { _key.assign(name); }
  void null() { place(nullptr); }
  void value(const QString& text) { place(toUtf8(text)); }
  void value(std::string_view text) { place(std::string(text)); }
  void value(bool flag) { place(flag); }
  void value(qint64 number) { place(number); }
  void value(int number) { place(qint64(number)); }
  void value(double number) { place(number); }
  void value(const DateTime& time) { place(toUtf8(time.toIso8601())); }
  // An already built value (a nested record).
  void raw(Json json) { place(std::move(json)); }
  Json take() { return std::move(_root); }

 private:
  Json* place(Json json);
  void open(Json json) { _stack.push_back(place(std::move(json))); }
  Json _root;
  std::vector<Json*> _stack;
  std::string _key;
};

// Writes compact JSON text (UTF-8) straight into a buffer.
class JsonTextWriter {
 public:
  explicit JsonTextWriter(std::string& out) : _out(out) {}
  void beginObject() { open('{'); }
  void beginArray() { open('['); }
  void end();
  void key(std::string_view name);
  void null() { separate(); _out.append("null"); }
  void value(const QString& text);
  void value(std::string_view text);
  void value(bool flag) { separate(); _out.append(flag ? "true" : "false"); }
  void value(qint64 number);
  void value(int number) { value(qint64(number)); }
  void value(double number);
  void value(const DateTime& time);
  void raw(const Json& json);
  // A value already in JSON text (as this writer would write it or read the same).
  void rawText(std::string_view json) {
    separate();
    _out.append(json);
  }

 private:
  void open(char bracket);
  void separate();
  std::string& _out;
  // Per open container (bytes, not bits: they are read for every value).
  std::vector<char> _first;         // nothing written yet
  std::vector<char> _openedObject;  // an object, not an array
  bool _afterKey = false;
};

// Appends text as a quoted JSON string in UTF-8 (lone surrogates become U+FFFD).
void appendJsonString(std::string& out, const QString& text);

template <typename Sink>
void writeOptionalText(Sink& sink, std::string_view key, const std::optional<QString>& text) {
  sink.key(key);
  if (text) sink.value(*text);
  else sink.null();
}

// ---- reading ----------------------------------------------------------------

// A node over an ordered_json value.
class JsonNode {
 public:
  explicit JsonNode(const Json& json) : _json(&json) {}
  bool isNull() const { return _json->is_null(); }
  bool isString() const { return _json->is_string(); }
  bool isBool() const { return _json->is_boolean(); }
  bool isNumber() const { return _json->is_number(); }
  // A whole number that fits in qint64 (a larger unsigned one reads as a
  // real number, which the range checks then refuse).
  bool isInteger() const {
    return _json->is_number_integer() &&
           !(_json->is_number_unsigned() && _json->get<std::uint64_t>() > std::uint64_t(INT64_MAX));
  }
  bool isObject() const { return _json->is_object(); }
  bool isArray() const { return _json->is_array(); }
  QString string() const { return toQString(_json->get_ref<const std::string&>()); }
  QString repeatedString() const { return string(); }
  std::string_view utf8() const { return _json->get_ref<const std::string&>(); }
  bool boolean() const { return _json->get<bool>(); }
  double number() const { return _json->get<double>(); }
  qint64 integer() const { return _json->get<qint64>(); }
  std::optional<JsonNode> get(std::string_view key) const {
    const auto it = _json->find(key);
    if (it == _json->end()) return std::nullopt;
    return JsonNode(*it);
  }
  template <typename F>
  void forEachElement(F&& f) const {
    for (const Json& element : *_json) f(JsonNode(element));
  }
  // Each member of an object in its order, as (key, value).
  template <typename F>
  void forEachMember(F&& f) const {
    for (const auto& [key, value] : _json->items()) f(std::string_view(key), JsonNode(value));
  }
  const Json& json() const { return *_json; }

 private:
  const Json* _json;
};

// The members of one record object that its reader asks for, found in one
// pass over the object: the reader then asks this table (same get() as a
// node) instead of searching the object once per key, and a key the object
// lacks costs one comparison instead of a walk of every member. `keys` lists
// the reader's keys in the order it asks for them, which is the writer's
// order, so most look-ups (the pass's and the reader's) match the next key
// at the first comparison. Of a key written twice the first value counts.
// Equality of two texts, a word at a time without a library call: for the
// short ones (keys, pooled values) compared for every member of a record.
inline bool sameShortText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  // A word of `s` at `at`, of the size of `word`, read unaligned.
  const auto load = [](std::string_view s, size_t at, auto word) {
    std::memcpy(&word, s.data() + at, sizeof word);
    return word;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) {
      if (load(a, i, uint64_t()) != load(b, i, uint64_t())) return false;
    }
    return load(a, n - 8, uint64_t()) == load(b, n - 8, uint64_t());
  }
  // Shorter: two loads of each, overlapping in the middle.
  if (n >= 4) return load(a, 0, uint32_t()) == load(b, 0, uint32_t()) && load(a, n - 4, uint32_t()) == load(b, n - 4, uint32_t());
  if (n >= 2) return load(a, 0, uint16_t()) == load(b, 0, uint16_t()) && load(a, n - 2, uint16_t()) == load(b, n - 2, uint16_t());
  return n == 0 || a[0] == b[0];
}

template <typename Node, size_t N>
class RecordFields {
 public:
  RecordFields(const Node& obj, const std::array<std::string_view, N>& keys) : _keys(keys) {
    obj.forEachMember([&](std::string_view key, const Node& value) {
      const size_t i = indexOf(key);
      if (i < N && !_values[i]) _values[i] = value;
    });
    _next = 0;
  }
  // Only for a key in `keys`. The reader's own key texts are mostly the very
  // texts of `keys` (the compiler keeps one copy of equal literals): the
  // next key is then recognised by its address.
  const std::optional<Node>& get(std::string_view key) const {
    if (_next < N && _keys[_next].data() == key.data() && _keys[_next].size() == key.size()) return _values[_next++];
    const size_t i = indexOf(key);
    Q_ASSERT(i < N);
    return i < N ? _values[i] : _none;
  }

 private:
  size_t indexOf(std::string_view key) const {
    if (_next < N && sameShortText(_keys[_next], key)) return _next++;
    for (size_t i = 0; i < N; ++i) {
      if (sameShortText(_keys[i], key)) {
        _next = i + 1;
        return i;
      }
    }
    return N;
  }

  const std::array<std::string_view, N>& _keys;
  std::array<std::optional<Node>, N> _values;
  mutable size_t _next = 0;
  static inline const std::optional<Node> _none;
};

// ---- nesting --------------------------------------------------------------------

// Stored and received JSON nested deeper than this (arrays and objects) is
// unreadable. No record of the application comes near it (a forwarded message
// chain from the server is bounded by the reply reader's element depth), and
// the JSON library's writer and copies recurse, so nothing deeper may reach
// them.
constexpr int kMaxJsonDepth = 512;

// Whether a parsed value nests no deeper than maxDepth, walked without
// recursion (for a text: jsonTextDepthWithin of app_core_kit/limited_json.h).
bool jsonDepthWithin(const Json& value, int maxDepth = kMaxJsonDepth);

// ---- numbers ------------------------------------------------------------------

// The one conversion of a stored or received number to an integer, used by
// every reader: a whole number as it is, another number truncated toward
// zero; none when the result does not fit in T (1e300, an unsigned number
// beyond qint64, a count beyond int). Range-checked before any conversion,
// so no reader ever converts an out-of-range double.
std::optional<qint64> truncatedInteger(double number);

template <typename T, typename Node>
std::optional<T> integerOf(const Node& value) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(qint64));
  std::optional<qint64> n;
  if (value.isInteger()) n = value.integer();
  else if (value.isNumber()) n = truncatedInteger(value.number());
  if (!n || *n < qint64(std::numeric_limits<T>::min()) || *n > qint64(std::numeric_limits<T>::max())) {
    return std::nullopt;
  }
  return T(*n);
}

// The reading rules shared by all records. `where` names the record in errors.
[[noreturn]] void failRead(std::string_view where, std::string_view key, std::string_view problem);

// A text that many records repeat (the id of a record's chat or sender, a
// sender's name): a node that keeps a pool of texts gives it from there.
enum class TextKind { unique, repeated };

template <typename Node>
QString nodeText(const Node& value, TextKind kind) {
  return kind == TextKind::repeated ? value.repeatedString() : value.string();
}

template <typename Node>
QString requiredText(const Node& obj, std::string_view where, std::string_view key,
                     TextKind kind = TextKind::unique) {
  const auto value = obj.get(key);
  if (!value || !value->isString()) failRead(where, key, "must be a text");
  return nodeText(*value, kind);
}

// Absent or null: none; a text: the text; anything else fails.
template <typename Node>
std::optional<QString> optionalText(const Node& obj, std::string_view where, std::string_view key,
                                    TextKind kind = TextKind::unique) {
  const auto value = obj.get(key);
  if (!value || value->isNull()) return std::nullopt;
  if (!value->isString()) failRead(where, key, "must be a text");
  return nodeText(*value, kind);
}

template <typename Node>
QString textOr(const Node& obj, std::string_view where, std::string_view key, const QString& fallback = {},
               TextKind kind = TextKind::unique) {
  return optionalText(obj, where, key, kind).value_or(fallback);
}

template <typename Node>
bool boolOr(const Node& obj, std::string_view where, std::string_view key, bool fallback) {
  const auto value = obj.get(key);
  if (!value || value->isNull()) return fallback;
  if (!value->isBool()) failRead(where, key, "must be a truth value");
  return value->boolean();
}

// Numbers are truncated toward zero; one that does not fit in the field's
// type T fails like a value of the wrong type.
template <typename T, typename Node>
T intOr(const Node& obj, std::string_view where, std::string_view key, std::type_identity_t<T> fallback) {
  const auto value = obj.get(key);
  if (!value || value->isNull()) return fallback;
  if (!value->isNumber()) failRead(where, key, "must be a number");
  const std::optional<T> n = integerOf<T>(*value);
  if (!n) failRead(where, key, "is out of range");
  return *n;
}

template <typename Node>
double realOr(const Node& obj, std::string_view where, std::string_view key, double fallback) {
  const auto value = obj.get(key);
  if (!value || value->isNull()) return fallback;
  if (!value->isNumber()) failRead(where, key, "must be a number");
  return value->number();
}

// Whether the key holds a value (absent and null are alike).
template <typename Node>
bool hasValue(const Node& obj, std::string_view key) {
  const auto value = obj.get(key);
  return value && !value->isNull();
}

// A legacy key, read only where its current key has no value: a value of
// another type is ignored, so an old key never fails the record.
template <typename Node>
std::optional<QString> legacyText(const Node& obj, std::string_view key) {
  const auto value = obj.get(key);
  if (!value || !value->isString()) return std::nullopt;
  return value->string();
}

template <typename Node>
std::optional<bool> legacyBool(const Node& obj, std::string_view key) {
  const auto value = obj.get(key);
  if (!value || !value->isBool()) return std::nullopt;
  return value->boolean();
}

// A required ISO-8601 text.
template <typename Node>
DateTime requiredDate(const Node& obj, std::string_view where, std::string_view key) {
  const auto value = obj.get(key);
  if (!value || !value->isString()) failRead(where, key, "must be a date text");
  const auto parsed = DateTime::tryParseUtf8(value->utf8());
  if (!parsed) failRead(where, key, "is not a valid date");
  return *parsed;
}

// Absent or null: none; a text that does not parse fails.
template <typename Node>
std::optional<DateTime> optionalDate(const Node& obj, std::string_view where, std::string_view key) {
  const auto value = obj.get(key);
  if (!value || value->isNull()) return std::nullopt;
  if (!value->isString()) failRead(where, key, "must be a date text");
  const auto parsed = DateTime::tryParseUtf8(value->utf8());
  if (!parsed) failRead(where, key, "is not a valid date");
  return parsed;
}

// Lenient: anything that is not a parsable text gives none.
template <typename Node>
std::optional<DateTime> lenientDate(const Node& obj, std::string_view key) {
  const auto value = obj.get(key);
  if (!value || !value->isString()) return std::nullopt;
  return DateTime::tryParseUtf8(value->utf8());
}

// A list of texts: absent or null gives empty; every element must be a text.
template <typename Node>
QList<QString> textList(const Node& obj, std::string_view where, std::string_view key) {
  QList<QString> result;
  const auto value = obj.get(key);
  if (!value || value->isNull()) return result;
  if (!value->isArray()) failRead(where, key, "must be a list");
  value->forEachElement([&](const Node& element) {
    if (!element.isString()) failRead(where, key, "must hold texts only");
    result.append(element.string());
  });
  return result;
}

// A list of records: absent or null gives empty; every element must be an
// object and is read by `read`.
template <typename Node, typename Read>
auto recordList(const Node& obj, std::string_view where, std::string_view key, Read&& read) {
  QList<decltype(read(obj))> result;
  const auto value = obj.get(key);
  if (!value || value->isNull()) return result;
  if (!value->isArray()) failRead(where, key, "must be a list");
  value->forEachElement([&](const Node& element) {
    if (!element.isObject()) failRead(where, key, "must hold objects only");
    result.append(read(element));
  });
  return result;
}

}  // namespace app
