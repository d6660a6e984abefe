#include "host_common/html_clipboard_format.h"

#include <cstdint>

namespace host {

namespace {

constexpr std::string_view kStartComment = "<!--StartFragment-->";
constexpr std::string_view kEndComment = "<!--EndFragment-->";

// A header value of decimal digits only (blanks around allowed) at most limit.
std::optional<size_t> Offset(std::string_view value, size_t limit) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + uint64_t(c - '0');
    if (n > limit) return std::nullopt;
  }
  return size_t(n);
}

}  // namespace

std::optional<std::string_view> HtmlFormatFragment(std::string_view payload) {
  // The header: "Name:value" lines up to the first line that starts the HTML.
  std::optional<size_t> start;
  std::optional<size_t> end;
  bool startSeen = false;
  bool endSeen = false;
  size_t pos = 0;
  while (pos < payload.size() && payload[pos] != '<') {
    size_t eol = payload.find_first_of("\r\n", pos);
    if (eol == std::string_view::npos) eol = payload.size();
    const std::string_view line = payload.substr(pos, eol - pos);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view name = line.substr(0, colon);
      const std::string_view value = line.substr(colon + 1);
      if (name == "StartFragment") {
        startSeen = true;
        start = Offset(value, payload.size());
      } else if (name == "EndFragment") {
        endSeen = true;
        end = Offset(value, payload.size());
      }
    }
    pos = eol;
    while (pos < payload.size() && (payload[pos] == '\r' || payload[pos] == '\n')) ++pos;
  }
  if (startSeen && endSeen && start && end && *start <= *end) return payload.substr(*start, *end - *start);
  const size_t open = payload.find(kStartComment);
  if (open == std::string_view::npos) return std::nullopt;
  const size_t from = open + kStartComment.size();
  const size_t close = payload.find(kEndComment, from);
  if (close == std::string_view::npos) return std::nullopt;
  return payload.substr(from, close - from);
}

}  // namespace host
