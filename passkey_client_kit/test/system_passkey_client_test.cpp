// SystemPasskeyClient over the software authenticator: the responses verify
// as a server verifies them (client data with the origin, the signature over
// authenticator data and client-data hash), and every failure arrives as a
// PasskeyClientException of the kind the platform error maps to.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "passkey_client_kit/system_passkey_client.h"
#include "passkey_client_kit/testing/soft_authenticator.h"
#include "passkey_client_kit/testing/ceremony_failure.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using test::ceremonyFailure;
using testing_support::runTask;

// The user id is the unpadded base64url text of "fx-alice", which the first test expects back as
// the user handle of the assertion. There is no displayName here, and the name "alice" gives way
// to the label passed to create().
const char* kCreation =
    R"({"challenge":"AQID","rp":{"id":"pelorin.example","name":"Pelorin"},"user":{"id":"ZngtYWxpY2U","name":"alice"},)"
    R"("pubKeyCredParams":[{"type":"public-key","alg":-7}],"authenticatorSelection":{"residentKey":"required"}})";
// The empty allow list names no credential, so an assertion depends on the discoverable one that
// kCreation asks for. The challenge decodes to 04 05 06 and differs from the 01 02 03 of
// kCreation, so a response echoing the wrong ceremony's challenge would show.
const char* kRequest = R"({"challenge":"BAUG","rpId":"pelorin.example","allowCredentials":[]})";

// The member has to be present and valid base64url, because the decoded optional is dereferenced
// without a check.
QByteArray member(const nlohmann::json& response, const char* name) {
  return *fromBase64Url(QString::fromStdString(response["response"][name].get<std::string>()));
}

// Takes the signed bytes unhashed: EVP_DigestVerify applies SHA-256 itself before checking the
// DER-encoded signature against the key.
bool verifies(const QByteArray& spki, const QByteArray& signedData, const QByteArray& signature) {
  // d2i_PUBKEY advances the pointer it is given, so it gets a local one.
  const auto* der = reinterpret_cast<const unsigned char*>(spki.constData());
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &der, long(spki.size()));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // A key that does not parse ends the chain here and gives false. EVP_DigestVerify returns 0 for
  // a mismatch and may return a negative value for other errors, so only a result of exactly 1
  // counts as verified.
  const bool ok = key && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                  EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                                   size_t(signature.size()), reinterpret_cast<const unsigned char*>(signedData.constData()),
                                   size_t(signedData.size())) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

class SystemPasskeyClientTest : public ::testing::Test {
 protected:
  // Declared before the client because members are initialised in that order and the client is
  // built from it. The fixture keeps its own reference to inspect what arrived and to inject
  // failures.
  std::shared_ptr<SoftAuthenticator> device = std::make_shared<SoftAuthenticator>();
  SystemPasskeyClient client{QStringLiteral("pelorin.example"), device};
};

TEST_F(SystemPasskeyClientTest, createThenGetGiveResponsesThatVerify) {
  EXPECT_TRUE(runTask(client.isSupported()));
  EXPECT_EQ(runTask(client.origin()), "https://pelorin.example");

  const nlohmann::json created = nlohmann::json::parse(runTask(client.create(kCreation, "Alice's laptop")).toStdString());
  EXPECT_EQ(device->lastCreation->userName, "Alice's laptop");
  EXPECT_EQ(device->lastCreation->userDisplayName, "Alice's laptop");
  EXPECT_EQ(created["id"], toBase64Url(device->credentialId()).toStdString());
  // Both sides are parsed, so member order and spacing do not affect this comparison.
  EXPECT_EQ(nlohmann::json::parse(member(created, "clientDataJSON").toStdString()),
            nlohmann::json::parse(R"({"type":"webauthn.create","challenge":"AQID","origin":"https://pelorin.example","crossOrigin":false})"));
  // The key handed out at registration is kept, as it must verify the signature that the later
  // assertion makes.
  const QByteArray spki = member(created, "publicKey");

  const nlohmann::json got = nlohmann::json::parse(runTask(client.get(kRequest)).toStdString());
  // The client data is kept as the exact bytes returned: the signature covers their hash, so a
  // parsed and rewritten copy could fail to verify.
  const QByteArray clientData = member(got, "clientDataJSON");
  EXPECT_EQ(nlohmann::json::parse(clientData.toStdString())["type"], "webauthn.get");
  EXPECT_EQ(nlohmann::json::parse(clientData.toStdString())["challenge"], "BAUG");
  EXPECT_TRUE(verifies(spki, member(got, "authenticatorData") + clientDataHash(clientData), member(got, "signature")));
  EXPECT_EQ(member(got, "userHandle"), QByteArray("fx-alice"));
}

TEST_F(SystemPasskeyClientTest, failuresArriveAsTheirKinds) {
  using K = PlatformPasskeyError::Kind;
  struct Case {
    const char* options;
    // Without a value, nothing is injected and the options text alone has to cause the failure.
    std::optional<K> platform;
    PasskeyFailure expected;
  };
  const Case cases[] = {
      {R"({"challenge":"BAUG","rpId":"evil.example"})", std::nullopt, PasskeyFailure::failed},
      {R"({"rpId":"pelorin.example"})", std::nullopt, PasskeyFailure::failed},
      {R"({"challenge":"BA=G"})", std::nullopt, PasskeyFailure::failed},
      {"{", std::nullopt, PasskeyFailure::failed},
      {kRequest, K::cancelled, PasskeyFailure::cancelled},
      {kRequest, K::noCreateOption, PasskeyFailure::noProvider},
      {kRequest, K::noCredentials, PasskeyFailure::noCredential},
      {kRequest, K::deviceNotSupported, PasskeyFailure::notSupported},
      {kRequest, K::other, PasskeyFailure::failed},
  };
  for (const Case& c : cases) {
    // Set just before its ceremony. The check after the loop expects noCredential, not the failed
    // of the last row, so it also shows that an injected failure does not linger.
    if (c.platform) device->failNext = PlatformPasskeyError{*c.platform, {}, QStringLiteral("device says no")};
    EXPECT_EQ(ceremonyFailure(client.get(QString::fromUtf8(c.options))), c.expected) << c.options;
  }
  // A credential the allow list does not name; a creation options text that
  // is not JSON.
  EXPECT_EQ(ceremonyFailure(client.get(R"({"challenge":"BAUG","allowCredentials":[{"type":"public-key","id":"AQ"}]})")),
            PasskeyFailure::noCredential);
  EXPECT_EQ(ceremonyFailure(client.create("nope", "L")), PasskeyFailure::failed);
}

class UnavailableAuthenticator : public SoftAuthenticator {
 public:
  QCoro::Task<bool> isAvailable() override {
    // The co_return below makes this function a coroutine, so the exception is held in the task
    // and surfaces when it is awaited. Without it, the throw would leave the call itself.
    throw PlatformPasskeyException({PlatformPasskeyError::Kind::unsupported, {}, QStringLiteral("no service")});
    co_return true;
  }
};

TEST_F(SystemPasskeyClientTest, supportFollowsThePlatformAndCancelReachesTheAuthenticator) {
  SystemPasskeyClient failing(QStringLiteral("pelorin.example"), std::make_shared<UnavailableAuthenticator>());
  EXPECT_FALSE(runTask(failing.isSupported()));
  // A null authenticator is accepted: support reads as false and a ceremony fails as notSupported.
  SystemPasskeyClient none(QStringLiteral("pelorin.example"), nullptr);
  EXPECT_FALSE(runTask(none.isSupported()));
  EXPECT_EQ(ceremonyFailure(none.get(kRequest)), PasskeyFailure::notSupported);
  // No ceremony is running, yet the cancel is still forwarded to the device.
  client.cancel();
  EXPECT_EQ(device->cancels, 1);
}

}  // namespace
}  // namespace app
