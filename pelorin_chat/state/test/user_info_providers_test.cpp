/*
 * Checks that user look-ups are trimmed, cached, shared between callers and dropped when the
 * sign-in changes. Every test drives UserInfoProviders against a scripted API that records its
 * calls, so the number of recorded calls tells a kept answer from a new request. The signed-in
 * flag is a real Observable that the tests flip.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "fake_vc_app_api.h"
#include "state/user_info_providers.h"
#include "testing/qt_test_support.h"

using namespace app;
using namespace app::vcapp;
using app::vcapp::test::FakeVcAppApi;

namespace {

UserInfo user(const QString& id, const QString& name) {
  UserInfo u;
  u.id = id;
  u.name = name;
  return u;
}

// The default answers echo the requested id, since an external reply about another id reads as no
// user. TearDown fails a test that reached an API call it had not scripted.
class UserInfoProvidersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    api.findUserOp.answer = [](const QString& search) { return FindUserResponse{.info = user(search, "Ann")}; };
    api.findUserByIdOp.answer = [](const qint64& id) {
      return FindUserByIdResponse{.info = user(QString::number(id), "Bob")};
    };
  }
  void TearDown() override { EXPECT_TRUE(api.unscriptedCalls.isEmpty()); }

  UserInfoAnswer external(const QString& id) { return testing_support::runTask(users.userInfoByExternalIdProvider(id)); }
  UserInfoAnswer internal(qint64 id) { return testing_support::runTask(users.userInfoByInternalIdProvider(id)); }

  FakeVcAppApi api;
  Observable<bool> signedIn{true};
  // Declared last because it refers to the two members above: it is destroyed first, and its
  // destructor still unlistens from signedIn.
  UserInfoProviders users{api, signedIn};
};

TEST_F(UserInfoProvidersTest, LooksUpTheTrimmedIdOnceAndKeepsTheAnswer) {
  // Asking for the state starts no look-up; the call count below stays at 1.
  EXPECT_EQ(users.externalIdState("ann").isLoading(), true);
  const UserInfoAnswer first = external("  ann ");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, QString("Ann"));
  ASSERT_EQ(api.findUserOp.calls.size(), 1u);
  // The API receives the trimmed id, and "ann" later finds the same entry.
  EXPECT_EQ(std::get<0>(api.findUserOp.calls[0]), "ann");
  // The kept answer is handed out whole every time, not moved away once.
  for (int i = 0; i < 2; ++i) {
    const UserInfoAnswer again = external("ann");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, QString("Ann"));
  }
  EXPECT_EQ(api.findUserOp.calls.size(), 1u);
  ASSERT_TRUE(users.externalIdState("ann").hasData());

  EXPECT_EQ(internal(42)->name, QString("Bob"));
  EXPECT_EQ(internal(42)->name, QString("Bob"));
  EXPECT_EQ(internal(42)->name, QString("Bob"));
  EXPECT_EQ(api.findUserByIdOp.calls.size(), 1u);
}

TEST_F(UserInfoProvidersTest, ConcurrentLookUpsShareOneCall) {
  // Holding the reply keeps the first look-up running while the second caller arrives.
  api.findUserOp.hold();
  std::optional<UserInfoAnswer> a, b;
  // The lambda captures nothing, and what it takes by reference outlives both tasks.
  auto ask = [](UserInfoProviders& p, std::optional<UserInfoAnswer>& out) -> QCoro::Task<> {
    QCoro::Task<UserInfoAnswer> task = p.userInfoByExternalIdProvider("ann");
    out = co_await std::move(task);
  };
  auto ta = ask(users, a);
  auto tb = ask(users, b);
  api.findUserOp.release();
  // A few turns of the event loop let both waiting callers resume after the release.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(*a && *b);
  EXPECT_EQ(api.findUserOp.calls.size(), 1u);
}

TEST_F(UserInfoProvidersTest, NoUserWithoutACallOrOnAnyFailure) {
  // Blank ids and ids of 0 or less are refused before the API is reached, as the empty call lists
  // show.
  EXPECT_FALSE(external("   "));
  EXPECT_FALSE(internal(0));
  EXPECT_FALSE(internal(-3));
  EXPECT_TRUE(api.findUserOp.calls.empty());
  EXPECT_TRUE(api.findUserByIdOp.calls.empty());

  api.findUserOp.answer = [](const QString& search) -> FindUserResponse {
    if (search == "err") throw std::runtime_error("offline");
    // A non-zero result means no user, even though the reply carries a matching one.
    if (search == "code") return FindUserResponse{.result = 4, .info = user(search, "X")};
    return FindUserResponse{.info = user("someone-else", "X")};  // a reply about another user
  };
  EXPECT_FALSE(external("err"));
  EXPECT_FALSE(external("code"));
  EXPECT_FALSE(external("other"));
  api.findUserByIdOp.answer = [](const qint64&) -> FindUserByIdResponse { throw std::runtime_error("offline"); };
  EXPECT_FALSE(internal(7));
}

TEST_F(UserInfoProvidersTest, SignedOutGivesNoneAndAnswersBelongToOneSignIn) {
  EXPECT_TRUE(external("ann"));
  signedIn.set(false);
  EXPECT_FALSE(external("ann"));
  EXPECT_FALSE(internal(42));
  // Still the one call made before the sign-out.
  EXPECT_EQ(api.findUserOp.calls.size(), 1u);
  EXPECT_TRUE(api.findUserByIdOp.calls.empty());
  signedIn.set(true);
  EXPECT_TRUE(external("ann"));
  EXPECT_EQ(api.findUserOp.calls.size(), 2u);  // asked again for the new sign-in
}

}  // namespace
