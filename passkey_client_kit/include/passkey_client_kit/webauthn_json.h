#pragma once
// The WebAuthn JSON forms that pass between the server and an authenticator:
// the server's request and creation options read into requests, the client
// data that the authenticator signs the hash of, and the assertion and
// registration responses in the PublicKeyCredential JSON form (base64url
// fields). The readers take the server's text as outside input: anything
// malformed, a missing challenge or another relying party is a
// WebAuthnFormatError, never a crash.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "app_core_kit/text_exception.h"

namespace app {

class WebAuthnFormatError : public TextError {
 public:
  using TextError::TextError;
};

// Base64url without padding; none for any other character, padding, a
// length that no encoding has, or a non-canonical last character.
std::optional<QByteArray> fromBase64Url(QStringView text);
QString toBase64Url(const QByteArray& bytes);

enum class UserVerification { required, preferred, discouraged };

// COSE algorithm ES256 (ECDSA on P-256 with SHA-256): the only key type the
// authenticators are asked for.
constexpr int kCoseEs256 = -7;

// Whether the new credential is to be discoverable (a passkey the
// authenticator finds by the relying party alone). Preferred: discoverable
// where the authenticator can store one, without failing where it cannot.
enum class ResidentKey { discouraged, preferred, required };

// A credential of the relying party and the relying party's hints of how its
// authenticator is reached ("usb", "nfc", "ble", "internal", "hybrid", ...;
// empty: no hint).
struct CredentialDescriptor {
  QByteArray id;
  QStringList transports;
  bool operator==(const CredentialDescriptor&) const = default;
};
bool listsCredential(const QList<CredentialDescriptor>& credentials, const QByteArray& id);

struct AssertionRequest {
  QByteArray challenge;
  QString rpId;
  int timeoutMs = 60000;
  UserVerification userVerification = UserVerification::preferred;
  QList<CredentialDescriptor> allowCredentials;  // empty: any discoverable credential of the relying party
};

struct CreationRequest {
  QByteArray challenge;
  QString rpId;
  QString rpName;
  QByteArray userId;
  QString userName;
  QString userDisplayName;
  int timeoutMs = 60000;
  ResidentKey residentKey = ResidentKey::discouraged;
  UserVerification userVerification = UserVerification::preferred;
  QList<CredentialDescriptor> excludeCredentials;
};

// The options a server gives for a ceremony of the relying party rpId (an
// absent "rpId" or "rp.id" is that one; another one is refused).
AssertionRequest parseAssertionRequest(const QString& optionsJson, const QString& rpId);
CreationRequest parseCreationOptions(const QString& optionsJson, const QString& rpId);

// The creation options with the "user" object's "name" and "displayName"
// both set to the label, its other fields kept.
QString passkeyCreationOptionsWithLabel(const QString& creationOptionsJson, const QString& label);

// clientDataJSON: the ceremony type ("webauthn.create" or "webauthn.get"),
// the challenge and the origin; the authenticator signs its SHA-256 hash.
QByteArray clientDataJson(QStringView type, const QByteArray& challenge, const QString& origin);
QByteArray clientDataHash(const QByteArray& clientData);

// What an authenticator gives for a registration: the credential id, the
// raw authenticator data, the public key as DER SubjectPublicKeyInfo and its
// COSE algorithm.
struct Attestation {
  QByteArray credentialId;
  QByteArray authenticatorData;
  QByteArray publicKeySpki;
  int algorithm = kCoseEs256;
};

// What an authenticator gives for an assertion; the user handle only for a
// discoverable credential.
struct Assertion {
  QByteArray credentialId;
  QByteArray authenticatorData;
  QByteArray signature;
  QByteArray userHandle;
};

// The responses as the server takes them. An attestation or assertion that
// lacks a part (no credential id, authenticator data shorter than its 37-byte
// header, no key or signature) is a WebAuthnFormatError.
QString registrationResponseJson(const QByteArray& clientData, const Attestation& attestation);
QString assertionResponseJson(const QByteArray& clientData, const Assertion& assertion);

}  // namespace app
