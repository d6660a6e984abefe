#pragma once
// The keys of a JSON object in the order a writer put them.

#include <string>
#include <vector>

#include "models/json_io.h"

namespace app::test {

inline std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

}  // namespace app::test
