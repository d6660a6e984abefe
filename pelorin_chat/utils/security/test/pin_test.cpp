/*
 * Checks PIN key derivation, the stored PIN record, the wipe after too many wrong entries, the
 * relock values, the biometric prompt gate and the retry of a busy prompt. The PIN tests call
 * PinStore and attemptPin over in-memory stores, then compare both the results and the raw keys
 * left behind. Sign-out and the last-attempt warning are static hooks that the fixture points at
 * its own counters. Faults are switched on between steps and cleared before a test checks
 * recovery.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include "utils/security/pin_guard.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"
#include "utils/storage/test/foundation_fixture.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

// Each expected value is 64 hex digits, a 32-byte key. The last PIN is not ASCII, so its answer
// also fixes how the text is turned into bytes before hashing.
TEST(PinKey, Pbkdf2KnownAnswers) {
  struct Case {
    QString pin;
    QByteArray salt;
    int iterations;
    const char* hex;
  } cases[] = {
      {"passwd", "salt", 1, "55a1fa4ae808556f7f2768adb58865222bdc39ffaea92a38ec66276b6d81d7a5"},
      {"Password", "NaCl", 80000, "4ddc1f9a8753e5b38e315758593ec76038f07aaabca1c6f932638d0b67bc52f2"},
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
  // The hooks are static and hold this, so they must be emptied before the fixture goes, or a
  // later test could call into a destroyed object.
  ~PinTest() override {
    PinGuardHooks::signOut = nullptr;
    PinGuardHooks::showLastAttemptWarning = nullptr;
  }
  // Counts the call and looks for the PIN record before it may throw, so a failed sign-out is
  // counted as well.
  QCoro::Task<> countSignOut() {
    ++signOuts;
    pinStoredAtSignOut = backend->values.contains("app_pin_hash");
    if (failSignOut) throw TextError("sign-out failed");
    co_return;
  }
  QCoro::Task<> countWarning() {
    ++warnings;
    co_return;
  }
  PinAttemptResult attempt(const QString& pin, QObject* screen) { return runTask(attemptPin(screen, pin)); }

  int signOuts = 0;
  int warnings = 0;
  bool pinStoredAtSignOut = false;
  bool failSignOut = false;
  QObject screen;
};

TEST_F(PinTest, SavedPinVerifiesAndEverySaveDrawsANewSalt) {
  auto& store = PinStore::instance();
  EXPECT_FALSE(runTask(store.hasPin()));
  EXPECT_FALSE(runTask(store.verifyPin("1234")));
  runTask(store.savePin("123456"));
  const QString record = backend->values.value("app_pin_hash");
  const QJsonObject saved = QJsonDocument::fromJson(record.toUtf8()).object();
  // Base64 turns 3 bytes into 4 characters, padded at the end: a 16-byte salt gives 24, a 32-byte
  // hash 44.
  EXPECT_EQ(saved.value("salt").toString().size(), 24);
  EXPECT_EQ(saved.value("hash").toString().size(), 44);
  EXPECT_EQ(saved.value("length").toInt(), 6);
  EXPECT_EQ(backend->values.keys(), QStringList{"app_pin_hash"});  // one record, one write
  EXPECT_FALSE(record.contains("123456"));
  EXPECT_EQ(runTask(store.pinLength()), 6);
  EXPECT_TRUE(runTask(store.verifyPin("123456")));
  EXPECT_FALSE(runTask(store.verifyPin("124356")));
  runTask(store.savePin("123456"));
  const QJsonObject again = QJsonDocument::fromJson(backend->values.value("app_pin_hash").toUtf8()).object();
  EXPECT_NE(again.value("salt"), saved.value("salt"));
  EXPECT_NE(again.value("hash"), saved.value("hash"));
  runTask(store.clearPin());
  EXPECT_TRUE(backend->values.isEmpty());
}

// Salt and hash sit under separate keys here, the hash as bare Base64 and not as a JSON record.
// PinStore must keep reading this form, or PINs saved in it stop working.
TEST_F(PinTest, ThreeKeyLayoutOfEarlierBuildsStillVerifies) {
  const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
  backend->values.insert("app_pin_salt", QString::fromLatin1(salt.toBase64()));
  backend->values.insert("app_pin_hash", QString::fromLatin1(runTask(derivePinKey("1234", salt)).toBase64()));
  auto& store = PinStore::instance();
  EXPECT_TRUE(runTask(store.verifyPin("1234")));
  EXPECT_FALSE(runTask(store.verifyPin("1243")));
  // Without a stored length, or with one that is not a number, the length reads as 4.
  EXPECT_EQ(runTask(store.pinLength()), 4);
  backend->values.insert("app_pin_length", "6");
  EXPECT_EQ(runTask(store.pinLength()), 6);
  backend->values.insert("app_pin_length", "six");
  EXPECT_EQ(runTask(store.pinLength()), 4);
  backend->values.remove("app_pin_salt");
  EXPECT_FALSE(runTask(store.verifyPin("1234")));
}

// Salt, hash and length share one record, so a failed write leaves the old one whole; separate
// writes could pair a new salt with an old hash.
TEST_F(PinTest, SaveThatFailsLeavesTheEarlierPinWorking) {
  auto& store = PinStore::instance();
  runTask(store.savePin("1111"));
  backend->writeErrors.emplace("app_pin_hash", lockedError());  // the key store locks mid-save
  EXPECT_ANY_THROW(runTask(store.savePin("222222")));
  backend->writeErrors.clear();
  EXPECT_TRUE(runTask(store.hasPin()));
  EXPECT_TRUE(runTask(store.verifyPin("1111")));
  EXPECT_FALSE(runTask(store.verifyPin("222222")));
  EXPECT_EQ(runTask(store.pinLength()), 4);
}

// With threshold 3 the first wrong entry leaves two tries and no warning, the second leaves one
// and warns, the third wipes. The warning is requested separately, after the wrong result.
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
  EXPECT_TRUE(pinStoredAtSignOut);  // signed out before the PIN went
  EXPECT_FALSE(runTask(PinStore::instance().hasPin()));
  EXPECT_FALSE(prefs->contains("pin_failed_count"));
  EXPECT_FALSE(prefs->contains("relock_seconds"));
  EXPECT_FALSE(prefs->contains("pin_wipe_pending"));
}

// The wipe must not depend on a live screen: with threshold 1 the first wrong entry wipes although
// the screen is null.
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

// The count is stored before the entry is judged, so while that write fails, right and wrong PINs
// both throw. Refused attempts leave no trace: the next wrong one counts as 1.
TEST_F(PinTest, AnAttemptWhoseCountCannotBeStoredIsRefused) {
  runTask(PinStore::instance().savePin("1111"));
  prefs->failingKeys << "pin_failed_count";
  EXPECT_THROW(attempt("0000", &screen), PreferenceStoreError);
  EXPECT_THROW(attempt("1111", &screen), PreferenceStoreError);  // counted before the check
  EXPECT_FALSE(prefs->contains("pin_failed_count"));
  prefs->failingKeys.clear();
  EXPECT_EQ(attempt("0000", &screen), PinAttemptResult::wrong);
  EXPECT_EQ(runTask(SecurityFlags::pinFailedCount()), 1);
  EXPECT_EQ(attempt("1111", &screen), PinAttemptResult::ok);
  EXPECT_EQ(runTask(SecurityFlags::pinFailedCount()), 0);
}

// A wipe writes its pending mark, then signs out, and the PIN goes only after that. Each round
// breaks one step and checks that a written mark lets a later call finish the wipe, while a
// failure up to and including sign-out leaves the PIN in place.
TEST_F(PinTest, AWipeThatFailsPartWayKeepsTheLockAndIsFinishedLater) {
  enum class Fault { noSignOutHook, signOutFails, flagsNotCleared, pinNotCleared, markNotWritten };
  for (Fault fault : {Fault::noSignOutHook, Fault::signOutFails, Fault::flagsNotCleared, Fault::pinNotCleared,
                      Fault::markNotWritten}) {
    SCOPED_TRACE(int(fault));
    signOuts = 0;
    runTask(PinStore::instance().savePin("1111"));
    // The wipe removes the threshold, so it is set again each round; with the default of 5 a
    // single wrong entry would not wipe.
    runTask(SecurityFlags::setPinWipeThreshold(1));
    auto signOut = PinGuardHooks::signOut;
    if (fault == Fault::noSignOutHook) PinGuardHooks::signOut = nullptr;
    failSignOut = fault == Fault::signOutFails;
    if (fault == Fault::flagsNotCleared) prefs->failingKeys << "relock_seconds";
    // No salt key is stored here, but the in-memory backend checks its failure list before it
    // looks for a value, so clearing the PIN still throws.
    if (fault == Fault::pinNotCleared) backend->writeErrors.emplace("app_pin_salt", lockedError());
    if (fault == Fault::markNotWritten) prefs->failingKeys << "pin_wipe_pending";

    EXPECT_ANY_THROW(attempt("2222", &screen));
    const bool signedOut = fault == Fault::flagsNotCleared || fault == Fault::pinNotCleared;
    EXPECT_EQ(signOuts > 0, signedOut || fault == Fault::signOutFails);
    if (!signedOut) {
      EXPECT_TRUE(runTask(PinStore::instance().hasPin()));  // still locked
    }
    if (fault == Fault::markNotWritten) {
      // Nothing was cleared; the count stands at the threshold, so the next wrong entry wipes.
      prefs->failingKeys.clear();
      EXPECT_EQ(attempt("2222", &screen), PinAttemptResult::wiped);
    } else {
      EXPECT_TRUE(SecurityFlags::wipePending());
      // The fault is gone at the next start, which finishes the wipe first.
      PinGuardHooks::signOut = signOut;
      failSignOut = false;
      prefs->failingKeys.clear();
      backend->writeErrors.clear();
      if (fault == Fault::signOutFails) {
        EXPECT_EQ(attempt("1111", &screen), PinAttemptResult::wiped);  // even the right PIN no longer opens
      } else {
        EXPECT_TRUE(runTask(finishPendingPinWipe()));
      }
    }
    PinGuardHooks::signOut = signOut;
    EXPECT_GE(signOuts, 1);
    EXPECT_FALSE(runTask(PinStore::instance().hasPin()));
    EXPECT_FALSE(prefs->contains("relock_seconds"));
    EXPECT_FALSE(prefs->contains("pin_wipe_threshold"));
    EXPECT_FALSE(SecurityFlags::wipePending());
    EXPECT_FALSE(runTask(finishPendingPinWipe()));  // nothing left to finish
  }
}

// QCoro tasks start when called, so all six attempts are under way before the first is awaited. In
// order, four wrong entries count 1 to 4, the fifth reaches 5 and wipes, and the right PIN, sixth,
// finds nothing to match and gets wrong.
TEST_F(PinTest, ConcurrentAttemptsTakeTurns) {
  runTask(PinStore::instance().savePin("1111"));  // threshold 5
  std::vector<QCoro::Task<PinAttemptResult>> attempts;
  for (int i = 0; i < 5; ++i) attempts.push_back(attemptPin(&screen, "0000"));
  attempts.push_back(attemptPin(&screen, "1111"));  // arrives before the fifth wrong one is judged
  std::vector<PinAttemptResult> results;
  for (auto& task : attempts) results.push_back(runTask(std::move(task)));
  using R = PinAttemptResult;
  EXPECT_EQ(results, (std::vector<R>{R::wrong, R::wrong, R::wrong, R::wrong, R::wiped, R::wrong}));
  EXPECT_EQ(signOuts, 1);
  EXPECT_FALSE(runTask(PinStore::instance().hasPin()));
}

TEST_F(PinTest, RelockValues) {
  // The unset case must come first, since later cases leave a value in the same store. Unset reads
  // as 60 and 10 is raised to 30, while 0 and -1 keep their special meanings.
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

// Opens a prompt inside a prompt. When the sum is taken the inner one has ended and only the outer
// is active, so the result is 7 + 1 = 8.
QCoro::Task<int> outer(int* seen) {
  std::function<QCoro::Task<int>()> fn = [seen] { return inner(seen); };
  const int v = co_await BiometricPromptGate::run<int>(fn);
  co_return v + BiometricPromptGate::activeCount();
}

// The co_return makes this a coroutine, so the exception is kept in the task and thrown at the
// await, not at the plain call.
QCoro::Task<int> failing() {
  throw LocalAuthError("x", "cancelled");
  co_return 0;
}

// The gate counts nested prompts: 2 while inner runs, and onReleased fires once, when the count is
// back at 0. A prompt that throws releases too, which brings released to 2.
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

// One busy error leads to one stop and one repeat, so 2 calls. The options checked are those of
// the repeat.
TEST(LocalAuth, PromptInProgressIsStoppedAndAskedOnceMore) {
  FakeLocalAuth auth;
  EXPECT_TRUE(runTask(authenticateBiometric(auth, "Unlock")));
  EXPECT_EQ(auth.calls, 2);
  EXPECT_EQ(auth.stops, 1);
  EXPECT_FALSE(auth.lastOptions.biometricOnly);
  EXPECT_FALSE(auth.lastOptions.stickyAuth);
}

}  // namespace
