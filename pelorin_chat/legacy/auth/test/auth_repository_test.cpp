// Activation and session against a scripted transport: the single flight, the
// stale-authentication guard, the credential rules and the sign-in URL.
#include <gtest/gtest.h>

#include <map>

#include "auth/auth_digest.h"
#include "auth/auth_repository.h"
#include "auth_error_kinds.h"
#include "config/protected_config.h"
#include "errors/api_error.h"
#include "fixed_platform.h"
#include "registry_access.h"
#include "server_call_fixture.h"
#include "session_callers.h"
#include "testing/in_memory_preference_store.h"
#include "utils/storage/secure_storage.h"

namespace app {
namespace {

using namespace std::chrono_literals;

class MemorySecure : public SecureStorage {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (locked) throw KeychainLockedError(QStringLiteral("locked"));
    auto it = values.find(key);
    co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  QCoro::Task<> write(QString key, QString value) override {
    order << "secure:" + key;
    if (failWrite) throw std::runtime_error("secure write failed");
    values[key] = value;
    co_return;
  }
  QCoro::Task<> remove(QString key) override {
    values.erase(key);
    co_return;
  }
  std::map<QString, QString> values;
  bool locked = false;
  bool failWrite = false;
  QStringList order;
};

class FailingSimple : public SimpleStorageImpl {
 public:
  using SimpleStorageImpl::SimpleStorageImpl;
  QCoro::Task<> write(QString key, QString value) override {
    if (fail && key == AuthRepositoryImpl::kAuthIdKey) throw std::runtime_error("plain write failed");
    co_await SimpleStorageImpl::write(key, value);
  }
  bool fail = false;
};

class AuthTest : public test::ServerCallTest {
 protected:
  void SetUp() override {
    ServerCallTest::SetUp();
    registry::put<SessionProvider>(sessions);
    test::registerSoapVcAppApi();
    test::registerSignInApis();
    registry::put<InstallationInfoProvider>(
        std::make_shared<InstallationInfoProvider>(*simple, *clock, std::make_shared<test::FixedPlatform>()));
    registry::put<AuthRepository>(repo);
  }
  void activated(const QString& authId = "fx-alice", const QString& secret = "alice-shared-secret") {
    run(simple->write(AuthRepositoryImpl::kAuthIdKey, authId));
    secure->values[AuthRepositoryImpl::kSharedSecretKey] = secret;
  }
  QString lastBody(const QString& op) const { return transport->last(op).request.body; }

  testing_support::InMemoryPreferenceStore prefs;
  std::shared_ptr<FailingSimple> simple = std::make_shared<FailingSimple>(prefs);
  std::shared_ptr<MemorySecure> secure = std::make_shared<MemorySecure>();
  std::shared_ptr<SessionProviderImpl> sessions = std::make_shared<SessionProviderImpl>();
  std::shared_ptr<AuthRepositoryImpl> repo = std::make_shared<AuthRepositoryImpl>(*simple, *secure);
};

TEST_F(AuthTest, concurrentCallersShareOneAuthentication) {
  activated();
  const QStringList ids = run(test::twoCallers(*sessions));
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 1);
  const QString body = lastBody("AuthenticateAppWithOptions");
  EXPECT_TRUE(body.contains("<authHash>" + calculateAuthHashForSharedSecret("fx-alice", ids[0], "alice-shared-secret")));
  EXPECT_TRUE(body.contains("<Name>utc-offset</Name>\n<Value>+0300</Value>") || body.contains("+0300")) << body.toStdString();
  EXPECT_EQ(sessions->currentSessionId(), ids[0]);
}

TEST_F(AuthTest, expiredSessionRules) {
  activated();
  sessions->setCurrentSessionId(QString("Y"));
  EXPECT_EQ(run(sessions->retrieveSession(QString("X"))), "Y");
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 0);
  const QString fresh = run(sessions->retrieveSession(QString("Y")));
  EXPECT_NE(fresh, "Y");
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 1);
}

// The newer session, then what the caller of the detached authentication
// received: its id, or "ActivationError".
QCoro::Task<QStringList> staleThenNewer(SessionProviderImpl& sessions) {
  auto stale = sessions.retrieveSession();  // runs its authentication now, answered late
  sessions.setCurrentSessionId(std::nullopt);  // a sign-out or new activation
  const QString newer = co_await sessions.retrieveSession();
  QString old;
  try {
    old = co_await std::move(stale);
  } catch (const ActivationError&) {
    old = QStringLiteral("ActivationError");
  }
  co_return QStringList{newer, old};
}

TEST_F(AuthTest, staleAuthenticationDoesNotOverwriteNewerSession) {
  activated();
  transport->delays = {300ms, 10ms};
  const QStringList ids = run(staleThenNewer(*sessions));
  // Its caller would act as the account before the sign-out with the old id.
  EXPECT_EQ(ids[1], "ActivationError");
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 2);
  EXPECT_EQ(sessions->currentSessionId(), ids[0]);
}

TEST_F(AuthTest, credentialStates) {
  struct Case {
    const char* name;
    std::optional<QString> authId, secret;
    bool activation, keychain;
  };
  const Case cases[] = {
      {"none", std::nullopt, std::nullopt, true, false},
      {"secret only", std::nullopt, QString("s"), true, false},
      {"empty authId", QString(""), QString("s"), true, false},
      {"authId without secret", QString("fx"), std::nullopt, false, true},
      {"authId with empty secret", QString("fx"), QString(""), false, true},
  };
  for (const Case& c : cases) {
    run(simple->remove(AuthRepositoryImpl::kAuthIdKey));
    secure->values.clear();
    if (c.authId) run(simple->write(AuthRepositoryImpl::kAuthIdKey, *c.authId));
    if (c.secret) secure->values[AuthRepositoryImpl::kSharedSecretKey] = *c.secret;
    std::exception_ptr error;
    try {
      run(sessions->retrieveSession());
    } catch (...) {
      error = std::current_exception();
    }
    EXPECT_EQ(test::isActivationError(error), c.activation) << c.name;
    bool keychain = false;
    try {
      if (error) std::rethrow_exception(error);
    } catch (const KeychainLockedError& e) {
      keychain = e.message() == "getSession: authId present but sharedSecret null (Keychain inaccessible?)";
    } catch (...) {
    }
    EXPECT_EQ(keychain, c.keychain) << c.name;
    EXPECT_FALSE(sessions->currentSessionId()) << c.name;
  }
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 0);
}

TEST_F(AuthTest, signInEndToEndWithScriptedServer) {
  transport->extras["NewSessionWithOptions"] = "<response><SessionId>sso s+1</SessionId><Tag>0</Tag></response>";
  transport->extras["CheckSsoToken"] = "<response><Fxid>fx-alice</Fxid><SharedSecret>alice-shared-secret</SharedSecret></response>";
  InstallationInfoModel facts = run(registry::get<InstallationInfoProvider>().getInstallationInfo());
  const SsoInitInfoModel info = run(repo->prepareSsoInitInfo("https://host/sso", facts, "pt", "web&x=1"));
  EXPECT_EQ(info.url, "https://host/sso?session=sso%20s%2B1&app=pelorin&provider=web%26x%3D1&lang=pt");
  EXPECT_EQ(info.scheme, "pelorin");
  EXPECT_EQ(sessions->currentSessionId(), "sso s+1");

  const SsoAuthResultModel result = repo->parseSsoResult("pelorin://sso?action=signin&token=tok-1");
  ASSERT_EQ(result.type, SsoResultType::signIn);
  run(repo->activate(*result.token, false));
  EXPECT_TRUE(lastBody("CheckSsoToken").contains(
      "<hash>" + calculateAuthHashForToken(*ProtectedConfig::ssoSecret(), "sso s+1", "tok-1") + "</hash>"));
  EXPECT_EQ(secure->order, QStringList{"secure:pelorin_ss"});
  EXPECT_EQ(run(repo->getAuthId()), QString("fx-alice"));
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 1);
  EXPECT_NE(sessions->currentSessionId(), QString("sso s+1"));
  // The sign-in is over: a second callback is not accepted.
  EXPECT_EQ(repo->parseSsoResult("pelorin://sso?action=signin&token=tok-2").type, SsoResultType::error);
}

TEST_F(AuthTest, activationFailuresStoreNothing) {
  struct Case {
    const char* name;
    QString reply;
    bool failSecure, failPlain, activation;
  };
  const Case cases[] = {
      {"no record", "", false, false, true},
      {"empty secret", "<response><Fxid>fx</Fxid><SharedSecret></SharedSecret></response>", false, false, true},
      {"empty fxid", "<response><Fxid></Fxid><SharedSecret>s</SharedSecret></response>", false, false, true},
      {"secure write fails", "<response><Fxid>fx</Fxid><SharedSecret>s</SharedSecret></response>", true, false, false},
      {"plain write fails", "<response><Fxid>fx</Fxid><SharedSecret>s</SharedSecret></response>", false, true, false},
  };
  for (const Case& c : cases) {
    transport->extras["CreateLimitedAccountWithToken"] = c.reply;
    secure->failWrite = c.failSecure;
    simple->fail = c.failPlain;
    sessions->setCurrentSessionId(QString("sign-in"));
    const std::exception_ptr error = failureOf(repo->activate("tok", true));
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(test::isActivationError(error), c.activation) << c.name;
    EXPECT_TRUE(secure->values.empty()) << c.name;
    EXPECT_FALSE(run(repo->getAuthId())) << c.name;
  }
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 0);
}

TEST_F(AuthTest, signInUrlWithoutLanguage) {
  transport->extras["NewSessionWithOptions"] = "<response><SessionId>S-1</SessionId><Tag>0</Tag></response>";
  const InstallationInfoModel facts = run(registry::get<InstallationInfoProvider>().getInstallationInfo());
  const SsoInitInfoModel info = run(repo->prepareSsoInitInfo("https://host/sso", facts, "", "face"));
  EXPECT_EQ(info.url, "https://host/sso?session=S-1&app=pelorin&provider=face");
}

// The server does not know the sign-in session: the retry that asks for a new
// one finds no credentials, so the activation fails and stores nothing.
TEST_F(AuthTest, unknownSignInSessionFailsActivation) {
  transport->reply("CheckSsoToken", 3);
  transport->reply("CheckSsoToken", 3);
  sessions->setCurrentSessionId(QString("sign-in"));
  const std::exception_ptr error = failureOf(repo->activate("tok", false));
  EXPECT_TRUE(test::isActivationError(error));
  EXPECT_EQ(transport->count("CheckSsoToken"), 2);
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 0);
  EXPECT_TRUE(secure->values.empty());
  EXPECT_FALSE(run(repo->getAuthId()));
}

TEST_F(AuthTest, hasActivationReadsTheSharedSecretOnly) {
  struct Case {
    const char* name;
    std::optional<QString> authId, secret;
    bool result;
  };
  const Case cases[] = {
      {"secret without authId", std::nullopt, QString("s"), true},
      {"authId without secret", QString("fx"), std::nullopt, false},
      {"empty secret", QString("fx"), QString(""), false},
  };
  for (const Case& c : cases) {
    run(simple->remove(AuthRepositoryImpl::kAuthIdKey));
    secure->values.clear();
    if (c.authId) run(simple->write(AuthRepositoryImpl::kAuthIdKey, *c.authId));
    if (c.secret) secure->values[AuthRepositoryImpl::kSharedSecretKey] = *c.secret;
    EXPECT_EQ(run(repo->hasActivation()), c.result) << c.name;
  }
  EXPECT_TRUE(log->activations.last().startsWith("AuthRepository.hasActivation | result=false, sharedSecretLen=0, "
                                                 "authIdPresent=true"));
  secure->locked = true;
  EXPECT_THROW(run(repo->hasActivation()), KeychainLockedError);
  EXPECT_TRUE(log->activations.last().startsWith("AuthRepository.hasActivation keychain_locked | rethrowing, error="));
}

TEST_F(AuthTest, resetRemovesBothCredentialsAndKeepsTheSession) {
  activated();
  sessions->setCurrentSessionId(QString("S"));
  run(repo->resetActivation());
  EXPECT_FALSE(run(repo->getAuthId()));
  EXPECT_TRUE(secure->values.empty());
  EXPECT_FALSE(run(repo->hasActivation()));
  EXPECT_EQ(sessions->currentSessionId(), QString("S"));
}

TEST(SsoCallback, parsing) {
  struct Case {
    const char* uri;
    SsoResultType type;
    std::optional<QString> token;
  };
  const Case cases[] = {
      {"pelorin://sso?action=signup&token=t%2B1", SsoResultType::signup, QString("t+1")},
      {"pelorin://sso?action=signin&token=t", SsoResultType::signIn, QString("t")},
      {"pelorin://sso?action=SignIn&token=t", SsoResultType::error, QString("t")},
      {"pelorin://sso?token=t", SsoResultType::error, QString("t")},
      {"pelorin://sso?action=signin&message=denied", SsoResultType::signIn, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = parseSsoCallbackUri(c.uri);
    EXPECT_EQ(r.type, c.type) << c.uri;
    EXPECT_EQ(r.token, c.token) << c.uri;
  }
  EXPECT_EQ(toString(SsoResultType::signIn), "SsoResultType.signIn");
}

TEST(SsoCallback, unsolicitedCallbackIsRejected) {
  testing_support::InMemoryPreferenceStore prefs;
  SimpleStorageImpl simple(prefs);
  MemorySecure secure;
  AuthRepositoryImpl repo(simple, secure);
  const auto r = repo.parseSsoResult("pelorin://sso?action=signin&token=t");
  EXPECT_EQ(r.type, SsoResultType::error);
  EXPECT_FALSE(r.token);
}

TEST(CurrentAccount, isMe) {
  CurrentAccountProvider p;
  p.accountId = "alice";
  p.accountQrId = "qr-7";
  EXPECT_FALSE(p.isMe("   "));
  EXPECT_TRUE(p.isMe("  ALICE "));
  EXPECT_TRUE(p.isMe("QR-7"));
  EXPECT_FALSE(p.isMe("bob"));
  CurrentAccountProvider empty;
  EXPECT_FALSE(empty.isMe("alice"));
}

}  // namespace
}  // namespace app
