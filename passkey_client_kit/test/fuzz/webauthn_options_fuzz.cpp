// The server's passkey options: a refusal is a WebAuthnFormatError (never
// another exception or a crash); options that read name the client's
// relying party and a challenge that reads back as the same base64url.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "passkey_client_kit/webauthn_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString rpId = QStringLiteral("pelorin.example");
  try {
    const app::AssertionRequest request = app::parseAssertionRequest(text, rpId);
    FUZZ_CHECK(!request.challenge.isEmpty() && request.rpId == rpId);
    FUZZ_CHECK(app::fromBase64Url(app::toBase64Url(request.challenge)) == request.challenge);
  } catch (const app::WebAuthnFormatError&) {
  }
  try {
    const app::CreationRequest request = app::parseCreationOptions(text, rpId);
    FUZZ_CHECK(!request.challenge.isEmpty() && !request.userId.isEmpty() && request.userId.size() <= 64);
    FUZZ_CHECK(request.rpId == rpId);
  } catch (const app::WebAuthnFormatError&) {
  }
  const auto bytes = app::fromBase64Url(text);
  FUZZ_CHECK(!bytes || app::toBase64Url(*bytes) == text);
  return 0;
}
