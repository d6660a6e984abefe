#pragma once
// Fake security keys for the ceremony's tests: scripted touches, PINs,
// plugging in and out, and what the ceremony did with each key; fake
// prompts that answer from a list.

#include <fido.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "linux/security_key_ceremony.h"

namespace app::test {

// A counter that cancel() may raise from another thread.
struct Count {
  std::atomic<int> value{0};
  Count() = default;
  Count(const Count& other) : value(other.value.load()) {}
  Count& operator=(const Count& other) {
    value = other.value.load();
    return *this;
  }
  operator int() const { return value.load(); }
};

struct FakeKey {
  std::string path;
  std::optional<std::string> pin;   // the key's PIN, when one is set
  bool pinEvenWhenPreferred = false;  // demands its PIN unless verification is discouraged
  int retries = 8;
  int touchAtPoll = 0;       // the touch comes at this status poll (1 = the first); 0: never
  int listedFrom = 1;        // plugged in from this listing on (1 = from the start)
  int unpluggedAtPoll = 0;   // gone at this status poll; 0: stays
  std::function<void(int poll)> onPoll;  // runs in each status poll
  std::function<void()> onRequest;       // runs in each make or get request

  // What the ceremony did with it.
  int polls = 0;
  Count cancels;
  std::vector<std::optional<std::string>> pinsGiven;  // one per request

  bool listedAt(int listing) const { return listing >= listedFrom && !(unpluggedAtPoll && polls >= unpluggedAtPoll); }
};

class FakeDevice : public SecurityKeyDevice {
 public:
  FakeDevice(FakeKey& key, qint64& clock) : _key(key), _clock(clock) {}
  int beginTouch() override { return FIDO_OK; }
  int touchStatus(bool& touched, int waitMs) override {
    const int poll = ++_key.polls;
    _clock += waitMs;
    if (_key.onPoll) _key.onPoll(poll);
    if (_key.unpluggedAtPoll && poll >= _key.unpluggedAtPoll) return FIDO_ERR_RX;
    touched = _key.touchAtPoll && poll >= _key.touchAtPoll;
    return FIDO_OK;
  }
  void cancel() override { ++_key.cancels.value; }
  bool hasPin() override { return _key.pin.has_value(); }
  bool hasBuiltInVerification() override { return false; }
  std::optional<int> pinRetries() override { return _key.retries; }
  int makeCredential(const CreationRequest& request, const QByteArray&, const char* pin, Attestation& made) override {
    const int code = answer(request.userVerification, pin);
    if (code == FIDO_OK) made.credentialId = QByteArray::fromStdString(_key.path);
    return code;
  }
  int getAssertion(const AssertionRequest& request, const QByteArray&, const char* pin, Assertion& got) override {
    const int code = answer(request.userVerification, pin);
    if (code == FIDO_OK) {
      got.credentialId = QByteArray::fromStdString(_key.path);
      got.authenticatorData = QByteArray(37, 'a');
      got.signature = QByteArrayLiteral("signature");
    }
    return code;
  }

 private:
  int answer(UserVerification verification, const char* pin) {
    _key.pinsGiven.push_back(pin ? std::optional<std::string>(pin) : std::nullopt);
    if (_key.onRequest) _key.onRequest();
    if (_key.cancels > 0) return FIDO_ERR_KEEPALIVE_CANCEL;
    const bool needsPin = _key.pin && (verification == UserVerification::required ||
                                       (_key.pinEvenWhenPreferred && verification == UserVerification::preferred));
    if (!needsPin) return FIDO_OK;
    if (_key.retries == 0) return FIDO_ERR_PIN_BLOCKED;
    if (!pin) return FIDO_ERR_PIN_REQUIRED;
    if (*_key.pin == pin) return FIDO_OK;
    return --_key.retries == 0 ? FIDO_ERR_PIN_BLOCKED : FIDO_ERR_PIN_INVALID;
  }
  FakeKey& _key;
  qint64& _clock;
};

class FakeBus : public SecurityKeyBus {
 public:
  explicit FakeBus(std::vector<FakeKey>& keys) : _keys(keys) {}
  std::vector<std::string> pluggedIn() override {
    ++listings;
    std::vector<std::string> paths;
    for (const FakeKey& key : _keys) {
      if (key.listedAt(listings)) paths.push_back(key.path);
    }
    return paths;
  }
  std::unique_ptr<SecurityKeyDevice> open(const std::string& path, int) override {
    for (FakeKey& key : _keys) {
      if (key.path == path) return std::make_unique<FakeDevice>(key, clock);
    }
    return nullptr;
  }
  int listings = 0;
  qint64 clock = 0;

 private:
  std::vector<FakeKey>& _keys;
};

class FakePrompts : public CeremonyPrompts {
 public:
  void waiting(SecurityKeyWait wait) override { waits.push_back(wait); }
  std::optional<SecurityKeyPin> askPin(const SecurityKeyPinRequest& request) override {
    questions.push_back(request);
    if (onAsk) onAsk();
    if (answers.empty()) return std::nullopt;
    std::optional<QString> answer = answers.front();
    answers.erase(answers.begin());
    if (!answer) return std::nullopt;
    return SecurityKeyPin::fromText(*answer);
  }
  std::vector<SecurityKeyWait> waits;
  std::vector<SecurityKeyPinRequest> questions;
  std::vector<std::optional<QString>> answers;
  std::function<void()> onAsk;
};

}  // namespace app::test
