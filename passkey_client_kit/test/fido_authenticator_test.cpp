// The libfido2 authenticator without a security key: no device plugged in
// is the "no provider" failure, and the tables of libfido2 results
// and of the CBOR byte string around an assertion's authenticator data.
// Over fake keys: the prompts reach the prompter on the UI thread, the PIN
// comes back from it, its cancel ends the ceremony, and the prompt closes
// when the ceremony ends.
#include <gtest/gtest.h>

#include <QThread>
#include <QTimer>
#include <fido.h>

#include <deque>
#include <thread>

#include "linux/fido_authenticator.h"
#include "passkey_client_kit/system_passkey_client.h"
#include "passkey_client_kit/testing/ceremony_failure.h"
#include "fake_security_keys.h"
#include "testing/qt_test_support.h"

namespace app {
namespace {

using test::ceremonyFailure;
using testing_support::runTask;

bool securityKeyPluggedIn() {
  fido_init(0);
  fido_dev_info_t* list = fido_dev_info_new(16);
  size_t found = 0;
  fido_dev_info_manifest(list, 16, &found);
  fido_dev_info_free(&list, 16);
  return found > 0;
}

TEST(FidoAuthenticator, noSecurityKeyIsNoProvider) {
  if (securityKeyPluggedIn()) GTEST_SKIP() << "a security key is plugged in";
  SystemPasskeyClient client(QStringLiteral("pelorin.example"), makePlatformPasskeyAuthenticator());
  EXPECT_TRUE(runTask(client.isSupported()));
  EXPECT_EQ(ceremonyFailure(client.get(R"({"challenge":"BAUG","rpId":"pelorin.example"})")), PasskeyFailure::noProvider);
  EXPECT_EQ(ceremonyFailure(client.create(
                R"({"challenge":"AQID","rp":{"id":"pelorin.example"},"user":{"id":"AQ"},"pubKeyCredParams":[{"type":"public-key","alg":-7}]})",
                "L")),
            PasskeyFailure::noProvider);
  client.cancel();  // nothing runs: nothing happens
}

TEST(FidoAuthenticator, residentKeyPreferredAsksTheKeyOnlyWhetherItCanStoreOne) {
  const struct {
    ResidentKey wanted;
    bool keyStores;
    bool asked, expected;
  } cases[] = {
      {ResidentKey::required, false, false, true},   // the key refuses if it cannot
      {ResidentKey::preferred, true, true, true},
      {ResidentKey::preferred, false, true, false},  // not discoverable, and no failure
      {ResidentKey::discouraged, true, false, false},
  };
  for (const auto& c : cases) {
    bool asked = false;
    EXPECT_EQ(asksResidentKey(c.wanted, [&] { return asked = true, c.keyStores; }), c.expected) << int(c.wanted);
    EXPECT_EQ(asked, c.asked) << int(c.wanted);
  }
}

TEST(FidoAuthenticator, resultCodesAndAuthenticatorDataWrapping) {
  using K = PlatformPasskeyError::Kind;
  const std::pair<int, K> codes[] = {
      {FIDO_ERR_KEEPALIVE_CANCEL, K::cancelled},        {FIDO_ERR_OPERATION_DENIED, K::cancelled},
      {FIDO_ERR_ACTION_TIMEOUT, K::cancelled},          {FIDO_ERR_NO_CREDENTIALS, K::noCredentials},
      {FIDO_ERR_UNSUPPORTED_OPTION, K::deviceNotSupported}, {FIDO_ERR_UNSUPPORTED_ALGORITHM, K::deviceNotSupported},
      {FIDO_ERR_PIN_REQUIRED, K::other},                {FIDO_ERR_TX, K::other},
      {FIDO_ERR_PIN_BLOCKED, K::pinBlocked},            {FIDO_ERR_PIN_AUTH_BLOCKED, K::pinBlocked},
  };
  for (const auto& [code, kind] : codes) EXPECT_EQ(fidoPlatformError(code).kind, kind) << code;

  const QByteArray data(37, 'd');
  const std::pair<QByteArray, std::optional<QByteArray>> items[] = {
      {QByteArray("\x58\x25") + data, data},
      {QByteArray("\x59\x00\x25", 3) + data, data},
      {QByteArray("\x43xyz"), QByteArray("xyz")},
      {QByteArray("\x58\x26") + data, std::nullopt},  // one byte short
      {QByteArray("\x58\x24") + data, std::nullopt},  // one byte over
      {QByteArray("\x78\x25") + data, std::nullopt},  // a text string
      {QByteArray("\x5f") + data, std::nullopt},      // indefinite length
      {QByteArray("\x5b\x00\x00"), std::nullopt},     // its length cut off
      {QByteArray(), std::nullopt},
  };
  for (const auto& [item, content] : items) EXPECT_EQ(cborByteStringContent(item), content) << item.toHex().constData();
}

// Records what it is asked ("touch", "touch again", "insert", "pin:<after a wrong one>:<retries>", "close")
// and answers PINs from a list on the next turn of the event loop.
class RecordingPrompter : public SecurityKeyPrompter {
 public:
  std::vector<std::string> seen;
  bool allOnUiThread = true;
  std::deque<std::optional<QString>> pins;
  bool cancelAtTouch = false;

  void showWaiting(SecurityKeyWait wait, std::function<void()> cancel) override {
    note(wait == SecurityKeyWait::insertKey ? "insert" : wait == SecurityKeyWait::touchKey ? "touch" : "touch again");
    if (cancelAtTouch) QTimer::singleShot(0, [cancel] { cancel(); });
  }
  void askPin(SecurityKeyPinRequest request, std::function<void(std::optional<QString>)> answer) override {
    note("pin:" + std::to_string(request.afterWrongPin) + ":" + std::to_string(request.retriesLeft.value_or(-1)));
    // No PIN left: Cancel at the question, which answers nothing.
    std::optional<QString> pin;
    if (!pins.empty()) {
      pin = pins.front();
      pins.pop_front();
    }
    QTimer::singleShot(0, [answer, pin] { answer(pin); });
  }
  void close() override { note("close"); }

 private:
  void note(std::string what) {
    seen.push_back(std::move(what));
    allOnUiThread = allOnUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
  }
};

struct PromptedCeremony {
  const char* name;
  std::vector<test::FakeKey> keys;
  std::deque<std::optional<QString>> pins;
  bool cancelAtTouch = false;
  std::optional<PasskeyFailure> failure;
  std::vector<std::string> seen;
};

TEST(FidoAuthenticator, promptsOnTheUiThreadThePinBackAndCancelFromThePrompt) {
  testing_support::ensureCoreApp();
  const auto slowPoll = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
  const PromptedCeremony cases[] = {
      {"the PIN asked up front, then a wrong one, then the right one",
       {{.path = "k1", .pin = "1234"}}, {u"9999"_qs, u"1234"_qs}, false, std::nullopt,
       {"pin:0:8", "touch", "pin:1:7", "touch", "close"}},
      {"cancelled at the PIN question", {{.path = "k1", .pin = "1234"}}, {}, false, PasskeyFailure::cancelled,
       {"pin:0:8", "close"}},
      {"cancelled while two keys wait for a touch",
       {{.path = "k1", .onPoll = slowPoll}, {.path = "k2", .onPoll = slowPoll}}, {}, true, PasskeyFailure::cancelled,
       {"touch", "close"}},
      {"a key blocked by wrong PINs", {{.path = "k1", .pin = "1234", .retries = 1}}, {u"9999"_qs}, false,
       PasskeyFailure::pinBlocked, {"pin:0:1", "touch", "close"}},
  };
  for (const PromptedCeremony& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<test::FakeKey> keys = c.keys;
    auto prompter = std::make_shared<RecordingPrompter>();
    prompter->pins = c.pins;
    prompter->cancelAtTouch = c.cancelAtTouch;
    setSecurityKeyPrompter(prompter);
    SystemPasskeyClient client(QStringLiteral("pelorin.example"),
                               std::make_shared<FidoAuthenticator>([&keys] { return std::make_unique<test::FakeBus>(keys); }));
    const QString options = R"({"challenge":"BAUG","rpId":"pelorin.example","userVerification":"required"})";
    if (c.failure) {
      EXPECT_EQ(ceremonyFailure(client.get(options)), *c.failure);
    } else {
      EXPECT_TRUE(runTask(client.get(options)).contains(u"\"id\":\"azE\""_qs));  // k1's credential
    }
    EXPECT_EQ(prompter->seen, c.seen);
    EXPECT_TRUE(prompter->allOnUiThread);
    if (c.cancelAtTouch) {
      for (const test::FakeKey& key : keys) EXPECT_GE(int(key.cancels), 1) << key.path;
    }
  }
  setSecurityKeyPrompter(nullptr);
}

}  // namespace
}  // namespace app
