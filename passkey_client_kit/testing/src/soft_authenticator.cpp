/*
 * Plays a security key for tests: the coroutine overrides forward to two plain functions, one that
 * hands out the public key and one that signs. Both record the request, throw a planted error if
 * there is one, and check the request's credential list before they build the authenticator data,
 * which advances the signature counter. A refused ceremony therefore leaves the counter as it was.
 * The user id kept at creation comes back with later assertions.
 */
#include "passkey_client_kit/testing/soft_authenticator.h"

#include <QCryptographicHash>
#include <QUuid>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace app {

SoftAuthenticator::SoftAuthenticator() : _key(EVP_EC_gen("P-256")), _id(QUuid::createUuid().toRfc4122()) {}

SoftAuthenticator::~SoftAuthenticator() { EVP_PKEY_free(_key); }

QCoro::Task<bool> SoftAuthenticator::isAvailable() { co_return true; }

QCoro::Task<Attestation> SoftAuthenticator::makeCredential(CreationRequest request, QByteArray) {
  co_return attest(request);
}

QCoro::Task<Assertion> SoftAuthenticator::getAssertion(AssertionRequest request, QByteArray clientData) {
  co_return assertFor(request, clientData);
}

Attestation SoftAuthenticator::attest(const CreationRequest& request) {
  lastCreation = request;
  failIfTold();
  // There is a single credential, so a request that excludes it cannot be met.
  if (listsCredential(request.excludeCredentials, _id)) {
    throw PlatformPasskeyException({PlatformPasskeyError::Kind::other, {}, QStringLiteral("credential excluded")});
  }
  // With a null pointer i2d_PUBKEY allocates the buffer itself, so the bytes are copied and the
  // buffer goes back through OPENSSL_free.
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(_key, &der);
  const QByteArray spki(reinterpret_cast<const char*>(der), length);
  OPENSSL_free(der);
  _userId = request.userId;
  return Attestation{_id, authenticatorData(request.rpId), spki, kCoseEs256};
}

Assertion SoftAuthenticator::assertFor(const AssertionRequest& request, const QByteArray& clientData) {
  lastAssertion = request;
  failIfTold();
  // An empty allow list accepts the credential; a filled one must name it.
  if (!request.allowCredentials.isEmpty() && !listsCredential(request.allowCredentials, _id)) {
    throw PlatformPasskeyException({PlatformPasskeyError::Kind::noCredentials, {}, QStringLiteral("no credential")});
  }
  // Built once and used twice: the signed bytes must be the returned ones, and a second call would
  // carry another count.
  const QByteArray data = authenticatorData(request.rpId);
  return Assertion{_id, data, sign(data + clientDataHash(clientData)), _userId};
}

void SoftAuthenticator::failIfTold() {
  if (!failNext) return;
  const PlatformPasskeyError error = *failNext;
  // Cleared before the throw, so one planted error fails one ceremony.
  failNext.reset();
  throw PlatformPasskeyException(error);
}

// rpIdHash, flags (user present and verified), the signature counter.
QByteArray SoftAuthenticator::authenticatorData(const QString& rpId) {
  QByteArray out = QCryptographicHash::hash(rpId.toUtf8(), QCryptographicHash::Sha256);
  out.append(char(0x05));
  ++_count;
  // Big-endian, highest byte first: a count of 258 is appended as 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out.append(char((_count >> shift) & 0xff));
  return out;
}

QByteArray SoftAuthenticator::sign(const QByteArray& data) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t length = 0;
  EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, _key);
  const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
  // Without a buffer the call gives the largest possible size; the second call sets the real
  // length, which varies for DER-encoded ECDSA, so the array is cut to it.
  EVP_DigestSign(ctx, nullptr, &length, in, size_t(data.size()));
  QByteArray out(qsizetype(length), '\0');
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &length, in, size_t(data.size()));
  EVP_MD_CTX_free(ctx);
  out.resize(qsizetype(length));
  return out;
}

}  // namespace app
