#include <gtest/gtest.h>

#include <stdexcept>

#include "server_settings.h"

namespace app {
namespace {

// The API host is joined into every URL as it stands, so anything but a host
// and a port could move the connection elsewhere ("a@b" connects to b).
TEST(ServerSettings, ApiHostIsAHostWithAnOptionalPort) {
  for (const char* host : {"localhost", "localhost:8443", "api.pelorin.example", "10.0.0.7:443", "[::1]:8443",
                           "[2001:db8::1]", "a-b.example:1", "h:65535"}) {
    EXPECT_TRUE(ServerSettings::isValidApiHost(QString::fromLatin1(host))) << host;
  }
  for (const char* host : {"good.example@evil.example", "user:pw@evil.example", "evil.example/path", "evil.example?x",
                           "evil.example#x", "h:0", "h:65536", "h:", ":8443", "-h.example", "h..example", "[::g]",
                           "[evil.example]", "h:80:81", "h example", "h\\.example", "https://h"}) {
    EXPECT_FALSE(ServerSettings::isValidApiHost(QString::fromLatin1(host))) << host;
  }
}

TEST(ServerSettings, MalformedApiHostFromTheEnvironmentIsRefused) {
  qputenv("PELORIN_API_HOST", "good.example@evil.example");
  try {
    ServerSettings::fromEnvironment();
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("PELORIN_API_HOST"), std::string::npos) << e.what();
  }
  qputenv("PELORIN_API_HOST", "api.example:9443");
  EXPECT_EQ(ServerSettings::fromEnvironment().endpointUrl(u"/VcAppApi.asmx"), "https://api.example:9443/VcAppApi.asmx");
  qunsetenv("PELORIN_API_HOST");
  EXPECT_EQ(ServerSettings::fromEnvironment().apiHost, "localhost:8443");
}

}  // namespace
}  // namespace app
