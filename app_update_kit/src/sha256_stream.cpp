/*
 * Computes a SHA-256 piece by piece on an OpenSSL context: the constructor starts the digest, add
 * feeds it and finishHex closes it, and a failing library call throws.
 */
#include "sha256_stream.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace app::update_detail {

struct Sha256Stream::Context {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256Stream::Sha256Stream() : _context(std::make_unique<Context>()) {
  if (!_context->md || EVP_DigestInit_ex(_context->md, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 digest unavailable");
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(QByteArrayView bytes) {
  if (EVP_DigestUpdate(_context->md, bytes.data(), size_t(bytes.size())) != 1)
    throw std::runtime_error("SHA-256 digest failed");
}

QString Sha256Stream::finishHex() {
  // The buffer fits the largest digest OpenSSL has; length comes back as 32 for SHA-256, which
  // makes 64 hexadecimal characters.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(_context->md, digest, &length) != 1) throw std::runtime_error("SHA-256 digest failed");
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

}  // namespace app::update_detail
