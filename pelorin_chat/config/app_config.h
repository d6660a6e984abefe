#pragma once
// Build facts of the application.

namespace app {

// With it false the installation facts report the build type "RELEASE".
inline constexpr bool isDeveloperVersion = false;

}  // namespace app

#ifndef PELORIN_APP_VERSION
#define PELORIN_APP_VERSION "0.0.0"
#endif
#ifndef PELORIN_APP_BUILD
#define PELORIN_APP_BUILD "0"
#endif
