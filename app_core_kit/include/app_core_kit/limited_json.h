#pragma once
// The one reader of JSON that comes from outside the program: frames of the
// socket and the hub, push payloads (also the JSON texts inside them), replies
// of other hosts. The JSON library parses without recursion, but its copies,
// comparisons and writer recurse, so a value nested deeper than the limit is
// refused before it is parsed: a few kilobytes of brackets could otherwise
// overflow the stack wherever the value is copied or written to a log line.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace app {

// No message, payload or reply of the server nests anywhere near this deep.
inline constexpr int kMaxOutsideJsonDepth = 64;

enum class JsonRefusal { syntax, tooDeep };

// Whether a JSON text nests arrays and objects no deeper than maxDepth,
// counted without parsing (exact for valid JSON; anything else fails to parse).
bool jsonTextDepthWithin(std::string_view text, int maxDepth);

// The value of a JSON text nested no deeper than maxDepth; nothing for text
// that is no JSON (invalid UTF-8 included) or nests deeper, with the reason
// in *why when given. J is nlohmann::json or nlohmann::ordered_json.
template <typename J = nlohmann::json>
std::optional<J> parseLimitedJson(std::string_view text, JsonRefusal* why = nullptr, int maxDepth = kMaxOutsideJsonDepth) {
  if (!jsonTextDepthWithin(text, maxDepth)) {
    if (why) *why = JsonRefusal::tooDeep;
    return std::nullopt;
  }
  J value = J::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    if (why) *why = JsonRefusal::syntax;
    return std::nullopt;
  }
  return value;
}

}  // namespace app
