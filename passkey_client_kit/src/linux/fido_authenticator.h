#pragma once
// The security keys plugged into this machine (USB HID FIDO2 and U2F
// authenticators), through libfido2. Each ceremony (SecurityKeyCeremony:
// the key the user touches, its PIN) runs on a worker thread of the
// authenticator's own pool, since a touch or a PIN can take long; its prompts
// go to the installed SecurityKeyPrompter on the UI thread. cancel() sends
// the CTAP cancel to the open keys and drops a pending PIN question (U2F-only
// keys cannot be cancelled and end at the request's timeout). No key plugged
// in when the ceremony starts is the "no authenticator" error.

#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

#include "passkey_client_kit/passkey_authenticator.h"

namespace app {

class SecurityKeyBus;

// The platform error of a libfido2 result code.
PlatformPasskeyError fidoPlatformError(int fidoCode);
// Throws that error as a PlatformPasskeyException, the step and libfido2's text as its message.
[[noreturn]] void throwFidoFailure(int fidoCode, const char* step);
// Throws a PlatformPasskeyException of the kind with the message.
[[noreturn]] void throwPasskeyFailure(PlatformPasskeyError::Kind kind, const QString& message);
// The authenticator data inside the CBOR byte string that libfido2 gives for
// an assertion; none unless the input is exactly one definite byte string.
std::optional<QByteArray> cborByteStringContent(const QByteArray& item);
// Whether a new credential is made discoverable on the key: when required,
// and when preferred and the key can store one (asked only then).
bool asksResidentKey(ResidentKey wanted, const std::function<bool()>& keyStoresDiscoverableCredentials);

class FidoAuthenticator : public PasskeyAuthenticator {
 public:
  // The keys of each ceremony: libfido2's by default, fakes in tests.
  using Buses = std::function<std::unique_ptr<SecurityKeyBus>()>;
  explicit FidoAuthenticator(Buses buses = {});
  ~FidoAuthenticator() override;

  QCoro::Task<bool> isAvailable() override;
  QCoro::Task<Attestation> makeCredential(CreationRequest request, QByteArray clientData) override;
  QCoro::Task<Assertion> getAssertion(AssertionRequest request, QByteArray clientData) override;
  void cancel() override;

  struct Call;
  struct Calls;

 private:
  // Shared with the running ceremonies, which may end after this object.
  std::shared_ptr<Calls> _calls;
  Buses _buses;
  QThreadPool _pool;
};

}  // namespace app
