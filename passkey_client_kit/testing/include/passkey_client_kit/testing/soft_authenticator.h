#pragma once
// A software authenticator for tests: one P-256 key (OpenSSL) that makes one
// credential and signs assertions with it, as a security key would. It
// honours the allow list, counts its signatures, and can be told to fail
// its next ceremony with a platform error.

#include <optional>

#include "passkey_client_kit/passkey_authenticator.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace app {

class SoftAuthenticator : public PasskeyAuthenticator {
 public:
  SoftAuthenticator();
  ~SoftAuthenticator() override;

  QCoro::Task<bool> isAvailable() override;
  QCoro::Task<Attestation> makeCredential(CreationRequest request, QByteArray clientData) override;
  QCoro::Task<Assertion> getAssertion(AssertionRequest request, QByteArray clientData) override;
  void cancel() override { ++cancels; }

  // The same ceremonies without a coroutine, for tests that build the
  // responses themselves.
  Attestation attest(const CreationRequest& request);
  Assertion assertFor(const AssertionRequest& request, const QByteArray& clientData);

  const QByteArray& credentialId() const { return _id; }
  std::optional<PlatformPasskeyError> failNext;
  std::optional<CreationRequest> lastCreation;
  std::optional<AssertionRequest> lastAssertion;
  int cancels = 0;

 private:
  QByteArray authenticatorData(const QString& rpId);
  QByteArray sign(const QByteArray& data) const;
  void failIfTold();

  EVP_PKEY* _key;
  QByteArray _id;
  QByteArray _userId;
  quint32 _count = 0;
};

}  // namespace app
