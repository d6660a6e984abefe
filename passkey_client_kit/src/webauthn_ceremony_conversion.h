#pragma once
// The kit's requests and responses in the plain form of webauthn_ceremony.h,
// and back: the requests with the client data JSON, the new credential's
// public key read from the attested credential data of its authenticator
// data (a COSE EC2 P-256 key, given to the server as SubjectPublicKeyInfo),
// and a ceremony failure as the platform error the failure table reads.

#include <QByteArray>
#include <optional>

#include "passkey_client_kit/passkey_client.h"
#include "passkey_client_kit/webauthn_json.h"
#include "webauthn_ceremony.h"

namespace app {

CreationCeremony creationCeremonyOf(const CreationRequest& request, const QByteArray& clientData);
AssertionCeremony assertionCeremonyOf(const AssertionRequest& request, const QByteArray& clientData);

// A made credential without a readable ES256 key is a platform error.
Attestation attestationOf(const MadeCredential& made);
Assertion assertionOf(const MadeAssertion& made);

PlatformPasskeyError platformErrorOf(const CeremonyError& error);

// DER SubjectPublicKeyInfo of an uncompressed P-256 point given as x then y
// (64 bytes).
QByteArray p256Spki(const QByteArray& xy);

// The x and y of the ES256 key in authenticator data that holds attested
// credential data; none for anything else or anything malformed.
std::optional<QByteArray> es256PointOfAuthenticatorData(const QByteArray& authenticatorData);

}  // namespace app
