/*
 * Turns WebAuthn options in JSON into an authenticator call and its result back into response
 * JSON. create() and get() follow the same path: parse the request, build the client data, await
 * the authenticator, write the response. A failure on that path is caught and leaves as a
 * PasskeyClientException through clientFailure(). The authenticator may be null, which counts as
 * unsupported.
 */
#include "passkey_client_kit/system_passkey_client.h"

#include <exception>

namespace app {

namespace {

// Any failure of a ceremony as the client reports it.
PasskeyClientException clientFailure(std::exception_ptr error) {
  // Rethrows to find the type. The specific types come before std::exception, which would
  // otherwise catch those derived from it and lose their kind.
  try {
    std::rethrow_exception(error);
  } catch (const PasskeyClientException& e) {
    return e;
  } catch (const PlatformPasskeyException& e) {
    return PasskeyClientException(passkeyFailureOf(e.error), e.message());
  } catch (const std::exception& e) {
    return PasskeyClientException(passkeyFailureOf({PlatformPasskeyError::Kind::other, {}, {}}),
                                  QString::fromUtf8(e.what()));
  } catch (...) {
    return PasskeyClientException(PasskeyFailure::failed, QStringLiteral("unknown error"));
  }
}

}  // namespace

SystemPasskeyClient::SystemPasskeyClient(QString relyingPartyId, std::shared_ptr<PasskeyAuthenticator> authenticator)
    : _rpId(std::move(relyingPartyId)), _authenticator(std::move(authenticator)) {}

QCoro::Task<bool> SystemPasskeyClient::isSupported() {
  if (!_authenticator) co_return false;
  bool available = false;
  try {
    auto asking = _authenticator->isAvailable();
    available = co_await std::move(asking);
  } catch (...) {
    available = false;  // a platform error means no passkeys
  }
  co_return available;
}

QCoro::Task<QString> SystemPasskeyClient::origin() { co_return originText(); }

QCoro::Task<QString> SystemPasskeyClient::create(QString creationOptionsJson, QString label) {
  std::exception_ptr failure;
  try {
    // Thrown inside the try, so a missing authenticator takes the same conversion as other
    // failures and is reported as notSupported.
    if (!_authenticator) throw PlatformPasskeyException({PlatformPasskeyError::Kind::unsupported, {}, {}});
    const CreationRequest request =
        parseCreationOptions(passkeyCreationOptionsWithLabel(creationOptionsJson, label), _rpId);
    // The same bytes go to the authenticator and into the response. The relying party checks the
    // hash of exactly these bytes, so building them a second time could break the match.
    const QByteArray clientData = clientDataJson(u"webauthn.create", request.challenge, originText());
    auto making = _authenticator->makeCredential(request, clientData);
    const Attestation attestation = co_await std::move(making);
    co_return registrationResponseJson(clientData, attestation);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reached only after a failure, as success has already returned from inside the try.
  throw clientFailure(failure);
}

QCoro::Task<QString> SystemPasskeyClient::get(QString requestOptionsJson) {
  std::exception_ptr failure;
  try {
    if (!_authenticator) throw PlatformPasskeyException({PlatformPasskeyError::Kind::unsupported, {}, {}});
    const AssertionRequest request = parseAssertionRequest(requestOptionsJson, _rpId);
    const QByteArray clientData = clientDataJson(u"webauthn.get", request.challenge, originText());
    auto asking = _authenticator->getAssertion(request, clientData);
    const Assertion assertion = co_await std::move(asking);
    co_return assertionResponseJson(clientData, assertion);
  } catch (...) {
    failure = std::current_exception();
  }
  throw clientFailure(failure);
}

void SystemPasskeyClient::cancel() {
  if (_authenticator) _authenticator->cancel();
}

}  // namespace app
