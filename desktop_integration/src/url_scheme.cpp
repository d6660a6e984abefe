/*
 * Builds the scheme's marker and open command as plain data and leaves the writing to the caller.
 */
#include "desktop_integration/url_scheme.h"

namespace desktop {

std::vector<RegistryTextEntry> urlSchemeEntries(const std::string& executablePath) {
  const std::string key = std::string("Software\\Classes\\") + kUrlScheme;
  // The quotes keep a path with spaces, and the link in %1, one argument each.
  return {
      {key, "URL Protocol", ""},
      {key + "\\shell\\open\\command", "", "\"" + executablePath + "\" \"%1\""},
  };
}

}  // namespace desktop
