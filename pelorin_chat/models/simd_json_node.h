#pragma once
// A reader node over a simdjson element, for the bulk reads of the message
// cache file. Same interface as JsonNode.

#include <QString>
#include <functional>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace app {

// Each distinct text once, for the texts that many records of a read repeat
// (a chat's id in each of its messages, a sender's id and name): the records
// share one string instead of holding a copy each.
class TextPool {
 public:
  QString text(std::string_view utf8) {
    const auto found = _texts.find(utf8);
    if (found != _texts.end()) return found->second;
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    _texts.emplace(std::string(utf8), text);
    return text;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, QString, Hash, std::equal_to<>> _texts;
};

class SimdJsonNode {
 public:
  // With a pool, repeatedString() takes its texts from it.
  explicit SimdJsonNode(simdjson::dom::element element, TextPool* pool = nullptr) : _e(element), _pool(pool) {}
  bool isNull() const { return _e.type() == simdjson::dom::element_type::NULL_VALUE; }
  bool isString() const { return _e.type() == simdjson::dom::element_type::STRING; }
  bool isBool() const { return _e.type() == simdjson::dom::element_type::BOOL; }
  bool isNumber() const {
    const auto t = _e.type();
    return t == simdjson::dom::element_type::INT64 || t == simdjson::dom::element_type::UINT64 ||
           t == simdjson::dom::element_type::DOUBLE;
  }
  // A whole number that fits in qint64, as JsonNode::isInteger.
  bool isInteger() const {
    const auto t = _e.type();
    return t == simdjson::dom::element_type::INT64 ||
           (t == simdjson::dom::element_type::UINT64 && _e.get_uint64().value_unsafe() <= uint64_t(INT64_MAX));
  }
  bool isObject() const { return _e.type() == simdjson::dom::element_type::OBJECT; }
  bool isArray() const { return _e.type() == simdjson::dom::element_type::ARRAY; }
  std::string_view utf8() const { return _e.get_string().value_unsafe(); }
  QString string() const {
    const std::string_view text = utf8();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
  }
  QString repeatedString() const { return _pool ? _pool->text(utf8()) : string(); }
  bool boolean() const { return _e.get_bool().value_unsafe(); }
  double number() const {
    const auto t = _e.type();
    if (t == simdjson::dom::element_type::INT64) return double(_e.get_int64().value_unsafe());
    if (t == simdjson::dom::element_type::UINT64) return double(_e.get_uint64().value_unsafe());
    return _e.get_double().value_unsafe();
  }
  // Only when isInteger().
  qint64 integer() const {
    if (_e.type() == simdjson::dom::element_type::UINT64) return qint64(_e.get_uint64().value_unsafe());
    return _e.get_int64().value_unsafe();
  }
  // Records are read in about the order they were written, so the search for
  // a key starts after the key found last and wraps around: mostly one
  // comparison per key. (A key written twice, which the writers never do,
  // reads as the first one found that way.)
  std::optional<SimdJsonNode> get(std::string_view key) const {
    simdjson::dom::object object;
    if (_e.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    const simdjson::dom::object::iterator begin = object.begin();
    const simdjson::dom::object::iterator end = object.end();
    const simdjson::dom::object::iterator start = _hinted ? _hint : begin;
    for (auto field = start; field != end; ++field) {
      if (field.key_equals(key)) return found(field);
    }
    for (auto field = begin; field != start; ++field) {
      if (field.key_equals(key)) return found(field);
    }
    return std::nullopt;
  }
  template <typename F>
  void forEachElement(F&& f) const {
    simdjson::dom::array array;
    if (_e.get_array().get(array) != simdjson::SUCCESS) return;
    for (simdjson::dom::element child : array) f(SimdJsonNode(child, _pool));
  }

 private:
  SimdJsonNode found(simdjson::dom::object::iterator field) const {
    _hint = field;
    ++_hint;
    _hinted = true;
    return SimdJsonNode(field.value(), _pool);
  }

  simdjson::dom::element _e;
  TextPool* _pool = nullptr;
  mutable simdjson::dom::object::iterator _hint;
  mutable bool _hinted = false;
};

}  // namespace app
