#include "host_common/face_camera/detection_script.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host {

namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

constexpr int kMaxDepth = 32;

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::optional<EncodableValue> Document() {
    std::optional<EncodableValue> value = Value(0);
    Space();
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }
  bool Take(char c) {
    Space();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::optional<EncodableValue> Value(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    Space();
    if (pos_ >= text_.size()) return std::nullopt;
    const char c = text_[pos_];
    if (c == '{') return Object(depth);
    if (c == '[') return Array(depth);
    if (c == '"') {
      std::optional<std::string> s = String();
      if (!s) return std::nullopt;
      return EncodableValue(std::move(*s));
    }
    if (Word("true")) return EncodableValue(true);
    if (Word("false")) return EncodableValue(false);
    if (Word("null")) return EncodableValue();
    return Number();
  }

  std::optional<EncodableValue> Object(int depth) {
    ++pos_;
    EncodableMap map;
    if (Take('}')) return EncodableValue(std::move(map));
    do {
      Space();
      std::optional<std::string> key = String();
      if (!key || !Take(':')) return std::nullopt;
      std::optional<EncodableValue> value = Value(depth + 1);
      if (!value) return std::nullopt;
      map[EncodableValue(std::move(*key))] = std::move(*value);
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return EncodableValue(std::move(map));
  }

  std::optional<EncodableValue> Array(int depth) {
    ++pos_;
    EncodableList list;
    if (Take(']')) return EncodableValue(std::move(list));
    do {
      std::optional<EncodableValue> value = Value(depth + 1);
      if (!value) return std::nullopt;
      list.push_back(std::move(*value));
    } while (Take(','));
    if (!Take(']')) return std::nullopt;
    return EncodableValue(std::move(list));
  }

  // A string with the JSON escapes; \u escapes written as UTF-8 (surrogate pairs joined).
  std::optional<std::string> String() {
    if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
    ++pos_;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out.push_back(e); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::optional<unsigned> code = Hex4();
          if (!code) return std::nullopt;
          if (*code >= 0xD800 && *code < 0xDC00) {
            if (!Word("\\u")) return std::nullopt;
            std::optional<unsigned> low = Hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (*code >= 0xDC00 && *code < 0xE000) {
            return std::nullopt;
          }
          Utf8(*code, out);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<unsigned> Hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
    if (ec != std::errc() || end != text_.data() + pos_ + 4) return std::nullopt;
    pos_ += 4;
    return value;
  }

  static void Utf8(unsigned code, std::string& out) {
    if (code < 0x80) {
      out.push_back(char(code));
    } else if (code < 0x800) {
      out.push_back(char(0xC0 | (code >> 6)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(char(0xE0 | (code >> 12)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (code >> 18)));
      out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    }
  }

  std::optional<EncodableValue> Number() {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    bool whole = true;
    const auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ > from;
    };
    if (!digits()) return std::nullopt;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      whole = false;
      if (!digits()) return std::nullopt;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      whole = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return std::nullopt;
    }
    const std::string number(text_.substr(start, pos_ - start));
    if (whole) {
      int64_t value = 0;
      const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
      if (ec == std::errc() && end == number.data() + number.size()) return EncodableValue(value);
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (end != number.c_str() + number.size()) return std::nullopt;
    return EncodableValue(value);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<engine::EncodableValue> ParseJsonValue(std::string_view text) { return JsonReader(text).Document(); }

std::optional<DetectionScript> DetectionScript::Parse(std::string_view text, std::string* error) {
  DetectionScript script;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::optional<EncodableValue> value = ParseJsonValue(line);
    auto* map = value ? std::get_if<EncodableMap>(&*value) : nullptr;
    int frames = 1;
    if (map) {
      const auto held = map->find(EncodableValue("frames"));
      if (held != map->end()) {
        const auto* n = std::get_if<int64_t>(&held->second);
        frames = n && *n >= 1 && *n <= 100000 ? int(*n) : 0;
        map->erase(held);
      }
    }
    if (!map || frames == 0) {
      if (error) *error = "line " + std::to_string(lineNumber) + " is no event object";
      return std::nullopt;
    }
    script.events_.emplace_back(EncodableValue(std::move(*map)), frames);
  }
  if (script.events_.empty()) {
    if (error) *error = "no events";
    return std::nullopt;
  }
  return script;
}

std::optional<DetectionScript> DetectionScript::FromEnvironment(const std::function<void(std::string_view)>& log) {
  const char* path = std::getenv(kFaceDetectionScriptVariable);
  if (!path || !*path) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    log(std::string("DetectionScript: cannot read ") + path);
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  std::optional<DetectionScript> script = Parse(text.str(), &error);
  if (!script) {
    log("DetectionScript: " + error);
    return std::nullopt;
  }
  return script;
}

engine::EncodableValue DetectionScript::Next() {
  const auto& [event, frames] = events_[index_];
  EncodableValue out = event;
  if (++sent_ >= frames && index_ + 1 < events_.size()) {
    ++index_;
    sent_ = 0;
  }
  return out;
}

}  // namespace host
