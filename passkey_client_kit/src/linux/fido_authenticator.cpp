#include "linux/fido_authenticator.h"

#include <QtConcurrent/QtConcurrentRun>
#include <fido.h>
#include <qcorofuture.h>

#include <mutex>
#include <vector>

#include "ceremony_outcome.h"
#include "webauthn_ceremony_conversion.h"

namespace app {

struct FidoAuthenticator::Call {
  std::mutex mutex;
  fido_dev_t* device = nullptr;  // while the device call runs
  bool cancelled = false;
};

struct FidoAuthenticator::Calls {
  std::mutex mutex;
  std::vector<std::shared_ptr<Call>> running;

  std::shared_ptr<Call> start() {
    auto call = std::make_shared<Call>();
    std::lock_guard lock(mutex);
    running.push_back(call);
    return call;
  }
  void end(const std::shared_ptr<Call>& call) {
    std::lock_guard lock(mutex);
    std::erase(running, call);
  }
};

namespace {

using Kind = PlatformPasskeyError::Kind;
using Call = FidoAuthenticator::Call;

constexpr size_t kMaxDevices = 16;

[[noreturn]] void fail(Kind kind, const QString& message) { throw PlatformPasskeyException({kind, {}, message}); }

[[noreturn]] void failWith(int code, const char* step) {
  PlatformPasskeyError error = fidoPlatformError(code);
  error.message = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(fido_strerr(code)));
  throw PlatformPasskeyException(std::move(error));
}

void check(int code, const char* step) {
  if (code != FIDO_OK) failWith(code, step);
}

const unsigned char* bytesOf(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }
QByteArray copyOf(const unsigned char* data, size_t length) {
  return data ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(length)) : QByteArray();
}
const char* textOrNull(const QByteArray& utf8) { return utf8.isEmpty() ? nullptr : utf8.constData(); }

// One call's device: the first enumerated one that opens, known to the call
// for cancel() while it is open.
class OpenDevice {
 public:
  OpenDevice(Call& call, int timeoutMs) : _call(call) {
    fido_dev_info_t* list = fido_dev_info_new(kMaxDevices);
    size_t found = 0;
    const int listed = list ? fido_dev_info_manifest(list, kMaxDevices, &found) : FIDO_ERR_INTERNAL;
    for (size_t i = 0; listed == FIDO_OK && i < found && !_device; ++i) {
      fido_dev_t* device = fido_dev_new();
      if (device && fido_dev_open(device, fido_dev_info_path(fido_dev_info_ptr(list, i))) == FIDO_OK) {
        _device = device;
      } else {
        fido_dev_free(&device);
      }
    }
    fido_dev_info_free(&list, kMaxDevices);
    // Nothing to make or use a passkey with.
    if (!_device) {
      fail(Kind::noCreateOption, listed == FIDO_OK && found == 0 ? QStringLiteral("no security key is plugged in")
                                                                 : QStringLiteral("no security key could be opened"));
    }
    fido_dev_set_timeout(_device, timeoutMs);
    std::lock_guard lock(_call.mutex);
    if (_call.cancelled) {
      close();
      fail(Kind::cancelled, QStringLiteral("cancelled"));
    }
    _call.device = _device;
  }
  ~OpenDevice() {
    {
      std::lock_guard lock(_call.mutex);
      _call.device = nullptr;
    }
    close();
  }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;

  fido_dev_t* get() const { return _device; }
  // A result that came after cancel() is the cancellation, whatever it says.
  void finish(int code, const char* step) {
    {
      std::lock_guard lock(_call.mutex);
      if (_call.cancelled) fail(Kind::cancelled, QStringLiteral("cancelled"));
    }
    check(code, step);
  }

 private:
  void close() {
    fido_dev_close(_device);
    fido_dev_free(&_device);
  }
  Call& _call;
  fido_dev_t* _device = nullptr;
};

struct CredFree {
  void operator()(fido_cred_t* cred) const { fido_cred_free(&cred); }
};
struct AssertFree {
  void operator()(fido_assert_t* assertion) const { fido_assert_free(&assertion); }
};

Attestation makeCredentialOn(Call& call, const CreationRequest& request, const QByteArray& hash) {
  OpenDevice device(call, request.timeoutMs);
  std::unique_ptr<fido_cred_t, CredFree> cred(fido_cred_new());
  if (!cred) fail(Kind::other, QStringLiteral("out of memory"));
  const QByteArray rpId = request.rpId.toUtf8(), rpName = request.rpName.toUtf8();
  const QByteArray name = request.userName.toUtf8(), displayName = request.userDisplayName.toUtf8();
  check(fido_cred_set_type(cred.get(), COSE_ES256), "key type");
  check(fido_cred_set_clientdata_hash(cred.get(), bytesOf(hash), size_t(hash.size())), "client data");
  check(fido_cred_set_rp(cred.get(), rpId.constData(), textOrNull(rpName)), "relying party");
  check(fido_cred_set_user(cred.get(), bytesOf(request.userId), size_t(request.userId.size()), textOrNull(name),
                           textOrNull(displayName), nullptr),
        "user");
  for (const QByteArray& id : request.excludeCredentials) {
    check(fido_cred_exclude(cred.get(), bytesOf(id), size_t(id.size())), "excluded credential");
  }
  if (request.residentKey) check(fido_cred_set_rk(cred.get(), FIDO_OPT_TRUE), "resident key");
  if (request.userVerification == UserVerification::required) check(fido_cred_set_uv(cred.get(), FIDO_OPT_TRUE), "user verification");
  const int made = fido_dev_make_cred(device.get(), cred.get(), nullptr);
  device.finish(made, "make credential");
  Attestation attestation;
  attestation.credentialId = copyOf(fido_cred_id_ptr(cred.get()), fido_cred_id_len(cred.get()));
  attestation.authenticatorData = copyOf(fido_cred_authdata_raw_ptr(cred.get()), fido_cred_authdata_raw_len(cred.get()));
  const QByteArray xy = copyOf(fido_cred_pubkey_ptr(cred.get()), fido_cred_pubkey_len(cred.get()));
  if (xy.size() != 64) fail(Kind::other, QStringLiteral("the security key gave no P-256 key"));
  attestation.publicKeySpki = p256Spki(xy);
  attestation.algorithm = kCoseEs256;
  return attestation;
}

Assertion getAssertionOn(Call& call, const AssertionRequest& request, const QByteArray& hash) {
  OpenDevice device(call, request.timeoutMs);
  std::unique_ptr<fido_assert_t, AssertFree> assertion(fido_assert_new());
  if (!assertion) fail(Kind::other, QStringLiteral("out of memory"));
  const QByteArray rpId = request.rpId.toUtf8();
  check(fido_assert_set_rp(assertion.get(), rpId.constData()), "relying party");
  check(fido_assert_set_clientdata_hash(assertion.get(), bytesOf(hash), size_t(hash.size())), "client data");
  for (const QByteArray& id : request.allowCredentials) {
    check(fido_assert_allow_cred(assertion.get(), bytesOf(id), size_t(id.size())), "allowed credential");
  }
  if (request.userVerification == UserVerification::required) {
    check(fido_assert_set_uv(assertion.get(), FIDO_OPT_TRUE), "user verification");
  }
  const int got = fido_dev_get_assert(device.get(), assertion.get(), nullptr);
  device.finish(got, "get assertion");
  if (fido_assert_count(assertion.get()) == 0) fail(Kind::noCredentials, QStringLiteral("no credential"));
  // Several discoverable credentials: the key's first (most recent) one.
  Assertion result;
  result.credentialId = copyOf(fido_assert_id_ptr(assertion.get(), 0), fido_assert_id_len(assertion.get(), 0));
  if (result.credentialId.isEmpty() && request.allowCredentials.size() == 1) result.credentialId = request.allowCredentials.first();
  const std::optional<QByteArray> data = cborByteStringContent(
      copyOf(fido_assert_authdata_ptr(assertion.get(), 0), fido_assert_authdata_len(assertion.get(), 0)));
  if (!data) fail(Kind::other, QStringLiteral("the security key's authenticator data is not readable"));
  result.authenticatorData = *data;
  result.signature = copyOf(fido_assert_sig_ptr(assertion.get(), 0), fido_assert_sig_len(assertion.get(), 0));
  result.userHandle = copyOf(fido_assert_user_id_ptr(assertion.get(), 0), fido_assert_user_id_len(assertion.get(), 0));
  return result;
}

}  // namespace

PlatformPasskeyError fidoPlatformError(int fidoCode) {
  switch (fidoCode) {
    case FIDO_ERR_KEEPALIVE_CANCEL:
    case FIDO_ERR_OPERATION_DENIED:
    case FIDO_ERR_ACTION_TIMEOUT:
    case FIDO_ERR_USER_ACTION_TIMEOUT: return {Kind::cancelled, {}, {}};
    case FIDO_ERR_NO_CREDENTIALS:
    case FIDO_ERR_INVALID_CREDENTIAL: return {Kind::noCredentials, {}, {}};
    case FIDO_ERR_UNSUPPORTED_ALGORITHM:
    case FIDO_ERR_UNSUPPORTED_OPTION:
    case FIDO_ERR_UNSUPPORTED_EXTENSION: return {Kind::deviceNotSupported, {}, {}};
    default: return {Kind::other, {}, {}};
  }
}

std::optional<QByteArray> cborByteStringContent(const QByteArray& item) {
  if (item.isEmpty()) return std::nullopt;
  const auto* bytes = reinterpret_cast<const unsigned char*>(item.constData());
  if ((bytes[0] >> 5) != 2) return std::nullopt;  // major type 2: byte string
  const int info = bytes[0] & 0x1f;
  qsizetype head = 1;
  quint64 length = 0;
  if (info < 24) {
    length = quint64(info);
  } else if (info <= 27) {
    head = 1 + (qsizetype(1) << (info - 24));  // 1, 2, 4 or 8 length bytes follow
    if (item.size() < head) return std::nullopt;
    for (qsizetype i = 1; i < head; ++i) length = (length << 8) | bytes[i];
  } else {
    return std::nullopt;  // indefinite lengths and reserved values
  }
  if (length != quint64(item.size() - head)) return std::nullopt;
  return item.mid(head);
}

FidoAuthenticator::FidoAuthenticator() : _calls(std::make_shared<Calls>()) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { fido_init(0); });
  // Ceremonies block their thread for as long as a touch takes; they never
  // wait behind the shared pool's work (or hold it up).
  _pool.setMaxThreadCount(2);
}

FidoAuthenticator::~FidoAuthenticator() {
  cancel();
  _pool.waitForDone();
}

QCoro::Task<bool> FidoAuthenticator::isAvailable() { co_return true; }

void FidoAuthenticator::cancel() {
  std::lock_guard lock(_calls->mutex);
  for (const auto& call : _calls->running) {
    std::lock_guard callLock(call->mutex);
    call->cancelled = true;
    if (call->device) fido_dev_cancel(call->device);
  }
}

namespace {

// One device call on the pool, known to cancel() while it runs.
template <typename T, typename Ceremony>
QCoro::Task<T> runCeremony(QThreadPool* pool, std::shared_ptr<FidoAuthenticator::Calls> calls, Ceremony ceremony) {
  const std::shared_ptr<Call> call = calls->start();
  QFuture<CeremonyOutcome<T>> running = QtConcurrent::run(pool, [call, ceremony] {
    return ceremonyOutcomeOf<T>([&] { return ceremony(*call); });
  });
  CeremonyOutcome<T> outcome = co_await running;
  calls->end(call);
  co_return outcome.take();
}

}  // namespace

QCoro::Task<Attestation> FidoAuthenticator::makeCredential(CreationRequest request, QByteArray clientData) {
  auto making = runCeremony<Attestation>(&_pool, _calls, [request, hash = clientDataHash(clientData)](Call& call) {
    return makeCredentialOn(call, request, hash);
  });
  Attestation attestation = co_await std::move(making);
  co_return attestation;
}

QCoro::Task<Assertion> FidoAuthenticator::getAssertion(AssertionRequest request, QByteArray clientData) {
  auto asking = runCeremony<Assertion>(&_pool, _calls, [request, hash = clientDataHash(clientData)](Call& call) {
    return getAssertionOn(call, request, hash);
  });
  Assertion assertion = co_await std::move(asking);
  co_return assertion;
}

std::shared_ptr<PasskeyAuthenticator> makePlatformPasskeyAuthenticator() { return std::make_shared<FidoAuthenticator>(); }

}  // namespace app
