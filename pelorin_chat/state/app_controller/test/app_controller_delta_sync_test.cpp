// Delta sync of AppController: the saved cursor, the page loop with its cap,
// the chats and messages a page names.

#include "app_controller_fixture.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

// The tests read and write the cursor directly in the preference store, so this key has to be the
// one the controller uses. With a different key, setCursor would prepare nothing and cursor()
// would stay empty.
const QString kCursor = QStringLiteral("chat_updates_since_v1");
constexpr qint64 kDay = 86'400 * kSecond;

// Leaves each optional field unset unless it is given, so updated("c1") names a chat with no
// message ids, clear date or deletion. An empty id list counts as not given.
vcapp::UpdatedChat updated(const QString& id, QStringList messageIds = {}, std::optional<qint64> clearedAt = {},
                           std::optional<qint64> deletedAt = {}) {
  vcapp::UpdatedChat u;
  u.id = id;
  if (!messageIds.isEmpty()) u.messageIds = messageIds;
  if (clearedAt) u.clearedAt = ApiDateTime::utc(*clearedAt);
  if (deletedAt) u.deletedAt = ApiDateTime::utc(*deletedAt);
  return u;
}

// `since` is the date the page hands back, which becomes the saved cursor once the page is
// applied. hasMore makes the run ask for another page from that date.
vcapp::GetChatUpdatesAfterDateResponse page(qint64 since, QList<vcapp::UpdatedChat> chats, bool hasMore = false) {
  return {.response = vcapp::UpdatedChats{.limit = 100, .since = ApiDateTime::utc(since), .chats = chats, .hasMore = hasMore}};
}

class DeltaSyncTest : public AppControllerTest {
 protected:
  // The order matters. start() creates the controller that loadChats() drives, and a list load
  // without a stored cursor seeds one five minutes back. Setting the cursor last replaces that
  // seed with one a second old, recent enough for a sync to use.
  void SetUp() override {
    start(signedIn());
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}), chatInfo("c2", ChatType::p2P, {"me", "u2"})});
    api.GetChatItem.answer = [](const QString& id) {
      return vcapp::GetChatItemResponse{.info = chatInfo(id, ChatType::p2P, {"me", "u1"}, 0)};
    };
    setCursor(clock->nowMicros() - kSecond);
  }
  void setCursor(qint64 micros) { runTask(prefs->setValue(kCursor, AppController::formatChatUpdatesCursor(micros))); }
  // Gives an empty string when no cursor is stored.
  QString cursor() const { return prefs->value(kCursor).value_or(QVariant()).toString(); }
  // The feed answers the pages in turn.
  void feed(QList<vcapp::GetChatUpdatesAfterDateResponse> pages) {
    // The counter sits behind a shared pointer, so the non-mutable lambda can advance it and
    // copies of the lambda share one count. The last page repeats once the list runs out: two
    // pages answer three calls as 0, 1, 1. The list must not be empty, as the index would then be
    // -1.
    api.GetChatUpdatesAfterDate.answer = [pages, n = std::make_shared<int>(0)](const ApiDateTime&) {
      return pages.at(std::min<qsizetype>((*n)++, pages.size() - 1));
    };
  }
  // Messages h0, h1 and so on, oldest first and one second apart from kT0, all read and from u1. A
  // message's number therefore gives both its date and its place, which the tail tests rely on
  // when they cut pieces with mid().
  QList<vcapp::ChatMessage> history(int count) const {
    QList<vcapp::ChatMessage> list;
    for (int i = 0; i < count; ++i) {
      list.append(apiMessage(QStringLiteral("h%1").arg(i), "x", "u1", kT0 + i * kSecond, ChatMessageState::read));
    }
    return list;
  }
};

TEST_F(DeltaSyncTest, WithoutACursorTheFullLoadSeedsOneFiveMinutesBack) {
  // SetUp stored a cursor, so it has to go first. The sync then returns false without asking the
  // feed, and leaves it to the next full list load to seed a start.
  runTask(prefs->remove(kCursor));
  EXPECT_FALSE(runTask(controller->syncChatUpdates("wake")));
  EXPECT_TRUE(api.GetChatUpdatesAfterDate.calls.empty());
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  EXPECT_EQ(cursor(), AppController::formatChatUpdatesCursor(clock->nowMicros() - 300 * kSecond));
  const QString seeded = cursor();
  // Moving the clock makes the second check meaningful: a load that seeded again would store a
  // date seven minutes later than the first.
  clock->advance(std::chrono::minutes(7));
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  EXPECT_EQ(cursor(), seeded);  // a stored cursor is never moved by a list load
}

TEST_F(DeltaSyncTest, ACursorOfThirtyDaysIsUsedAndAnOlderOneDropped) {
  // The fraction is as short as the value allows: 5 µs needs six digits (.000005), while 5000 µs
  // is a whole 5 ms and takes three (.005).
  EXPECT_EQ(AppController::formatChatUpdatesCursor(kT0 + 5), QStringLiteral("2026-01-15T12:00:00.000005Z"));
  EXPECT_EQ(AppController::formatChatUpdatesCursor(kT0 + 5000), QStringLiteral("2026-01-15T12:00:00.005Z"));
  feed({page(clock->nowMicros(), {})});
  // The age limit is inclusive. Exactly 30 days is still used, and one microsecond more makes the
  // sync return false without a feed call and remove the stored cursor.
  const std::pair<qint64, bool> cases[] = {{30 * kDay, true}, {30 * kDay + 1, false}};
  for (const auto& [age, used] : cases) {
    setCursor(clock->nowMicros() - age);
    const size_t before = api.GetChatUpdatesAfterDate.calls.size();
    EXPECT_EQ(runTask(controller->syncChatUpdates("net")), used) << age;
    EXPECT_EQ(api.GetChatUpdatesAfterDate.calls.size(), before + (used ? 1 : 0));
    EXPECT_EQ(prefs->value(kCursor).has_value(), used);
  }
}

TEST_F(DeltaSyncTest, TwentyPagesWithMoreAreAppliedThenTheRunGivesUp) {
  // The same moment SetUp stored as the cursor. Page n answers start + n ms, so the date moves on
  // with each page and the run is stopped by its page count, not by a cursor that stands still.
  const qint64 start = clock->nowMicros() - kSecond;
  auto n = std::make_shared<int>(0);
  api.GetChatUpdatesAfterDate.answer = [start, n](const ApiDateTime&) {
    ++*n;
    return page(start + *n * 1000, {}, true);
  };
  EXPECT_FALSE(runTask(controller->syncChatUpdates("reconnect")));
  ASSERT_EQ(api.GetChatUpdatesAfterDate.calls.size(), 20u);
  // Index 19 is the 20th call. It asks from the date page 19 returned, start + 19 ms, which shows
  // that each page continues from the one before.
  EXPECT_EQ(std::get<0>(api.GetChatUpdatesAfterDate.calls.at(19)).microsecondsSinceEpoch(), start + 19 * 1000);
  // The run reports false, yet the 20th page's date is kept, so the next sync goes on from there
  // and does not repeat the twenty pages.
  EXPECT_EQ(cursor(), AppController::formatChatUpdatesCursor(start + 20 * 1000));
}

TEST_F(DeltaSyncTest, DeletedChatsGoAndAClearBoundaryIsRefreshedOncePerValue) {
  const qint64 cleared = kT0 - kDay;
  // Three pages in one run: c1 with a clear date, a deleted chat that was never loaded and the
  // deleted c2; then c1 with the same clear date; then c1 with one a second later. The unknown
  // deleted chat must not fail its page, and neither deletion may cause an item request.
  feed({page(kT0, {updated("c1", {}, cleared), updated("gone", {}, {}, kT0), updated("c2", {}, {}, kT0)}, true),
        page(kT0 + 1, {updated("c1", {}, cleared)}, true), page(kT0 + 2, {updated("c1", {}, cleared + kSecond)})});
  EXPECT_TRUE(runTask(controller->syncChatUpdates("wake")));
  EXPECT_EQ(chatIds(), QStringList{"c1"});
  QStringList refreshed;
  for (const auto& [id] : api.GetChatItem.calls) refreshed << id;
  EXPECT_EQ(refreshed, (QStringList{"c1", "c1"}));  // same boundary once, a new boundary again
  EXPECT_EQ(cursor(), AppController::formatChatUpdatesCursor(kT0 + 2));
}

TEST_F(DeltaSyncTest, AFailingChatFailsItsPageButNotTheOthersOnIt) {
  // c1 fails and comes first on the page, so the new title of c2 proves that the loop went on
  // after the failure.
  api.GetChatItem.answer = [](const QString& id) {
    if (id == "c1") return vcapp::GetChatItemResponse{.result = 4};
    return vcapp::GetChatItemResponse{.info = chatInfo(id, ChatType::p2P, {"me", "u2"}, 0, {}, "renamed")};
  };
  api.GetChatList.answer = [] { return vcapp::GetChatListResponse{.result = 4}; };  // the item's fallback fails too
  const QString before = cursor();
  feed({page(kT0, {updated("c1"), updated("c2")})});
  EXPECT_FALSE(runTask(controller->syncChatUpdates("wake")));
  EXPECT_EQ(controller->findChatByIdLocal("c2").value()->title, QStringLiteral("renamed"));
  // The cursor stays where it was, so the next sync gets the page again and c1 has another chance.
  // Applying c2 a second time is the price of that.
  EXPECT_EQ(cursor(), before);
}

TEST_F(DeltaSyncTest, ObserversAreToldOfTheWholeRunOnceWhetherItEndsOrFails) {
  api.GetLastChatMessages.answer = [this](const QString&) { return vcapp::GetLastChatMessagesResponse{.list = history(3)}; };
  // Changes still under way from SetUp have to finish before the observer is connected, or their
  // signals would be counted as the run's.
  settle();
  QList<AppData> told;
  QObject listening;  // disconnects when the test body ends
  // Stores a copy of the state at each signal, so the checks see what an observer saw at that
  // moment and not the state after the run.
  QObject::connect(controller.get(), &AppController::stateChanged, &listening, [&] { told << data(); });
  // Two pages; then the first again and a feed failure after it.
  const QList<vcapp::GetChatUpdatesAfterDateResponse> pages = {
      page(kT0, {updated("c1", {"h1"}), updated("c2", {"h2"})}, true), page(kT0 + 1, {updated("c2", {}, kT0 - kDay)})};
  // The second run ends in a feed failure (result 4) after its first page was applied. Observers
  // must still hear of that page, once.
  const std::pair<QList<vcapp::GetChatUpdatesAfterDateResponse>, bool> runs[] = {
      {pages, true}, {{pages.at(0), vcapp::GetChatUpdatesAfterDateResponse{.result = 4}}, false}};
  for (const auto& [feedPages, ok] : runs) {
    // The titles differ between the runs. The chats already carry the first run's titles, so only
    // a new prefix shows that the failed run's refresh reached the observers.
    const QString title = ok ? "renamed " : "failed run ";
    api.GetChatItem.answer = [title](const QString& id) {
      return vcapp::GetChatItemResponse{.info = chatInfo(id, ChatType::p2P, {"me", "u1"}, 0, {}, title + id)};
    };
    told.clear();
    feed(feedPages);
    EXPECT_EQ(runTask(controller->syncChatUpdates("wake")), ok);
    // Once, not once per page, item refresh or tail merge, and with the
    // run's whole change.
    ASSERT_EQ(told.size(), 1) << ok;
    QStringList titles;
    for (const Chat& c : told.at(0).chats) titles << c->title;
    titles.sort();
    EXPECT_EQ(titles, (QStringList{title + "c1", title + "c2"}));
    // The clear date on the second page lies a day before h0, so all three messages survive it.
    EXPECT_EQ(told.at(0).messages.chat("c2").size(), 3);
    if (ok) {  // the second page's boundary is in it too
      for (const Chat& c : told.at(0).chats) EXPECT_EQ(c->clearedAt.has_value(), c->id == "c2") << c->id.toStdString();
    }
  }
  // Nothing stays held after the failed run.
  told.clear();
  // unlockApp() announces a change of its own. If the failed run had left notifications held back,
  // this one would not arrive and the count would be 0.
  controller->unlockApp();
  EXPECT_EQ(told.size(), 1);
}

TEST_F(DeltaSyncTest, EachPageIsSavedOnceAndAPageWhoseSaveFailsKeepsTheCursor) {
  api.GetLastChatMessages.answer = [this](const QString&) { return vcapp::GetLastChatMessagesResponse{.list = history(3)}; };
  // Saves started by SetUp must be done before the writes are counted, or they would add to the 4.
  settle();
  feed({page(kT0, {updated("c1", {"h1"}), updated("c2", {"h2"})}, true), page(kT0 + 1, {updated("c2", {}, kT0 - kDay)})});
  const int before = prefs->writes;
  EXPECT_TRUE(runTask(controller->syncChatUpdates("wake")));
  EXPECT_EQ(prefs->writes - before, 4);  // per page: the document once, then the cursor
  const QString stored = cursor();
  // Only the document's save fails here; the cursor's key could still be written. That the cursor
  // stays put shows it is written after a successful document save. Otherwise it would move past
  // changes that were never stored.
  prefs->failingKeys = {AppRepository::kDocumentKey};
  feed({page(kT0 + 2, {updated("c1", {"h1"})})});
  EXPECT_FALSE(runTask(controller->syncChatUpdates("wake")));
  EXPECT_EQ(cursor(), stored);
  // Saving has to work again before the fixture's destructor settles what the controller still has
  // to do.
  prefs->failingKeys.clear();
}

TEST_F(DeltaSyncTest, IdsOutsideTheTailAreFetchedOrPrunedWhenTheHistoryIsWhole) {
  seed("c1", history(3));
  // An empty page before the tail tells the controller that nothing older exists.
  api.GetChatMessagesBeforeDate.answer = [](const QString&, const ApiDateTime&) {
    return vcapp::GetChatMessagesBeforeDateResponse{.list = QList<vcapp::ChatMessage>{}};
  };
  // Short tail without h0: the end is confirmed, so h0 is gone from the server.
  api.GetLastChatMessages.answer = [this](const QString&) {
    return vcapp::GetLastChatMessagesResponse{.list = history(3).mid(1)};
  };
  feed({page(kT0, {updated("c1", {"h0", "h2"})})});
  EXPECT_TRUE(runTask(controller->syncChatUpdates("wake")));
  EXPECT_EQ(messageIds("c1"), (QStringList{"h1", "h2"}));
  EXPECT_TRUE(api.GetChatMessages.calls.empty());
  // A full tail: the edited message below it is fetched by id.
  api.GetLastChatMessages.answer = [this](const QString&) {
    // h10 to h39, thirty messages. h1 lies below this page, and its absence does not mean it was
    // deleted, unlike h0 above.
    return vcapp::GetLastChatMessagesResponse{.list = history(40).mid(10)};
  };
  api.GetChatMessages.answer = [](const QString&, const QStringList& ids) {
    QList<vcapp::ChatMessage> list;
    // kT0 plus one second is the date h1 has in history(), so the edited copy keeps its place in
    // the order.
    for (const QString& id : ids) list.append(apiMessage(id, "edited", "u1", kT0 + kSecond, ChatMessageState::read));
    return vcapp::GetChatMessagesResponse{.list = list};
  };
  feed({page(kT0 + 1, {updated("c1", {"h1", "h20"})})});
  EXPECT_TRUE(runTask(controller->syncChatUpdates("wake")));
  ASSERT_EQ(api.GetChatMessages.calls.size(), 1u);
  // h20 is in the tail already, so the request by id carries h1 alone.
  EXPECT_EQ(std::get<1>(api.GetChatMessages.calls.front()), QStringList{"h1"});
  EXPECT_EQ(cached("c1", "h1").value()->text, QStringLiteral("edited"));
}

// A newest page whose messages are all cached changes the edited ones where
// they stand; one with a message not cached yet also appends it.
TEST_F(DeltaSyncTest, ATailPageChangesEditedMessagesInPlaceAndAppendsNewOnes) {
  seed("c1", history(100));
  seed("c2", history(10));  // the merge of another chat ends c1's index
  api.GetChatMessagesBeforeDate.answer = [](const QString&, const ApiDateTime&) {
    return vcapp::GetChatMessagesBeforeDateResponse{.list = QList<vcapp::ChatMessage>{}};
  };
  QStringList ids;
  for (int i = 0; i < 100; ++i) ids << QStringLiteral("h%1").arg(i);
  for (const int newOnes : {0, 1}) {
    const QString edited = QStringLiteral("edited %1").arg(newOnes);
    // The tail starts at h70 in both rounds, so index 5 is h75 and index 29 is h99. The first
    // round ends at h99, the second at h100.
    QList<vcapp::ChatMessage> tail = history(100 + newOnes).mid(70);
    tail[5].text = edited;       // h75
    tail[29].text = edited;      // h99
    api.GetLastChatMessages.answer = [tail](const QString&) { return vcapp::GetLastChatMessagesResponse{.list = tail}; };
    feed({page(kT0 + newOnes, {updated("c1", {"h75", "h99"})})});
    EXPECT_TRUE(runTask(controller->syncChatUpdates("wake")));
    // The feed names only h75 and h99. h100 arrives through the tail page itself and has to land
    // at the end, with the order of the others unchanged.
    if (newOnes) ids << QStringLiteral("h100");
    EXPECT_EQ(messageIds("c1"), ids) << newOnes;
    EXPECT_EQ(cached("c1", "h75").value()->text, edited);
    EXPECT_EQ(cached("c1", "h99").value()->text, edited);
    // h74 is on the same page as the edited messages but has its old text, so the merge must leave
    // it as it was.
    EXPECT_EQ(cached("c1", "h74").value()->text, QStringLiteral("x"));
  }
}

}  // namespace
