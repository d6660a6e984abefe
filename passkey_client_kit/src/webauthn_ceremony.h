#pragma once
// A WebAuthn ceremony as the operating system's WebAuthn service takes it and
// what it gives back, in plain standard types (no Qt, no Windows headers):
// the Windows authenticator's core (win32/windows_webauthn.h) speaks these,
// and webauthn_ceremony_conversion.h converts them to and from the kit's
// requests and responses.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

using Bytes = std::vector<uint8_t>;

enum class CeremonyUserVerification { required, preferred, discouraged };
enum class CeremonyResidentKey { discouraged, preferred, required };

// The transports a credential's authenticator is reached by, as the bits of
// the service's WEBAUTHN_CTAP_TRANSPORT_* values.
constexpr uint32_t kCeremonyTransportUsb = 0x01, kCeremonyTransportNfc = 0x02, kCeremonyTransportBle = 0x04,
                   kCeremonyTransportInternal = 0x10;

struct CeremonyCredential {
  Bytes id;
  uint32_t transports = 0;  // kCeremonyTransport* bits; 0: any transport
};

struct CreationCeremony {
  std::wstring rpId;
  std::wstring rpName;
  Bytes userId;
  std::wstring userName;
  std::wstring userDisplayName;
  std::string clientDataJson;  // UTF-8, hashed by the service with SHA-256
  std::vector<int32_t> algorithms;  // COSE algorithm ids, most preferred first
  uint32_t timeoutMs = 60000;
  CeremonyUserVerification userVerification = CeremonyUserVerification::preferred;
  CeremonyResidentKey residentKey = CeremonyResidentKey::discouraged;
  std::vector<CeremonyCredential> excludeCredentials;
};

struct AssertionCeremony {
  std::wstring rpId;
  std::string clientDataJson;
  uint32_t timeoutMs = 60000;
  CeremonyUserVerification userVerification = CeremonyUserVerification::preferred;
  std::vector<CeremonyCredential> allowCredentials;  // empty: any discoverable credential
};

struct MadeCredential {
  Bytes credentialId;
  Bytes authenticatorData;  // with the attested credential data (the new public key)
  Bytes attestationObject;
  std::string clientDataJson;
};

struct MadeAssertion {
  Bytes credentialId;
  Bytes authenticatorData;
  Bytes signature;
  Bytes userHandle;  // empty unless the credential is discoverable
  std::string clientDataJson;
};

// How a ceremony of the service failed. The message names the service's
// error and is for the log only.
enum class CeremonyFailure { unavailable, cancelled, timedOut, alreadyRegistered, noCredential, failed };

class CeremonyError : public std::runtime_error {
 public:
  CeremonyError(CeremonyFailure kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
  CeremonyFailure kind;
};

}  // namespace app
