#pragma once
// One passkey ceremony over the plugged-in security keys, as blocking code on
// a worker thread: picks the key (the only one, or among several the one the
// user touches, picking up keys plugged in while it waits), asks for the PIN
// when the key needs it and retries a refused one, and ends as cancelled when
// cancel() comes from any thread. The keys (SecurityKeyDevice, SecurityKeyBus)
// and the prompts (CeremonyPrompts) are interfaces: libfido2 and the UI in the
// program, fakes in the tests. Results are libfido2 codes (FIDO_OK, FIDO_ERR_*);
// failures are PlatformPasskeyExceptions.

#include <QByteArray>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "passkey_client_kit/passkey_client.h"
#include "passkey_client_kit/security_key_prompter.h"
#include "passkey_client_kit/webauthn_json.h"

namespace app {

// A PIN as the key takes it (UTF-8), overwritten when it goes.
class SecurityKeyPin {
 public:
  explicit SecurityKeyPin(QByteArray utf8) : _utf8(std::move(utf8)) {}
  // Takes the text over and wipes it.
  static SecurityKeyPin fromText(QString& text);
  ~SecurityKeyPin() { wipe(); }
  SecurityKeyPin(SecurityKeyPin&& other) noexcept : _utf8(std::exchange(other._utf8, {})) {}
  SecurityKeyPin& operator=(SecurityKeyPin&& other) noexcept;
  SecurityKeyPin(const SecurityKeyPin&) = delete;
  SecurityKeyPin& operator=(const SecurityKeyPin&) = delete;

  // Zero-terminated.
  const char* get() const { return _utf8.constData(); }
  bool isEmpty() const { return _utf8.isEmpty(); }

 private:
  void wipe();
  QByteArray _utf8;
};

// One opened key.
class SecurityKeyDevice {
 public:
  virtual ~SecurityKeyDevice() = default;
  // Starts a touch request that picks this key among several.
  virtual int beginTouch() = 0;
  // Waits up to waitMs for that touch.
  virtual int touchStatus(bool& touched, int waitMs) = 0;
  // Ends the key's running request; any thread.
  virtual void cancel() = 0;
  virtual bool hasPin() = 0;
  // Verification of the key's own (a fingerprint, say), without a PIN.
  virtual bool hasBuiltInVerification() = 0;
  // PIN attempts left, when the key tells.
  virtual std::optional<int> pinRetries() = 0;
  // pin: null for none; with a PIN the key verifies the user through it.
  virtual int makeCredential(const CreationRequest& request, const QByteArray& clientDataHash, const char* pin,
                             Attestation& made) = 0;
  virtual int getAssertion(const AssertionRequest& request, const QByteArray& clientDataHash, const char* pin,
                           Assertion& got) = 0;
};

// The plugged-in keys.
class SecurityKeyBus {
 public:
  virtual ~SecurityKeyBus() = default;
  // The paths of the keys plugged in now.
  virtual std::vector<std::string> pluggedIn() = 0;
  // The opened key, or nothing when it does not open; timeoutMs bounds its requests.
  virtual std::unique_ptr<SecurityKeyDevice> open(const std::string& path, int timeoutMs) = 0;
};

// The prompts, seen from the worker.
class CeremonyPrompts {
 public:
  virtual ~CeremonyPrompts() = default;
  virtual void waiting(SecurityKeyWait wait) = 0;
  // Blocks until the user answers; nothing when they cancel or the ceremony is cancelled.
  virtual std::optional<SecurityKeyPin> askPin(const SecurityKeyPinRequest& request) = 0;
};

struct CeremonyTiming {
  int touchPollMs = 200;    // each key's touch wait per round (U2F keys take at most 5 a second)
  int rescanMs = 1000;      // how often the plugged-in keys are listed again while waiting
  // Milliseconds of a steady clock; sleep waits (cut short by cancel()).
  std::function<qint64()> now;
  std::function<void(int ms)> sleep;
};

class SecurityKeyCeremony {
 public:
  SecurityKeyCeremony(SecurityKeyBus& bus, CeremonyPrompts& prompts, CeremonyTiming timing = {});

  Attestation makeCredential(const CreationRequest& request, const QByteArray& clientDataHash);
  Assertion getAssertion(const AssertionRequest& request, const QByteArray& clientDataHash);
  // Any thread: the running step ends and the ceremony fails as cancelled.
  void cancel();
  bool isCancelled() const;

 private:
  using Operation = std::function<int(SecurityKeyDevice&, const char* pin)>;
  void run(int timeoutMs, bool verificationRequired, const Operation& operation);
  // The key to use, and whether the user picked it among several by a touch.
  std::pair<std::unique_ptr<SecurityKeyDevice>, bool> pickKey(int timeoutMs);
  using OpenKeys = std::vector<std::pair<std::string, std::unique_ptr<SecurityKeyDevice>>>;
  std::unique_ptr<SecurityKeyDevice> waitForTouch(OpenKeys keys, int timeoutMs);
  void addNewKeys(OpenKeys& keys, int timeoutMs);
  std::optional<SecurityKeyPin> askPin(SecurityKeyDevice& device, bool afterWrongPin);
  // The devices that cancel() reaches.
  void setActive(std::vector<SecurityKeyDevice*> devices);
  void throwIfCancelled() const;
  void pause(int ms);

  SecurityKeyBus& _bus;
  CeremonyPrompts& _prompts;
  CeremonyTiming _timing;
  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::vector<SecurityKeyDevice*> _active;
  bool _cancelled = false;
};

}  // namespace app
