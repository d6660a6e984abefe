/*
 * Runs a ceremony as one blocking path: run() gets a key from pickKey(), then repeats the key
 * operation, asking for a PIN as the result code demands, until it succeeds or throws. With
 * several keys, waitForTouch() polls them in turn and lets keys come and go. cancel() may come
 * from another thread, so _active and _cancelled are shared under _mutex. A device must leave
 * _active before it is destroyed, and blocking steps are followed by throwIfCancelled().
 * _cancelled is not reset, so a cancelled object stays cancelled.
 */
#include "linux/security_key_ceremony.h"

#include <fido.h>

#include <algorithm>
#include <chrono>

#include "linux/fido_authenticator.h"

namespace app {

namespace {

using Kind = PlatformPasskeyError::Kind;

qint64 steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Writes through constData(), since data() on a shared array would detach and zero a fresh copy
// instead. The volatile pointer keeps the writes from being optimized away before clear(). Static
// data has no mutable header and is left alone.
void wipeBytes(QByteArray& bytes) {
  if (bytes.data_ptr().isMutable()) {
    volatile char* data = const_cast<char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) data[i] = 0;
  }
  bytes.clear();
}

}  // namespace

SecurityKeyPin SecurityKeyPin::fromText(QString& text) {
  SecurityKeyPin pin(text.toUtf8());
  wipeText(text);
  return pin;
}

SecurityKeyPin& SecurityKeyPin::operator=(SecurityKeyPin&& other) noexcept {
  if (this != &other) {
    wipe();
    _utf8 = std::exchange(other._utf8, {});
  }
  return *this;
}

void SecurityKeyPin::wipe() { wipeBytes(_utf8); }

SecurityKeyCeremony::SecurityKeyCeremony(SecurityKeyBus& bus, CeremonyPrompts& prompts, CeremonyTiming timing)
    : _bus(bus), _prompts(prompts), _timing(std::move(timing)) {
  if (!_timing.now) _timing.now = steadyMs;
}

Attestation SecurityKeyCeremony::makeCredential(const CreationRequest& request, const QByteArray& clientDataHash) {
  Attestation made;
  // The lambda fills made by reference; it is returned only when run() ends with FIDO_OK, as other
  // outcomes throw.
  run(request.timeoutMs, request.userVerification == UserVerification::required,
      [&](SecurityKeyDevice& device, const char* pin) { return device.makeCredential(request, clientDataHash, pin, made); });
  return made;
}

Assertion SecurityKeyCeremony::getAssertion(const AssertionRequest& request, const QByteArray& clientDataHash) {
  Assertion got;
  run(request.timeoutMs, request.userVerification == UserVerification::required,
      [&](SecurityKeyDevice& device, const char* pin) { return device.getAssertion(request, clientDataHash, pin, got); });
  return got;
}

void SecurityKeyCeremony::cancel() {
  std::lock_guard lock(_mutex);
  _cancelled = true;
  // Called with the mutex held, so that no listed device can be taken off the list and destroyed
  // during its cancel().
  for (SecurityKeyDevice* device : _active) device->cancel();
  _wake.notify_all();
}

bool SecurityKeyCeremony::isCancelled() const {
  std::lock_guard lock(_mutex);
  return _cancelled;
}

void SecurityKeyCeremony::throwIfCancelled() const {
  if (isCancelled()) throwPasskeyFailure(Kind::cancelled, QStringLiteral("cancelled"));
}

void SecurityKeyCeremony::setActive(std::vector<SecurityKeyDevice*> devices) {
  std::lock_guard lock(_mutex);
  _active = std::move(devices);
}

void SecurityKeyCeremony::pause(int ms) {
  if (_timing.sleep) {
    _timing.sleep(ms);
    return;
  }
  std::unique_lock lock(_mutex);
  // The predicate ends the wait at once if the cancel came before it, and ignores spurious
  // wake-ups.
  _wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _cancelled; });
}

void SecurityKeyCeremony::run(int timeoutMs, bool verificationRequired, const Operation& operation) {
  auto [device, pickedByTouch] = pickKey(timeoutMs);
  setActive({device.get()});
  // Declared after device, so it is destroyed first: the key leaves _active before it is closed,
  // on a throw as well.
  struct Inactive {
    SecurityKeyCeremony* ceremony;
    ~Inactive() { ceremony->setActive({}); }
  } inactive{this};
  throwIfCancelled();  // a cancel() before the key was active did not reach it

  // A key that verifies the user only through its PIN is asked for it first.
  std::optional<SecurityKeyPin> pin;
  // A key with built-in verification is tried without a PIN; if it still wants one,
  // FIDO_ERR_PIN_REQUIRED brings the question below.
  if (verificationRequired && device->hasPin() && !device->hasBuiltInVerification()) pin = askPin(*device, false);
  for (;;) {
    _prompts.waiting(pickedByTouch ? SecurityKeyWait::touchKeyAgain : SecurityKeyWait::touchKey);
    const int code = operation(*device, pin ? pin->get() : nullptr);
    // Comes before the code is looked at: a cancelled key returns some error, which must be
    // reported as a cancel and not as a key failure.
    throwIfCancelled();
    switch (code) {
      case FIDO_OK: return;
      case FIDO_ERR_PIN_REQUIRED:
        // A PIN was already sent, so asking again could repeat without end.
        if (pin) throwFidoFailure(code, "the key refused its PIN");
        pin = askPin(*device, false);
        break;
      // Repeats while the key calls the PIN wrong; another code, such as a blocked PIN, ends the
      // loop through default.
      case FIDO_ERR_PIN_INVALID: pin = askPin(*device, true); break;
      default: throwFidoFailure(code, "security key");
    }
  }
}

std::optional<SecurityKeyPin> SecurityKeyCeremony::askPin(SecurityKeyDevice& device, bool afterWrongPin) {
  std::optional<SecurityKeyPin> pin = _prompts.askPin({afterWrongPin, device.pinRetries()});
  throwIfCancelled();
  // An empty PIN counts as a cancel and is not sent to the key, where it could use up an attempt.
  if (!pin || pin->isEmpty()) throwPasskeyFailure(Kind::cancelled, QStringLiteral("no PIN given"));
  return pin;
}

std::pair<std::unique_ptr<SecurityKeyDevice>, bool> SecurityKeyCeremony::pickKey(int timeoutMs) {
  const std::vector<std::string> paths = _bus.pluggedIn();
  // Nothing to make or use a passkey with.
  if (paths.empty()) throwPasskeyFailure(Kind::noCreateOption, QStringLiteral("no security key is plugged in"));
  OpenKeys keys;
  for (const std::string& path : paths) {
    if (auto device = _bus.open(path, timeoutMs)) keys.emplace_back(path, std::move(device));
  }
  if (keys.empty()) throwPasskeyFailure(Kind::noCreateOption, QStringLiteral("no security key could be opened"));
  throwIfCancelled();
  // One key is asked at once; among several the user picks one by touching it.
  if (keys.size() == 1) return {std::move(keys.front().second), false};
  // The predicate does the work here: it starts the touch request on each key and drops those that
  // refuse. If none is left, waitForTouch() waits for one to be plugged in.
  std::erase_if(keys, [](const auto& key) { return key.second->beginTouch() != FIDO_OK; });
  return {waitForTouch(std::move(keys), timeoutMs), true};
}

void SecurityKeyCeremony::addNewKeys(OpenKeys& keys, int timeoutMs) {
  for (const std::string& path : _bus.pluggedIn()) {
    // Paths already in the list are skipped. A key that dropped out or refused is not in it, so
    // the next scan tries it again.
    if (std::any_of(keys.begin(), keys.end(), [&](const auto& key) { return key.first == path; })) continue;
    auto device = _bus.open(path, timeoutMs);
    if (device && device->beginTouch() == FIDO_OK) keys.emplace_back(path, std::move(device));
  }
}

std::unique_ptr<SecurityKeyDevice> SecurityKeyCeremony::waitForTouch(OpenKeys keys, int timeoutMs) {
  const auto activate = [&] {
    std::vector<SecurityKeyDevice*> devices;
    for (const auto& key : keys) devices.push_back(key.second.get());
    setActive(std::move(devices));
  };
  // The keys that were not chosen stop waiting for their touch; none is left active.
  const auto releaseAll = [&] {
    setActive({});
    for (const auto& key : keys) key.second->cancel();
    keys.clear();
  };
  // Fixed once: a key plugged in later does not extend it. It is checked once per round, so with
  // three keys at 200 ms each the end can come about 600 ms late.
  const qint64 deadline = _timing.now() + timeoutMs;
  qint64 lastScan = _timing.now();
  SecurityKeyWait shown = SecurityKeyWait::touchKey;
  activate();
  _prompts.waiting(shown);
  try {
    for (;;) {
      throwIfCancelled();
      if (_timing.now() >= deadline) throwPasskeyFailure(Kind::cancelled, QStringLiteral("no security key was touched in time"));
      // Without keys no touchStatus() call would wait, and the loop would spin.
      if (keys.empty()) pause(_timing.touchPollMs);
      for (auto key = keys.begin(); key != keys.end();) {
        bool touched = false;
        const int status = key->second->touchStatus(touched, _timing.touchPollMs);
        throwIfCancelled();
        if (status != FIDO_OK) {
          // Unplugged, or it refused the touch request: it drops out.
          std::unique_ptr<SecurityKeyDevice> gone = std::move(key->second);
          // gone keeps the device alive until activate() has published the shorter list; otherwise
          // cancel() could reach a destroyed device.
          key = keys.erase(key);
          activate();
          continue;
        }
        if (touched) {
          std::unique_ptr<SecurityKeyDevice> chosen = std::move(key->second);
          // The chosen key is out of the list before releaseAll(), which cancels the ones still in
          // it.
          keys.erase(key);
          releaseAll();
          return chosen;
        }
        ++key;
      }
      if (_timing.now() - lastScan >= _timing.rescanMs) {
        lastScan = _timing.now();
        addNewKeys(keys, timeoutMs);
        activate();
        throwIfCancelled();  // a cancel() while the new keys opened did not reach them
      }
      const SecurityKeyWait wait = keys.empty() ? SecurityKeyWait::insertKey : SecurityKeyWait::touchKey;
      if (wait != shown) {
        shown = wait;
        _prompts.waiting(wait);
      }
    }
  } catch (...) {
    releaseAll();
    throw;
  }
}

}  // namespace app
