#pragma once
// Generated JSON texts nested to a given depth, for the readers' depth limits.

#include <string>

namespace app::test {

// `depth` arrays, one inside the other, around `inner`.
inline std::string nestedArrays(int depth, const std::string& inner = "1") {
  std::string text(size_t(depth), '[');
  text += inner;
  text.append(size_t(depth), ']');
  return text;
}

// `depth` objects {"a": ...} one inside the other, around `inner`.
inline std::string nestedObjects(int depth, const std::string& inner = "1") {
  std::string text;
  text.reserve(size_t(depth) * 6 + inner.size());
  for (int i = 0; i < depth; ++i) text += R"({"a":)";
  text += inner;
  text.append(size_t(depth), '}');
  return text;
}

// A stored message whose forwarded messages nest `chain` deep.
inline std::string forwardChain(int chain) {
  const std::string head = R"({"id":"m","chatId":"c","sentAt":"2026-01-01T00:00:00Z","forwardedMessage":)";
  std::string text;
  text.reserve(size_t(chain) * (head.size() + 1) + 64);
  for (int i = 0; i < chain; ++i) text += head;
  text += R"({"id":"last","chatId":"","sentAt":"2026-01-01T00:00:00Z"})";
  text.append(size_t(chain), '}');
  return text;
}

}  // namespace app::test
