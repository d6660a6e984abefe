#include "legacy/storage/test/foundation_fixture.h"
#include "utils/security/pin_guard.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

TEST(PinKey, Pbkdf2KnownAnswers) {
  struct Case {
    QString pin;
    QByteArray salt;
    int iterations;
    const char* hex;
  } cases[] = {
      {"passwd", "salt", 1, "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"},
      {"Password", "NaCl", 80000, "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"},
      {"1234", QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"), 100000,
       "869e6c8350c5beb0acc399fbaac3b60d220433896b26a647734d0d8f1586e1fa"},
      {QString::fromUtf8("пин"), "0123456789abcdef", 100000,
       "293000cb7e829aed049f57bc5098b4f5d56b4e1c60324865b741f7affb68a46e"},
  };
  for (const auto& c : cases) EXPECT_EQ(runTask(derivePinKey(c.pin, c.salt, c.iterations)).toHex(), c.hex);
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
}

class PinTest : public FoundationTest {
 protected:
  PinTest() {
    PinGuardHooks::signOut = [this]() -> QCoro::Task<> { return countSignOut(); };
    PinGuardHooks::showLastAttemptWarning = [this](QObject*) -> QCoro::Task<> { return countWarning(); };
  }
  ~PinTest() override {
    PinGuardHooks::signOut = nullptr;
    PinGuardHooks::showLastAttemptWarning = nullptr;
  }
  QCoro::Task<> countSignOut() {
    ++signOuts;
    co_return;
  }
  QCoro::Task<> countWarning() {
    ++warnings;
    co_return;
  }
  PinAttemptResult attempt(const QString& pin, QObject* screen) { return runTask(attemptPin(screen, pin)); }

  int signOuts = 0;
  int warnings = 0;
  QObject screen;
};

TEST_F(PinTest, SavedPinVerifiesAndEverySaveDrawsANewSalt) {
  auto& store = PinStore::instance();
  EXPECT_FALSE(runTask(store.hasPin()));
  EXPECT_FALSE(runTask(store.verifyPin("1234")));
  runTask(store.savePin("123456"));
  const QString salt = backend->values.value("app_pin_salt"), hash = backend->values.value("app_pin_hash");
  EXPECT_EQ(salt.size(), 24);
  EXPECT_EQ(hash.size(), 44);
  EXPECT_FALSE(backend->values.values().contains("123456"));
  EXPECT_EQ(runTask(store.pinLength()), 6);
  EXPECT_TRUE(runTask(store.verifyPin("123456")));
  EXPECT_FALSE(runTask(store.verifyPin("124356")));
  runTask(store.savePin("123456"));
  EXPECT_NE(backend->values.value("app_pin_salt"), salt);
  EXPECT_NE(backend->values.value("app_pin_hash"), hash);
  backend->values.insert("app_pin_length", "six");
  EXPECT_EQ(runTask(store.pinLength()), 4);
  runTask(store.clearPin());
  EXPECT_TRUE(backend->values.isEmpty());
}

TEST_F(PinTest, ThresholdThreeWarnsAtTheSecondAndWipesAtTheThird) {
  runTask(PinStore::instance().savePin("1111"));
  runTask(SecurityFlags::setPinWipeThreshold(3));
  runTask(SecurityFlags::setRelockSeconds(300));
  EXPECT_EQ(attempt("0000", &screen), PinAttemptResult::wrong);
  runTask(maybeWarnLastAttempt(&screen));
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(attempt("0000", &screen), PinAttemptResult::wrong);
  runTask(maybeWarnLastAttempt(&screen));
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(attempt("0000", &screen), PinAttemptResult::wiped);
  EXPECT_EQ(signOuts, 1);
  EXPECT_FALSE(runTask(PinStore::instance().hasPin()));
  EXPECT_FALSE(prefs->contains("pin_failed_count"));
  EXPECT_FALSE(prefs->contains("relock_seconds"));
}

TEST_F(PinTest, WipeHappensEvenWhenTheScreenIsGone) {
  runTask(PinStore::instance().savePin("1111"));
  runTask(SecurityFlags::setPinWipeThreshold(1));
  EXPECT_EQ(attempt("2222", nullptr), PinAttemptResult::wiped);
  EXPECT_EQ(signOuts, 1);
  EXPECT_FALSE(runTask(PinStore::instance().hasPin()));
}

TEST_F(PinTest, RightPinResetsTheCountAndThresholdZeroNeverCounts) {
  runTask(PinStore::instance().savePin("1111"));
  EXPECT_EQ(attempt("0000", &screen), PinAttemptResult::wrong);
  EXPECT_EQ(runTask(SecurityFlags::pinFailedCount()), 1);
  EXPECT_EQ(attempt("1111", &screen), PinAttemptResult::ok);
  EXPECT_EQ(runTask(SecurityFlags::pinFailedCount()), 0);

  runTask(SecurityFlags::setPinWipeThreshold(0));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(attempt("0000", &screen), PinAttemptResult::wrong);
  runTask(maybeWarnLastAttempt(&screen));
  EXPECT_EQ(runTask(SecurityFlags::pinFailedCount()), 0);
  EXPECT_EQ(warnings, 0);
  EXPECT_EQ(signOuts, 0);
}

TEST_F(PinTest, FailedCountWriteStillCountsTheAttemptAsWrong) {
  runTask(PinStore::instance().savePin("1111"));
  prefs->failingKeys << "pin_failed_count";
  EXPECT_EQ(attempt("0000", &screen), PinAttemptResult::wrong);
}

TEST_F(PinTest, RelockValues) {
  const std::pair<std::optional<int>, int> cases[] = {{std::nullopt, 60}, {10, 30}, {-1, -1}, {0, 0}, {120, 120}};
  for (const auto& [stored, read] : cases) {
    if (stored) runTask(SecurityFlags::setRelockSeconds(*stored));
    EXPECT_EQ(runTask(SecurityFlags::relockSeconds()), read);
  }
  EXPECT_EQ(runTask(SecurityFlags::pinWipeThreshold()), 5);
  EXPECT_FALSE(runTask(SecurityFlags::biometricsEnabled()));
}

QCoro::Task<int> inner(int* seen) {
  *seen = BiometricPromptGate::activeCount();
  co_return 7;
}

QCoro::Task<int> outer(int* seen) {
  std::function<QCoro::Task<int>()> fn = [seen] { return inner(seen); };
  const int v = co_await BiometricPromptGate::run<int>(fn);
  co_return v + BiometricPromptGate::activeCount();
}

QCoro::Task<int> failing() {
  throw LocalAuthError("x", "cancelled");
  co_return 0;
}

TEST(PromptGate, NestedPromptsReleaseOnceWhenTheOuterEnds) {
  int released = 0, seen = 0;
  BiometricPromptGate::onReleased = [&] { ++released; };
  std::function<QCoro::Task<int>()> fn = [&seen] { return outer(&seen); };
  EXPECT_EQ(runTask(BiometricPromptGate::run<int>(fn)), 8);
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(BiometricPromptGate::activeCount(), 0);
  std::function<QCoro::Task<int>()> bad = [] { return failing(); };
  EXPECT_THROW(runTask(BiometricPromptGate::run<int>(bad)), LocalAuthError);
  EXPECT_EQ(BiometricPromptGate::activeCount(), 0);
  EXPECT_EQ(released, 2);
  BiometricPromptGate::onReleased = nullptr;
}

class FakeLocalAuth : public LocalAuthentication {
 public:
  QCoro::Task<bool> authenticate(QString, LocalAuthOptions options) override {
    ++calls;
    lastOptions = options;
    if (busy) {
      busy = false;
      throw LocalAuthError("auth_in_progress", "busy");
    }
    co_return true;
  }
  QCoro::Task<> stopAuthentication() override {
    ++stops;
    co_return;
  }
  bool busy = true;
  int calls = 0, stops = 0;
  LocalAuthOptions lastOptions;
};

TEST(LocalAuth, PromptInProgressIsStoppedAndAskedOnceMore) {
  FakeLocalAuth auth;
  EXPECT_TRUE(runTask(authenticateBiometric(auth, "Unlock")));
  EXPECT_EQ(auth.calls, 2);
  EXPECT_EQ(auth.stops, 1);
  EXPECT_FALSE(auth.lastOptions.biometricOnly);
  EXPECT_FALSE(auth.lastOptions.stickyAuth);
}

}  // namespace
