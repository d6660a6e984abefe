// Activation and session against a scripted transport: the single flight, the
// stale-authentication guard, the credential rules and the sign-in URL.
#include <gtest/gtest.h>

#include <map>

#include "auth/auth_digest.h"
#include "auth/auth_repository.h"
#include "auth_error_kinds.h"
#include "config/protected_config.h"
#include "legacy/storage/secure_storage.h"
#include "registry_access.h"
#include "test_support.h"
#include "testing/in_memory_preference_store.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using test::drive;

class ScriptedTransport : public SoapClient {
 public:
  explicit ScriptedTransport(Clock& clock) : SoapClient(clock), _clock(clock) {}
  QCoro::Task<XmlElement> submit(SoapRequest request, SoapSubmitOptions) override {
    requests.push_back(request);
    std::chrono::milliseconds delay = 10ms;
    if (!delays.empty()) {
      delay = delays.front();
      delays.erase(delays.begin());
    }
    co_await _clock.sleep(delay);
    const QString op = request.methodName;
    const QString extra = extras.count(op) ? extras[op] : QString();
    co_return parseXmlDocument(QStringLiteral("<%1Response><%1Result>0</%1Result>%2</%1Response>").arg(op, extra).toUtf8());
  }
  int count(const QString& op) const {
    return int(std::count_if(requests.begin(), requests.end(), [&](const SoapRequest& r) { return r.methodName == op; }));
  }
  std::vector<SoapRequest> requests;
  std::vector<std::chrono::milliseconds> delays;
  std::map<QString, QString> extras;

 private:
  Clock& _clock;
};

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

class FixedPlatform : public InstallationPlatform {
 public:
  QString platformName() const override { return "windows"; }
  QString vendor() const override { return "Microsoft"; }
  QString productName() const override { return "Windows 11 Pro"; }
  QString osVersion() const override { return "10.0.22631"; }
  QString appVersion() const override { return "1.2.94"; }
  QString appBuild() const override { return "94"; }
  QString packageName() const override { return "pelorin"; }
  QCoro::Task<QString> deviceId() override { co_return QStringLiteral("device-1"); }
  int utcOffsetSeconds() const override { return 3 * 3600; }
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

class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry::reset();
    ProtectedConfig::resetForTests();
    ProtectedConfig::initForWindows();
    registry::put<Clock>(clock);
    registry::put<ServerClientLog>(log);
    registry::put<SoapClient>(transport);
    registry::put<SessionProvider>(sessions);
    test::registerSoapVcAppApi();
    test::registerSignInApis();
    registry::put<InstallationInfoProvider>(
        std::make_shared<InstallationInfoProvider>(*simple, *clock, std::make_shared<FixedPlatform>()));
    registry::put<AuthRepository>(repo);
    registry::put<SessionAuthenticator>(repo);
  }
  void TearDown() override { registry::reset(); }
  template <class T>
  T run(QCoro::Task<T>&& task) {
    return drive(std::move(task), *clock);
  }
  void run(QCoro::Task<>&& task) { drive(wrap(std::move(task)), *clock); }
  static QCoro::Task<bool> wrap(QCoro::Task<> task) {
    co_await std::move(task);
    co_return true;
  }
  std::exception_ptr failureOf(QCoro::Task<>&& task) {
    try {
      run(std::move(task));
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
  void activated(const QString& authId = "fx-alice", const QString& secret = "alice-shared-secret") {
    run(simple->write(AuthRepositoryImpl::kAuthIdKey, authId));
    secure->values[AuthRepositoryImpl::kSharedSecretKey] = secret;
  }
  QString lastBody(const QString& op) const {
    for (auto it = transport->requests.rbegin(); it != transport->requests.rend(); ++it)
      if (it->methodName == op) return it->body;
    return {};
  }

  std::shared_ptr<test::RecordingClock> clock = std::make_shared<test::RecordingClock>();
  std::shared_ptr<test::RecordingLog> log = std::make_shared<test::RecordingLog>(*clock);
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>(*clock);
  testing_support::InMemoryPreferenceStore prefs;
  std::shared_ptr<FailingSimple> simple = std::make_shared<FailingSimple>(prefs);
  std::shared_ptr<MemorySecure> secure = std::make_shared<MemorySecure>();
  std::shared_ptr<SessionProviderImpl> sessions = std::make_shared<SessionProviderImpl>();
  std::shared_ptr<AuthRepositoryImpl> repo = std::make_shared<AuthRepositoryImpl>(*simple, *secure);
};

QCoro::Task<QStringList> twoCallers(SessionProvider& sessions) {
  auto a = sessions.retrieveSession();
  auto b = sessions.retrieveSession();
  const QString first = co_await std::move(a);
  const QString second = co_await std::move(b);
  co_return QStringList{first, second};
}

TEST_F(AuthTest, concurrentCallersShareOneAuthentication) {
  activated();
  const QStringList ids = run(twoCallers(*sessions));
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

QCoro::Task<QStringList> staleThenNewer(SessionProviderImpl& sessions) {
  auto stale = sessions.retrieveSession();  // runs its authentication now, answered late
  sessions.setCurrentSessionId(std::nullopt);  // a sign-out or new activation
  const QString newer = co_await sessions.retrieveSession();
  const QString old = co_await std::move(stale);
  co_return QStringList{old, newer};
}

TEST_F(AuthTest, staleAuthenticationDoesNotOverwriteNewerSession) {
  activated();
  transport->delays = {300ms, 10ms};
  const QStringList ids = run(staleThenNewer(*sessions));
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(transport->count("AuthenticateAppWithOptions"), 2);
  EXPECT_EQ(sessions->currentSessionId(), ids[1]);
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
