#pragma once
// A reader node over a simdjson element, for the bulk reads of the message
// cache file. Same interface as JsonNode.

#include <QString>
#include <optional>
#include <simdjson.h>
#include <string_view>

namespace app {

class SimdJsonNode {
 public:
  explicit SimdJsonNode(simdjson::dom::element element) : _e(element) {}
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
  std::optional<SimdJsonNode> get(std::string_view key) const {
    simdjson::dom::element child;
    if (_e.at_key(key).get(child) != simdjson::SUCCESS) return std::nullopt;
    return SimdJsonNode(child);
  }
  template <typename F>
  void forEachElement(F&& f) const {
    simdjson::dom::array array;
    if (_e.get_array().get(array) != simdjson::SUCCESS) return;
    for (simdjson::dom::element child : array) f(SimdJsonNode(child));
  }

 private:
  simdjson::dom::element _e;
};

}  // namespace app
