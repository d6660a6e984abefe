// The security-key ceremony over fake keys: which key is used (the only one,
// the one touched among several, one plugged in while waiting), the PIN asked
// up front or on the key's demand and asked again after a wrong one, a
// blocked PIN, and cancelling while the keys wait for a touch, during the
// key's request or at the PIN prompt.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "fake_security_keys.h"

namespace app {
namespace {

using Kind = PlatformPasskeyError::Kind;
using Wait = SecurityKeyWait;
using test::FakeBus;
using test::FakeKey;
using test::FakePrompts;

// An expected PIN prompt. retriesLeft is a plain int compared with the request's optional, so a
// request that carries no count never matches.
struct Question {
  bool afterWrongPin;
  int retriesLeft;
};

// One row of the table, filled by designated initialisers: they must follow the declaration order
// here, and members left out keep their defaults. A row sets either usedKey or failure.
struct Case {
  const char* name;
  std::vector<FakeKey> keys;
  UserVerification verification = UserVerification::preferred;
  // One answer per PIN prompt, in order. nullopt is a cancel at the prompt, and FakePrompts also
  // gives that once the list has run out.
  std::vector<std::optional<QString>> answers;
  // What it ends with: the key used, or the failure.
  std::string usedKey;
  std::optional<Kind> failure;
  std::vector<Wait> waits;
  std::vector<Question> questions;
  // The counts are exact. Two waiting keys expect 1 each when the wait times out, but 2 each when
  // cancel() comes during it.
  std::map<std::string, int> cancels;  // keys cancelled (others: never)
  int timeoutMs = 60000;
  bool cancelAtPinPrompt = false;
};

// A cancel from "another thread" while the ceremony is in that step.
std::function<void(int)> cancelAtPoll(SecurityKeyCeremony*& ceremony, int poll) {
  // Holds a reference to the caller's pointer, not its value, because the table of cases is built
  // before any ceremony exists. The pointer is read only when the poll runs. A key's poll number
  // rises by one each time, so this cancels at most once per key.
  return [&ceremony, poll](int now) {
    if (now == poll) ceremony->cancel();
  };
}

TEST(SecurityKeyCeremony, picksTheKeyAsksItsPinAndCancels) {
  SecurityKeyCeremony* running = nullptr;
  const Case cases[] = {
      {.name = "one key: asked at once, without a touch to pick it",
       .keys = {{.path = "k1"}}, .usedKey = "k1", .waits = {Wait::touchKey}},
      {.name = "two keys: the second is touched, the first stops waiting",
       .keys = {{.path = "k1"}, {.path = "k2", .touchAtPoll = 2}},
       .usedKey = "k2", .waits = {Wait::touchKey, Wait::touchKeyAgain}, .cancels = {{"k1", 1}}},
      {.name = "PIN required by the request: asked first, then the key is used with it",
       .keys = {{.path = "k1", .pin = "1234"}}, .verification = UserVerification::required, .answers = {u"1234"_qs},
       .usedKey = "k1", .waits = {Wait::touchKey}, .questions = {{false, 8}}},
      {.name = "the key demands its PIN: asked then, and the request is made again",
       .keys = {{.path = "k1", .pin = "1234", .pinEvenWhenPreferred = true}}, .answers = {u"1234"_qs},
       .usedKey = "k1", .waits = {Wait::touchKey, Wait::touchKey}, .questions = {{false, 8}}},
      {.name = "a wrong PIN, then the right one: asked again with the retries left",
       .keys = {{.path = "k1", .pin = "1234"}}, .verification = UserVerification::required,
       .answers = {u"0000"_qs, u"1234"_qs},
       .usedKey = "k1", .waits = {Wait::touchKey, Wait::touchKey}, .questions = {{false, 8}, {true, 7}}},
      {.name = "the last retry wrong: the PIN is blocked",
       .keys = {{.path = "k1", .pin = "1234", .retries = 1}}, .verification = UserVerification::required,
       .answers = {u"0000"_qs}, .failure = Kind::pinBlocked, .waits = {Wait::touchKey}, .questions = {{false, 1}}},
      {.name = "cancel at the PIN prompt",
       .keys = {{.path = "k1", .pin = "1234"}}, .verification = UserVerification::required, .answers = {std::nullopt},
       .failure = Kind::cancelled, .questions = {{false, 8}}},
      {.name = "cancelled from elsewhere while the PIN prompt waits",
       .keys = {{.path = "k1", .pin = "1234"}}, .verification = UserVerification::required, .answers = {u"1234"_qs},
       .failure = Kind::cancelled, .questions = {{false, 8}}, .cancels = {{"k1", 1}}, .cancelAtPinPrompt = true},
      {.name = "cancel while two keys wait for a touch: both stop",
       .keys = {{.path = "k1", .onPoll = cancelAtPoll(running, 3)}, {.path = "k2"}},
       .failure = Kind::cancelled, .waits = {Wait::touchKey}, .cancels = {{"k1", 2}, {"k2", 2}}},
      {.name = "a key plugged in while the others wait is picked up and used",
       .keys = {{.path = "k1"}, {.path = "k2"}, {.path = "k3", .touchAtPoll = 1, .listedFrom = 2}},
       .usedKey = "k3", .waits = {Wait::touchKey, Wait::touchKeyAgain}, .cancels = {{"k1", 1}, {"k2", 1}}},
      {.name = "every key pulled out: insert one, then touch the new one",
       .keys = {{.path = "k1", .unpluggedAtPoll = 2}, {.path = "k2", .unpluggedAtPoll = 2},
                {.path = "k3", .touchAtPoll = 1, .listedFrom = 3}},
       .usedKey = "k3", .waits = {Wait::touchKey, Wait::insertKey, Wait::touchKey, Wait::touchKeyAgain}},
      {.name = "no key touched before the timeout",
       .keys = {{.path = "k1"}, {.path = "k2"}}, .failure = Kind::cancelled, .waits = {Wait::touchKey},
       .cancels = {{"k1", 1}, {"k2", 1}}, .timeoutMs = 2000},
      {.name = "no key plugged in", .keys = {}, .failure = Kind::noCreateOption},
  };
  // Taken by value: FakeBus refers to c.keys, and the fake devices write polls, retries, cancels
  // and pinsGiven into them, which the checks below read.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    FakeBus bus(c.keys);
    FakePrompts prompts;
    prompts.answers = c.answers;
    // Time is bus.clock alone: a touch poll adds its waitMs and a sleep adds its ms, so a 60000 ms
    // timeout costs no real waiting.
    SecurityKeyCeremony ceremony(bus, prompts,
                                 {.touchPollMs = 200, .rescanMs = 1000, .now = [&bus] { return bus.clock; },
                                  .sleep = [&bus](int ms) { bus.clock += ms; }});
    running = &ceremony;
    // onAsk runs inside askPin before the answer is returned, so the right PIN still comes back
    // and the cancel must win over it.
    if (c.cancelAtPinPrompt) prompts.onAsk = [&ceremony] { ceremony.cancel(); };
    AssertionRequest request;
    request.userVerification = c.verification;
    request.timeoutMs = c.timeoutMs;
    try {
      const Assertion got = ceremony.getAssertion(request, QByteArray(32, 'h'));
      EXPECT_FALSE(c.failure) << "it succeeded";
      // The fake key returns its path as the credential id, which tells which key answered.
      EXPECT_EQ(got.credentialId.toStdString(), c.usedKey);
    } catch (const PlatformPasskeyException& e) {
      // An empty failure equals no kind, so this also fails a case that should have succeeded.
      EXPECT_EQ(c.failure, e.error.kind) << e.message().toStdString();
    }
    EXPECT_EQ(prompts.waits, c.waits);
    // Must stop here on a mismatch, as the loop below indexes both lists by the expected size.
    ASSERT_EQ(prompts.questions.size(), c.questions.size());
    for (size_t i = 0; i < c.questions.size(); ++i) {
      EXPECT_EQ(prompts.questions[i].afterWrongPin, c.questions[i].afterWrongPin) << i;
      EXPECT_EQ(prompts.questions[i].retriesLeft, c.questions[i].retriesLeft) << i;
    }
    for (const FakeKey& key : c.keys) {
      EXPECT_EQ(int(key.cancels), c.cancels.contains(key.path) ? c.cancels.at(key.path) : 0) << key.path;
      // Only the key used is asked to make or use a passkey.
      const bool asked = !key.pinsGiven.empty();
      // A request adds an entry to pinsGiven even without a PIN, so a non-empty list means the key
      // was asked. usedKey is empty in failing cases, so there no key may have been asked, except
      // k1 when its PIN gets blocked: it had to receive the wrong PIN first.
      EXPECT_EQ(asked, key.path == c.usedKey || (c.failure == Kind::pinBlocked && key.path == "k1")) << key.path;
    }
  }
}

TEST(SecurityKeyCeremony, thePinGoesToTheKeyAsGivenAndNoOtherRequestRuns) {
  std::vector<FakeKey> keys{{.path = "k1", .pin = "12 34 é"}};
  FakeBus bus(keys);
  FakePrompts prompts;
  // The first answer costs a retry (8 to 7) and brings a second prompt; the second matches, with
  // its spaces and é intact.
  prompts.answers = {u"0000"_qs, u"12 34 é"_qs};
  SecurityKeyCeremony ceremony(bus, prompts);
  CreationRequest request;
  request.userVerification = UserVerification::required;
  EXPECT_EQ(ceremony.makeCredential(request, QByteArray(32, 'h')).credentialId, "k1");
  const std::vector<std::optional<std::string>> given{"0000", "12 34 é"};
  // Equality of the whole list also rules out an extra request, such as a first try without a PIN,
  // which would add a nullopt.
  EXPECT_EQ(keys[0].pinsGiven, given);
}

TEST(SecurityKeyCeremony, cancelDuringTheKeysRequest) {
  SecurityKeyCeremony* running = nullptr;
  // Runs on the ceremony's own thread, inside the key's request and before the fake looks at its
  // cancel count. cancel() therefore has to reach the device while the request is still in
  // progress, which then returns FIDO_ERR_KEEPALIVE_CANCEL.
  std::vector<FakeKey> keys{{.path = "k1", .onRequest = [&running] { running->cancel(); }}};
  FakeBus bus(keys);
  FakePrompts prompts;
  SecurityKeyCeremony ceremony(bus, prompts);
  // Must be set before the request below, whose callback dereferences it.
  running = &ceremony;
  try {
    ceremony.getAssertion(AssertionRequest{}, QByteArray(32, 'h'));
    ADD_FAILURE() << "it succeeded";
  } catch (const PlatformPasskeyException& e) {
    EXPECT_EQ(e.error.kind, Kind::cancelled);
  }
  EXPECT_EQ(int(keys[0].cancels), 1);
  // A cancelled request is not made again.
  EXPECT_EQ(keys[0].pinsGiven.size(), 1u);
}

TEST(SecurityKeyPin, wipesTheTextItTakesAndItsOwnBytes) {
  // fromUtf8 gives a buffer on the heap that can be overwritten, unlike the literal further down.
  QString typed = QString::fromUtf8("5678");
  const QString shared = typed;  // the field's copy shares the buffer
  SecurityKeyPin pin = SecurityKeyPin::fromText(typed);
  EXPECT_STREQ(pin.get(), "5678");
  EXPECT_TRUE(typed.isEmpty());
  // Four zero characters show that the shared buffer itself was overwritten. An ordinary QString
  // write would detach first and leave "5678" readable here.
  EXPECT_EQ(shared, QString(4, QChar(0)));
  QString literal = QStringLiteral("static");
  wipeText(literal);  // read-only data is left alone, not written to
  EXPECT_TRUE(literal.isEmpty());
}

}  // namespace
}  // namespace app
