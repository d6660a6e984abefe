/*
 * Turns the server's passkey options into request structs, and authenticator results into the JSON
 * a WebAuthn server reads. Both parsers go through parseObject and small member readers: missing
 * or malformed required members throw WebAuthnFormatError, while some optional hints fall back to
 * defaults. In the other direction clientDataJson builds the bytes that clientDataHash digests,
 * and the response writers put those bytes beside the authenticator's output. The caller must pass
 * the identical client data bytes to the ceremony and to the response writer, since an assertion's
 * signature covers their hash. No state is kept between calls.
 */
#include "passkey_client_kit/webauthn_json.h"

#include <QCryptographicHash>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "app_core_kit/limited_json.h"

namespace app {

namespace {

using Json = nlohmann::json;

// Being noreturn, it lets the readers below dereference an iterator or optional straight after the
// check that calls it.
[[noreturn]] void refuse(const QString& why) { throw WebAuthnFormatError(QStringLiteral("passkey options: ") + why); }

// The server's text is outside JSON: nested past the common limit it is
// refused (the options are copied and written out again, both recursively).
template <typename J>
J parseObject(const QString& text) {
  const std::string utf8 = text.toStdString();
  JsonRefusal why = JsonRefusal::syntax;
  std::optional<J> value = parseLimitedJson<J>(utf8, &why);
  // Tested before the general refusal, since a text that is too deep also gives no value and would
  // otherwise be reported as not being an object.
  if (!value && why == JsonRefusal::tooDeep) refuse(QStringLiteral("nested deeper than %1 levels").arg(kMaxOutsideJsonDepth));
  if (!value || !value->is_object()) refuse(QStringLiteral("not a JSON object"));
  return std::move(*value);
}

// Throws the JSON library's type error on anything but a string, so callers test is_string first.
QString stringOf(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

// A base64url member: required ones must be there and non-empty.
QByteArray bytesMember(const Json& object, const char* name, const QString& where) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) refuse(where + u'.' + QLatin1String(name) + QStringLiteral(" missing"));
  const std::optional<QByteArray> bytes = fromBase64Url(stringOf(*found));
  // The empty test is needed on its own: fromBase64Url takes "" as a valid encoding of no bytes,
  // which is no use as a challenge or an id.
  if (!bytes || bytes->isEmpty()) refuse(where + u'.' + QLatin1String(name) + QStringLiteral(" is not base64url"));
  return *bytes;
}

// A missing member and an empty text both come back as an empty string, so a caller that must tell
// them apart has to look at the object itself. A member of another type, null included, is
// refused.
QString optionalString(const Json& object, const char* name, const QString& where) {
  const auto found = object.find(name);
  if (found == object.end()) return {};
  if (!found->is_string()) refuse(where + u'.' + QLatin1String(name) + QStringLiteral(" is not a text"));
  return stringOf(*found);
}

// The server may leave its id out, but may not name another one. With rpId "example.com",
// "Example.COM" passes, while "login.example.com" and a present but empty "" are refused. The
// result is the caller's spelling, never the server's, because authenticators hash the id byte for
// byte.
QString relyingParty(const Json& object, const char* name, const QString& rpId, const QString& where) {
  const QString given = optionalString(object, name, where);
  if (object.contains(name) && given.compare(rpId, Qt::CaseInsensitive) != 0) {
    refuse(QStringLiteral("relying party %1 is not %2").arg(given, rpId));
  }
  return rpId;
}

// Milliseconds. 5000 becomes 10000, 900000 becomes 600000, and 0, a negative number, a text or a
// missing member gives 60000.
int timeoutOf(const Json& options) {
  // Clamped as browsers do: a prompt neither vanishes at once nor waits forever.
  constexpr int kShortest = 10'000, kLongest = 600'000, kDefault = 60'000;
  const auto found = options.find("timeout");
  if (found == options.end() || !found->is_number()) return kDefault;
  const double ms = found->get<double>();
  // Read as a double so that fractions and huge numbers can be compared first; the conversion to
  // int below then happens only between the two limits, where it cannot overflow.
  if (!(ms > 0)) return kDefault;
  return ms < kShortest ? kShortest : ms > kLongest ? kLongest : int(ms);
}

// Unknown values are ignored, as WebAuthn says for its enumerations.
UserVerification userVerificationOf(const Json& object) {
  // Unlike optionalString, a value of the wrong type is not refused here but counts as preferred,
  // the default.
  const auto found = object.find("userVerification");
  if (found == object.end() || !found->is_string()) return UserVerification::preferred;
  const std::string value = found->get<std::string>();
  if (value == "required") return UserVerification::required;
  if (value == "discouraged") return UserVerification::discouraged;
  return UserVerification::preferred;
}

// The "public-key" descriptors; other types are skipped, and so are
// transport hints that are not texts (hints only narrow the search).
QList<CredentialDescriptor> credentialList(const Json& options, const char* name) {
  QList<CredentialDescriptor> credentials;
  const auto found = options.find(name);
  // No member gives the same empty list as "[]"; only a member that is not a list is an error.
  if (found == options.end()) return credentials;
  if (!found->is_array()) refuse(QLatin1String(name) + QStringLiteral(" is not a list"));
  for (const Json& descriptor : *found) {
    if (!descriptor.is_object()) refuse(QLatin1String(name) + QStringLiteral(" holds a non-object"));
    // A descriptor without a type reads as an empty text and is skipped too. The type is checked
    // before the id, so an unknown type may carry an id of any form.
    if (optionalString(descriptor, "type", QLatin1String(name)) != u"public-key") continue;
    // A bad id refuses the whole options instead of dropping the entry: a shortened exclude list
    // could allow a second credential, and an allow list emptied that way would read as no
    // restriction.
    CredentialDescriptor credential{bytesMember(descriptor, "id", QLatin1String(name)), {}};
    const auto transports = descriptor.find("transports");
    if (transports != descriptor.end() && transports->is_array()) {
      for (const Json& transport : *transports) {
        if (transport.is_string()) credential.transports << stringOf(transport);
      }
    }
    credentials << std::move(credential);
  }
  return credentials;
}

// residentKey where it holds a known value, else the older requireResidentKey
// (WebAuthn Level 2); unknown values are ignored.
ResidentKey residentKeyOf(const Json& selection, const QString& where) {
  // Missing gives an empty text, which matches none of the names and falls through to the older
  // member.
  const QString given = optionalString(selection, "residentKey", where);
  if (given == u"required") return ResidentKey::required;
  if (given == u"preferred") return ResidentKey::preferred;
  if (given == u"discouraged") return ResidentKey::discouraged;
  const auto required = selection.find("requireResidentKey");
  // Only the JSON value true counts; 1 or "true" compare unequal and give discouraged.
  return required != selection.end() && *required == true ? ResidentKey::required : ResidentKey::discouraged;
}

// The reference points into the given object, so that object must stay alive and unchanged while
// the result is used; parseCreationOptions keeps its options const for this.
const Json& objectMember(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_object()) refuse(QLatin1String(name) + QStringLiteral(" missing"));
  return *found;
}

// One matching entry anywhere in the list is enough. Malformed entries are passed over, but a
// missing list is refused, as is a member that is not a list.
bool offersEs256(const Json& options) {
  const auto found = options.find("pubKeyCredParams");
  if (found == options.end() || !found->is_array()) refuse(QStringLiteral("pubKeyCredParams missing"));
  for (const Json& param : *found) {
    if (!param.is_object()) continue;
    const auto type = param.find("type");
    const auto alg = param.find("alg");
    if (type != param.end() && *type == "public-key" && alg != param.end() && alg->is_number_integer() &&
        alg->get<int>() == kCoseEs256) {
      return true;
    }
  }
  return false;
}

// CBOR (RFC 8949) heads for the attestation object.
void cborHead(QByteArray& out, int major, quint64 length) {
  // The major type fills the top three bits of the first byte; the low five hold the length
  // itself, or 24, 25 or 26 for one, two or four length bytes that follow, highest byte first. A
  // map (5) of 3 pairs is A3; a byte string (2) of 164 bytes starts 58 A4.
  const char type = char(major << 5);
  if (length < 24) {
    out.append(char(type | char(length)));
  } else if (length <= 0xff) {
    out.append(char(type | 24)).append(char(length));
  } else if (length <= 0xffff) {
    out.append(char(type | 25)).append(char(length >> 8)).append(char(length));
  } else {
    out.append(char(type | 26));
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char(length >> shift));
  }
}
void cborText(QByteArray& out, const char* text) {
  // CBOR counts bytes, not characters; for the ASCII literals passed here the two are equal.
  cborHead(out, 3, qstrlen(text));
  out.append(text);
}

// {"fmt": "none", "attStmt": {}, "authData": ...}: no attestation is asked for.
QByteArray noneAttestationObject(const QByteArray& authenticatorData) {
  QByteArray out;
  // The count is of key and value pairs and must match what is appended below, or a decoder reads
  // past or stops short of the end. The keys go from shortest to longest, the order CTAP2's
  // canonical form asks for.
  cborHead(out, 5, 3);
  cborText(out, "fmt");
  cborText(out, "none");
  cborText(out, "attStmt");
  cborHead(out, 5, 0);
  cborText(out, "authData");
  cborHead(out, 2, quint64(authenticatorData.size()));
  out.append(authenticatorData);
  return out;
}

// rpIdHash (32), flags (1), signCount (4).
constexpr qsizetype kAuthenticatorDataHeader = 37;

// Throws the same exception type as refuse, but its prefix tells a bad authenticator answer from
// bad server options.
void requirePart(bool present, const char* what) {
  if (!present) throw WebAuthnFormatError(QStringLiteral("authenticator response: ") + QLatin1String(what));
}

std::string b64(const QByteArray& bytes) { return toBase64Url(bytes).toStdString(); }

// JSON has no binary type, so id and rawId carry the same base64url text. The response is taken by
// value to be moved into place.
QString credentialJson(const QByteArray& id, nlohmann::ordered_json response) {
  nlohmann::ordered_json credential{{"id", b64(id)},
                                    {"rawId", b64(id)},
                                    {"type", "public-key"},
                                    {"response", std::move(response)},
                                    {"clientExtensionResults", nlohmann::ordered_json::object()}};
  return QString::fromStdString(credential.dump());
}

}  // namespace

// Compares ids byte for byte and ignores transports. An empty list gives false, though an empty
// allowCredentials means any credential may serve, so a caller has to handle that case itself.
bool listsCredential(const QList<CredentialDescriptor>& credentials, const QByteArray& id) {
  return std::any_of(credentials.cbegin(), credentials.cend(),
                     [&id](const CredentialDescriptor& credential) { return credential.id == id; });
}

std::optional<QByteArray> fromBase64Url(QStringView text) {
  // Four characters carry three bytes, so a remainder of 2 or 3 is a valid tail, but a single
  // leftover character holds only 6 bits and cannot make a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  // Checked by hand because fromBase64 by default skips characters it does not know. Padding "="
  // is refused here as well.
  for (QChar c : text) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
    if (!ok) return std::nullopt;
  }
  const QByteArray bytes = QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding);
  // Unused low bits of the last character must be zero: one text per value.
  if (toBase64Url(bytes) != text) return std::nullopt;
  return bytes;
}

QString toBase64Url(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

AssertionRequest parseAssertionRequest(const QString& optionsJson, const QString& rpId) {
  const Json options = parseObject<Json>(optionsJson);
  AssertionRequest request;
  request.challenge = bytesMember(options, "challenge", QStringLiteral("options"));
  request.rpId = relyingParty(options, "rpId", rpId, QStringLiteral("options"));
  request.timeoutMs = timeoutOf(options);
  request.userVerification = userVerificationOf(options);
  request.allowCredentials = credentialList(options, "allowCredentials");
  return request;
}

CreationRequest parseCreationOptions(const QString& optionsJson, const QString& rpId) {
  const Json options = parseObject<Json>(optionsJson);
  CreationRequest request;
  request.challenge = bytesMember(options, "challenge", QStringLiteral("options"));
  const Json& rp = objectMember(options, "rp");
  request.rpId = relyingParty(rp, "id", rpId, QStringLiteral("rp"));
  request.rpName = optionalString(rp, "name", QStringLiteral("rp"));
  const Json& user = objectMember(options, "user");
  request.userId = bytesMember(user, "id", QStringLiteral("user"));
  // 64 bytes is WebAuthn's limit for a user handle; bytesMember has already ruled out an empty
  // one.
  if (request.userId.size() > 64) refuse(QStringLiteral("user.id is longer than 64 bytes"));
  request.userName = optionalString(user, "name", QStringLiteral("user"));
  request.userDisplayName = optionalString(user, "displayName", QStringLiteral("user"));
  if (!offersEs256(options)) refuse(QStringLiteral("no ES256 key is offered"));
  request.timeoutMs = timeoutOf(options);
  request.excludeCredentials = credentialList(options, "excludeCredentials");
  const auto selection = options.find("authenticatorSelection");
  // Without a selection object the request keeps the defaults of its own type.
  if (selection != options.end() && selection->is_object()) {
    request.residentKey = residentKeyOf(*selection, QStringLiteral("authenticatorSelection"));
    request.userVerification = userVerificationOf(*selection);
  }
  return request;
}

QString passkeyCreationOptionsWithLabel(const QString& creationOptionsJson, const QString& label) {
  // The ordered form keeps the server's members in their order; plain Json would sort them by
  // name.
  nlohmann::ordered_json options = parseObject<nlohmann::ordered_json>(creationOptionsJson);
  // A copy, so the user's other members, such as id, survive. Where user is missing, the new
  // object holds only the two names, and parseCreationOptions will still refuse it for want of an
  // id.
  nlohmann::ordered_json user = options.contains("user") && options["user"].is_object() ? options["user"]
                                                                                         : nlohmann::ordered_json::object();
  user["name"] = label.toStdString();
  user["displayName"] = label.toStdString();
  options["user"] = user;
  return QString::fromStdString(options.dump());
}

QByteArray clientDataJson(QStringView type, const QByteArray& challenge, const QString& origin) {
  // Ordered because WebAuthn fixes the serialization as type, challenge, origin, crossOrigin, and
  // some verifiers compare the text instead of parsing it.
  const nlohmann::ordered_json data{{"type", type.toString().toStdString()},
                                    {"challenge", b64(challenge)},
                                    {"origin", origin.toStdString()},
                                    {"crossOrigin", false}};
  return QByteArray::fromStdString(data.dump());
}

QByteArray clientDataHash(const QByteArray& clientData) {
  return QCryptographicHash::hash(clientData, QCryptographicHash::Sha256);
}

QString registrationResponseJson(const QByteArray& clientData, const Attestation& attestation) {
  // Checked before anything is encoded, so an incomplete answer throws here instead of reaching
  // the server.
  requirePart(!attestation.credentialId.isEmpty(), "no credential id");
  requirePart(attestation.authenticatorData.size() >= kAuthenticatorDataHeader, "short authenticator data");
  requirePart(!attestation.publicKeySpki.isEmpty(), "no public key");
  return credentialJson(attestation.credentialId,
                        {{"clientDataJSON", b64(clientData)},
                         {"attestationObject", b64(noneAttestationObject(attestation.authenticatorData))},
                         {"authenticatorData", b64(attestation.authenticatorData)},
                         {"publicKey", b64(attestation.publicKeySpki)},
                         {"publicKeyAlgorithm", attestation.algorithm}});
}

QString assertionResponseJson(const QByteArray& clientData, const Assertion& assertion) {
  requirePart(!assertion.credentialId.isEmpty(), "no credential id");
  requirePart(assertion.authenticatorData.size() >= kAuthenticatorDataHeader, "short authenticator data");
  requirePart(!assertion.signature.isEmpty(), "no signature");
  nlohmann::ordered_json response{{"clientDataJSON", b64(clientData)},
                                  {"authenticatorData", b64(assertion.authenticatorData)},
                                  {"signature", b64(assertion.signature)}};
  // Left out when the authenticator gave none; an empty text would claim a handle of zero length.
  if (!assertion.userHandle.isEmpty()) response["userHandle"] = b64(assertion.userHandle);
  return credentialJson(assertion.credentialId, std::move(response));
}

}  // namespace app
