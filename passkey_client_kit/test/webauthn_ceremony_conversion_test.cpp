// The kit's requests in the plain ceremony form, a made credential's key read
// from its authenticator data (and refused when malformed), and ceremony
// failures as the failure kinds the sign-in shows.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "webauthn_ceremony_conversion.h"

namespace app {
namespace {

// Copies up to the terminating NUL and leaves the NUL out, so it suits only texts without embedded
// zero bytes.
Bytes bytes(const char* text) { return Bytes(text, text + std::strlen(text)); }

TEST(WebAuthnCeremonyConversion, requestsKeepEveryField) {
  CreationRequest creation;
  creation.challenge = "c";
  creation.rpId = QStringLiteral("pelorin.example");
  creation.rpName = QStringLiteral("Pelorin");
  creation.userId = "fx-zoe";
  creation.userName = QStringLiteral("Zoë");
  creation.userDisplayName = QStringLiteral("Zoë's laptop");
  creation.timeoutMs = 90000;
  creation.residentKey = ResidentKey::required;
  creation.userVerification = UserVerification::discouraged;
  // One credential has a transport hint and one has none, so both the restricted and the
  // unrestricted form are checked below.
  creation.excludeCredentials = {{"k1", {"usb"}}, {"k2", {}}};
  const CreationCeremony made = creationCeremonyOf(creation, R"({"type":"webauthn.create"})");
  EXPECT_EQ(made.rpId, L"pelorin.example");
  EXPECT_EQ(made.rpName, L"Pelorin");
  EXPECT_EQ(made.userId, bytes("fx-zoe"));
  // The letter is one wide character here but two bytes in UTF-8, so a conversion that widened
  // bytes one by one would fail.
  EXPECT_EQ(made.userName, L"Zo\u00eb");
  EXPECT_EQ(made.userDisplayName, L"Zo\u00eb's laptop");
  EXPECT_EQ(made.clientDataJson, R"({"type":"webauthn.create"})");
  // The request carries no algorithm list in this test; the conversion supplies ES256 as the
  // single entry.
  EXPECT_EQ(made.algorithms, std::vector<int32_t>{kCoseEs256});
  EXPECT_EQ(made.timeoutMs, 90000u);
  EXPECT_EQ(made.residentKey, CeremonyResidentKey::required);
  EXPECT_EQ(made.userVerification, CeremonyUserVerification::discouraged);
  ASSERT_EQ(made.excludeCredentials.size(), 2u);
  EXPECT_EQ(made.excludeCredentials[0].transports, kCeremonyTransportUsb);
  EXPECT_EQ(made.excludeCredentials[1].id, bytes("k2"));
  EXPECT_EQ(made.excludeCredentials[1].transports, 0u);
  // The required value was checked above, so the loop covers the other two.
  for (const auto& [given, expected] : {std::pair{ResidentKey::preferred, CeremonyResidentKey::preferred},
                                        std::pair{ResidentKey::discouraged, CeremonyResidentKey::discouraged}}) {
    creation.residentKey = given;
    EXPECT_EQ(creationCeremonyOf(creation, {}).residentKey, expected);
  }

  const struct {
    UserVerification given;
    CeremonyUserVerification expected;
  } verifications[] = {{UserVerification::required, CeremonyUserVerification::required},
                       {UserVerification::preferred, CeremonyUserVerification::preferred},
                       {UserVerification::discouraged, CeremonyUserVerification::discouraged}};
  for (const auto& v : verifications) {
    AssertionRequest request;
    request.rpId = QStringLiteral("pelorin.example");
    request.timeoutMs = 30000;
    request.userVerification = v.given;
    // The ids are one, two and three bytes long, so checking the last one also catches a wrong
    // length or a shifted order.
    request.allowCredentials = {{"a", {}}, {"bc", {}}, {"def", {}}};
    const AssertionCeremony asked = assertionCeremonyOf(request, R"({"type":"webauthn.get"})");
    EXPECT_EQ(asked.userVerification, v.expected);
    EXPECT_EQ(asked.rpId, L"pelorin.example");
    EXPECT_EQ(asked.clientDataJson, R"({"type":"webauthn.get"})");
    EXPECT_EQ(asked.timeoutMs, 30000u);
    ASSERT_EQ(asked.allowCredentials.size(), 3u);
    EXPECT_EQ(asked.allowCredentials[2].id, bytes("def"));
  }
  // An empty list stays empty, which asks for a discoverable credential and does not name one.
  EXPECT_TRUE(assertionCeremonyOf(AssertionRequest{}, "{}").allowCredentials.empty());
}

TEST(WebAuthnCeremonyConversion, transportHintsBecomeTheServiceBitsOrAnyTransport) {
  const struct {
    // Hints match by exact case, so "USB" counts as unknown and gives 0.
    QStringList hints;
    uint32_t expected;
  } cases[] = {
      {{}, 0},
      {{"usb"}, kCeremonyTransportUsb},
      {{"nfc", "ble"}, kCeremonyTransportNfc | kCeremonyTransportBle},
      {{"internal", "usb"}, kCeremonyTransportInternal | kCeremonyTransportUsb},
      // A phone, a smart card or an unknown hint has no bit: restricting to
      // the others would hide the credential, so any transport.
      {{"internal", "hybrid"}, 0},
      {{"usb", "smart-card"}, 0},
      {{"USB"}, 0},
  };
  for (const auto& c : cases) {
    AssertionRequest request;
    // The same descriptors go through both conversions, so assertions and creations have to follow
    // one transport rule.
    request.allowCredentials = {{"id", c.hints}};
    EXPECT_EQ(assertionCeremonyOf(request, {}).allowCredentials.at(0).transports, c.expected) << c.hints.join(',').toStdString();
    CreationRequest creation;
    creation.excludeCredentials = request.allowCredentials;
    EXPECT_EQ(creationCeremonyOf(creation, {}).excludeCredentials.at(0).transports, c.expected);
  }
}

// A COSE EC2 key as an authenticator encodes it, with fields to spoil.
struct CoseKey {
  // The values are single CBOR bytes: key type 2 is EC2 and curve 1 is P-256. A negative integer n
  // is stored as 0x20 plus (-1 - n), so -7 becomes 0x20 + 6 = 0x26, and the 0x27 used by a spoiled
  // case is -8.
  char kty = 0x02, alg = 0x26 /* -7 */, crv = 0x01;
  QByteArray x, y;

  QByteArray encoded() const {
    // 0xa5 opens a map of five pairs. The labels follow in the order 1, 3, -1, -2, -3, written as
    // 01, 03, 20, 21 and 22.
    QByteArray out = QByteArray::fromHex("a5");
    out += QByteArray("\x01", 1) + kty + QByteArray("\x03", 1) + alg + QByteArray("\x20", 1) + crv;
    // 0x40 | 0x18 is 0x58, a byte string whose length follows in one byte, so 32 bytes start with
    // 58 20. The length comes from the actual size: a shortened coordinate stays well-formed CBOR
    // and only its size is wrong.
    out += QByteArray::fromHex("21") + char(0x40 | 0x18) + char(x.size()) + x;
    out += QByteArray::fromHex("22") + char(0x40 | 0x18) + char(y.size()) + y;
    return out;
  }
};

// The fixed part is 32 + 1 + 4 + 16 bytes, so the id's length sits at offsets 53 and 54, the id
// starts at 55 and the key follows it directly. Flags 0x45 mean user present (0x01), user verified
// (0x04) and attested credential data included (0x40).
QByteArray authenticatorData(const QByteArray& credentialId, const QByteArray& key, char flags = 0x45) {
  QByteArray out(32, '\x11');  // rpIdHash
  out += flags;
  // The signature counter, big-endian, with the value 1.
  out += QByteArray::fromHex("00000001");
  out += QByteArray(16, '\0');  // AAGUID
  // The length is two bytes, big-endian: 300 becomes 01 2c.
  out += char(credentialId.size() >> 8);
  out += char(credentialId.size() & 0xff);
  return out + credentialId + key;
}

class MadeCredentialKey : public ::testing::Test {
 protected:
  MadeCredentialKey() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    unsigned char* der = nullptr;
    // With a null output pointer, i2d_PUBKEY allocates the buffer itself, so it has to be released
    // with OPENSSL_free once copied.
    const int length = i2d_PUBKEY(key, &der);
    spki = QByteArray(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    // The DER form of an uncompressed P-256 key ends in the point, 32 bytes of x and then 32 of y,
    // so the coordinates can be cut from the end.
    cose.x = spki.right(64).left(32);
    cose.y = spki.right(32);
  }
  QByteArray spki;
  CoseKey cose;
};

TEST_F(MadeCredentialKey, theKeyInTheAuthenticatorDataBecomesTheServersSpki) {
  const QByteArray data = authenticatorData("cred-7", cose.encoded());
  MadeCredential made{bytes("cred-7"), Bytes(data.cbegin(), data.cend()), bytes("attestation"), "{}"};
  const Attestation attestation = attestationOf(made);
  EXPECT_EQ(attestation.credentialId, "cred-7");
  EXPECT_EQ(attestation.authenticatorData, data);
  // The key must equal OpenSSL's own encoding byte for byte, not merely describe the same point.
  EXPECT_EQ(attestation.publicKeySpki, spki);
  EXPECT_EQ(attestation.algorithm, kCoseEs256);

  // Extensions after the key are allowed; the credential id's length is read as given.
  EXPECT_EQ(es256PointOfAuthenticatorData(authenticatorData(QByteArray(300, 'i'), cose.encoded() + "\xa0", char(0xc5))),
            cose.x + cose.y);
}

TEST_F(MadeCredentialKey, malformedOrOtherKeysAreRefused) {
  // Each change is applied to a fresh copy of the key, so a case differs from the good data in a
  // single field.
  auto spoiled = [&](auto change) {
    CoseKey key = cose;
    change(key);
    return authenticatorData("id", key.encoded());
  };
  const QByteArray good = authenticatorData("id", cose.encoded());
  QByteArray longId = good;
  // Offset 54 is the low byte of the length, so the id claims 127 bytes while only 79 follow: 2 of
  // id and 77 of key.
  longId[54] = char(0x7f);  // the id's length runs past the data
  const struct {
    const char* what;
    QByteArray data;
  } cases[] = {
      {"no attested credential data", authenticatorData("id", cose.encoded(), 0x05)},
      {"header only", good.left(37)},
      {"no key", authenticatorData("id", QByteArray())},
      {"key cut short", good.left(good.size() - 5)},
      {"id longer than the data", longId},
      {"RSA key type", spoiled([](CoseKey& k) { k.kty = 0x03; })},
      {"EdDSA algorithm", spoiled([](CoseKey& k) { k.alg = 0x27; })},
      {"P-384 curve", spoiled([](CoseKey& k) { k.crv = 0x02; })},
      {"short x", spoiled([](CoseKey& k) { k.x.chop(1); })},
      {"indefinite map", authenticatorData("id", QByteArray::fromHex("bf") + cose.encoded().mid(1))},
      {"not a map", authenticatorData("id", QByteArray::fromHex("80"))},
  };
  for (const auto& c : cases) {
    // The reader reports a malformed key by an empty result, whereas attestationOf() below turns
    // the same data into an exception.
    EXPECT_FALSE(es256PointOfAuthenticatorData(c.data)) << c.what;
    const MadeCredential made{bytes("id"), Bytes(c.data.cbegin(), c.data.cend()), {}, "{}"};
    try {
      attestationOf(made);
      // Reached only if nothing was thrown. ADD_FAILURE records the failure and lets the remaining
      // cases run.
      ADD_FAILURE() << c.what << " was read";
    } catch (const PlatformPasskeyException& e) {
      EXPECT_EQ(passkeyFailureOf(e.error), PasskeyFailure::failed) << c.what;
    }
  }
}

TEST(WebAuthnCeremonyConversion, assertionsAndFailures) {
  // The final "{}" is the client data, which has no counterpart among the fields checked on the
  // Assertion.
  const Assertion assertion = assertionOf({bytes("id"), bytes("data"), bytes("sig"), bytes("user"), "{}"});
  EXPECT_EQ(assertion.credentialId, "id");
  EXPECT_EQ(assertion.authenticatorData, "data");
  EXPECT_EQ(assertion.signature, "sig");
  EXPECT_EQ(assertion.userHandle, "user");

  const struct {
    // Six ceremony failures become four shown kinds: a timeout reads as cancelled and an already
    // registered authenticator as plain failed.
    CeremonyFailure given;
    PasskeyFailure shown;
  } cases[] = {
      {CeremonyFailure::unavailable, PasskeyFailure::notSupported},
      {CeremonyFailure::cancelled, PasskeyFailure::cancelled},
      {CeremonyFailure::timedOut, PasskeyFailure::cancelled},
      {CeremonyFailure::alreadyRegistered, PasskeyFailure::failed},
      {CeremonyFailure::noCredential, PasskeyFailure::noCredential},
      {CeremonyFailure::failed, PasskeyFailure::failed},
  };
  for (const auto& c : cases) {
    // The mapping runs in two steps, first to a platform error and then to the shown kind. The
    // message has to come through unchanged, because the shown kind no longer tells a timeout from
    // a cancel.
    const PlatformPasskeyError error = platformErrorOf(CeremonyError(c.given, "Call: NotAllowedError (0x80090036)"));
    EXPECT_EQ(passkeyFailureOf(error), c.shown) << int(c.given);
    EXPECT_EQ(error.message, QStringLiteral("Call: NotAllowedError (0x80090036)"));
  }
}

}  // namespace
}  // namespace app
