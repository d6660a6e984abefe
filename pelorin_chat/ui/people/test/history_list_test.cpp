// The calls tab's list: the chips and swipes each entry allows, the detail
// line, and the view's taps, swipes and pull on the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSignalSpy>

#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/people/history_list_view.h"

namespace app::people::test {
namespace {

// An outgoing call with Bob at 09:05. The room id decides whether the entry can be deleted, so the
// tests pass none to get one that cannot.
HistoryItem call(const QString& id, std::optional<QString> room, bool audio = false) {
  HistoryItem i;
  i.id = id;
  i.title = "Bob";
  i.kind = HistoryItemKind::call;
  i.subtitleKind = HistorySubtitleKind::outgoingCall;
  i.callRoomId = std::move(room);
  i.isAudioCall = audio;
  i.contactId = "bob";
  i.date = DateTime::fromQDateTime(QDateTime(QDate(2026, 3, 4), QTime(9, 5)));
  return i;
}

// An invitation sent to Dana at 18:30. The blanks around the address are deliberate: the detail
// line has to show it without them.
HistoryItem invite(const QString& id, std::optional<QString> room, QString transport = "email") {
  HistoryItem i;
  i.id = id;
  i.title = "Dana";
  i.kind = HistoryItemKind::invite;
  i.subtitleKind = HistorySubtitleKind::invitationSent;
  i.inviteId = "inv-" + id;
  i.inviteRoomId = std::move(room);
  i.inviteAddress = " dana@example.org ";
  i.inviteChannel = InviteChannel::email;
  i.inviteTransport = transport;
  i.date = DateTime::fromQDateTime(QDateTime(QDate(2026, 3, 4), QTime(18, 30)));
  return i;
}

using Chips = QList<std::pair<HistoryChip, bool>>;
// Flattens the chips to pairs that compare with ==, so a case checks which chips there are, their
// order and whether each is enabled.
Chips chipsOf(const HistoryItem& item, bool canCall) {
  Chips out;
  for (const HistoryChipState& c : historyChips(item, canCall)) out << std::pair{c.chip, c.enabled};
  return out;
}

TEST(HistoryEntries, ChipsAndSwipesFollowTheEntryAndWhetherACallRuns) {
  using C = HistoryChip;
  struct Case {
    const char* what;
    HistoryItem item;
    bool canCall;
    Chips chips;
    bool fromEnd;
  };
  // Without a contact id the entry loses its info chip but can still be called and removed.
  HistoryItem noContact = call("c3", "7");
  noContact.contactId.reset();
  // A running call (canCall false) disables a call's main chip and its swipe from the end. For an
  // invitation it disables only the join chip: i1 keeps its main chip and the swipe from the end.
  const QList<Case> cases = {
      {"a call", call("c1", "7"), true, {{C::main, true}, {C::info, true}, {C::remove, true}}, true},
      {"a call while one runs", call("c1", "7"), false, {{C::main, false}, {C::info, true}, {C::remove, true}}, false},
      {"a call without room id", call("c2", std::nullopt), true, {{C::main, true}, {C::info, true}}, true},
      {"a call without contact", noContact, true, {{C::main, true}, {C::remove, true}}, true},
      {"an invitation with a room", invite("i1", "42"), false, {{C::main, true}, {C::join, false}, {C::remove, true}}, true},
      {"an invitation whose room is no number", invite("i2", "abc"), true, {{C::main, true}, {C::join, true}, {C::remove, true}}, true},
      {"an invitation without room", invite("i3", std::nullopt), true, {{C::main, true}, {C::remove, true}}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chipsOf(c.item, c.canCall), c.chips) << c.what;
    // True in each case, even for c2, which has no room id and cannot be deleted; historyDeletable
    // answers that question separately.
    EXPECT_TRUE(historySwipes(c.item, c.canCall).fromStart) << c.what;
    EXPECT_EQ(historySwipes(c.item, c.canCall).fromEnd, c.fromEnd) << c.what;
  }
  EXPECT_FALSE(historyDeletable(call("c2", std::nullopt)));
}

TEST(HistoryEntries, TheDetailLine) {
  const AppLocalizations t = lookupAppLocalizations(AppLocale::fromName(u"en"));
  // The expected lines are put together from the same localized texts, so the test fixes the order
  // of the parts and their separators, not the wording.
  const QString at = t.historyAtTime(QDateTime(QDate(2026, 3, 4), QTime(9, 5)).toString("HH:mm"));
  EXPECT_EQ(historyDetailLine(call("c1", "7", true), t), t.outgoingCall() + " · " + t.audioCall() + " " + at);
  const QString atEvening = t.historyAtTime("18:30");
  EXPECT_EQ(historyDetailLine(invite("i1", "42"), t),
            t.sentInvitation() + " " + atEvening + " " + t.historyToAddress("dana@example.org"));
  // With no address to show, an invitation through the application ends with the text for opening
  // it there.
  HistoryItem inApp = invite("i2", "42", "Application");  // as the server writes it
  inApp.inviteAddress.reset();
  EXPECT_EQ(historyDetailLine(inApp, t), t.sentInvitation() + " " + atEvening + " " + t.openInApp());
}

// Shows a real list view of 400 by 600 pixels with one header, two calls and one invitation, and
// drives it with mouse events.
class HistoryView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // not locals of this function.
    static int argc = 1;
    static char name[] = "history_view";
    static char* argv[] = {name, nullptr};
    // A process can have only one application object, so an existing one is used.
    if (!qApp) new QApplication(argc, argv);
  }
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(400, 600);
    // The theme and the texts are installed on the window before the view is created under it.
    kit::ThemeData::install(window.get(), kit::ThemeData::light());
    new AppLocalizationsScope(window.get(), lookupAppLocalizations(AppLocale::fromName(u"en")));
    view = new HistoryListView(window.get());
    view->setGeometry(0, 0, 400, 600);
    // A tile is either a header with a title or an entry; "Today" stands above the three entries.
    view->setTiles({HistoryTile{"Today", std::nullopt}, HistoryTile{{}, call("c1", "7")}, HistoryTile{{}, call("c2", std::nullopt)},
                    HistoryTile{{}, invite("i1", "42")}});
    window->show();
  }
  void send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &e);
  }
  void click(QPoint at) {
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at, Qt::NoButton);
  }
  void drag(QPoint from, QPoint by) {
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Unlike a drag with a pause, no event loop runs between the events; the tests read their
    // signal counts right after the release, so the view has to emit while it handles the events.
    for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, from + by * step / 4, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
  }
  // An id without a tile gives the centre of a null rectangle, so a mistyped id makes the gesture
  // miss instead of stopping the test.
  QPoint centreOf(const QString& id) { return view->tileRect(id).value_or(QRect()).center(); }

  std::unique_ptr<QWidget> window;
  HistoryListView* view = nullptr;
};

TEST_F(HistoryView, ATapExpandsAndTheExpandedHeaderCollapsesAndChipsAct) {
  QSignalSpy expand(view, &HistoryListView::expandRequested);
  QSignalSpy chips(view, &HistoryListView::chipTapped);
  click(centreOf("c1"));
  ASSERT_EQ(expand.size(), 1);
  EXPECT_EQ(expand[0][0].toString(), "c1");
  // The tap only asked for the expansion; the test plays the owner and carries it out.
  view->setExpandedId("c1");
  // Expanding another collapses this one (one id at a time); its header's tap collapses it.
  click(view->tileRect("c1")->topLeft() + QPoint(40, 20));
  // An empty id is the request to collapse.
  EXPECT_EQ(expand.last()[0].toString(), "");
  // Read after the expansion, as a chip has a rectangle only while its tile is expanded.
  const QRect remove = *view->chipRect("c1", HistoryChip::remove);
  click(remove.center());
  ASSERT_EQ(chips.size(), 1);
  EXPECT_EQ(chips[0][0].value<HistoryItem>().id, "c1");
  EXPECT_EQ(chips[0][1].value<HistoryChip>(), HistoryChip::remove);
  // While a call runs the main chip is disabled and ignores taps.
  view->setCanCall(false);
  // c1 is still expanded here, since the request to collapse was not carried out, so the chip has
  // a place to tap.
  click(view->chipRect("c1", HistoryChip::main)->center());
  EXPECT_EQ(chips.size(), 1);
  EXPECT_FALSE(view->chipRect("c2", HistoryChip::remove)) << "not expanded";
}

TEST_F(HistoryView, SwipesActPastAThirdOfTheWidthAndOnlyWhereAllowed) {
  QSignalSpy swiped(view, &HistoryListView::swiped);
  // A third of the 400 pixels is about 133: a drag of 100 stays below it, one of 200 goes past it.
  drag(centreOf("c1"), QPoint(100, 0));  // too short: springs back
  EXPECT_EQ(swiped.size(), 0);
  drag(centreOf("c1"), QPoint(200, 0));
  ASSERT_EQ(swiped.size(), 1);
  EXPECT_EQ(swiped[0][0].value<HistoryItem>().id, "c1");
  // The second argument tells the side: true for a swipe from the start, false for one from the
  // end.
  EXPECT_TRUE(swiped[0][1].toBool()) << "from the start: delete";
  drag(centreOf("c2"), QPoint(200, 0));  // no room id: nothing to delete
  EXPECT_EQ(swiped.size(), 1);
  drag(centreOf("c1"), QPoint(-200, 0));
  ASSERT_EQ(swiped.size(), 2);
  EXPECT_FALSE(swiped[1][1].toBool()) << "from the end: call again";
  view->setCanCall(false);
  drag(centreOf("c1"), QPoint(-200, 0));  // calls only from the start while one runs
  // The count stays at two, so the same swipe that called again above is now ignored.
  EXPECT_EQ(swiped.size(), 2);
  drag(centreOf("i1"), QPoint(-200, 0));  // an invitation is still resent
  EXPECT_EQ(swiped.size(), 3);
}

TEST_F(HistoryView, PullingDownAtTheTopRefreshesFrom80Pixels) {
  QSignalSpy refresh(view, &HistoryListView::refreshRequested);
  // 60 pixels stay below the limit of 80 and 90 exceed it; both pulls begin near the top of a list
  // that is not scrolled.
  drag(QPoint(200, 20), QPoint(0, 60));
  EXPECT_EQ(refresh.size(), 0);
  drag(QPoint(200, 20), QPoint(0, 90));
  EXPECT_EQ(refresh.size(), 1);
}

// Writes four pictures, an expanded invitation and an expanded call in each brightness, and checks
// only that they are saved, not how they look.
TEST_F(HistoryView, Screenshots) {
  // The environment variable chooses the folder; without it the pictures go under the temporary
  // directory.
  const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR", QDir::tempPath() + "/people_shots");
  QDir().mkpath(dir);
  for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
    kit::ThemeData::install(window.get(), kit::ThemeData::forBrightness(brightness));
    view->setTiles({HistoryTile{"Today", std::nullopt}, HistoryTile{{}, call("c1", "7", true)}, HistoryTile{{}, invite("i1", "42")},
                    HistoryTile{"Yesterday", std::nullopt}, HistoryTile{{}, call("c2", std::nullopt)}});
    const QString suffix = brightness == kit::Brightness::light ? "light" : "dark";
    view->setExpandedId("i1");
    // Lets pending events, such as layout and repaint requests, run before the window is grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(dir + "/call_history_invite_expanded_" + suffix + ".png"));
    view->setExpandedId("c1");
    QApplication::processEvents();
    EXPECT_TRUE(window->grab().save(dir + "/call_history_call_expanded_" + suffix + ".png"));
  }
}

}  // namespace
}  // namespace app::people::test
