#pragma once
// The security keys plugged into this machine (USB HID FIDO2 and U2F
// authenticators), through libfido2. Each ceremony enumerates the devices,
// opens the first one that opens and runs the blocking device call on a
// worker thread of its own pool (a touch can take seconds); cancel() sends
// the CTAP cancel to the open devices (U2F-only keys cannot be cancelled and
// end at the request's timeout). No device plugged in is the "no
// authenticator" error.

#include <QThreadPool>
#include <memory>
#include <optional>

#include "passkey_client_kit/passkey_authenticator.h"

namespace app {

// The platform error of a libfido2 result code.
PlatformPasskeyError fidoPlatformError(int fidoCode);
// The authenticator data inside the CBOR byte string that libfido2 gives for
// an assertion; none unless the input is exactly one definite byte string.
std::optional<QByteArray> cborByteStringContent(const QByteArray& item);

class FidoAuthenticator : public PasskeyAuthenticator {
 public:
  FidoAuthenticator();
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
  QThreadPool _pool;
};

}  // namespace app
