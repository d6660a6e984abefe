// The WebAuthn JSON forms as tables: strict base64url, the server's request
// and creation options (what is read, what is refused), the client data, and
// the responses with the parts the server checks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_core_kit/limited_json.h"
#include "passkey_client_kit/webauthn_json.h"

namespace app {
namespace {

// The relying party that the parsers are told to expect. Options may leave it out, but may not
// name another one.
const QString kRp = QStringLiteral("pelorin.example");

nlohmann::json jsonOf(const QString& text) { return nlohmann::json::parse(text.toStdString()); }

TEST(Base64Url, strictInBothDirections) {
  struct Case {
    const char* text;
    // No value means the text is refused. The empty text is valid and gives empty bytes, so a
    // caller that needs content has to check for that itself, as the empty-challenge case below
    // shows.
    std::optional<QByteArray> bytes;
  };
  // In "_-8" the characters stand for 63, 62 and 60, that is 111111 111110 111100, which gives ff
  // ef and two unused zero bits. "AR" is 000000 010001: its first eight bits are 01, but the four
  // left over are 0001 and not zero, so it is refused.
  const Case cases[] = {
      {"", QByteArray()},
      {"AQ", QByteArray("\x01", 1)},
      {"_-8", QByteArray("\xff\xef", 2)},
      {"AQID", QByteArray("\x01\x02\x03", 3)},
      {"AQ==", std::nullopt},   // padding
      {"A+8", std::nullopt},    // the other alphabet
      {"A/8", std::nullopt},
      {"AQI D", std::nullopt},  // space
      {"A", std::nullopt},      // no encoding is 1 character long
      {"AR", std::nullopt},     // unused bits set: not the canonical text of 0x01
      {"é", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromBase64Url(QString::fromUtf8(c.text)), c.bytes) << c.text;
    // Every accepted text must also be the one the encoder writes, so each byte string has a
    // single valid spelling.
    if (c.bytes) {
      EXPECT_EQ(toBase64Url(*c.bytes), QString::fromUtf8(c.text));
    }
  }
}

TEST(AssertionOptions, readAndRefused) {
  // The relying party matches regardless of case and is returned in the expected spelling. A
  // descriptor of another type is skipped before its id is decoded, since "!" would otherwise be
  // refused. Transports that are not a list, as in the last entry, count as none.
  const AssertionRequest full = parseAssertionRequest(
      R"({"challenge":"AQID","rpId":"Pelorin.Example","timeout":30000,"userVerification":"required",)"
      R"("allowCredentials":[{"type":"public-key","id":"BAU","transports":["usb","hybrid",7]},{"type":"other","id":"!"},)"
      R"({"type":"public-key","id":"Bg","transports":"usb"}]})",
      kRp);
  EXPECT_EQ(full.challenge, QByteArray("\x01\x02\x03"));
  EXPECT_EQ(full.rpId, kRp);
  EXPECT_EQ(full.timeoutMs, 30000);
  EXPECT_EQ(full.userVerification, UserVerification::required);
  // The transport hints as given; ones that are not texts are left out.
  EXPECT_EQ(full.allowCredentials, (QList<CredentialDescriptor>{{QByteArray("\x04\x05"), {"usb", "hybrid"}},
                                                                {QByteArray("\x06"), {}}}));

  // Absent members take their defaults; odd values are clamped or ignored.
  const AssertionRequest bare = parseAssertionRequest(R"({"challenge":"AQID","timeout":5,"userVerification":"x"})", kRp);
  EXPECT_EQ(bare.rpId, kRp);
  // A timeout of 5 ms is raised to the lower bound of 10 seconds.
  EXPECT_EQ(bare.timeoutMs, 10000);
  EXPECT_EQ(bare.userVerification, UserVerification::preferred);
  EXPECT_TRUE(bare.allowCredentials.isEmpty());
  // 1e12 does not fit a 32-bit integer, so it has to be limited to 600000 before any narrowing.
  EXPECT_EQ(parseAssertionRequest(R"({"challenge":"AQID","timeout":1e12})", kRp).timeoutMs, 600000);

  // The relying party needs an exact match apart from case: the parent domain "example" is
  // refused, and so is an explicit null, although an absent member is allowed. One bad public-key
  // descriptor refuses the whole request, because dropping it would silently change which
  // credentials are allowed.
  const char* refused[] = {
      "",
      "not json",
      "[]",
      R"({"rpId":"pelorin.example"})",                        // no challenge
      R"({"challenge":""})",                                  // empty challenge
      R"({"challenge":7})",
      R"({"challenge":"AQ=="})",                              // padded
      R"({"challenge":"AQID","rpId":"evil.example"})",        // another relying party
      R"({"challenge":"AQID","rpId":"example"})",
      R"({"challenge":"AQID","rpId":null})",
      R"({"challenge":"AQID","allowCredentials":{}})",
      R"({"challenge":"AQID","allowCredentials":[{"type":"public-key","id":"A+"}]})",
      R"({"challenge":"AQID","allowCredentials":[{"type":"public-key"}]})",
      R"({"challenge":"AQID","allowCredentials":[7]})",
  };
  for (const char* json : refused) {
    EXPECT_THROW(parseAssertionRequest(QString::fromUtf8(json), kRp), WebAuthnFormatError) << json;
  }
}

// The devserver's creation options, with one member replaced per case.
QString creationOptions(const char* member = nullptr, const char* value = nullptr) {
  // ES256 (-7) is listed second, after -257, so the reader has to search the list and not just
  // look at its first entry.
  nlohmann::ordered_json options = nlohmann::ordered_json::parse(
      R"({"challenge":"AQID","rp":{"id":"pelorin.example","name":"Pelorin"},)"
      R"("user":{"id":"ZngtYWxpY2U","name":"alice","displayName":"Alice"},)"
      R"("pubKeyCredParams":[{"type":"public-key","alg":-257},{"type":"public-key","alg":-7}],"timeout":60000,)"
      R"("attestation":"none","authenticatorSelection":{"residentKey":"required","userVerification":"preferred"},)"
      R"("excludeCredentials":[{"type":"public-key","id":"CQ"}]})");
  // The value is parsed as JSON, so "null" sets the member to null and does not remove it.
  if (member) options[member] = nlohmann::ordered_json::parse(value);
  return QString::fromStdString(options.dump());
}

TEST(CreationOptions, readAndRefused) {
  const CreationRequest request = parseCreationOptions(creationOptions(), kRp);
  EXPECT_EQ(request.challenge, QByteArray("\x01\x02\x03"));
  EXPECT_EQ(request.rpId, kRp);
  EXPECT_EQ(request.rpName, "Pelorin");
  EXPECT_EQ(request.userId, QByteArray("fx-alice"));
  EXPECT_EQ(request.userName, "alice");
  EXPECT_EQ(request.userDisplayName, "Alice");
  EXPECT_EQ(request.residentKey, ResidentKey::required);
  EXPECT_EQ(request.excludeCredentials, (QList<CredentialDescriptor>{{QByteArray("\x09"), {}}}));
  // residentKey where it is known, else requireResidentKey; preferred stays preferred.
  const std::pair<const char*, ResidentKey> residentKeys[] = {
      {R"({"residentKey":"preferred"})", ResidentKey::preferred},
      {R"({"residentKey":"preferred","requireResidentKey":true})", ResidentKey::preferred},
      {R"({"residentKey":"discouraged","requireResidentKey":true})", ResidentKey::discouraged},
      {R"({"residentKey":"sometimes","requireResidentKey":true})", ResidentKey::required},
      {R"({"residentKey":"sometimes"})", ResidentKey::discouraged},
      {R"({"requireResidentKey":true})", ResidentKey::required},
      {R"({"requireResidentKey":false})", ResidentKey::discouraged},
      {"{}", ResidentKey::discouraged},
  };
  // The whole selection object is replaced, so "{}" has neither member and falls to discouraged.
  for (const auto& [selection, expected] : residentKeys) {
    EXPECT_EQ(parseCreationOptions(creationOptions("authenticatorSelection", selection), kRp).residentKey, expected)
        << selection;
  }
  // An rp object without an id takes the expected relying party, just as absent rpId does for an
  // assertion.
  EXPECT_EQ(parseCreationOptions(creationOptions("rp", R"({"name":"P"})"), kRp).rpId, kRp);

  // WebAuthn limits a user id to 64 bytes, hence the 65-byte case. A name of the wrong type is
  // refused although a missing one is accepted: the depth test below reads options whose user has
  // no name.
  const std::pair<const char*, const char*> refused[] = {
      {"challenge", "null"},
      {"challenge", R"("")"},
      {"rp", R"({"id":"evil.example"})"},
      {"rp", R"("pelorin.example")"},
      {"user", R"({"name":"alice"})"},                       // no user id
      {"user", R"({"id":"A+"})"},
      {"user", R"({"id":"AQID","name":7})"},
      {"user", R"({"id":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})"},  // 65 bytes
      {"pubKeyCredParams", R"([{"type":"public-key","alg":-257}])"},  // no ES256
      {"pubKeyCredParams", "null"},
      {"excludeCredentials", R"([{"type":"public-key","id":"="}])"},
  };
  for (const auto& [member, value] : refused) {
    // The member and value are printed because many cases share a member name.
    EXPECT_THROW(parseCreationOptions(creationOptions(member, value), kRp), WebAuthnFormatError) << member << value;
  }
}

TEST(CreationOptions, labelBecomesNameAndDisplayNameAndTheRestIsKept) {
  // Only the two names change; the id, the unknown "extra" and the member order stay. The
  // challenge "c" is not valid base64url, yet it passes through, because this step edits JSON and
  // leaves checking the members to parseCreationOptions().
  const QString withUser = passkeyCreationOptionsWithLabel(
      R"({"rp":{"id":"pelorin.example"},"user":{"id":"dUs3","name":"old","displayName":"Old","extra":1},"challenge":"c"})",
      "Alice's PC");
  EXPECT_EQ(withUser,
            R"({"rp":{"id":"pelorin.example"},"user":{"id":"dUs3","name":"Alice's PC","displayName":"Alice's PC","extra":1},"challenge":"c"})");
  // A missing user is added with the names alone. It still has no id, so parsing these options for
  // a ceremony would refuse them.
  EXPECT_EQ(passkeyCreationOptionsWithLabel(R"({"challenge":"c"})", "L"),
            R"({"challenge":"c","user":{"name":"L","displayName":"L"}})");
  EXPECT_THROW(passkeyCreationOptionsWithLabel("{", "L"), WebAuthnFormatError);
}

// The server's options nested past the limit of outside JSON are refused by
// every reader (the label's copy and write-out of "user" recurse); at the
// limit they still read.
TEST(Options, nestedPastTheDepthLimitAreRefused) {
  // Levels of arrays around a text holding a bracket (brackets in texts do not count).
  const auto nested = [](int levels) {
    // For example, nested(2) gives [["["]], which is two levels deep although it holds three
    // opening brackets.
    return std::string(size_t(levels), '[') + R"("[")" + std::string(size_t(levels), ']');
  };
  // Options that read but for one member.
  const auto options = [](const std::string& extra) {
    // The extra value sits inside "user", an object the assertion reader has no use for, so a
    // refusal there shows that the limit covers the whole text and not just the members being
    // read.
    return QString::fromStdString(R"({"challenge":"AQID","rp":{"id":"pelorin.example"},"user":{"id":"AQ","extra":)" +
                                  extra + R"(},"pubKeyCredParams":[{"type":"public-key","alg":-7}]})");
  };
  // The first text is well-formed and fails on depth alone. The second never closes its brackets,
  // so a reader that recursed through all of it before noticing would risk exhausting the stack.
  for (const QString& text : {options(nested(100'000)), QString(100'000, u'[')}) {
    EXPECT_THROW(parseAssertionRequest(text, kRp), WebAuthnFormatError);
    EXPECT_THROW(parseCreationOptions(text, kRp), WebAuthnFormatError);
    EXPECT_THROW(passkeyCreationOptionsWithLabel(text, "L"), WebAuthnFormatError);
  }

  // The outer object and "user" are two levels.
  const std::string atLimit = nested(kMaxOutsideJsonDepth - 2);
  EXPECT_EQ(parseAssertionRequest(options(atLimit), kRp).challenge, QByteArray("\x01\x02\x03"));
  EXPECT_EQ(parseCreationOptions(options(atLimit), kRp).userId, QByteArray("\x01"));
  // The nested value has to survive the copy and write-out in full, not merely be accepted.
  EXPECT_TRUE(passkeyCreationOptionsWithLabel(options(atLimit), "L").contains(QString::fromStdString(atLimit)));
  // One level more than above, so the limit is pinned from both sides.
  EXPECT_THROW(parseAssertionRequest(options(nested(kMaxOutsideJsonDepth - 1)), kRp), WebAuthnFormatError);
}

TEST(ClientData, typeChallengeAndOrigin) {
  // The text is compared exactly, including member order, because its bytes are what gets hashed
  // and signed. The challenge goes in as raw bytes and is written as base64url.
  EXPECT_EQ(clientDataJson(u"webauthn.get", QByteArray("\x01\x02\x03"), "https://pelorin.example"),
            R"({"type":"webauthn.get","challenge":"AQID","origin":"https://pelorin.example","crossOrigin":false})");
  // This is the well-known SHA-256 test value for "abc"; the hash comes back as raw bytes and is
  // turned into hex only for the comparison.
  EXPECT_EQ(clientDataHash("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// 37 bytes is the shortest valid authenticator data: 32 of relying party hash, 1 of flags and 4 of
// counter.
QByteArray authData(char fill = 'a') { return QByteArray(37, fill); }

TEST(Responses, assertionAndRegistrationCarryWhatTheServerChecks) {
  const QByteArray client = clientDataJson(u"webauthn.get", "c", "https://pelorin.example");
  const nlohmann::json assertion =
      jsonOf(assertionResponseJson(client, Assertion{QByteArray("\xfb\xff"), authData(), "sig", "user"}));
  EXPECT_EQ(assertion["id"], "-_8");
  EXPECT_EQ(assertion["rawId"], "-_8");
  EXPECT_EQ(assertion["type"], "public-key");
  // The client data has to come back byte for byte, as the server hashes exactly what it receives.
  EXPECT_EQ(fromBase64Url(QString::fromStdString(assertion["response"]["clientDataJSON"])), client);
  EXPECT_EQ(fromBase64Url(QString::fromStdString(assertion["response"]["authenticatorData"])), authData());
  EXPECT_EQ(assertion["response"]["signature"], "c2ln");
  EXPECT_EQ(assertion["response"]["userHandle"], "dXNlcg");
  // An empty user handle leaves the member out altogether and is not sent as an empty text.
  EXPECT_FALSE(jsonOf(assertionResponseJson(client, Assertion{"id", authData(), "sig", {}}))["response"].contains("userHandle"));

  const nlohmann::json registration =
      jsonOf(registrationResponseJson(client, Attestation{"id", authData('b'), "spki", kCoseEs256}));
  EXPECT_EQ(registration["response"]["publicKey"], "c3BraQ");
  EXPECT_EQ(registration["response"]["publicKeyAlgorithm"], -7);
  EXPECT_EQ(fromBase64Url(QString::fromStdString(registration["response"]["authenticatorData"])), authData('b'));
  // {"fmt": "none", "attStmt": {}, "authData": h'6262…'} in CBOR.
  const QByteArray attestationObject =
      *fromBase64Url(QString::fromStdString(registration["response"]["attestationObject"]));
  // The 29 bytes are the map head (1), "fmt" (4), "none" (5), "attStmt" (8), the empty map (1),
  // "authData" (9) and 58 (1), which announces a byte string with a one-byte length.
  EXPECT_EQ(attestationObject.left(29).toHex(), "a363666d74646e6f6e656761747453746d74a068617574684461746158");
  // 0x25 is 37, the length of the authenticator data that fills the rest.
  EXPECT_EQ(attestationObject.mid(29, 1).toHex(), "25");
  EXPECT_EQ(attestationObject.mid(30), authData('b'));

  // Results that lack a required part are refused before anything is written: an empty credential
  // id, authenticator data one byte short of 37, an empty signature and an empty public key.
  EXPECT_THROW(assertionResponseJson(client, Assertion{{}, authData(), "sig", {}}), WebAuthnFormatError);
  EXPECT_THROW(assertionResponseJson(client, Assertion{"id", QByteArray(36, 'a'), "sig", {}}), WebAuthnFormatError);
  EXPECT_THROW(assertionResponseJson(client, Assertion{"id", authData(), {}, {}}), WebAuthnFormatError);
  EXPECT_THROW(registrationResponseJson(client, Attestation{"id", authData(), {}, kCoseEs256}), WebAuthnFormatError);
}

}  // namespace
}  // namespace app
