// What an authenticator gives back, read as outside input: authenticator
// data with a new credential's COSE key, the CBOR byte string libfido2 wraps
// an assertion's authenticator data in, and the responses built from them.
// A reader refuses what it cannot read (none, or a WebAuthnFormatError for
// the responses), never crashes, and what it reads lies in its input.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "linux/fido_authenticator.h"
#include "passkey_client_kit/webauthn_json.h"
#include "webauthn_ceremony_conversion.h"

namespace {

// The key's x and y, each a run of the authenticator data.
void readKey(const QByteArray& authenticatorData) {
  const std::optional<QByteArray> point = app::es256PointOfAuthenticatorData(authenticatorData);
  if (!point) return;
  FUZZ_CHECK(point->size() == 64);
  FUZZ_CHECK(authenticatorData.contains(point->left(32)) && authenticatorData.contains(point->mid(32)));
  FUZZ_CHECK(app::p256Spki(*point).size() == 91);
}

// Both responses are JSON whose authenticator data reads back unchanged.
void buildResponses(const QByteArray& authenticatorData) {
  const QByteArray clientData = app::clientDataJson(u"webauthn.get", "c", QStringLiteral("https://pelorin.example"));
  const auto authenticatorDataOf = [](const QString& json) {
    const nlohmann::json response = nlohmann::json::parse(json.toStdString(), nullptr, false);
    FUZZ_CHECK(response.is_object() && response.contains("response"));
    const auto& data = response["response"]["authenticatorData"];
    FUZZ_CHECK(data.is_string());
    return app::fromBase64Url(QString::fromStdString(data.get<std::string>()));
  };
  try {
    const QString json = app::assertionResponseJson(clientData, {"id", authenticatorData, "signature", {}});
    FUZZ_CHECK(authenticatorDataOf(json) == authenticatorData);
  } catch (const app::WebAuthnFormatError&) {
    FUZZ_CHECK(authenticatorData.size() < 37);
  }
  try {
    const QString json = app::registrationResponseJson(clientData, {"id", authenticatorData, "spki", app::kCoseEs256});
    FUZZ_CHECK(authenticatorDataOf(json) == authenticatorData);
  } catch (const app::WebAuthnFormatError&) {
    FUZZ_CHECK(authenticatorData.size() < 37);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  readKey(input);
  buildResponses(input);
  const std::optional<QByteArray> wrapped = app::cborByteStringContent(input);
  if (wrapped) {
    FUZZ_CHECK(input.endsWith(*wrapped) && wrapped->size() < input.size());
    readKey(*wrapped);
  }
  return 0;
}
