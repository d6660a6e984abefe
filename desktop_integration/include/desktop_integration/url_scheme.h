#pragma once
// The registry entries that make "pelorin:" links start or reach the running
// executable, under the current user's "Software\Classes". Qt-free.

#include <string>
#include <vector>

namespace desktop {

inline constexpr char kUrlScheme[] = "pelorin";

struct RegistryTextEntry {
  std::string key;        // below HKEY_CURRENT_USER
  std::string valueName;  // empty: the key's default value
  std::string data;
};

std::vector<RegistryTextEntry> urlSchemeEntries(const std::string& executablePath);

}  // namespace desktop
