/*
 * Turns Qt texts and record values into JSON and checks parsed values before readers use them.
 * JsonBuilder grows a value tree through a stack of open containers, while JsonTextWriter appends
 * text directly and tracks commas with one flag per open container. Both rely on balanced begin
 * and end calls, and on a key before each value inside an object. The string paths share one UTF-8
 * encoder, so both forms treat surrogates alike.
 */
#include "models/json_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace app {

QString toQString(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

namespace {

// Writes one non-ASCII code point starting at *p (a surrogate pair is taken
// whole, a lone surrogate becomes U+FFFD) and advances p.
char* writeUtf8(char* w, const char16_t*& p, const char16_t* end) {
  char32_t c = *p++;
  if (c >= 0xD800 && c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF) {
    // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
  } else if (c >= 0xD800 && c <= 0xDFFF) {
    c = 0xFFFD;
  }
  // Each branch writes the lead byte and any middle bytes; the final continuation byte is common
  // to all and follows the branches. Callers handle ASCII themselves, since a value below 0x80
  // would get an overlong two-byte form here. U+00E9 becomes C3 A9.
  if (c < 0x800) {
    *w++ = char(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    *w++ = char(0xE0 | (c >> 12));
    *w++ = char(0x80 | ((c >> 6) & 0x3F));
  } else {
    *w++ = char(0xF0 | (c >> 18));
    *w++ = char(0x80 | ((c >> 12) & 0x3F));
    *w++ = char(0x80 | ((c >> 6) & 0x3F));
  }
  *w++ = char(0x80 | (c & 0x3F));
  return w;
}

}  // namespace

std::string toUtf8(const QString& text) {
  // Three bytes per code unit is the upper bound: a surrogate pair takes two units but only four
  // bytes. The writes below are unchecked and depend on this room.
  std::string out(size_t(text.size()) * 3, '\0');
  char* w = out.data();
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const char16_t* end = p + text.size();
  while (p != end) {
    if (*p < 0x80) *w++ = char(*p++);
    else w = writeUtf8(w, p, end);
  }
  out.resize(size_t(w - out.data()));
  return out;
}

bool jsonDepthWithin(const Json& value, int maxDepth) {
  // The explicit stack replaces recursion, so deep input cannot exhaust the call stack. The
  // outermost container counts as depth 1: [[1]] passes with a limit of 2 and fails with 1, and a
  // bare scalar passes either way.
  std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [json, depth] = pending.back();
    pending.pop_back();
    if (!json->is_structured()) continue;
    if (depth > maxDepth) return false;
    for (const Json& child : *json) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return true;
}

std::optional<qint64> truncatedInteger(double number) {
  const double whole = std::trunc(number);
  // -2^63 and 2^63 are exact doubles; NaN fails both comparisons.
  if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return std::nullopt;
  return qint64(whole);
}

void failRead(std::string_view where, std::string_view key, std::string_view problem) {
  // The three-argument arg() substitutes in one pass, so a "%1" inside a key or problem text is
  // not expanded again.
  throw JsonReadError(QStringLiteral("%1: \"%2\" %3")
                          .arg(QString::fromUtf8(where.data(), qsizetype(where.size())),
                               QString::fromUtf8(key.data(), qsizetype(key.size())),
                               QString::fromUtf8(problem.data(), qsizetype(problem.size()))));
}

Json* JsonBuilder::place(Json json) {
  if (_stack.empty()) {
    _root = std::move(json);
    return &_root;
  }
  // Pointers on the stack stay valid because a parent gains no further member while its child is
  // open; growing the parent earlier could move the child.
  Json& top = *_stack.back();
  if (top.is_array()) {
    top.push_back(std::move(json));
    return &top.back();
  }
  // A key given twice in one object keeps its first position and takes the later value.
  Json& slot = top[_key];
  slot = std::move(json);
  return &slot;
}

namespace {

void appendEscaped(std::string& out, char32_t c) {
  switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\b': out.append("\\b"); return;
    case '\f': out.append("\\f"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default: {
      static const char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

void appendUtf8Escaped(std::string& out, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get escaped as
    // control characters.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the pending plain run in one go. For a"b, the quote at index 1 flushes "a", the
    // escape follows, and run = 2 leaves "b" for the final append.
    out.append(text.data() + run, i - run);
    appendEscaped(out, c);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

void appendJsonString(std::string& out, const QString& text) {
  // Worst case 6 bytes per code unit (\u00XX); written through a pointer
  // into room made once, then trimmed.
  const size_t start = out.size();
  out.resize(start + size_t(text.size()) * 6 + 2);
  char* w = out.data() + start;
  *w++ = '"';
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const char16_t* end = p + text.size();
  static const char kHex[] = "0123456789abcdef";
  while (p != end) {
#if defined(__SSE2__)
    // Eight code units at a time while they are plain ASCII (no control
    // character, quote or backslash): narrowed and stored at once. The room
    // made above holds the eight bytes.
    if (end - p >= 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // The comparisons are signed: units from 0x8000 up look negative and are caught by the "less
      // than 0x20" test, the other non-ASCII ones by the "greater than 0x7F" test.
      const __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)),
                                    _mm_cmpgt_epi16(units, _mm_set1_epi16(0x7F))),
                       _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')),
                                    _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))));
      // Two mask bits stand for each unit, hence the halving below: a quote in the fourth unit
      // sets bits 6 and 7, and 6 / 2 = 3 plain units are kept. The bytes stored beyond them are
      // overwritten by later writes or trimmed.
      const int mask = _mm_movemask_epi8(special);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(units, units));
      // The plain units before the first special one are kept.
      const int plain = mask == 0 ? 8 : __builtin_ctz(unsigned(mask)) / 2;
      p += plain;
      w += plain;
      if (plain == 8) continue;
    }
#endif
    char32_t c = *p++;
    if (c < 0x80) {
      if (c >= 0x20 && c != '"' && c != '\\') {
        *w++ = char(c);
        continue;
      }
      *w++ = '\\';
      switch (c) {
        case '"': *w++ = '"'; break;
        case '\\': *w++ = '\\'; break;
        case '\b': *w++ = 'b'; break;
        case '\f': *w++ = 'f'; break;
        case '\n': *w++ = 'n'; break;
        case '\r': *w++ = 'r'; break;
        case '\t': *w++ = 't'; break;
        default:
          *w++ = 'u';
          *w++ = '0';
          *w++ = '0';
          *w++ = kHex[(c >> 4) & 0xF];
          *w++ = kHex[c & 0xF];
      }
      continue;
    }
    // writeUtf8 reads the unit itself, so the cursor steps back first.
    --p;
    w = writeUtf8(w, p, end);
  }
  *w++ = '"';
  out.resize(size_t(w - out.data()));
}

void JsonTextWriter::open(char bracket) {
  // Must run before the new flag is pushed, since the comma belongs to the enclosing container.
  separate();
  _out.push_back(bracket);
  _first.push_back(true);
  _openedObject.push_back(bracket == '{');
}

void JsonTextWriter::end() {
  // The bracket that closes is known from what was opened: objects have keys.
  _out.push_back(_openedObject.back() ? '}' : ']');
  _openedObject.pop_back();
  _first.pop_back();
}

void JsonTextWriter::separate() {
  // The value after a key needs no comma, as key() already placed one if needed. In {"a":1,"b":2}
  // the comma is written by key("b"), and the 2 only clears the flag.
  if (_afterKey) {
    _afterKey = false;
    return;
  }
  if (_first.empty()) return;
  if (!_first.back()) _out.push_back(',');
  _first.back() = false;
}

void JsonTextWriter::key(std::string_view name) {
  separate();
  _out.push_back('"');
  // Keys are the records' own names; only unusual ones need escaping.
  if (std::none_of(name.begin(), name.end(), [](char c) { return c == '"' || c == '\\'; })) _out.append(name);
  else appendUtf8Escaped(_out, name);
  _out.append("\":");
  _afterKey = true;
}

void JsonTextWriter::value(const QString& text) {
  separate();
  appendJsonString(_out, text);
}

void JsonTextWriter::value(std::string_view text) {
  separate();
  _out.push_back('"');
  appendUtf8Escaped(_out, text);
  _out.push_back('"');
}

void JsonTextWriter::value(qint64 number) {
  separate();
  // The longest qint64, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  _out.append(buffer, result.ptr);
}

void JsonTextWriter::value(double number) {
  separate();
  // Going through the library keeps numbers spelled as in the object form; NaN and infinities come
  // out as null.
  _out.append(Json(number).dump());
}

void JsonTextWriter::value(const DateTime& time) {
  separate();
  _out.push_back('"');
  // Appended without escaping, because the date form holds only digits, "-", ":", ".", "T" and
  // "Z".
  time.appendIso8601(_out);
  _out.push_back('"');
}

void JsonTextWriter::raw(const Json& json) {
  separate();
  // Indent -1 gives compact text, and the replace handler turns invalid UTF-8 into U+FFFD where
  // the default would throw.
  _out.append(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace app
