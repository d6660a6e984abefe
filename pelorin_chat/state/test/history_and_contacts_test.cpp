/*
 * Drives the call history state against a scripted server API, a fake clock and a repository in a
 * temporary directory. A provider builds its state when first watched: it shows the cached
 * entries, asks for contacts and the first page, then publishes, saves and hands the contacts on.
 * From there `refresh` replaces the list and `loadMore` extends it backwards in time. Tests hold
 * and release replies to place a sign-out, a disposal or a second request in the middle of a
 * fetch, and call `settle` to let queued work finish.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app_core_kit/atomic_file_writer.h"
#include "data/app_repository/app_repository.h"
#include "errors/api_error.h"
#include "fake_vc_app_api.h"
#include "state/history_and_contacts.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

using namespace app;
using namespace app::vcapp;
using app::vcapp::test::FakeVcAppApi;

namespace {

// A whole number of milliseconds, so `kNewest / 1000` in the expected ids is exact.
constexpr qint64 kNewest = 1'768'478'400'000'000;  // microseconds, UTC
constexpr qint64 kMinute = 60'000'000;
constexpr qint64 kDay = 86'400'000'000;

// The room id determines the rest: room "a0" gives contact "u-a0", named "User a0", and a history
// item with id "call-a0". Tests use this to match a `ContactInfo` to a call.
HistoryRecord callRecord(const QString& roomId, qint64 micros, std::optional<QString> hint = std::nullopt) {
  HistoryRecord r;
  r.kind = HistoryRecordKind::call;
  r.hint = std::move(hint);
  r.date = ApiDateTime::utc(micros);
  Call call;
  call.roomId = roomId;
  call.created = ApiDateTime::utc(micros);
  call.contact = CallMember{.id = QString("u-") + roomId, .name = QString("User ") + roomId, .avatar = {}};
  r.call = call;
  return r;
}

// count call records, one a minute back from `newest`, rooms prefix0, prefix1, ...
QList<HistoryRecord> page(const QString& prefix, int count, qint64 newest = kNewest) {
  // Newest first: `page("a", 20)` runs from a0 at `kNewest` to a19, 19 minutes earlier.
  QList<HistoryRecord> records;
  for (int i = 0; i < count; ++i) records.append(callRecord(prefix + QString::number(i), newest - i * kMinute));
  return records;
}

QStringList idsOf(const QList<HistoryItem>& items) {
  QStringList ids;
  for (const HistoryItem& item : items) ids << item.id;
  return ids;
}

// Providers are created inside the tests and point at the fixture's members, so they are gone
// before the API, the clock and the repository are destroyed.
class HistoryAndContactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    // The answers read `contacts` and `firstPage` when they are called, so a test can change
    // either between requests.
    api.getContactListOp.answer = [this] { return GetContactListResponse{.list = contacts}; };
    api.getHistoryFirstPageOp.answer = [this] { return GetHistoryFirstPageResponse{.list = firstPage}; };
  }
  void TearDown() override {
    // The refresh action is registered outside the fixture and would otherwise carry over into the
    // next test.
    setHistoryRefreshAction({});
    // An operation that no test scripted fails the test here, even if the code under test
    // swallowed its exception.
    EXPECT_TRUE(api.unscriptedCalls.isEmpty()) << api.unscriptedCalls.join(", ").toStdString();
  }

  HistoryDependencies deps() {
    // The last callback stands for the contact sync. It records the size of each list handed over,
    // so `synced` shows both how often and with how many contacts it ran.
    return {&api, &repository, &clock, &signedIn,
            [this](const QList<ContactInfo>& list) { synced.append(list.size()); }};
  }
  // Lets queued continuations (shared fetches) and due timers run.
  void settle() {
    // Several rounds are needed because a continuation can start a timer and a timer can queue
    // another continuation.
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      clock.runDue();
    }
  }
  const HistoryAndContactsData& dataOf(const HistoryAndContactsProvider::Watch& watch) {
    const HistoryAndContactsData* data = watch.state().dataOrNull();
    // `ASSERT_NE` would need a void function, so a missing value is reported and an empty one
    // returned, which keeps the caller from reading through null.
    EXPECT_NE(data, nullptr);
    static const HistoryAndContactsData empty;
    return data ? *data : empty;
  }
  std::vector<qint64> nextPageStarts() const {
    std::vector<qint64> starts;
    for (const auto& [from] : api.getHistoryNextPageOp.calls) starts.push_back(from.microsecondsSinceEpoch());
    return starts;
  }

  FakeVcAppApi api;
  testing_support::FakeClock clock;
  testing_support::InMemoryPreferenceStore prefs;
  QTemporaryDir dir;
  AtomicFileWriter writer;
  // Members are initialised in declaration order, so the store, the directory and the writer must
  // stay above the repository.
  AppRepository repository{prefs, nullptr, dir.path(), writer};
  Observable<bool> signedIn{true};
  QList<ContactInfo> contacts;
  // Twenty records make a full page; a shorter one is taken as the last.
  QList<HistoryRecord> firstPage = page("a", 20);
  QList<qsizetype> synced;
};

TEST_F(HistoryAndContactsTest, MapsCallAndInvitationRecords) {
  const QList<ContactInfo> list = {ContactInfo{.id = QString("u-r1"), .name = QString("  "),
                                               .avatar = QString("https://a/contact.png")}};
  // The hint, Russian for "incoming", is matched after trimming and in any letter case. It decides
  // the subtitle alone: `incoming` is set to false below and stays false in the item.
  HistoryRecord call = callRecord("r1", kNewest, QString(" ВХОДЯЩИЙ "));
  call.call->media = QString(" Audio ");
  call.call->incoming = false;
  call.call->contact->avatar = QString("https://a/member.png");
  const HistoryItem c = HistoryAndContactsNotifier::mapRecord(call, list);
  EXPECT_EQ(c.id, "call-r1");
  EXPECT_EQ(c.title, "User r1");  // blank contact name: the member's name
  EXPECT_EQ(c.subtitleKind, HistorySubtitleKind::incomingCall);
  EXPECT_EQ(c.subtitle, "Incoming call");
  EXPECT_EQ(c.kind, HistoryItemKind::call);
  EXPECT_EQ(c.incoming, false);
  EXPECT_EQ(c.contactId, QString("u-r1"));
  // The contact's avatar wins over the member's, although the same contact's blank name was passed
  // over.
  EXPECT_EQ(c.avatarUrl, QString("https://a/contact.png"));
  EXPECT_EQ(c.callRoomId, QString("r1"));
  EXPECT_TRUE(c.isAudioCall);
  EXPECT_EQ(c.date, DateTime::local(kNewest));

  // The record's own text, trimmed, goes before the member's name.
  call.text = QString("  Ann  ");
  EXPECT_EQ(HistoryAndContactsNotifier::mapRecord(call, list).title, "Ann");

  HistoryRecord bare;
  bare.kind = HistoryRecordKind::call;
  bare.date = ApiDateTime::utc(kNewest + 999);  // milliseconds rounded down
  bare.hint = QString("hint");
  const HistoryItem b = HistoryAndContactsNotifier::mapRecord(bare, {});
  // Without a call there is no room id, so the id is built from the record's time: `kNewest + 999`
  // microseconds divided by 1000 gives `kNewest / 1000`.
  EXPECT_EQ(b.id, QString("rec-%1").arg(kNewest / 1000));
  EXPECT_EQ(b.title, "Call");
  EXPECT_EQ(b.subtitle, "hint");
  EXPECT_EQ(b.subtitleKind, HistorySubtitleKind::raw);
  bare.kind = HistoryRecordKind::invite;
  // The extra "i" keeps an invitation's id apart from that of a call recorded in the same
  // millisecond.
  EXPECT_EQ(HistoryAndContactsNotifier::mapRecord(bare, {}).id, QString("rec-i-%1").arg(kNewest / 1000));
  EXPECT_EQ(HistoryAndContactsNotifier::mapRecord(bare, {}).title, "Invitation");

  struct InviteCase {
    InviteTransport transport;
    std::optional<QString> name;
    InviteChannel channel;
    QString transportName;
    QString title;
  };
  // An empty name and a missing one both give way to the address. The contact transport is shown
  // in the sms channel but keeps its own transport name.
  for (const InviteCase& ic : {InviteCase{InviteTransport::email, QString("Eve"), InviteChannel::email, "Email", "Eve"},
                               InviteCase{InviteTransport::application, QString(), InviteChannel::application,
                                          "Application", "+100"},
                               InviteCase{InviteTransport::sms, std::nullopt, InviteChannel::sms, "Sms", "+100"},
                               InviteCase{InviteTransport::contact, std::nullopt, InviteChannel::sms, "Contact",
                                          "+100"}}) {
    HistoryRecord invite = bare;
    invite.invite = Invite{.id = {}, .roomId = QString("room"), .address = QString("+100"), .name = ic.name,
                           .transport = ic.transport, .state = "Pending", .created = ApiDateTime::utc(kDay),
                           .updated = {}};
    const HistoryItem i = HistoryAndContactsNotifier::mapRecord(invite, {});
    EXPECT_EQ(i.id, QString("invite-%1").arg(kNewest / 1000));  // no invitation id: the record time
    EXPECT_EQ(i.title, ic.title);
    EXPECT_EQ(i.inviteChannel, ic.channel);
    EXPECT_EQ(i.inviteTransport, ic.transportName);
    EXPECT_EQ(i.subtitleKind, HistorySubtitleKind::invitationSent);
    EXPECT_EQ(i.subtitle, "Invitation sent");
    // The date shown is the invitation's creation time, while the id above comes from the record's
    // time.
    EXPECT_EQ(i.date, DateTime::local(kDay));
    EXPECT_EQ(i.inviteRoomId, QString("room"));
  }
}

TEST_F(HistoryAndContactsTest, BuildShowsTheCacheThenTheFilteredFirstPage) {
  HistoryItem cachedShown;
  cachedShown.id = "call-old";
  HistoryItem cachedEnded;
  cachedEnded.id = "call-ended";
  // The title contains the Russian word for "ended" in capitals, which marks an entry to be left
  // out; the hints of three server records below carry it too.
  cachedEnded.title = "Звонок ЗАВЕРШИЛ";
  testing_support::runTask(repository.saveHistoryCache({cachedShown, cachedEnded}));
  for (int i : {2, 5, 9}) firstPage[i].hint = QString("Вызов Завершил собеседник");
  contacts = {ContactInfo{.id = QString("u-a0"), .name = QString("Zed")}};
  // While the reply is held back, the state can be seen with nothing but the cache in it.
  api.getHistoryFirstPageOp.hold();

  std::vector<QStringList> published;
  HistoryAndContactsProvider provider(deps());
  auto w = provider.watch([&](const HistoryState& s) {
    if (const auto* d = s.dataOrNull()) published.push_back(idsOf(d->items));
  });
  // The cache without the ended call is shown while the server is asked.
  ASSERT_TRUE(w.state().hasData());
  EXPECT_EQ(idsOf(w.state().dataOrNull()->items), QStringList{"call-old"});
  EXPECT_FALSE(w.state().dataOrNull()->reachedEnd);

  api.getHistoryFirstPageOp.release();
  settle();
  const HistoryAndContactsData& data = dataOf(w);
  // 20 records less the three ended ones at 2, 5 and 9. Items and records must shrink together.
  EXPECT_EQ(data.items.size(), 17);
  EXPECT_EQ(data.records.size(), 17);
  EXPECT_FALSE(data.reachedEnd);  // 20 sent, 3 of them filtered
  // Entry a0 belongs to contact "u-a0", whose name replaces "User a0".
  EXPECT_EQ(data.items[0].title, "Zed");
  EXPECT_EQ(data.contacts.size(), 1);
  // The cache is saved after filtering, so the ended calls don't come back at the next start.
  EXPECT_EQ(idsOf(repository.loadHistoryCache()), idsOf(data.items));
  EXPECT_EQ(synced.last(), 1);
  EXPECT_EQ(published.back(), idsOf(data.items));

  firstPage = page("b", 19);
  testing_support::runTask(w.notifier().refresh());
  EXPECT_TRUE(dataOf(w).reachedEnd);  // fewer than 20 sent
}

TEST_F(HistoryAndContactsTest, BuildFailureShowsTheCacheAsTheEnd) {
  HistoryItem cached;
  cached.id = "call-old";
  testing_support::runTask(repository.saveHistoryCache({cached}));
  // During a build, an activation error and any other failure end alike. A refresh tells them
  // apart.
  for (bool activation : {true, false}) {
    SCOPED_TRACE(activation);
    api.getHistoryFirstPageOp.answer = [activation]() -> GetHistoryFirstPageResponse {
      if (activation) throw ActivationError(QString("again"));
      throw std::runtime_error("offline");
    };
    // A new provider for each pass, so that each one goes through a build of its own.
    HistoryAndContactsProvider provider(deps());
    auto w = provider.watch();
    settle();
    EXPECT_EQ(idsOf(dataOf(w).items), QStringList{"call-old"});
    EXPECT_TRUE(dataOf(w).reachedEnd);
    EXPECT_EQ(idsOf(repository.loadHistoryCache()), QStringList{"call-old"});  // the cache is kept
  }
}

TEST_F(HistoryAndContactsTest, SignedOutIsEmptyAndSigningInRebuilds) {
  signedIn.set(false);
  HistoryAndContactsProvider provider(deps());
  {
    auto w = provider.watch();
    EXPECT_TRUE(dataOf(w).items.isEmpty());
    // Signed out, the build ends with empty data and sends no request.
    EXPECT_TRUE(api.getHistoryFirstPageOp.calls.empty());
  }
  // Unwatched and never signed in: disposed.
  EXPECT_EQ(provider.notifier(), nullptr);

  auto w = provider.watch();
  signedIn.set(true);
  settle();
  EXPECT_EQ(dataOf(w).items.size(), 20);
  // Signing in rebuilds the watched state with a single request.
  EXPECT_EQ(api.getHistoryFirstPageOp.calls.size(), 1u);
  signedIn.set(false);
  // There is no `settle` before this check: signing out empties the list at once.
  EXPECT_TRUE(dataOf(w).items.isEmpty());
}

TEST_F(HistoryAndContactsTest, ABuildWhileSignedInKeepsTheStateAlive) {
  HistoryAndContactsProvider provider(deps());
  { auto w = provider.watch(); }
  // The watch has ended, but unlike the signed-out state above this one was built while signed in,
  // so it stays.
  ASSERT_NE(provider.notifier(), nullptr);
  auto w = provider.watch();
  EXPECT_EQ(api.getHistoryFirstPageOp.calls.size(), 1u);  // not built again
}

TEST_F(HistoryAndContactsTest, ConcurrentFirstPageFetchesShareOneRequest) {
  api.getHistoryFirstPageOp.hold();
  HistoryAndContactsProvider provider(deps());
  auto w = provider.watch();
  bool refreshed = false;
  // The notifier and the flag are passed as parameters because a coroutine's frame doesn't hold a
  // lambda's captures; those stay in the lambda object.
  auto refresh = [](HistoryAndContactsNotifier& n, bool& done) -> QCoro::Task<> {
    QCoro::Task<> task = n.refresh();
    co_await std::move(task);
    done = true;
  };
  // The build's request is still held, so this refresh joins it and both finish with the one
  // reply.
  auto running = refresh(w.notifier(), refreshed);
  EXPECT_TRUE(w.state().isLoading());
  api.getHistoryFirstPageOp.release();
  settle();
  EXPECT_TRUE(refreshed);
  EXPECT_EQ(api.getHistoryFirstPageOp.calls.size(), 1u);
  EXPECT_EQ(api.getContactListOp.calls.size(), 1u);
  EXPECT_EQ(dataOf(w).items.size(), 20);
}

TEST_F(HistoryAndContactsTest, RefreshFailures) {
  contacts = {ContactInfo{.id = QString("u1")}};
  HistoryAndContactsProvider provider(deps());
  auto w = provider.watch();
  settle();
  ASSERT_EQ(dataOf(w).items.size(), 20);

  // An activation error during a refresh puts the earlier entries back, whereas the plain failure
  // below turns the state into an error with a stack trace.
  api.getHistoryFirstPageOp.answer = []() -> GetHistoryFirstPageResponse { throw ActivationError(); };
  testing_support::runTask(w.notifier().refresh());
  EXPECT_EQ(dataOf(w).items.size(), 20);  // the shown entries come back

  api.getHistoryFirstPageOp.answer = []() -> GetHistoryFirstPageResponse { throw std::runtime_error("offline"); };
  testing_support::runTask(w.notifier().refresh());
  ASSERT_TRUE(w.state().hasError());
  EXPECT_FALSE(w.state().stackTrace().isEmpty());

  // A non-zero result code is an empty history, and so is the cache.
  api.getHistoryFirstPageOp.answer = [this] { return GetHistoryFirstPageResponse{.result = 7, .list = firstPage}; };
  // Both replies still carry filled lists, so the empty result comes from the non-zero codes
  // alone.
  api.getContactListOp.answer = [this] { return GetContactListResponse{.result = 3, .list = contacts}; };
  const qsizetype syncs = synced.size();
  testing_support::runTask(w.notifier().refresh());
  EXPECT_TRUE(dataOf(w).items.isEmpty());
  EXPECT_TRUE(dataOf(w).contacts.isEmpty());
  EXPECT_TRUE(dataOf(w).reachedEnd);
  EXPECT_TRUE(repository.loadHistoryCache().isEmpty());
  // A refused contact list is not the same as an empty one: handing it on would wipe the stored
  // contacts.
  EXPECT_EQ(synced.size(), syncs);  // the stored app contacts are not emptied
}

TEST_F(HistoryAndContactsTest, FruitlessPagesStepBackADayAndStopAfter15) {
  HistoryAndContactsProvider provider(deps());
  auto w = provider.watch();
  settle();
  // Every next page repeats the first one.
  api.getHistoryNextPageOp.answer = [this](const ApiDateTime&) { return GetHistoryNextPageResponse{.list = firstPage}; };
  testing_support::runTask(w.notifier().loadMore());
  settle();  // the queued pages run one after another on the clock

  const std::vector<qint64> starts = nextPageStarts();
  // The first page asked for plus 14 steps back, each of which brought nothing new.
  ASSERT_EQ(starts.size(), 15u);
  // The start is the oldest shown entry, a19, less 1000 microseconds, so that this entry isn't
  // asked for again. The fifteenth request therefore starts 14 days before the first.
  const qint64 oldest = kNewest - 19 * kMinute;
  EXPECT_EQ(starts[0], oldest - 1000);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i], starts[i - 1] - kDay) << i;
  EXPECT_TRUE(dataOf(w).reachedEnd);
  EXPECT_EQ(dataOf(w).items.size(), 20);
  testing_support::runTask(w.notifier().loadMore());
  // Once the end is reached, `loadMore` sends no request.
  EXPECT_EQ(nextPageStarts().size(), 15u);  // the end is the end
}

TEST_F(HistoryAndContactsTest, ANewEntryResetsTheStepBack) {
  HistoryAndContactsProvider provider(deps());
  auto w = provider.watch();
  settle();
  int pages = 0;
  // The fake ignores the start it is asked for and answers by count: the first page is all
  // repeats, the second has one new call, the third is empty.
  api.getHistoryNextPageOp.answer = [&](const ApiDateTime&) {
    ++pages;
    QList<HistoryRecord> records;
    if (pages <= 2) records = firstPage;  // repeats of the shown entries
    // The call lies 30 minutes back, behind a19 at 19 minutes, so it becomes the oldest entry. It
    // replaces a repeat, which keeps the page at a full 20.
    if (pages == 2) records[19] = callRecord("new", kNewest - 30 * kMinute);  // with one older call
    return GetHistoryNextPageResponse{.list = records};
  };
  testing_support::runTask(w.notifier().loadMore());
  // The fruitless page queued its successor on the clock, so just one request has gone out so far.
  EXPECT_EQ(nextPageStarts().size(), 1u);
  clock.runDue();  // the step-back page queued after the fruitless one
  testing_support::runTask(w.notifier().loadMore());

  const std::vector<qint64> starts = nextPageStarts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0], kNewest - 19 * kMinute - 1000);
  EXPECT_EQ(starts[1], starts[0] - kDay);
  // After a page with a new entry: the oldest entry minus 1 ms again.
  EXPECT_EQ(starts[2], kNewest - 30 * kMinute - 1000);
  // The 19 repeats of the second page are dropped and one entry is added to the 20.
  EXPECT_EQ(dataOf(w).items.size(), 21);
  EXPECT_EQ(dataOf(w).records.size(), 21);
  EXPECT_EQ(dataOf(w).items.last().id, "call-new");
  EXPECT_TRUE(dataOf(w).reachedEnd);  // the empty third page
}

TEST_F(HistoryAndContactsTest, LoadMoreFailureLeavesTheStateAndRunsAgainLater) {
  HistoryAndContactsProvider provider(deps());
  auto w = provider.watch();
  settle();
  api.getHistoryNextPageOp.answer = [](const ApiDateTime&) -> GetHistoryNextPageResponse {
    throw std::runtime_error("offline");
  };
  testing_support::runTask(w.notifier().loadMore());
  EXPECT_EQ(dataOf(w).items.size(), 20);
  // A failed page must not count as the end, or the retry below would send nothing.
  EXPECT_FALSE(dataOf(w).reachedEnd);

  api.getHistoryNextPageOp.answer = [](const ApiDateTime&) {
    // Three new entries a day further back: they are added, and as fewer than 20 they also mark
    // the end.
    return GetHistoryNextPageResponse{.list = page("z", 3, kNewest - kDay)};
  };
  testing_support::runTask(w.notifier().loadMore());
  EXPECT_EQ(api.getHistoryNextPageOp.calls.size(), 2u);
  EXPECT_EQ(dataOf(w).items.size(), 23);
  EXPECT_TRUE(dataOf(w).reachedEnd);

  // A non-zero result code changes nothing either.
  HistoryAndContactsProvider second(deps());
  // The first provider has reached its end and would send no more requests, so the result code
  // needs a provider that can still page.
  auto w2 = second.watch();
  settle();
  // The list is empty as well; taken for a real page it would set `reachedEnd`.
  api.getHistoryNextPageOp.answer = [](const ApiDateTime&) { return GetHistoryNextPageResponse{.result = 5}; };
  testing_support::runTask(w2.notifier().loadMore());
  EXPECT_EQ(dataOf(w2).items.size(), 20);
  EXPECT_FALSE(dataOf(w2).reachedEnd);
}

TEST_F(HistoryAndContactsTest, NothingIsPublishedAfterDisposal) {
  api.getHistoryFirstPageOp.hold();
  int published = 0;
  {
    HistoryAndContactsProvider provider(deps());
    auto w = provider.watch([&](const HistoryState&) { ++published; });
    // Reset after watching begins, so that notices from the build's start don't count. The scope
    // then ends with the request still open.
    published = 0;
  }
  api.getHistoryFirstPageOp.release();
  settle();
  EXPECT_EQ(published, 0);
  EXPECT_TRUE(synced.isEmpty());  // the contacts are not handed on either
}

TEST_F(HistoryAndContactsTest, TheRegisteredActionRefreshesTheStateInUse) {
  HistoryAndContactsProvider provider(deps());
  provider.registerRefreshAction();
  // The action is registered, but no state exists yet, so it finishes without building one.
  testing_support::runTask(requestHistoryRefresh());  // nothing in use yet
  EXPECT_TRUE(api.getHistoryFirstPageOp.calls.empty());
  auto w = provider.watch();
  settle();
  firstPage = page("c", 2);
  markHistoryRefreshNeeded();
  testing_support::runTask(flushPendingHistoryRefresh());
  // The build and one refresh, which the mark followed by the flush set off.
  EXPECT_EQ(api.getHistoryFirstPageOp.calls.size(), 2u);
  EXPECT_EQ(idsOf(dataOf(w).items), (QStringList{"call-c0", "call-c1"}));
}

TEST_F(HistoryAndContactsTest, TheListFollowsTheState) {
  api.getHistoryFirstPageOp.hold();
  HistoryAndContactsProvider provider(deps());
  std::vector<HistoryListState> seen;
  // The list provider keeps the history state in use by itself, so no separate watch is needed
  // here and `notifier()` below isn't null.
  HistoryListProvider list(provider, [&](const HistoryListState& s) { seen.push_back(s); });
  EXPECT_TRUE(list.value().isLoading());
  api.getHistoryFirstPageOp.release();
  settle();
  ASSERT_TRUE(list.value().hasData());
  EXPECT_EQ(list.value().dataOrNull()->size(), 20);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(seen.back().hasData());

  api.getHistoryFirstPageOp.answer = []() -> GetHistoryFirstPageResponse { throw std::runtime_error("offline"); };
  testing_support::runTask(provider.notifier()->refresh());
  EXPECT_TRUE(list.value().hasError());
}

TEST_F(HistoryAndContactsTest, TheFakeFailsLoudlyOnUnscriptedOperations) {
  // The call throws when run and is also recorded by name, so it shows up even where the exception
  // is caught.
  EXPECT_THROW(testing_support::runTask(api.getChatList()), std::logic_error);
  EXPECT_EQ(api.unscriptedCalls, QStringList{"GetChatList"});
  // Cleared because `TearDown` fails the test on any name left here.
  api.unscriptedCalls.clear();
}

}  // namespace

// Results are tagged with the sign-in generation they were asked for and
// dropped once it has ended: nothing of one sign-in is shown after sign-out,
// saved, handed to the contact sync, or shown to the next sign-in.
TEST_F(HistoryAndContactsTest, ALoadMorePageAfterSignOutIsDropped) {
  HistoryAndContactsProvider provider(deps());
  auto w = provider.watch();
  settle();
  ASSERT_EQ(dataOf(w).items.size(), 20);
  // A full page of 20 entries not shown before, so it would be clearly visible if it got through.
  api.getHistoryNextPageOp.answer = [](const ApiDateTime&) {
    return GetHistoryNextPageResponse{.list = page("old", 20, kNewest - kDay)};
  };
  api.getHistoryNextPageOp.hold();
  auto pending = w.notifier().loadMore();
  signedIn.set(false);
  api.getHistoryNextPageOp.release();
  settle();
  // The task still completes; dropping its result must not leave the caller waiting.
  EXPECT_TRUE(pending.isReady());
  EXPECT_TRUE(dataOf(w).items.isEmpty());
  // The dropped page leaves no end mark behind, which would keep the next sign-in from paging.
  EXPECT_FALSE(dataOf(w).reachedEnd);

  // The next sign-in pages on its own.
  signedIn.set(true);
  settle();
  ASSERT_EQ(dataOf(w).items.size(), 20);
  testing_support::runTask(w.notifier().loadMore());
  // One request from the dropped page and one from the new sign-in: 20 entries and 20 more make
  // the 40 below.
  EXPECT_EQ(api.getHistoryNextPageOp.calls.size(), 2u);
  EXPECT_EQ(dataOf(w).items.size(), 40);
}

TEST_F(HistoryAndContactsTest, ANewSignInNeverJoinsAnOlderFirstPageRequest) {
  int pages = 0;
  api.getHistoryFirstPageOp.answer = [&] {
    // The first request is answered with rooms "a" and the second with "b", so the ids tell whose
    // reply is shown.
    return GetHistoryFirstPageResponse{.list = page(++pages == 1 ? "a" : "b", 3)};
  };
  int contactLists = 0;
  api.getContactListOp.answer = [&] {
    // The first list has one contact and the second two, so the recorded sizes tell the accounts
    // apart.
    QList<ContactInfo> list(++contactLists, ContactInfo{.id = QString("u")});
    return GetContactListResponse{.list = list};
  };
  api.getHistoryFirstPageOp.hold();
  HistoryAndContactsProvider provider(deps());
  auto w = provider.watch();  // account A asks
  signedIn.set(false);
  signedIn.set(true);  // account B
  // Concurrent fetches share a request within one sign-in. Here the sign-in changed, so the second
  // build must ask for itself while the first is still open.
  EXPECT_EQ(api.getHistoryFirstPageOp.calls.size(), 2u);
  api.getHistoryFirstPageOp.release();  // A's reply first, then B's
  settle();
  EXPECT_EQ(idsOf(dataOf(w).items), (QStringList{"call-b0", "call-b1", "call-b2"}));
  EXPECT_EQ(idsOf(repository.loadHistoryCache()), idsOf(dataOf(w).items));
  EXPECT_EQ(synced, QList<qsizetype>{2});  // B's contacts only
}

TEST_F(HistoryAndContactsTest, AFetchThatEndsAfterSignOutIsNeitherSavedNorSynced) {
  HistoryItem cached;
  cached.id = "call-before";
  testing_support::runTask(repository.saveHistoryCache({cached}));
  api.getHistoryFirstPageOp.hold();
  HistoryAndContactsProvider provider(deps());
  auto w = provider.watch();
  signedIn.set(false);
  api.getHistoryFirstPageOp.release();
  settle();
  EXPECT_TRUE(dataOf(w).items.isEmpty());
  // Signing out empties what is shown, while the cache keeps its earlier entry and the late reply
  // doesn't overwrite it.
  EXPECT_EQ(idsOf(repository.loadHistoryCache()), QStringList{"call-before"});
  EXPECT_TRUE(synced.isEmpty());
}

TEST_F(HistoryAndContactsTest, AProviderClearsOnlyItsOwnRefreshAction) {
  // Held by pointer so that it can be destroyed while the newer provider is still registered.
  auto older = std::make_unique<HistoryAndContactsProvider>(deps());
  older->registerRefreshAction();
  HistoryAndContactsProvider newer(deps());
  newer.registerRefreshAction();
  auto w = newer.watch();
  settle();
  // Its destruction must leave the registered action alone, because that one now belongs to
  // `newer`; clearing it would make the request below do nothing.
  older.reset();
  testing_support::runTask(requestHistoryRefresh());
  EXPECT_EQ(api.getHistoryFirstPageOp.calls.size(), 2u);  // the build and the refresh
}
