// The blocked users' state over a scripted service: a failed fetch is a
// failed state (never the empty list), the block status is unknown then,
// block and unblock refresh it, a report does not; the user sheet's look-up
// takes a FindUser reply only for the id it asked for.
#include <gtest/gtest.h>

#include <QApplication>

#include "people_fake_api.h"
#include "testing/qt_test_support.h"
#include "ui/people/blocked_users_state.h"
#include "ui/people/contact_deletion.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/people_context.h"

namespace app::people::test {
namespace {

using testing_support::runTask;

// The sheets are widgets: one QApplication, made before any test's event loop.
const bool kApp = [] {
  // A platform already set in the environment wins. The variable has to be in place before the
  // QApplication is built, because its constructor picks the platform plugin.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to argc and the argv pointers for as long as it lives, so all
  // three are static rather than locals that end with this lambda.
  static int argc = 1;
  static char name[] = "app_people_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  return true;
}();

// Puts the code into the text, so 7 becomes "server says 7" and a test can tell from the message
// which result code reached it.
QCoro::Task<QString> codeText(int code) { co_return QStringLiteral("server says %1").arg(code); }

// The notifier holds pointers to the two members above it. The declaration order matters: members
// are destroyed in reverse, so the notifier goes first.
struct BlockedFixture : ::testing::Test {
  PeopleFakeApi api;
  Observable<bool> signedIn{true};
  BlockedUsersNotifier blocked{{&api, &signedIn, codeText}};
};

TEST_F(BlockedFixture, AFailedFetchIsAFailedStateWithTheStatusUnknown) {
  api.blockedListOp.answer = [] { return vcapp::GetBlockedUserListResponse{.result = 7}; };
  runTask(blocked.refresh());
  EXPECT_EQ(blocked.state().phase, BlockedUsersState::Phase::failed);
  EXPECT_EQ(blocked.state().error, "server says 7");
  // No value means unknown, which is different from false. A caller that treated the two alike
  // would offer to block somebody who may be blocked already.
  EXPECT_FALSE(blocked.state().isBlocked("bob").has_value());

  // The second way to fail: the call throws instead of returning a result code. The exception has
  // to end in the state and not leave the refresh task.
  api.blockedListOp.answer = []() -> vcapp::GetBlockedUserListResponse { throw std::runtime_error("offline"); };
  runTask(blocked.refresh());
  EXPECT_EQ(blocked.state().phase, BlockedUsersState::Phase::failed);
  EXPECT_TRUE(blocked.state().error.contains("offline")) << blocked.state().error.toStdString();

  // The retry.
  api.blockedListOp.answer = [] {
    return vcapp::GetBlockedUserListResponse{.list = QList<vcapp::UserInfo>{user("bob", "Bob"), vcapp::UserInfo{}}};
  };
  runTask(blocked.refresh());
  EXPECT_EQ(blocked.state().phase, BlockedUsersState::Phase::loaded);
  EXPECT_EQ(blocked.state().users.size(), 2);
  // A user without an id is listed but counts for no id.
  EXPECT_EQ(blocked.state().blockedIds, QSet<QString>{"bob"});
  EXPECT_EQ(blocked.state().isBlocked("bob"), true);
  // Once a list is loaded, an id missing from it is a definite false, no longer unknown.
  EXPECT_EQ(blocked.state().isBlocked("carol"), false);
}

TEST_F(BlockedFixture, SignedOutAsksNothingAndListsNobody) {
  signedIn.set(false);
  runTask(blocked.refresh());
  EXPECT_TRUE(api.blockedListOp.calls.empty());
  // Signed out counts as loaded with nobody blocked, so the status is a plain false and not the
  // unknown of a failed fetch.
  EXPECT_EQ(blocked.state().phase, BlockedUsersState::Phase::loaded);
  EXPECT_EQ(blocked.state().isBlocked("bob"), false);
}

TEST_F(BlockedFixture, BlockAndUnblockRefreshTheListAReportDoesNot) {
  // Both fakes share this list by reference: a block appends to it and the next fetch returns it,
  // so bob shows as blocked without the test filling the list by hand.
  QList<vcapp::UserInfo> list;
  api.blockedListOp.answer = [&list] { return vcapp::GetBlockedUserListResponse{.list = list}; };
  api.blockOp.answer = [&list](const QString& id) {
    list << user(id, id);
    vcapp::ResultMessage m;
    m.text = QStringLiteral("Blocked.");
    return vcapp::BlockUserResponse{.message = m};
  };
  BlockActionResult r = runTask(blocked.blockUser("bob"));
  EXPECT_FALSE(r.error);
  ASSERT_TRUE(r.message);
  EXPECT_EQ(r.message->text, "Blocked.");
  EXPECT_EQ(blocked.state().isBlocked("bob"), true);

  // A refused unblock: bob stays blocked, and the fetch count stays at the one made after the
  // block, so only a successful call is followed by a refresh here.
  api.unblockOp.answer = [](const QString&) { return vcapp::UnblockUserResponse{.result = 3}; };
  r = runTask(blocked.unblockUser("bob"));
  EXPECT_EQ(r.error, "server says 3");
  EXPECT_EQ(blocked.state().isBlocked("bob"), true);
  EXPECT_EQ(api.blockedListOp.calls.size(), 1u);

  api.reportOp.answer = [](const QString&, const QString&, const QString&) { return vcapp::ReportUserResponse{}; };
  r = runTask(blocked.reportUser("bob", "spam", "me@x.org"));
  EXPECT_FALSE(r.error);
  ASSERT_EQ(api.reportOp.calls.size(), 1u);
  // The service receives the last two arguments in the other order: reportUser takes the id,
  // "spam" and the address, while the recorded call has the address before "spam".
  EXPECT_EQ(api.reportOp.calls[0], std::make_tuple(QString("bob"), QString("me@x.org"), QString("spam")));
  EXPECT_EQ(api.blockedListOp.calls.size(), 1u);
}

struct SheetFixture : ::testing::Test {
  void SetUp() override {
    context.api = &api;
    // Contact look-ups are refused by default, so the user a sheet shows in these tests comes from
    // the FindUser answer that each test sets.
    api.getContactOp.answer = [](const QString&) { return vcapp::GetContactResponse{.result = 404}; };
  }
  PeopleFakeApi api;
  PeopleContext context;
};

TEST_F(SheetFixture, AFindUserReplyAboutAnotherUserIsNotTheUserAskedFor) {
  api.findUserOp.answer = [](const QString&) { return vcapp::FindUserResponse{.info = user("mallory", "Mallory")}; };
  ContactDetailsSheet sheet("bob", context);
  runTask(sheet.resolveUser());
  EXPECT_FALSE(sheet.remoteUser().has_value());
  EXPECT_EQ(sheet.layout(), ContactDetailsSheet::Layout::notFound);

  // The same id in another letter case is the user.
  api.findUserOp.answer = [](const QString&) { return vcapp::FindUserResponse{.info = user("BOB ", "Bob")}; };
  ContactDetailsSheet again("bob", context);
  // The id in the reply also ends in a space, so the comparison with "bob" has to ignore
  // surrounding space as well as case.
  runTask(again.resolveUser());
  ASSERT_TRUE(again.remoteUser().has_value());
  EXPECT_EQ(again.layout(), ContactDetailsSheet::Layout::remote);
  EXPECT_EQ(again.shownName(), "Bob");
}

TEST_F(SheetFixture, AnEmptyIdResolvesToNotFoundWithoutAsking) {
  ContactDetailsSheet sheet("", context);
  EXPECT_FALSE(sheet.lastSeenLoading());
  runTask(sheet.resolveUser());
  EXPECT_EQ(sheet.layout(), ContactDetailsSheet::Layout::notFound);
  EXPECT_TRUE(api.getContactOp.calls.empty());
  EXPECT_TRUE(api.findUserOp.calls.empty());
}

TEST_F(SheetFixture, AnUnknownBlockStatusOffersNeitherBlockNorUnblock) {
  Observable<bool> signedIn{true};
  BlockedUsersNotifier blocked{{&api, &signedIn, codeText}};
  context.blocked = &blocked;
  api.blockedListOp.answer = [] { return vcapp::GetBlockedUserListResponse{.result = 5}; };
  api.findUserOp.answer = [](const QString&) { return vcapp::FindUserResponse{.info = user("bob", "Bob")}; };
  ContactDetailsSheet sheet("bob", context);
  runTask(blocked.refresh());
  runTask(sheet.resolveUser());
  EXPECT_EQ(sheet.menuItems(), QStringList({"report"}));
  EXPECT_FALSE(sheet.actionNames().contains("unblock"));
  api.blockedListOp.answer = [] { return vcapp::GetBlockedUserListResponse{.list = QList<vcapp::UserInfo>{user("bob", "")}}; };
  runTask(blocked.refresh());
  // The sheet was not resolved again after the second refresh, so the menu follows the notifier's
  // current state rather than a copy taken earlier.
  EXPECT_EQ(sheet.menuItems(), QStringList({"unblock", "report"}));
  EXPECT_TRUE(sheet.actionNames().contains("unblock"));
  // The context belongs to the fixture and outlives the local notifier, so the pointer is cleared
  // before the notifier is destroyed.
  context.blocked = nullptr;
}

// The contact service of the bulk deletion: calls wait until released, so
// that the number in flight shows; two ids are refused.
struct HeldDeletes {
  std::vector<std::coroutine_handle<>> waiting;
  QStringList called;
  int reloads = 0;
  int maxInFlight = 0;
  struct Gate {
    HeldDeletes* owner;
    // Never ready, so each call is parked and counted even though the fake has nothing to wait
    // for.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
      owner->waiting.push_back(h);
      owner->maxInFlight = std::max(owner->maxInFlight, int(owner->waiting.size()));
    }
    void await_resume() const noexcept {}
  };
  void releaseAll() {
    // The vector is emptied before anything is resumed. A resumed call can make the batch start
    // the next one, which pushes into waiting and would invalidate a loop running over it. Those
    // new calls wait for the next release.
    for (auto h : std::exchange(waiting, {})) h.resume();
  }
};

// The id is taken by value because it is read again after the suspension, when a caller's string
// might be gone.
QCoro::Task<vcapp::DeleteContactResponse> heldDelete(HeldDeletes* held, QString id) {
  held->called << id;
  HeldDeletes::Gate gate{held};
  co_await gate;
  co_return vcapp::DeleteContactResponse{.result = id == "u7" ? 20 : id == "u12" ? 1 : 0};
}

QCoro::Task<> countReload(HeldDeletes* held) {
  ++held->reloads;
  co_return;
}

TEST(ContactDeletion, AFewCallsInFlightEveryIdTriedOneReloadAndTheFirstRefusalInOrder) {
  HeldDeletes held;
  QList<int> progress;
  ContactDeletionServices services;
  services.deleteContact = [&held](QString id) { return heldDelete(&held, std::move(id)); };
  services.errorTextForCode = codeText;
  services.reload = [&held] { return countReload(&held); };
  services.progress = [&progress](int done, int total) {
    EXPECT_EQ(total, 20);
    progress << done;
  };
  QStringList ids;
  for (int i = 0; i < 20; ++i) ids << QStringLiteral("u%1").arg(i);
  // A QCoro task starts running when it is called, so the first calls are already parked here,
  // before any event loop has run.
  QCoro::Task<std::optional<QString>> deleting = deleteContactsInBatch(services, ids);
  EXPECT_EQ(held.waiting.size(), size_t(kContactDeletesInFlight));
  EXPECT_EQ(held.reloads, 0);
  while (!held.waiting.empty()) held.releaseAll();
  const std::optional<QString> error = runTask(std::move(deleting));
  // Both u7 (20) and u12 (1) are refused; u7 comes first in the list, so its text is the one
  // returned.
  EXPECT_EQ(error, QStringLiteral("server says 20"));
  EXPECT_EQ(held.called, ids);
  EXPECT_EQ(held.maxInFlight, kContactDeletesInFlight);
  EXPECT_EQ(held.reloads, 1);
  // Refused ids count as progress too: 18 deletions and 2 refusals make 20 reports.
  EXPECT_EQ(progress.size(), 20);
  EXPECT_EQ(progress.last(), 20);

  // Nothing deleted: no reload.
  HeldDeletes refused;
  services.deleteContact = [&refused](QString id) { return heldDelete(&refused, std::move(id)); };
  services.reload = [&refused] { return countReload(&refused); };
  services.progress = nullptr;
  QCoro::Task<std::optional<QString>> none = deleteContactsInBatch(services, {QStringLiteral("u7")});
  // One release is enough, as a single id parks a single call.
  refused.releaseAll();
  EXPECT_EQ(runTask(std::move(none)), QStringLiteral("server says 20"));
  EXPECT_EQ(refused.reloads, 0);
}

}  // namespace
}  // namespace app::people::test
