// No Windows authenticator yet (the Windows WebAuthn API is not wired in):
// the client reports passkeys as unsupported, so the sign-in and the
// settings do not offer them.
#include "passkey_client_kit/passkey_authenticator.h"

namespace app {

std::shared_ptr<PasskeyAuthenticator> makePlatformPasskeyAuthenticator() { return nullptr; }

}  // namespace app
