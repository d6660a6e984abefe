/*
 * Converts the kit's requests into the ceremony structures and the service's results back into the
 * kit's types. Requests are copied field by field, with enums and transport hints mapped. A new
 * credential takes more work: attestationOf() finds the public key inside the authenticator data,
 * reads it with a small CBOR parser and wraps it as SPKI. The parsing functions return nothing on
 * malformed input, and attestationOf() turns that into an exception.
 */
#include "webauthn_ceremony_conversion.h"

#include <QList>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace app {

namespace {

Bytes bytesOf(const QByteArray& bytes) { return Bytes(bytes.cbegin(), bytes.cend()); }
QByteArray qBytesOf(const Bytes& bytes) { return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())); }

CeremonyUserVerification verificationOf(UserVerification verification) {
  switch (verification) {
    case UserVerification::required: return CeremonyUserVerification::required;
    case UserVerification::discouraged: return CeremonyUserVerification::discouraged;
    case UserVerification::preferred: break;
  }
  return CeremonyUserVerification::preferred;
}

CeremonyResidentKey residentKeyOf(ResidentKey residentKey) {
  switch (residentKey) {
    case ResidentKey::required: return CeremonyResidentKey::required;
    case ResidentKey::preferred: return CeremonyResidentKey::preferred;
    case ResidentKey::discouraged: break;
  }
  return CeremonyResidentKey::discouraged;
}

// The service's bits of the relying party's transport hints. A hint the
// service has no bit for (a phone, a smart card, a future one) would narrow
// the search to the other hints and hide the credential: any transport then.
uint32_t transportsOf(const QStringList& hints) {
  static constexpr std::pair<std::u16string_view, uint32_t> kBits[] = {
      {u"usb", kCeremonyTransportUsb}, {u"nfc", kCeremonyTransportNfc}, {u"ble", kCeremonyTransportBle},
      {u"internal", kCeremonyTransportInternal}};
  // Hints add up: "usb" and "nfc" give 0x01 | 0x02 = 0x03. An empty list stays 0, which also means
  // any transport.
  uint32_t bits = 0;
  for (const QString& hint : hints) {
    const auto known =
        std::find_if(std::begin(kBits), std::end(kBits), [&hint](const auto& bit) { return hint == QStringView(bit.first); });
    if (known == std::end(kBits)) return 0;
    bits |= known->second;
  }
  return bits;
}

std::vector<CeremonyCredential> credentialsOf(const QList<CredentialDescriptor>& descriptors) {
  std::vector<CeremonyCredential> credentials;
  credentials.reserve(size_t(descriptors.size()));
  for (const CredentialDescriptor& descriptor : descriptors) {
    credentials.push_back({bytesOf(descriptor.id), transportsOf(descriptor.transports)});
  }
  return credentials;
}

// Just enough CBOR (RFC 8949) for a COSE key: definite heads, integers and
// strings.
class CborReader {
 public:
  CborReader(const char* begin, const char* end)
      : _at(reinterpret_cast<const uint8_t*>(begin)), _end(reinterpret_cast<const uint8_t*>(end)) {}

  // Reads one item head: the major type from the top three bits, and the argument either from the
  // low five bits or from the 1, 2, 4 or 8 bytes after it. For 0x26 that is major 1, argument 6;
  // for 0x58 0x20 it is major 2, argument 32. Returns false when the input ends too early.
  bool head(int& major, uint64_t& argument) {
    if (_at == _end) return false;
    const uint8_t initial = *_at++;
    major = initial >> 5;
    const int info = initial & 0x1f;
    if (info < 24) {
      argument = uint64_t(info);
      return true;
    }
    if (info > 27) return false;  // indefinite lengths and reserved values
    // 24, 25, 26 and 27 stand for 1, 2, 4 and 8 bytes.
    const size_t length = size_t(1) << (info - 24);
    if (size_t(_end - _at) < length) return false;
    argument = 0;
    // Big-endian: 0x01 0x00 gives 256.
    for (size_t i = 0; i < length; ++i) argument = (argument << 8) | *_at++;
    return true;
  }

  bool content(uint64_t length, QByteArray& out) {
    // Compared with the bytes left before any cast or pointer step, so a huge length from the
    // input cannot overflow.
    if (uint64_t(_end - _at) < length) return false;
    out = QByteArray(reinterpret_cast<const char*>(_at), qsizetype(length));
    _at += length;
    return true;
  }

 private:
  const uint8_t* _at;
  const uint8_t* _end;
};

// A small integer of major type 0 or 1.
std::optional<int64_t> integerOf(int major, uint64_t argument) {
  if ((major != 0 && major != 1) || argument > uint64_t(INT32_MAX)) return std::nullopt;
  // Major 1 holds negative numbers as -1 - argument: argument 6 is -7, argument 0 is -1. The limit
  // above keeps this far from overflow.
  return major == 0 ? int64_t(argument) : -1 - int64_t(argument);
}

// COSE key labels and values of an EC2 P-256 ES256 key (RFC 9053).
constexpr int64_t kKty = 1, kAlg = 3, kCrv = -1, kX = -2, kY = -3;
constexpr int64_t kKtyEc2 = 2, kCrvP256 = 1;
constexpr uint64_t kMostCoseKeyEntries = 16;

// Walks the key's map and returns x followed by y, 64 bytes. The reader is taken by value, and
// bytes after the map are ignored. Entries may come in any order, and unknown labels are skipped
// if their value is an integer or string; for a repeated label the last value counts.
std::optional<QByteArray> es256PointOfCoseKey(CborReader reader) {
  int major = 0;
  uint64_t entries = 0;
  if (!reader.head(major, entries) || major != 5 || entries > kMostCoseKeyEntries) return std::nullopt;
  std::optional<int64_t> kty, alg, crv;
  QByteArray x, y;
  for (uint64_t i = 0; i < entries; ++i) {
    int keyMajor = 0, valueMajor = 0;
    uint64_t keyArgument = 0, valueArgument = 0;
    if (!reader.head(keyMajor, keyArgument)) return std::nullopt;
    const std::optional<int64_t> label = integerOf(keyMajor, keyArgument);
    if (!label || !reader.head(valueMajor, valueArgument)) return std::nullopt;
    if (valueMajor == 2 || valueMajor == 3) {
      QByteArray value;
      // The content must be consumed even for a label nobody needs, or the next head would be read
      // from the middle of the string.
      if (!reader.content(valueArgument, value)) return std::nullopt;
      if (valueMajor == 2 && *label == kX) x = value;
      if (valueMajor == 2 && *label == kY) y = value;
      continue;
    }
    const std::optional<int64_t> value = integerOf(valueMajor, valueArgument);
    // Arrays, maps, tags and simple values have no skipping code here, so one of them makes the
    // whole key unreadable.
    if (!value) return std::nullopt;
    if (*label == kKty) kty = value;
    if (*label == kAlg) alg = value;
    if (*label == kCrv) crv = value;
  }
  // An entry that never came is an empty optional or array and fails its comparison, so no
  // separate check for missing ones is needed.
  if (kty != kKtyEc2 || alg != kCoseEs256 || crv != kCrvP256 || x.size() != 32 || y.size() != 32) return std::nullopt;
  return x + y;
}

// rpIdHash (32), flags (1), signCount (4); then, when the AT flag is set,
// the AAGUID (16), the credential id's length (2) and id, and the key.
constexpr qsizetype kFlagsAt = 32, kCredentialIdLengthAt = 53, kCredentialIdAt = 55;
constexpr char kAttestedCredentialData = 0x40;

}  // namespace

CreationCeremony creationCeremonyOf(const CreationRequest& request, const QByteArray& clientData) {
  CreationCeremony ceremony;
  ceremony.rpId = request.rpId.toStdWString();
  ceremony.rpName = request.rpName.toStdWString();
  ceremony.userId = bytesOf(request.userId);
  ceremony.userName = request.userName.toStdWString();
  ceremony.userDisplayName = request.userDisplayName.toStdWString();
  ceremony.clientDataJson = clientData.toStdString();
  // The only algorithm offered, because attestationOf() can read no other kind of key.
  ceremony.algorithms = {kCoseEs256};
  ceremony.timeoutMs = uint32_t(request.timeoutMs);
  ceremony.userVerification = verificationOf(request.userVerification);
  ceremony.residentKey = residentKeyOf(request.residentKey);
  ceremony.excludeCredentials = credentialsOf(request.excludeCredentials);
  return ceremony;
}

AssertionCeremony assertionCeremonyOf(const AssertionRequest& request, const QByteArray& clientData) {
  AssertionCeremony ceremony;
  ceremony.rpId = request.rpId.toStdWString();
  ceremony.clientDataJson = clientData.toStdString();
  ceremony.timeoutMs = uint32_t(request.timeoutMs);
  ceremony.userVerification = verificationOf(request.userVerification);
  ceremony.allowCredentials = credentialsOf(request.allowCredentials);
  return ceremony;
}

// Throws when the key cannot be read, so an Attestation that is returned has its publicKeySpki
// filled.
Attestation attestationOf(const MadeCredential& made) {
  Attestation attestation;
  attestation.credentialId = qBytesOf(made.credentialId);
  attestation.authenticatorData = qBytesOf(made.authenticatorData);
  const std::optional<QByteArray> point = es256PointOfAuthenticatorData(attestation.authenticatorData);
  if (!point) {
    throw PlatformPasskeyException(
        {PlatformPasskeyError::Kind::other, {}, QStringLiteral("the new credential has no readable P-256 key")});
  }
  attestation.publicKeySpki = p256Spki(*point);
  attestation.algorithm = kCoseEs256;
  return attestation;
}

Assertion assertionOf(const MadeAssertion& made) {
  return {qBytesOf(made.credentialId), qBytesOf(made.authenticatorData), qBytesOf(made.signature),
          qBytesOf(made.userHandle)};
}

PlatformPasskeyError platformErrorOf(const CeremonyError& error) {
  using K = PlatformPasskeyError::Kind;
  const QString message = QString::fromUtf8(error.what());
  switch (error.kind) {
    case CeremonyFailure::unavailable: return {K::unsupported, {}, message};
    // The prompt ran out as the user left it: like a cancel, nothing to show.
    case CeremonyFailure::cancelled:
    case CeremonyFailure::timedOut: return {K::cancelled, {}, message};
    case CeremonyFailure::noCredential: return {K::noCredentials, {}, message};
    // The failure texts have no "already registered" one for the platform.
    case CeremonyFailure::alreadyRegistered:
    case CeremonyFailure::failed: break;
  }
  // Also the result for alreadyRegistered; the message is then what still tells it apart from
  // other failures.
  return {K::other, {}, message};
}

// xy must be exactly 64 bytes, since the lengths in the header are fixed: 26 header bytes, the
// 0x04 and the point make 91. es256PointOfCoseKey() returns that size or nothing.
QByteArray p256Spki(const QByteArray& xy) {
  // id-ecPublicKey, prime256v1, a 66-byte bit string; then 0x04 (uncompressed).
  static const QByteArray header = QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200");
  return header + char(0x04) + xy;
}

std::optional<QByteArray> es256PointOfAuthenticatorData(const QByteArray& authenticatorData) {
  // At least 55 bytes means that the flags and both length bytes can be read below.
  if (authenticatorData.size() < kCredentialIdAt || !(authenticatorData[kFlagsAt] & kAttestedCredentialData)) {
    return std::nullopt;
  }
  // Unsigned, because a plain char of 0x80 or more may be negative and would spoil the length.
  const auto* bytes = reinterpret_cast<const uint8_t*>(authenticatorData.constData());
  // The id's length is big-endian: 0x00 0x10 is 16, which puts the key at 55 + 16 = 71.
  const qsizetype keyAt = kCredentialIdAt + ((qsizetype(bytes[kCredentialIdLengthAt]) << 8) | bytes[kCredentialIdLengthAt + 1]);
  // The length comes from the data and can point past its end; without this check the reader would
  // start outside the array.
  if (keyAt >= authenticatorData.size()) return std::nullopt;
  return es256PointOfCoseKey(CborReader(authenticatorData.constData() + keyAt, authenticatorData.constData() + authenticatorData.size()));
}

}  // namespace app
