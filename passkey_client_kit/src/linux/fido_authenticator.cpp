/*
 * Runs passkey ceremonies on USB security keys through libfido2, off the UI thread. Each request
 * gets its own Call, registered in the shared Calls, and runs as one blocking job on a pool of two
 * threads, so a third ceremony waits for a free one. The worker reaches the user through
 * PromptBridge, which queues prompts to the UI thread and blocks while a PIN is asked for. Its
 * result or platform error comes back as a CeremonyOutcome, and the awaiting coroutine unregisters
 * the call, closes the prompt and then returns or throws. Cancelling reaches every registered
 * call.
 */
#include "linux/fido_authenticator.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <fido.h>
#include <qcorofuture.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "ceremony_outcome.h"
#include "linux/security_key_ceremony.h"
#include "webauthn_ceremony_conversion.h"

namespace app {

namespace {

using Kind = PlatformPasskeyError::Kind;

// Size of the list that pluggedIn allocates; keys beyond the sixteenth are not seen.
constexpr size_t kMaxDevices = 16;

void check(int code, const char* step) {
  if (code != FIDO_OK) throwFidoFailure(code, step);
}

const unsigned char* fidoBytes(const QByteArray& bytes) { return reinterpret_cast<const unsigned char*>(bytes.constData()); }
// Copies out of memory that libfido2 owns: the pointers die with the credential or assertion
// object at the end of the method. A null pointer gives an empty array.
QByteArray copyOf(const unsigned char* data, size_t length) {
  return data ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(length)) : QByteArray();
}
// Null tells libfido2 that the field is absent, so an empty name is left out instead of being sent
// as an empty string.
const char* textOrNull(const QByteArray& utf8) { return utf8.isEmpty() ? nullptr : utf8.constData(); }

struct CredFree {
  void operator()(fido_cred_t* cred) const { fido_cred_free(&cred); }
};
struct AssertFree {
  void operator()(fido_assert_t* assertion) const { fido_assert_free(&assertion); }
};
struct CborInfoFree {
  void operator()(fido_cbor_info_t* info) const { fido_cbor_info_free(&info); }
};

// A key opened through libfido2.
class FidoDevice : public SecurityKeyDevice {
 public:
  // Takes ownership of an already opened device; the destructor closes it before freeing it.
  explicit FidoDevice(fido_dev_t* device) : _device(device) {}
  ~FidoDevice() override {
    fido_dev_close(_device);
    fido_dev_free(&_device);
  }

  int beginTouch() override { return fido_dev_get_touch_begin(_device); }
  // Waits at most waitMs for a touch asked for by beginTouch. The return value is the libfido2
  // status of the poll itself; touched may be false on FIDO_OK, which means not yet.
  int touchStatus(bool& touched, int waitMs) override {
    int done = 0;
    const int status = fido_dev_get_touch_status(_device, &done, waitMs);
    touched = done != 0;
    return status;
  }
  void cancel() override { fido_dev_cancel(_device); }
  bool hasPin() override { return fido_dev_has_pin(_device); }
  bool hasBuiltInVerification() override { return fido_dev_has_uv(_device); }
  std::optional<int> pinRetries() override {
    int retries = 0;
    if (fido_dev_get_retry_count(_device, &retries) != FIDO_OK) return std::nullopt;
    return retries;
  }

  // Failures while filling in the request throw, but the code of the key operation itself is
  // returned, so the caller can still react to it, for instance to a PIN error. On such a code
  // made is untouched.
  int makeCredential(const CreationRequest& request, const QByteArray& hash, const char* pin, Attestation& made) override {
    std::unique_ptr<fido_cred_t, CredFree> cred(fido_cred_new());
    if (!cred) throwPasskeyFailure(Kind::other, QStringLiteral("out of memory"));
    const QByteArray rpId = request.rpId.toUtf8(), rpName = request.rpName.toUtf8();
    const QByteArray name = request.userName.toUtf8(), displayName = request.userDisplayName.toUtf8();
    check(fido_cred_set_type(cred.get(), COSE_ES256), "key type");
    check(fido_cred_set_clientdata_hash(cred.get(), fidoBytes(hash), size_t(hash.size())), "client data");
    check(fido_cred_set_rp(cred.get(), rpId.constData(), textOrNull(rpName)), "relying party");
    check(fido_cred_set_user(cred.get(), fidoBytes(request.userId), size_t(request.userId.size()), textOrNull(name),
                             textOrNull(displayName), nullptr),
          "user");
    for (const CredentialDescriptor& excluded : request.excludeCredentials) {
      check(fido_cred_exclude(cred.get(), fidoBytes(excluded.id), size_t(excluded.id.size())), "excluded credential");
    }
    // The question to the key is passed as a function because it costs an exchange with the key
    // and matters only for ResidentKey::preferred.
    if (asksResidentKey(request.residentKey, [this] { return storesDiscoverableCredentials(); })) {
      check(fido_cred_set_rk(cred.get(), FIDO_OPT_TRUE), "resident key");
    }
    // With a PIN the PIN verifies the user; the option is for keys that verify by themselves.
    if (!pin && request.userVerification == UserVerification::required) {
      check(fido_cred_set_uv(cred.get(), FIDO_OPT_TRUE), "user verification");
    }
    // Blocks until the key answers, fails or is cancelled. A null pin means that no PIN is used.
    const int code = fido_dev_make_cred(_device, cred.get(), pin);
    if (code != FIDO_OK) return code;
    made.credentialId = copyOf(fido_cred_id_ptr(cred.get()), fido_cred_id_len(cred.get()));
    made.authenticatorData = copyOf(fido_cred_authdata_raw_ptr(cred.get()), fido_cred_authdata_raw_len(cred.get()));
    const QByteArray xy = copyOf(fido_cred_pubkey_ptr(cred.get()), fido_cred_pubkey_len(cred.get()));
    // An ES256 public key comes as the bare x and y coordinates, 32 bytes each; p256Spki gets only
    // a pair of that exact length.
    if (xy.size() != 64) throwPasskeyFailure(Kind::other, QStringLiteral("the security key gave no P-256 key"));
    made.publicKeySpki = p256Spki(xy);
    made.algorithm = kCoseEs256;
    return FIDO_OK;
  }

  // Follows the same split as makeCredential: setup errors throw, the key's own code is returned.
  // With an empty allowCredentials the key looks for discoverable credentials by relying party
  // alone.
  int getAssertion(const AssertionRequest& request, const QByteArray& hash, const char* pin, Assertion& got) override {
    std::unique_ptr<fido_assert_t, AssertFree> assertion(fido_assert_new());
    if (!assertion) throwPasskeyFailure(Kind::other, QStringLiteral("out of memory"));
    const QByteArray rpId = request.rpId.toUtf8();
    check(fido_assert_set_rp(assertion.get(), rpId.constData()), "relying party");
    check(fido_assert_set_clientdata_hash(assertion.get(), fidoBytes(hash), size_t(hash.size())), "client data");
    for (const CredentialDescriptor& allowed : request.allowCredentials) {
      check(fido_assert_allow_cred(assertion.get(), fidoBytes(allowed.id), size_t(allowed.id.size())), "allowed credential");
    }
    if (!pin && request.userVerification == UserVerification::required) {
      check(fido_assert_set_uv(assertion.get(), FIDO_OPT_TRUE), "user verification");
    }
    const int code = fido_dev_get_assert(_device, assertion.get(), pin);
    if (code != FIDO_OK) return code;
    if (fido_assert_count(assertion.get()) == 0) throwPasskeyFailure(Kind::noCredentials, QStringLiteral("no credential"));
    // Several discoverable credentials: the key's first (most recent) one.
    got.credentialId = copyOf(fido_assert_id_ptr(assertion.get(), 0), fido_assert_id_len(assertion.get(), 0));
    // CTAP 2 lets a key leave out the credential id when the allow list had exactly one entry, so
    // that entry is the answer. With several entries the id stays empty, since there is no telling
    // which one signed.
    if (got.credentialId.isEmpty() && request.allowCredentials.size() == 1) {
      got.credentialId = request.allowCredentials.first().id;
    }
    // For assertions libfido2 gives the authenticator data wrapped as a CBOR byte string, while
    // makeCredential reads the raw form. The wrapper has to come off, because the signature covers
    // the bare bytes and the server expects those.
    const std::optional<QByteArray> data = cborByteStringContent(
        copyOf(fido_assert_authdata_ptr(assertion.get(), 0), fido_assert_authdata_len(assertion.get(), 0)));
    if (!data) throwPasskeyFailure(Kind::other, QStringLiteral("the security key's authenticator data is not readable"));
    got.authenticatorData = *data;
    got.signature = copyOf(fido_assert_sig_ptr(assertion.get(), 0), fido_assert_sig_len(assertion.get(), 0));
    got.userHandle = copyOf(fido_assert_user_id_ptr(assertion.get(), 0), fido_assert_user_id_len(assertion.get(), 0));
    return FIDO_OK;
  }

 private:
  // The "rk" option of the key's CTAP 2 info, unless the key says it has no
  // room left (-1: it does not say); a U2F-only key stores none.
  bool storesDiscoverableCredentials() {
    if (!fido_dev_is_fido2(_device)) return false;
    std::unique_ptr<fido_cbor_info_t, CborInfoFree> info(fido_cbor_info_new());
    if (!info || fido_dev_get_cbor_info(_device, info.get()) != FIDO_OK) return false;
    if (fido_cbor_info_rk_remaining(info.get()) == 0) return false;
    char** names = fido_cbor_info_options_name_ptr(info.get());
    const bool* values = fido_cbor_info_options_value_ptr(info.get());
    // Names and values are parallel arrays. A key that does not list "rk" counts as unable to
    // store, which makes a preferred resident key fall back to an ordinary credential.
    for (size_t i = 0; i < fido_cbor_info_options_len(info.get()); ++i) {
      if (std::strcmp(names[i], "rk") == 0) return values[i];
    }
    return false;
  }

  fido_dev_t* _device;
};

// The USB HID keys that libfido2 lists.
class FidoBus : public SecurityKeyBus {
 public:
  // Any failure to list gives an empty result, the same as no key being plugged in. The paths are
  // copied before the list that owns them is freed.
  std::vector<std::string> pluggedIn() override {
    std::vector<std::string> paths;
    fido_dev_info_t* list = fido_dev_info_new(kMaxDevices);
    size_t found = 0;
    if (list && fido_dev_info_manifest(list, kMaxDevices, &found) == FIDO_OK) {
      for (size_t i = 0; i < found; ++i) {
        if (const char* path = fido_dev_info_path(fido_dev_info_ptr(list, i))) paths.emplace_back(path);
      }
    }
    fido_dev_info_free(&list, kMaxDevices);
    return paths;
  }

  // Gives nullptr when the key cannot be opened. The timeout is set only once the device is open
  // and bounds the later calls on it; from there the FidoDevice owns the handle.
  std::unique_ptr<SecurityKeyDevice> open(const std::string& path, int timeoutMs) override {
    fido_dev_t* device = fido_dev_new();
    if (!device || fido_dev_open(device, path.c_str()) != FIDO_OK) {
      fido_dev_free(&device);
      return nullptr;
    }
    fido_dev_set_timeout(device, timeoutMs);
    return std::make_unique<FidoDevice>(device);
  }
};

// The prompts of one ceremony: posted from the worker to the prompter on the
// UI thread; a PIN question blocks the worker until its answer or cancel().
class PromptBridge : public CeremonyPrompts {
 public:
  PromptBridge(std::shared_ptr<SecurityKeyPrompter> prompter, std::function<void()> cancelCeremony)
      : _prompter(std::move(prompter)), _cancel(std::move(cancelCeremony)), _state(std::make_shared<State>()) {}

  void waiting(SecurityKeyWait wait) override {
    post([wait](SecurityKeyPrompter& prompter, const std::function<void()>& cancel) { prompter.showWaiting(wait, cancel); });
  }

  // Called on the worker. Nothing comes back when there is no prompter, the user cancels or the
  // ceremony is cancelled.
  std::optional<SecurityKeyPin> askPin(const SecurityKeyPinRequest& request) override {
    if (!_prompter) return std::nullopt;
    int question = 0;
    {
      std::lock_guard lock(_state->mutex);
      // Checked under the same lock that numbers the question, so a cancel() that came earlier is
      // not missed and no prompt is queued for it.
      if (_state->cancelled) return std::nullopt;
      question = ++_state->question;
      _state->answer.reset();
    }
    const std::shared_ptr<State> state = _state;
    // The answer callback holds the state, not the bridge, so a prompter that keeps it beyond the
    // ceremony still calls into live memory.
    post([state, question, request](SecurityKeyPrompter& prompter, const std::function<void()>&) {
      prompter.askPin(request, [state, question](std::optional<QString> pin) { state->give(question, std::move(pin)); });
    });
    std::unique_lock lock(_state->mutex);
    // The condition covers an answer or a cancel that arrives before the wait begins, as well as
    // spurious wake-ups.
    _state->changed.wait(lock, [&] { return _state->cancelled || _state->answer.has_value(); });
    // Moves the answer out, so the shared state keeps no PIN. The outer optional is empty when no
    // answer came, the inner one when the user cancelled the question.
    std::optional<std::optional<QString>> answer = std::exchange(_state->answer, std::nullopt);
    if (!answer || !*answer) return std::nullopt;
    // Both can be true: the PIN arrived, then the ceremony was cancelled before this thread woke.
    // The PIN is then wiped unused.
    if (_state->cancelled) {
      wipeText(**answer);
      return std::nullopt;
    }
    return SecurityKeyPin::fromText(**answer);
  }

  // Any thread: a pending PIN question answers nothing.
  void cancel() {
    // The flag is never reset, so every later askPin of this ceremony returns at once.
    std::lock_guard lock(_state->mutex);
    _state->cancelled = true;
    _state->changed.notify_all();
  }

  // UI thread, once the ceremony ended: the prompt closes and nothing more is shown.
  void end() {
    {
      // Set before the prompter closes, so prompts still queued on the UI thread find it and do
      // not reopen the sheet. The lock is released before close(), which may itself answer the
      // pending question and so enter give().
      std::lock_guard lock(_state->mutex);
      _state->ended = true;
    }
    if (_prompter) _prompter->close();
  }

 private:
  // Shared by the worker, the queued prompts and the answer callbacks, whichever lives longest.
  // The mutex guards all the other fields.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    bool ended = false;
    int question = 0;
    std::optional<std::optional<QString>> answer;

    void give(int asked, std::optional<QString> pin) {
      std::lock_guard lock(mutex);
      // Takes one answer per question. If the callback of question 1 is called again while
      // question 2 is pending, asked is 1 and question is 2, so the text is wiped and the worker
      // keeps waiting.
      if (asked != question || answer || cancelled || ended) {
        if (pin) wipeText(*pin);
        return;
      }
      answer = std::move(pin);
      changed.notify_all();
    }
  };

  template <typename Show>
  void post(Show show) {
    QCoreApplication* ui = QCoreApplication::instance();
    if (!_prompter || !ui) return;
    // Queued, so the worker never waits for the UI here. The closure copies all it needs and does
    // not touch the bridge.
    QMetaObject::invokeMethod(
        ui,
        [prompter = _prompter, cancel = _cancel, state = _state, show] {
          {
            // Tested when the prompt is about to show, not when it was posted, as the ceremony may
            // have ended in between. The lock is dropped before show, because a prompter that
            // answers immediately would lock the same mutex again in give().
            std::lock_guard lock(state->mutex);
            if (state->ended) return;
          }
          show(*prompter, cancel);
        },
        Qt::QueuedConnection);
  }

  std::shared_ptr<SecurityKeyPrompter> _prompter;
  std::function<void()> _cancel;
  std::shared_ptr<State> _state;
};

}  // namespace

// One running ceremony over the plugged-in keys, with its prompts.
struct FidoAuthenticator::Call {
  Call(std::unique_ptr<SecurityKeyBus> keys, std::shared_ptr<SecurityKeyPrompter> prompter, std::function<void()> cancelAll)
      : bus(std::move(keys)), prompts(std::move(prompter), std::move(cancelAll)), ceremony(*bus, prompts) {}
  // Both halves are needed: a worker blocked on a PIN question is woken only by the prompts. The
  // ceremony goes first, so it is already cancelled when that wait returns.
  void cancel() {
    ceremony.cancel();
    prompts.cancel();
  }
  // The order of these members matters: ceremony holds references to the bus and the prompts, so
  // it is built after them and destroyed before them.
  std::unique_ptr<SecurityKeyBus> bus;
  PromptBridge prompts;
  SecurityKeyCeremony ceremony;
};

// The registry of running ceremonies, shared with the coroutines so that it can outlive the
// authenticator.
struct FidoAuthenticator::Calls {
  std::mutex mutex;
  std::vector<std::shared_ptr<Call>> running;

  std::shared_ptr<Call> start(const std::shared_ptr<Calls>& self, std::unique_ptr<SecurityKeyBus> bus) {
    // A strong pointer would form a cycle, since Calls holds the Call whose prompts hold this
    // function. The prompt's Cancel ends all running ceremonies, not just its own.
    std::weak_ptr<Calls> calls = self;
    auto call = std::make_shared<Call>(std::move(bus), securityKeyPrompter(), [calls] {
      if (auto running = calls.lock()) running->cancelAll();
    });
    std::lock_guard lock(mutex);
    running.push_back(call);
    return call;
  }
  void end(const std::shared_ptr<Call>& call) {
    std::lock_guard lock(mutex);
    std::erase(running, call);
  }
  void cancelAll() {
    // Held through the loop, so end() cannot remove an entry while the list is being walked.
    std::lock_guard lock(mutex);
    for (const auto& call : running) call->cancel();
  }
};

void throwPasskeyFailure(PlatformPasskeyError::Kind kind, const QString& message) {
  throw PlatformPasskeyException({kind, {}, message});
}

// Puts the step before the library's name for the code, as in "relying party: " followed by the
// text of fido_strerr.
void throwFidoFailure(int code, const char* step) {
  PlatformPasskeyError error = fidoPlatformError(code);
  error.message = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(fido_strerr(code)));
  throw PlatformPasskeyException(std::move(error));
}

// Leaves the message empty for the caller to fill in. Running out of time counts as cancelled,
// just like a refusal on the key, and codes not listed become Kind::other.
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
    case FIDO_ERR_PIN_BLOCKED:
    case FIDO_ERR_PIN_AUTH_BLOCKED: return {Kind::pinBlocked, {}, {}};
    default: return {Kind::other, {}, {}};
  }
}

bool asksResidentKey(ResidentKey wanted, const std::function<bool()>& keyStoresDiscoverableCredentials) {
  switch (wanted) {
    case ResidentKey::required: return true;
    case ResidentKey::preferred: return keyStoresDiscoverableCredentials();
    case ResidentKey::discouraged: break;
  }
  return false;
}

// Accepts exactly one definite-length byte string that fills the whole item; truncated input and
// trailing bytes give nothing. For 37 bytes of content the item starts 0x58 0x25: 0x58 >> 5 is 2,
// info is 24, head is 2 and length is 37, so the item must be 39 bytes long.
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
    // The length bytes are big-endian. The size check above keeps this loop inside the item.
    for (qsizetype i = 1; i < head; ++i) length = (length << 8) | bytes[i];
  } else {
    return std::nullopt;  // indefinite lengths and reserved values
  }
  if (length != quint64(item.size() - head)) return std::nullopt;
  return item.mid(head);
}

// The factory is called once per ceremony, so each has its own bus; without one given, the
// libfido2 bus is used. The library is initialised once per process, however many authenticators
// exist.
FidoAuthenticator::FidoAuthenticator(Buses buses) : _calls(std::make_shared<Calls>()), _buses(std::move(buses)) {
  if (!_buses) _buses = [] { return std::make_unique<FidoBus>(); };
  static std::once_flag initialised;
  std::call_once(initialised, [] { fido_init(0); });
  // Ceremonies block their thread for as long as a touch or a PIN takes;
  // they never wait behind the shared pool's work (or hold it up).
  _pool.setMaxThreadCount(2);
}

FidoAuthenticator::~FidoAuthenticator() {
  // Cancelling must come before the wait, otherwise a worker waiting for a touch or a PIN would
  // hold up the destructor.
  cancel();
  _pool.waitForDone();
}

// Holds even with no key plugged in, since a ceremony can wait for one.
QCoro::Task<bool> FidoAuthenticator::isAvailable() { co_return true; }

void FidoAuthenticator::cancel() { _calls->cancelAll(); }

namespace {

// One ceremony on the pool, known to cancel() while it runs; its prompt
// closes when it ends either way.
template <typename T, typename Ceremony>
QCoro::Task<T> runCeremony(QThreadPool* pool, std::shared_ptr<FidoAuthenticator::Calls> calls,
                           std::unique_ptr<SecurityKeyBus> bus, Ceremony ceremony) {
  // Registered before the job is queued, so a cancel() reaches a ceremony that still waits for a
  // thread. After the await only calls and call are used, not the authenticator, which may be gone
  // by then.
  const std::shared_ptr<FidoAuthenticator::Call> call = calls->start(calls, std::move(bus));
  QFuture<CeremonyOutcome<T>> running = QtConcurrent::run(pool, [call, ceremony] {
    return ceremonyOutcomeOf<T>([&] { return ceremony(call->ceremony); });
  });
  CeremonyOutcome<T> outcome = co_await running;
  // Unregistering and closing the prompt come before take(), which throws when the ceremony
  // failed; after it they would be skipped.
  calls->end(call);
  call->prompts.end();
  co_return outcome.take();
}

}  // namespace

QCoro::Task<Attestation> FidoAuthenticator::makeCredential(CreationRequest request, QByteArray clientData) {
  // The client data is hashed here, before the job starts, because the key signs over the hash and
  // the worker needs nothing else of it.
  auto making = runCeremony<Attestation>(&_pool, _calls, _buses(),
                                         [request, hash = clientDataHash(clientData)](SecurityKeyCeremony& ceremony) {
                                           return ceremony.makeCredential(request, hash);
                                         });
  Attestation attestation = co_await std::move(making);
  co_return attestation;
}

QCoro::Task<Assertion> FidoAuthenticator::getAssertion(AssertionRequest request, QByteArray clientData) {
  auto asking = runCeremony<Assertion>(&_pool, _calls, _buses(),
                                       [request, hash = clientDataHash(clientData)](SecurityKeyCeremony& ceremony) {
                                         return ceremony.getAssertion(request, hash);
                                       });
  Assertion assertion = co_await std::move(asking);
  co_return assertion;
}

std::shared_ptr<PasskeyAuthenticator> makePlatformPasskeyAuthenticator() { return std::make_shared<FidoAuthenticator>(); }

}  // namespace app
