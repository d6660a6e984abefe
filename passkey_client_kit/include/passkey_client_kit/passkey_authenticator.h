#pragma once
// The authenticator behind SystemPasskeyClient: makes a credential or an
// assertion for a request and the client data JSON the client built (an
// authenticator that signs its hash takes clientDataHash of it; the Windows
// API takes the JSON itself). Failures are PlatformPasskeyExceptions. The platform's one is made by
// makePlatformPasskeyAuthenticator (libfido2 here, linux/; the Windows
// WebAuthn API on Windows, win32/); tests use the
// software authenticator of passkey_client_kit/testing.

#include <QByteArray>
#include <memory>
#include <qcorotask.h>

#include "passkey_client_kit/passkey_client.h"
#include "passkey_client_kit/webauthn_json.h"

namespace app {

class PasskeyAuthenticator {
 public:
  virtual ~PasskeyAuthenticator() = default;
  // Whether the platform can run ceremonies at all (an authenticator need
  // not be plugged in yet).
  virtual QCoro::Task<bool> isAvailable() = 0;
  virtual QCoro::Task<Attestation> makeCredential(CreationRequest request, QByteArray clientData) = 0;
  virtual QCoro::Task<Assertion> getAssertion(AssertionRequest request, QByteArray clientData) = 0;
  // Ends the running ceremonies: they fail as cancelled.
  virtual void cancel() = 0;
};

std::shared_ptr<PasskeyAuthenticator> makePlatformPasskeyAuthenticator();

}  // namespace app
