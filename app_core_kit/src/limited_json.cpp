/*
 * Scans JSON text for its bracket depth without parsing it: with maxDepth 1, "[[1]]" fails at the
 * second bracket.
 */
#include "app_core_kit/limited_json.h"

namespace app {

bool jsonTextDepthWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string and expose brackets inside
      // it.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > maxDepth) return false;
        break;
      case ']':
      case '}': --depth; break;
      default: break;
    }
  }
  return true;
}

}  // namespace app
