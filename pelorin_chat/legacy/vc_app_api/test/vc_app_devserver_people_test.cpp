// Account, contacts, users, links, rooms, invites and the call history
// against the devserver: each request accepted, each reply read into its
// record.
#include "vc_app_devserver_fixture.h"

namespace app::vcapp::test {
namespace {

// Exercises accounts, contacts, user lookup, links and calls on a world seeded anew for each test,
// and checks the records read back. Every test is one sequence in which later expectations rest on
// the state left by earlier calls, so steps cannot be reordered freely. Calls use the session of
// the account chosen last with as, and expected refusals go through resultOf, which turns the
// server's error into its code. metaValue looks up one entry of an account's meta and gives a null
// string when the list, the name or the value is missing.
QString metaValue(const std::optional<NameAndValueList>& meta, const QString& name) {
  if (!meta) return {};
  for (const auto& item : required(meta)) {
    if (item.name == name) return item.value.value_or(QString());
  }
  return {};
}

TEST_F(DevserverTest, account) {
  await(api.assignSessionLocale(1049));
  const auto account = await(api.getAccountInfo());
  EXPECT_EQ(account.internalId, 1001);
  EXPECT_EQ(required(account.info).id, QString("alice"));
  EXPECT_EQ(account.roles, std::optional<QStringList>(QStringList{QStringLiteral("wallet")}));  // the demo wallet

  const auto meta = required(await(api.setAccountMeta("HV-7 <home>")).info);
  EXPECT_EQ(metaValue(meta.meta, "hv.address"), QString("HV-7 <home>"));
  // The reply above already shows the change; this second request shows that the server kept it.
  EXPECT_EQ(metaValue(required(await(api.getAccountInfo()).info).meta, "hv.address"), QString("HV-7 <home>"));
  EXPECT_EQ(required(await(api.setAccountName("Alice A.")).info).name, QString("Alice A."));
  // Upload 9 is not one of the account's own: refused as not found.
  EXPECT_EQ(resultOf(api.setAccountAvatar(9)), 20);
  await(api.deleteAccountAvatar());
  EXPECT_FALSE(required(await(api.getAccountInfo()).info).avatar.has_value());

  // First password without an old one; changing it needs the old one.
  const auto set = await(api.setAccountPassword(std::nullopt, "s3cret"));
  EXPECT_EQ(metaValue(required(set.info).meta, "pwd_assigned"), QString("true"));
  // Refused with 73 because the old password is wrong.
  EXPECT_EQ(resultOf(api.setAccountPassword(QString("wrong"), "other")), 73);
  // The wrong try just before does not lower the count reported after a successful change.
  EXPECT_EQ(await(api.setAccountPassword(QString("s3cret"), "other")).attemptsLeft, 5);

  // Recovery: check without a task, check with the verification's task, reset.
  EXPECT_EQ(resultOf(api.resetAccountPassword("task-1", "new")), 20);
  // The earlier reset with the same task was refused, since nothing had been checked yet. A check
  // without a task is accepted; the check that names the task then makes the reset possible.
  EXPECT_EQ(await(api.checkAccountPasswordReset(std::nullopt)).attemptsLeft, 5);
  await(api.checkAccountPasswordReset(QString("task-1")));
  EXPECT_EQ(await(api.resetAccountPassword("task-1", "new")).retryAfterSec, 0);
  // A task serves one reset: using it again is refused like an unknown one.
  EXPECT_EQ(resultOf(api.resetAccountPassword("task-1", "again")), 20);
}

TEST_F(DevserverTest, contactsAndBlocking) {
  const auto seeded = required(await(api.getContactList()).list);
  ASSERT_EQ(seeded.size(), 1);
  EXPECT_TRUE(seeded.front().hasMeInContacts);  // Bob has Alice too

  const auto carol = required(await(api.addContact("carol", "Carol & co")).info);
  EXPECT_EQ(carol.name, QString("Carol & co"));
  EXPECT_FALSE(carol.hasMeInContacts);
  EXPECT_EQ(required(await(api.renameContact("carol", "C.")).info).name, QString("C."));
  EXPECT_EQ(required(await(api.getContact("carol")).info).name, QString("C."));
  // Places count from 1 in the order of starring: Bob gets 1, Carol 2. The reorder below swaps
  // them.
  EXPECT_EQ(required(await(api.starContact("bob")).info).position, 1);
  EXPECT_EQ(required(await(api.starContact("carol")).info).position, 2);
  await(api.reorderStarredContacts({{.id = "carol", .value = 1}, {.id = "bob", .value = 2}}));
  EXPECT_EQ(required(await(api.getContact("carol")).info).position, 1);
  EXPECT_FALSE(required(await(api.unstarContact("bob")).info).isFavorite);
  // Only favourites have a place.
  EXPECT_EQ(resultOf(api.reorderStarredContacts({{.id = "bob", .value = 1}})), 20);
  await(api.deleteContact("carol"));
  // Carol still exists as a user, but is no longer a contact; the next line gets the same code for
  // a user who does not exist at all.
  EXPECT_EQ(resultOf(api.getContact("carol")), 20);
  EXPECT_EQ(resultOf(api.addContact("nobody", "X")), 20);

  EXPECT_TRUE(required(await(api.blockUser("carol")).message).title.has_value());
  const auto blocked = required(await(api.getBlockedUserList()).list);
  ASSERT_EQ(blocked.size(), 1);
  EXPECT_EQ(blocked.front().id, QString("carol"));
  EXPECT_TRUE(await(api.unblockUser("carol")).message.has_value());
  // Unblocking is not repeatable: the second call finds no block to remove.
  EXPECT_EQ(resultOf(api.unblockUser("carol")), 20);
  EXPECT_TRUE(required(await(api.reportUser("carol", "alice@example.org", "Spam & <links>")).message).text.has_value());
  // The second argument must be a mail address, otherwise the report is refused with 61.
  EXPECT_EQ(resultOf(api.reportUser("carol", "not an address", "Spam")), 61);
}

TEST_F(DevserverTest, usersPushAndLinks) {
  // The search ignores case and surrounding spaces.
  const auto found = await(api.findUser(" BOB "));
  ASSERT_TRUE(found.userAskedFor().has_value());
  EXPECT_EQ(required(found.info).name, QString("Bob Brewer"));
  EXPECT_EQ(required(await(api.findUserById(1003)).info).id, QString("carol"));
  EXPECT_EQ(await(api.getUserIdByInternalId(1002)).userId, QString("bob"));
  EXPECT_EQ(resultOf(api.getUserIdByInternalId(42)), 20);
  // The nine bytes of user:1002 encode to twelve characters without padding, so the text can also
  // serve as a path segment in the link below.
  const QString encoded = QString::fromLatin1(QByteArray("user:1002").toBase64(QByteArray::Base64UrlEncoding));
  const auto decoded = required(await(api.decodeUserInfo(encoded)).info);
  EXPECT_EQ(decoded.id, 1002);
  EXPECT_EQ(decoded.name, QString("Bob Brewer"));
  // Alice is signed in and active, Bob has never signed in.
  EXPECT_TRUE(await(api.getLastActivityDate("alice")).isOnline);
  EXPECT_FALSE(await(api.getLastActivityDate("bob")).isOnline);

  const auto settings = required(await(api.subscribeWithMeta("push-1", 1033, {{.name = "platform", .value = "linux"}})).settings);
  // Stops the test before the indexing below if an entry is missing.
  ASSERT_EQ(settings.size(), 2);
  EXPECT_EQ(settings[0].name, QString("signal-r"));
  EXPECT_TRUE(required(settings[1].value).startsWith("{"));
  await(api.unsubscribe("push-1"));
  EXPECT_EQ(resultOf(api.unsubscribe("push-1")), 20);

  const auto show = required(await(api.processApplicationLink("https://invite.pelorin.example/u/" + encoded)).action);
  EXPECT_EQ(show.kind, ApplicationLinkKind::showUser);
  EXPECT_EQ(show.userId, QString("bob"));
  // The join link has to name an existing room, so one is created first.
  const QString room = required(await(api.createRoom()).roomId);
  const auto join = required(await(api.processApplicationLink("https://invite.pelorin.example/room/" + room)).action);
  EXPECT_EQ(join.kind, ApplicationLinkKind::joinRoom);
  ASSERT_TRUE(join.options && required(join.options).wssServer);
  EXPECT_EQ(join.roomId, room);
  // A link to a foreign host is not an error: the reply carries an action with a message.
  EXPECT_TRUE(required(await(api.processApplicationLink("https://elsewhere.example/")).action).message.has_value());

  EXPECT_EQ(resultOf(api.useQrCode("pelorin://login-request/abc-123")), 260) << "a code of no waiting sign-in is wrong";
  EXPECT_EQ(resultOf(api.useQrCode("https://pelorin.example/")), 61);
}

TEST_F(DevserverTest, callsInvitesAndHistory) {
  const auto call = await(api.createRoomAndInviteOne("bob", QString("audio")));
  ASSERT_TRUE(call.options && required(call.options).iceServers);
  EXPECT_EQ(required(required(call.options).iceServers).size(), 2);
  EXPECT_EQ(required(call.options).callTimeout, 60);
  const QString room = required(call.roomId);
  // Each invited user gives Alice one outgoing call, so this room accounts for two history
  // records.
  await(api.inviteOne(room, "carol"));

  as(kBob);
  const auto history = required(await(api.getHistoryFirstPage()).list);
  // Bob sees only the call to himself, not Carol's.
  ASSERT_EQ(history.size(), 1);
  EXPECT_EQ(history.front().kind, HistoryRecordKind::call);
  EXPECT_TRUE(required(history.front().call).incoming);
  EXPECT_EQ(required(history.front().call).media, QString("audio"));
  EXPECT_EQ(required(required(history.front().call).contact).id, QString("alice"));
  EXPECT_TRUE(await(api.acceptInvite(room)).options.has_value());
  EXPECT_EQ(resultOf(api.declineInvite(room)), 1);  // answered already
  await(api.exitRoom(room));
  as(kCarol);
  await(api.busyInvite(room));

  as(kAlice);
  const auto many = await(api.createRoomAndInviteMany({"bob", "carol"}, std::nullopt));
  EXPECT_TRUE(required(required(many.options).wssServer).token.has_value());
  const QString second = required(many.roomId);
  as(kBob);
  await(api.rejectInvite(second));
  as(kCarol);
  await(api.joinRoom(second));
  // Joining does not count as answering: Carol may still decline, whereas Bob's decline after
  // accepting was refused.
  await(api.declineInvite(second));
  as(kAlice);
  await(api.cancelInvite(second));
  EXPECT_TRUE(required(await(api.getLinkToRoom(second)).link).endsWith(second));

  const auto invite = await(api.getLinkToRoomWithInvite(std::nullopt, "email", "dan@example.org", "Dan"));
  EXPECT_TRUE(required(invite.body).contains("Dan"));
  // An sms invite needs an address. The refused call leaves no history record, while the
  // application invite below passes without one.
  EXPECT_EQ(resultOf(api.getLinkToRoomWithInvite(std::nullopt, "sms", "", "Eve")), 61);
  EXPECT_TRUE(await(api.getLinkToRoomWithInvite(second, "application", "", "Eve")).subj.has_value());

  // Newest first: two invites, then the four outgoing calls.
  auto mine = required(await(api.getHistoryFirstPage()).list);
  // Two invites plus two rooms with two invited users each.
  ASSERT_EQ(mine.size(), 6);
  EXPECT_EQ(mine.front().kind, HistoryRecordKind::invite);
  EXPECT_EQ(required(mine.front().invite).transport, InviteTransport::application);
  EXPECT_EQ(required(mine[1].invite).address, QString("dan@example.org"));
  // The bound is exclusive: records older than the mail invite are returned, without the invite
  // itself, which leaves the four calls.
  const auto older = required(await(api.getHistoryNextPage(mine[1].date)).list);
  EXPECT_EQ(older.size(), 4);
  EXPECT_EQ(older.front().kind, HistoryRecordKind::call);

  await(api.deleteInvite(required(mine[1].invite).id));
  // Without an id nothing is removed, and the same goes for deleteCall below. Of six records the
  // mail invite and the first room's two calls go, leaving three.
  await(api.deleteInvite(std::nullopt));
  await(api.deleteCall(room));
  await(api.deleteCall(std::nullopt));
  EXPECT_EQ(required(await(api.getHistoryFirstPage()).list).size(), 3);  // an invite and the second room's calls
  await(api.deleteHistory());
  EXPECT_TRUE(required(await(api.getHistoryFirstPage()).list).isEmpty());
  EXPECT_EQ(resultOf(api.joinRoom("no-room")), 20);
}

}  // namespace
}  // namespace app::vcapp::test
