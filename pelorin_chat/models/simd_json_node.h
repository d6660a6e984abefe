#pragma once
// A reader node over a simdjson element, for the bulk reads of the message
// cache file. Same interface as JsonNode.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/json_io.h"

namespace app {

// Each distinct text once, for the texts that many records of a read repeat
// (a chat's id in each of its messages, a sender's id and name): the records
// share one string instead of holding a copy each.
class TextPool {
 public:
  TextPool() = default;
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;
  QString text(std::string_view utf8) {
    // Records of one chat come one after another: their texts mostly repeat
    // the last one asked for.
    if (_last && sameShortText(_last->key, utf8)) return _last->text;
    if (_count * 2 >= _slots.size()) grow();
    const uint64_t hash = hashOf(utf8);
    const size_t mask = _slots.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
      Slot& slot = _slots[i];
      if (!slot.used) {
        slot = {hash, std::string(utf8), QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), true};
        ++_count;
        _last = &slot;
        return slot.text;
      }
      if (slot.hash == hash && sameShortText(slot.key, utf8)) {
        _last = &slot;
        return slot.text;
      }
    }
  }

 private:
  // Open addressing, at most half full: a look-up is a hash of a few words
  // and mostly one comparison.
  struct Slot {
    uint64_t hash = 0;
    std::string key;
    QString text;
    bool used = false;
  };

  static uint64_t mix(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 31);
  }
  static uint64_t hashOf(std::string_view s) {
    uint64_t h = 0x9e3779b97f4a7c15ULL ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      h = mix(h, word);
    }
    uint64_t tail = 0;
    for (size_t shift = 0; i < s.size(); ++i, shift += 8) tail |= uint64_t(uint8_t(s[i])) << shift;
    return mix(h, tail);
  }
  void grow() {
    _last = nullptr;
    std::vector<Slot> old = std::exchange(_slots, std::vector<Slot>(std::max<size_t>(64, _slots.size() * 2)));
    const size_t mask = _slots.size() - 1;
    for (Slot& slot : old) {
      if (!slot.used) continue;
      size_t i = size_t(slot.hash) & mask;
      while (_slots[i].used) i = (i + 1) & mask;
      _slots[i] = std::move(slot);
    }
  }

  std::vector<Slot> _slots;
  size_t _count = 0;
  const Slot* _last = nullptr;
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
  const simdjson::dom::element& element() const { return _e; }
  TextPool* pool() const { return _pool; }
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
  // Of a key written twice, the first.
  std::optional<SimdJsonNode> get(std::string_view key) const {
    simdjson::dom::object object;
    if (_e.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    for (auto field = object.begin(); field != object.end(); ++field) {
      if (field.key_equals(key)) return SimdJsonNode(field.value(), _pool);
    }
    return std::nullopt;
  }
  template <typename F>
  void forEachElement(F&& f) const {
    simdjson::dom::array array;
    if (_e.get_array().get(array) != simdjson::SUCCESS) return;
    for (simdjson::dom::element child : array) f(SimdJsonNode(child, _pool));
  }
  // Each member of an object in its order, as (key, value).
  template <typename F>
  void forEachMember(F&& f) const {
    simdjson::dom::object object;
    if (_e.get_object().get(object) != simdjson::SUCCESS) return;
    for (auto field = object.begin(); field != object.end(); ++field) {
      f(field.key(), SimdJsonNode(field.value(), _pool));
    }
  }

 private:
  simdjson::dom::element _e;
  TextPool* _pool = nullptr;
};

}  // namespace app
