// The libfido2 authenticator without a security key: no device plugged in
// is the "no provider" failure, and the tables of libfido2 results
// and of the CBOR byte string around an assertion's authenticator data.
#include <gtest/gtest.h>

#include <fido.h>

#include "linux/fido_authenticator.h"
#include "passkey_client_kit/system_passkey_client.h"
#include "passkey_client_kit/testing/ceremony_failure.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using test::ceremonyFailure;
using testing_support::runTask;

bool securityKeyPluggedIn() {
  fido_init(0);
  fido_dev_info_t* list = fido_dev_info_new(16);
  size_t found = 0;
  fido_dev_info_manifest(list, 16, &found);
  fido_dev_info_free(&list, 16);
  return found > 0;
}

TEST(FidoAuthenticator, noSecurityKeyIsNoProvider) {
  if (securityKeyPluggedIn()) GTEST_SKIP() << "a security key is plugged in";
  SystemPasskeyClient client(QStringLiteral("pelorin.example"), makePlatformPasskeyAuthenticator());
  EXPECT_TRUE(runTask(client.isSupported()));
  EXPECT_EQ(ceremonyFailure(client.get(R"({"challenge":"BAUG","rpId":"pelorin.example"})")), PasskeyFailure::noProvider);
  EXPECT_EQ(ceremonyFailure(client.create(
                R"({"challenge":"AQID","rp":{"id":"pelorin.example"},"user":{"id":"AQ"},"pubKeyCredParams":[{"type":"public-key","alg":-7}]})",
                "L")),
            PasskeyFailure::noProvider);
  client.cancel();  // nothing runs: nothing happens
}

TEST(FidoAuthenticator, resultCodesAndAuthenticatorDataWrapping) {
  using K = PlatformPasskeyError::Kind;
  const std::pair<int, K> codes[] = {
      {FIDO_ERR_KEEPALIVE_CANCEL, K::cancelled},        {FIDO_ERR_OPERATION_DENIED, K::cancelled},
      {FIDO_ERR_ACTION_TIMEOUT, K::cancelled},          {FIDO_ERR_NO_CREDENTIALS, K::noCredentials},
      {FIDO_ERR_UNSUPPORTED_OPTION, K::deviceNotSupported}, {FIDO_ERR_UNSUPPORTED_ALGORITHM, K::deviceNotSupported},
      {FIDO_ERR_PIN_REQUIRED, K::other},                {FIDO_ERR_TX, K::other},
  };
  for (const auto& [code, kind] : codes) EXPECT_EQ(fidoPlatformError(code).kind, kind) << code;

  const QByteArray data(37, 'd');
  const std::pair<QByteArray, std::optional<QByteArray>> items[] = {
      {QByteArray("\x58\x25") + data, data},
      {QByteArray("\x59\x00\x25", 3) + data, data},
      {QByteArray("\x43xyz"), QByteArray("xyz")},
      {QByteArray("\x58\x26") + data, std::nullopt},  // one byte short
      {QByteArray("\x58\x24") + data, std::nullopt},  // one byte over
      {QByteArray("\x78\x25") + data, std::nullopt},  // a text string
      {QByteArray("\x5f") + data, std::nullopt},      // indefinite length
      {QByteArray("\x5b\x00\x00"), std::nullopt},     // its length cut off
      {QByteArray(), std::nullopt},
  };
  for (const auto& [item, content] : items) EXPECT_EQ(cborByteStringContent(item), content) << item.toHex().constData();
}

}  // namespace
}  // namespace app
