// The people screens offscreen over the controller with a scripted service:
// the contacts list and its delete mode and pick mode, the contact search's
// keys, the people list's scroll bar, the blocked users' failed state with
// its retry, and screenshots of the contacts screen, the search and the user
// sheet, light and dark, written to $PELORIN_SCREENSHOT_DIR.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QLabel>
#include <QSignalSpy>
#include <QScrollBar>

#include "ui/people/group_member_row.h"

#include "app_ui_kit/sheets.h"
#include "people_screens_fixture.h"
#include "ui/people/contact_deletion.h"

namespace app::people::test {
namespace {

// A coroutine that ends at once, for context callbacks of which a test wants to record the call
// and nothing more.
QCoro::Task<> nothingToAsk() { co_return; }

TEST_F(PeopleScreens, TheListDeleteModeAndPickMode) {
  startWith({contact("b", "bob"), contact("a", "Anna", true), contact("c", "carl"), contact("z", "Zed", true)}, {"z", "a"});
  kit::Navigator* nav = openWindow();
  ContactsScreen* screen = nullptr;
  QList<bool> modes;
  ContactsScreen::Options options;
  options.inHomeTab = true;
  options.onSelectionModeChanged = [&modes](bool on) { modes << on; };
  nav->push(new kit::PageRoute([&](QWidget* parent) { return screen = new ContactsScreen(options, peopleContext(), parent); }));
  pump();
  ASSERT_TRUE(screen);
  // Favorites lead in their stored order, z before a, though they were seeded the other way round.
  // The others follow by name: bob, carl.
  EXPECT_EQ(screen->list()->personIds(), QStringList({"z", "a", "b", "c"}));
  EXPECT_EQ(screen->barTitle(), "Contacts");

  screen->longPressContact("b");
  EXPECT_TRUE(screen->deleteMode());
  EXPECT_EQ(screen->barTitle(), "Selected: 1");
  // One of four is selected, so the first toggle selects the rest. With all four selected the
  // second toggle clears them, and delete mode stays on although nothing is selected.
  screen->toggleSelectAll();
  EXPECT_EQ(screen->selectedIds().size(), 4);
  screen->toggleSelectAll();
  EXPECT_TRUE(screen->selectedIds().isEmpty());
  EXPECT_TRUE(screen->deleteMode());
  // The first tap selects c from an empty selection and the second takes it out again.
  screen->tapContact("c");
  screen->tapContact("c");
  // Deselecting the last one leaves delete mode.
  EXPECT_FALSE(screen->deleteMode());
  // The callback reports entering and leaving the mode, once each. The selection changes in
  // between do not call it.
  EXPECT_EQ(modes, QList<bool>({true, false}));

  // Pick mode: a tap closes with the contact; a long press starts nothing.
  ContactsScreen::Options pick;
  pick.pickMode = true;
  kit::Route* route = nullptr;
  ContactsScreen* picker = nullptr;
  // The route is kept because the picked contact is read from it once the page has closed.
  route = nav->push(new kit::PageRoute([&](QWidget* parent) { return picker = new ContactsScreen(pick, peopleContext(), parent); }));
  pump();
  picker->longPressContact("a");
  EXPECT_FALSE(picker->deleteMode());
  picker->tapContact("a");
  pump();
  ASSERT_TRUE(route->isCompleted());
  EXPECT_EQ(route->result().value<PelorinContact>().name, "Anna");
}

// Deleting a selection of many contacts: a few DeleteContact calls at a
// time under the loading overlay, which counts them, and the list loaded
// again once at the end, not after every call.
TEST_F(PeopleScreens, DeletingManySelectedContactsReloadsTheListOnce) {
  QList<PelorinContact> many;
  // The ids are padded to two digits, u00 to u29, while the names are not.
  for (int i = 0; i < 30; ++i) many << contact(QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Name %1").arg(i));
  startWith(many);
  kit::Navigator* nav = openWindow();
  ContactsScreen* screen = nullptr;
  nav->push(new kit::PageRoute([&](QWidget* parent) { return screen = new ContactsScreen({}, peopleContext(), parent); }));
  pump();
  ASSERT_TRUE(screen);
  peopleApi.DeleteContact.answer = [](const QString&) { return vcapp::DeleteContactResponse{}; };
  // Held calls stay unanswered, so waiting() shows how many the screen has sent before it needs
  // the first answer.
  peopleApi.DeleteContact.hold();
  // The server's list is empty from now on, so the reload after the deletion brings the empty list
  // checked at the end.
  peopleApi.getContactListOp.answer = [] { return vcapp::GetContactListResponse{.list = QList<vcapp::ContactInfo>{}}; };
  // The start may have loaded the list already, so the loads are counted from here.
  const size_t loadsBefore = peopleApi.getContactListOp.calls.size();
  screen->longPressContact("u00");
  screen->toggleSelectAll();
  ASSERT_EQ(screen->selectedIds().size(), 30);
  // The task waits for the confirmation, which the test itself has to answer. Running it to its
  // end here would never return.
  fireAndForget(screen->confirmDeleteSelected(), QStringLiteral("test"));
  // Yes in the confirmation.
  ASSERT_TRUE(settleUntil([&] { return nav->routes().size() == 3; }));
  nav->pop(QVariant(true));
  ASSERT_TRUE(settleUntil([&] { return peopleApi.DeleteContact.waiting() > 0; }));
  // With 30 contacts selected and no answer given, the number waiting is exactly the limit. More
  // would mean that the limit is ignored, fewer that the calls go out more slowly than allowed.
  EXPECT_EQ(peopleApi.DeleteContact.waiting(), size_t(kContactDeletesInFlight));
  // The answers let the remaining deletions follow, until all 30 calls have been made.
  peopleApi.DeleteContact.release();
  ASSERT_TRUE(settleUntil([&] { return !screen->deleteMode(); }));
  EXPECT_EQ(peopleApi.DeleteContact.calls.size(), 30u);
  EXPECT_LE(peopleApi.getContactListOp.calls.size() - loadsBefore, 2u) << "one reload, and the refresh's own";
  EXPECT_TRUE(screen->list()->personIds().isEmpty());
}

// In the two-pane layout the contacts screen sits in the left pane's own
// navigator: the search opens there, not over the whole window.
TEST_F(PeopleScreens, TheContactSearchOpensInTheContactsScreensPane) {
  startWith({contact("a", "Anna"), contact("b", "bob")});
  kit::Navigator* root = openWindow();
  kit::Navigator* pane = nullptr;
  // The pane is a second navigator inside a page of the root navigator, so each of the two has a
  // route count of its own.
  root->push(new kit::PageRoute([&](QWidget* parent) { return pane = new kit::Navigator(parent); }));
  pump();
  ASSERT_TRUE(pane);
  ContactsScreen* screen = nullptr;
  pane->push(new kit::PageRoute([&](QWidget* parent) { return screen = new ContactsScreen({}, peopleContext(), parent); }));
  pump();
  // Both counts are taken after the contacts screen is in place. What changes later comes from
  // opening the search.
  const qsizetype rootRoutes = root->routes().size(), paneRoutes = pane->routes().size();
  fireAndForget(screen->openSearch(), QStringLiteral("test"));
  pump();
  EXPECT_EQ(root->routes().size(), rootRoutes);
  ASSERT_EQ(pane->routes().size(), paneRoutes + 1);
  EXPECT_TRUE(pane->findChild<ContactSearchScreen*>());
}

TEST_F(PeopleScreens, TheSearchScrollsItsActiveRowIntoViewOver120Milliseconds) {
  startWith({});
  kit::Navigator* nav = openWindow();
  QList<ContactSearchItem> items;
  // The padded names, "Name 00" to "Name 29", keep the order by name equal to the order of the
  // numbers; unpadded, "Name 10" would come before "Name 2".
  for (int i = 0; i < 30; ++i) items << ContactSearchItem{QString::number(i), QStringLiteral("Name %1").arg(i, 2, 10, QChar('0')), "", false};
  ContactSearchScreen* search = nullptr;
  nav->push(new kit::PageRoute([&](QWidget* parent) { return search = new ContactSearchScreen(items, clock.get(), parent); }));
  pump();
  QScrollBar* bar = search->list()->verticalScrollBar();
  const int viewport = search->list()->viewport()->height();
  // If all rows fitted the view, there would be nothing to scroll and the checks below would prove
  // nothing.
  ASSERT_GT(bar->maximum(), 0);
  // Up from the first row: the last, its bottom brought to the end of the view.
  ASSERT_TRUE(search->handleKey(Qt::Key_Up));
  // The last row ends at 30 times the row height, and the view's height is taken off to put that
  // edge at the bottom. With rows of 50 and a view of 600, for example, the target would be 1500 -
  // 600 = 900. The clamp keeps it within the bar's range.
  const int target = std::clamp(30 * ContactSearchScreen::kRowHeight - viewport, 0, bar->maximum());
  // The scroll runs on the fake clock, so it does not move before the first advance().
  EXPECT_EQ(bar->value(), 0) << "the scroll starts where it was";
  // 40 of 120 milliseconds is a third of the time. A scroll at even speed would have covered a
  // third of the way, so asking for more than half tells the two apart.
  clock->advance(std::chrono::milliseconds(40));
  const int early = bar->value();
  EXPECT_GT(early, target / 2) << "ease-out: most of the way early";
  EXPECT_LT(early, target);
  // 40 + 80 makes the full 120 milliseconds, when the bar must stand exactly on the target.
  clock->advance(std::chrono::milliseconds(80));
  EXPECT_EQ(bar->value(), target);
  // Down wraps to the first row: its top meets the view's start.
  ASSERT_TRUE(search->handleKey(Qt::Key_Down));
  clock->advance(std::chrono::milliseconds(ContactSearchScreen::kScrollMs));
  EXPECT_EQ(bar->value(), 0);
  // A row already in view does not scroll.
  ASSERT_TRUE(search->handleKey(Qt::Key_Down));
  clock->advance(std::chrono::milliseconds(ContactSearchScreen::kScrollMs));
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(PeopleScreens, AnEmptySearchResultIsThePlainCentredText) {
  startWith({});
  kit::Navigator* nav = openWindow();
  ContactSearchScreen* search = nullptr;
  nav->push(new kit::PageRoute([&](QWidget* parent) {
    return search = new ContactSearchScreen(QList<ContactSearchItem>{{"1", "Jan", "", false}}, clock.get(), parent);
  }));
  pump();
  search->setQuery("xyz");
  // The cast gives null when the widget is not a label, which is how the test notices a picture or
  // a composed widget in its place.
  auto* nothing = qobject_cast<QLabel*>(search->nothingFound());
  ASSERT_TRUE(nothing) << "a plain text, no picture";
  EXPECT_TRUE(nothing->isVisible());
  // The list is hidden, not merely empty, so the text stands alone.
  EXPECT_FALSE(search->list()->isVisible());
  EXPECT_EQ(nothing->text(), "Nothing found");
  EXPECT_EQ(nothing->alignment(), Qt::AlignCenter);
}

TEST_F(PeopleScreens, TheListFollowsTheContactsInTheState) {
  startWith({contact("b", "bob"), contact("a", "Anna", true), contact("c", "carl")}, {"a"});
  kit::Navigator* nav = openWindow();
  ContactsScreen* screen = nullptr;
  ContactsScreen::Options options;
  options.inHomeTab = true;
  nav->push(new kit::PageRoute([&](QWidget* parent) { return screen = new ContactsScreen(options, peopleContext(), parent); }));
  pump();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->list()->personIds(), QStringList({"a", "b", "c"}));
  // The contact is removed through the controller and not through the screen. The row can go only
  // if the screen follows the state.
  testing_support::runTask(controller->removeContactsByIds({"b"}));
  // The task has ended by now, but the list may be refreshed in a later event, so the test waits
  // for it.
  ASSERT_TRUE(settleUntil([&] { return screen->list()->personIds() == QStringList({"a", "c"}); }));
}

TEST_F(PeopleScreens, TheSearchKeysWrapAndEnterChooses) {
  startWith({});
  kit::Navigator* nav = openWindow();
  ContactSearchScreen* search = nullptr;
  kit::Route* route = nav->push(new kit::PageRoute([&](QWidget* parent) {
    return search = new ContactSearchScreen(
               QList<ContactSearchItem>{{"1", "Jan", "", false}, {"2", "Dan", "", false}, {"3", "Anna", "", false}},
               clock.get(), parent);
  }));
  pump();
  search->setQuery("an");
  // The match ignores case and may lie inside the name: "an" is found in Anna, Dan and Jan. The
  // result is ordered by name, which gives 3, 2, 1 and not the order of the items passed in.
  EXPECT_EQ(search->list()->personIds(), QStringList({"3", "2", "1"}));
  // The first row is active after a query. Up wraps from 0 to 2, the last of three, and Down wraps
  // back to 0.
  EXPECT_TRUE(search->handleKey(Qt::Key_Up));
  EXPECT_EQ(search->activeIndex(), 2);
  EXPECT_TRUE(search->handleKey(Qt::Key_Down));
  EXPECT_EQ(search->activeIndex(), 0);
  // Moves to row 1 first, so that the new query has something to reset. Without this step the
  // index would be 0 in any case.
  search->handleKey(Qt::Key_Down);
  search->setQuery("a");
  EXPECT_EQ(search->activeIndex(), 0);
  search->setQuery("xyz");
  // Enter without a match still counts as handled, but it must not close the search, as there is
  // no row to return.
  EXPECT_TRUE(search->handleKey(Qt::Key_Return));
  pump();
  EXPECT_FALSE(route->isCompleted());
  // Dan is the one match and becomes the active row, so Enter closes the search with his id. The
  // result is the id as text, not a contact.
  search->setQuery("dan");
  search->handleKey(Qt::Key_Return);
  pump();
  ASSERT_TRUE(route->isCompleted());
  EXPECT_EQ(route->result().toString(), "2");
}

TEST_F(PeopleScreens, TheListsScrollBarPaintsWhatAPlainScrollBarPaints) {
  startWith({});
  kit::Navigator* nav = openWindow();
  PeopleListView* list = nullptr;
  nav->push(new kit::PageRoute([&](QWidget* parent) { return list = new PeopleListView(parent); }));
  pump();
  QList<PeopleRow> rows;
  // 300 rows give the bar a long range, so the value 2000 set below puts the handle away from the
  // ends.
  for (int i = 0; i < 300; ++i) rows << contactRow(contact(QString::number(i), QStringLiteral("Person %1").arg(i)), "No name");
  list->setRows(rows);
  list->verticalScrollBar()->setValue(2000);
  pump();
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  ASSERT_GT(bar->height(), 200) << "tall enough for several bands";
  // Qt's own scroll bar in a scroll area like the list's.
  QAbstractScrollArea area(list->parentWidget());
  // The frame, the horizontal bar and the geometry all affect the length of the vertical bar, so
  // they are set to give both bars the same size.
  area.setFrameShape(QFrame::NoFrame);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.setGeometry(list->geometry());
  area.show();
  QScrollBar* plain = area.verticalScrollBar();
  // Range, page step and value decide the size and place of the handle. The range has to come
  // first, because setValue() limits the value to it.
  plain->setRange(bar->minimum(), bar->maximum());
  plain->setPageStep(bar->pageStep());
  plain->setValue(bar->value());
  pump();
  // Images of different sizes could never be equal, so this check separates a wrong layout from
  // wrong painting.
  ASSERT_EQ(plain->size(), bar->size());
  EXPECT_EQ(bar->grab().toImage(), plain->grab().toImage());
}

TEST_F(PeopleScreens, AFailedBlockedListShowsItsErrorAndARetryNeverNoBlockedUsers) {
  startWith({});
  Observable<bool> signedIn(true);
  // The last member turns an error code into the text to show. This test fails with an exception
  // that carries its own text, and that text is the one looked for below.
  BlockedUsersNotifier blocked({&peopleApi, &signedIn, [](int code) -> QCoro::Task<QString> {
                                  co_return QStringLiteral("Error %1").arg(code);
                                }});
  // The return type is written out because the body only throws; it would otherwise be taken as
  // void and not fit the answer.
  peopleApi.blockedListOp.answer = []() -> vcapp::GetBlockedUserListResponse { throw std::runtime_error("No connection"); };
  kit::Navigator* nav = openWindow();
  BlockedUsersScreen* screen = nullptr;
  nav->push(new kit::PageRoute([&](QWidget* parent) { return screen = new BlockedUsersScreen(blocked, parent); }));
  ASSERT_TRUE(settleUntil([&] { return screen && screen->bodyState() == "error"; }));
  EXPECT_TRUE(screen->messageText().contains("No connection")) << screen->messageText().toStdString();
  EXPECT_TRUE(screen->retryButton()->isVisible());
  vcapp::UserInfo bob;
  bob.id = QStringLiteral("bob");
  bob.name = QStringLiteral("Bob");
  // The new answer has to be in place before the click, since the click starts the next request.
  peopleApi.blockedListOp.answer = [bob] { return vcapp::GetBlockedUserListResponse{.list = QList<vcapp::UserInfo>{bob}}; };
  screen->retryButton()->click();
  // The same screen changes from the error to the list, and the retry button must be hidden again.
  ASSERT_TRUE(settleUntil([&] { return screen->bodyState() == "list"; }));
  EXPECT_EQ(screen->list()->personIds(), QStringList{"bob"});
  EXPECT_FALSE(screen->retryButton()->isVisible());
}

TEST_F(PeopleScreens, ScreenshotsOfTheContactsScreenAndTheUserSheet) {
  startWith({contact("anna", "Anna Petrova", true), contact("omar", "Omar Haddad", true), contact("bob", "Bob Brewer"),
             contact("carol", "Carol Chen"), contact("cyril", "Cyril"), contact("dana", "Dana Dunn"),
             contact("erin", "Erin Eastwood"), contact("li", "Lee Min")},
            {"omar", "anna"});
  peopleApi.GetContact.answer = [](const QString&) { return vcapp::GetContactResponse{.result = 20}; };
  // Each pass opens a window of its own in one brightness and takes every picture again, with the
  // brightness in the file name.
  for (kit::Brightness b : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = b == kit::Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    kit::Navigator* nav = openWindow(b);
    ContactsScreen* screen = nullptr;
    nav->push(new kit::PageRoute([&](QWidget* parent) {
      return screen = new ContactsScreen(ContactsScreen::Options{}, peopleContext(), parent);
    }));
    shot(QStringLiteral("contacts_screen") + suffix);
    screen->longPressContact("bob");
    shot(QStringLiteral("contacts_delete_mode") + suffix);
    // In delete mode a tap would select the contact. The mode has to end before the tap on dana
    // can open her sheet.
    screen->endDeleteMode();
    // Puts a known last activity in the shared cache before the sheet opens, one hour before the
    // fake clock's time.
    lastActivityCache().insert("dana", ApiDateTime::fromQDateTime(clock->now().addSecs(-3600).toUTC()));
    screen->tapContact("dana");
    ContactDetailsSheet* sheet = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (sheet = window->findChild<ContactDetailsSheet*>()) != nullptr; }));
    shot(QStringLiteral("user_sheet") + suffix);
    EXPECT_EQ(sheet->layout(), ContactDetailsSheet::Layout::contact);
    EXPECT_EQ(sheet->actionNames(), QStringList({"audio", "video", "chat", "share", "more"}));
    // Closes the user sheet first, so the code's sheet opens over the contacts screen.
    nav->pop();
    pump();
    showQrBottomSheet(nav, QStringLiteral("Dana Dunn"), textsFor(window.get()).qrHintContact(QStringLiteral("Dana Dunn")),
                      QStringLiteral("dana"));
    QrSheetBody* qr = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (qr = window->findChild<QrSheetBody*>()) != nullptr; }));
    shot(QStringLiteral("qr_sheet") + suffix);
    // The drawn code reads back as the card link.
    EXPECT_EQ(decodeQrImage(qr->code()), qr->link());
    // Group creation with two picked members and a query.
    CreateGroupChatScreen* group = nullptr;
    nav->push(new kit::PageRoute([&](QWidget* parent) {
      return group = new CreateGroupChatScreen(CreateGroupChatScreen::Options{}, peopleContext(), parent);
    }));
    pump();
    group->addContact("anna");
    group->addContact("bob");
    // The query is set after the two picks, so the picture shows picked members and a filtered
    // list together.
    group->setQuery("c");
    shot(QStringLiteral("group_creation") + suffix);
    // The search with the query's letters in bold.
    ContactSearchScreen* search = nullptr;
    // The contacts screen still lies under the group page in the navigator, so its items can still
    // be read here.
    nav->push(new kit::PageRoute([&](QWidget* parent) { return search = new ContactSearchScreen(screen->searchItems(), clock.get(), parent); }));
    pump();
    search->setQuery("an");
    // Of the eight contacts, "an" occurs in Anna Petrova and Dana Dunn and in no other name.
    EXPECT_EQ(search->list()->personIds(), QStringList({"anna", "dana"}));
    shot(QStringLiteral("contact_search") + suffix);
    window.reset();
    settle();
    // The ids of open contact sheets outlive the window, so they are cleared before the next pass
    // opens the sheet for dana again.
    openContactSheetIds().clear();
  }
}

TEST_F(PeopleScreens, InviteSheetsAndTheSentSubtitle) {
  startWith({});
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  const QDateTime at(QDate(2026, 5, 10), QTime(9, 5));
  // An address of spaces counts as none, so the line ends after the time. The email address below
  // loses its outer spaces, and the in-app channel adds its own words instead of an address.
  EXPECT_EQ(inviteSentSubtitle(en, InviteChannel::sms, "   ", at), "Invitation sent at 09:05");
  EXPECT_EQ(inviteSentSubtitle(en, InviteChannel::email, " ann@x.org ", at), "Invitation sent at 09:05 to ann@x.org");
  EXPECT_EQ(inviteSentSubtitle(en, InviteChannel::application, "", at), "Invitation sent at 09:05 In app");
  kit::Navigator* nav = openWindow();
  // Starts with a value other than the expected one, so the check below cannot pass unless the
  // sheet's answer was really stored.
  std::optional<InviteLinkShareAction> chosen = InviteLinkShareAction::share;
  bool done = false;
  // The coroutine takes its pointers as parameters and captures nothing. Parameters are copied
  // into its frame, while captures would be lost with the temporary lambda as soon as it first
  // waits. The pointers lead to locals of the test, which therefore waits for the done flag.
  fireAndForget([](kit::Navigator* n, std::optional<InviteLinkShareAction>* out, bool* finished) -> QCoro::Task<> {
    auto showing = showInviteLinkShareSheet(n, QStringLiteral("Ann Lee"));
    *out = co_await showing;
    *finished = true;
  }(nav, &chosen, &done), QStringLiteral("test"));
  kit::SecondaryButton* copy = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (copy = window->findChild<kit::SecondaryButton*>("InviteCopyLink")) != nullptr; }));
  // Choosing an action closes the sheet, and the waiting coroutine then receives the choice.
  copy->click();
  ASSERT_TRUE(settleUntil([&] { return done; }));
  EXPECT_EQ(chosen, InviteLinkShareAction::copy);
  // Unlike the share sheet, this one is only scheduled and gets no navigator passed in, so the
  // test waits until its subtitle appears.
  scheduleInviteSentBottomSheet(InviteChannel::email, QStringLiteral("Ann Lee"), QStringLiteral("ann@x.org"), at);
  ASSERT_TRUE(settleUntil([&] { return window->findChild<kit::StyledLabel*>("InviteSentSubtitle") != nullptr; }));
  EXPECT_EQ(window->findChild<kit::StyledLabel*>("InviteSentSubtitle")->text(), "Invitation sent at 09:05 to ann@x.org");
}

// A group that leaves the store (deleted, left, removed elsewhere) takes its
// details sheet with it, and the sheets opened over it for the group.
TEST_F(PeopleScreens, TheGroupSheetAndWhatWasOpenedOverItCloseWhenTheGroupGoes) {
  startWith({});
  QList<vcapp::ChatInfo> chats = {
      app::test::chatInfo("crew", ChatType::privateGroup, {"me", "anna", "bob"}, 0, std::nullopt, "Crew")};
  // The list is captured by reference. Clearing it later changes the next answer without a new
  // script.
  peopleApi.GetChatList.answer = [&chats] { return vcapp::GetChatListResponse{.list = chats}; };
  EXPECT_EQ(testing_support::runTask(controller->loadChatList()), std::nullopt);
  settle();
  // Set before the sheet opens, because the sheet asks this question when it is shown.
  peopleContext().refreshGroupMembersPresence = [](QString) { return nothingToAsk(); };
  kit::Navigator* nav = openWindow();
  fireAndForget(showGroupChatDetailsSheet(nav, "crew"), QStringLiteral("test"));
  GroupChatDetailsSheet* sheet = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (sheet = window->findChild<GroupChatDetailsSheet*>()) && sheet->state() == "group"; }));
  // A QPointer becomes null when the route is deleted. The check at the end accepts that as well
  // as a route that is completed but still exists.
  QPointer<kit::Route> over = kit::openAppBottomSheet(sheet, [](QWidget*) { return new QWidget; });
  pump();
  // Base page, group sheet and the sheet over it. When the group goes, both sheets must close and
  // leave only the base page.
  ASSERT_EQ(nav->routes().size(), 3);
  chats.clear();
  EXPECT_EQ(testing_support::runTask(controller->loadChatList()), std::nullopt);
  ASSERT_TRUE(settleUntil([&] { return nav->routes().size() == 1; }));
  EXPECT_TRUE(!over || over->isCompleted());
  // The cache is shared by all tests of the process. The window goes and the pending work ends
  // first, so that a late answer cannot fill it again after clear().
  window.reset();
  settle();
  lastActivityCache().clear();
}

TEST_F(PeopleScreens, TheGroupSheetAsksForItsMembersPresenceOnceItIsShown) {
  startWith({});
  const QList<vcapp::ChatInfo> chats = {
      app::test::chatInfo("crew", ChatType::privateGroup, {"me", "anna", "bob"}, 0, std::nullopt, "Crew")};
  peopleApi.GetChatList.answer = [chats] { return vcapp::GetChatListResponse{.list = chats}; };
  EXPECT_EQ(testing_support::runTask(controller->loadChatList()), std::nullopt);
  settle();
  QStringList asked;
  // Records the group's id for each question, so the list's length also shows how often the sheet
  // asked.
  peopleContext().refreshGroupMembersPresence = [&asked](QString chatId) {
    asked << chatId;
    return nothingToAsk();
  };
  // A sheet that is never shown asks nothing.
  { GroupChatDetailsSheet hidden("crew", peopleContext()); pump(); }
  EXPECT_TRUE(asked.isEmpty());
  // Shown: once after its first frame, not again when the state rebuilds it.
  kit::Navigator* nav = openWindow();
  fireAndForget(showGroupChatDetailsSheet(nav, "crew"), QStringLiteral("test"));
  GroupChatDetailsSheet* sheet = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (sheet = window->findChild<GroupChatDetailsSheet*>()) && sheet->state() == "group"; }));
  ASSERT_TRUE(settleUntil([&] { return !asked.isEmpty(); }));
  // Loading the same list again gives the sheet a reason to rebuild. The pump leaves time for a
  // second question, which would add another "crew" to the list.
  EXPECT_EQ(testing_support::runTask(controller->loadChatList()), std::nullopt);
  pump();
  EXPECT_EQ(asked, QStringList{"crew"});
  window.reset();
  settle();
  lastActivityCache().clear();
}

TEST_F(PeopleScreens, GroupMemberRowsShowPresenceOrTheLastActivityAskedOncePerRow) {
  startWith({});
  lastActivityCache().clear();
  // Builds the same group anew with only Anna's presence changed. She is at index 1 because the
  // users follow the order of the ids.
  auto crew = [](bool annaOnline) {
    vcapp::ChatInfo info =
        app::test::chatInfo("crew", ChatType::privateGroup, {"me", "anna", "bob", "carl"}, 0, std::nullopt, "Crew");
    (*info.users)[1].online = annaOnline;
    return QList<vcapp::ChatInfo>{info};
  };
  QList<vcapp::ChatInfo> chats = crew(true);
  peopleApi.GetChatList.answer = [&chats] { return vcapp::GetChatListResponse{.list = chats}; };
  EXPECT_EQ(testing_support::runTask(controller->loadChatList()), std::nullopt);
  settle();
  lastActivityCache().insert("carl", std::nullopt);  // known, without a date
  QStringList asked;
  // Keeps the fixture's answer and wraps it, so the ids are recorded while the dates stay the
  // same. The copy has to be taken before the assignment replaces it.
  auto answer = peopleApi.GetLastActivityDate.answer;
  peopleApi.GetLastActivityDate.answer = [&asked, answer](const QString& id) {
    asked << id;
    return answer(id);
  };
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  // Builds the expected text from the same fake time as the answer, turned to local time, so the
  // test does not depend on the machine's time zone.
  const QString hourAgo = en.lastActivityToday(clock->now().addSecs(-3600).toLocalTime().toString("HH:mm"));

  kit::Navigator* nav = openWindow();
  fireAndForget(showGroupChatDetailsSheet(nav, "crew"), QStringLiteral("test"));
  GroupChatDetailsSheet* sheet = nullptr;
  // Bob's row is the one that needs an answer from the service, so its text shows that the
  // question has come back.
  ASSERT_TRUE(settleUntil([&] { return (sheet = window->findChild<GroupChatDetailsSheet*>()) && !sheet->memberSubtitle("bob").isEmpty(); }));
  EXPECT_EQ(sheet->memberSubtitle("me"), "");
  EXPECT_EQ(sheet->memberSubtitle("anna"), en.onlineNow());
  EXPECT_EQ(sheet->memberSubtitle("bob"), hourAgo);
  EXPECT_EQ(sheet->memberSubtitle("carl"), "");
  shot(QStringLiteral("group_details_sheet"));
  // Only bob had to be asked: the user's own row shows no second line, Anna is online, and Carl is
  // already in the cache.
  EXPECT_EQ(asked, QStringList{"bob"});

  // Anna goes offline: her row asks now; bob's and carl's do not ask again.
  chats = crew(false);
  EXPECT_EQ(testing_support::runTask(controller->loadChatList()), std::nullopt);
  ASSERT_TRUE(settleUntil([&] { return sheet->memberSubtitle("anna") == hourAgo; }));
  EXPECT_EQ(sheet->memberSubtitle("bob"), hourAgo);
  // Anna is added at the end and bob appears once, although the reload also updated his row.
  EXPECT_EQ(asked, QStringList({"bob", "anna"}));
  window.reset();
  settle();
  lastActivityCache().clear();
}

// What the program's presence question does for a group: one last-activity
// question per other member, all at once.
QCoro::Task<> askEveryMember(vcapp::VcAppApi* api, QStringList ids) {
  // A QCoro task starts running when it is created, so the first loop sends all questions before
  // the second waits for any. Waiting inside the first loop would send them one after another. The
  // ids are taken by value, since the caller's list may be gone while the coroutine waits.
  std::vector<QCoro::Task<std::optional<LastActivityInfo>>> asks;
  for (const QString& id : ids) asks.push_back(fetchLastActivityInfo(*api, id));
  for (auto& ask : asks) {
    // Moves the task into a local, so it is released at the end of its turn. The results are not
    // used here.
    auto waiting = std::move(ask);
    co_await waiting;
  }
}

// A large group: the sheet makes only the rows in view (also after a scroll
// to the end), asks each member's last activity once with its presence
// question, and a member's change repaints that row without making the
// header or the other rows again.
TEST_F(PeopleScreens, ALargeGroupSheetMakesTheRowsInViewAndChangesOneRowInPlace) {
  startWith({});
  lastActivityCache().clear();
  QStringList ids{"me"};
  // Together with "me" this makes 301 members, m000 to m299 being the others.
  for (int i = 0; i < 300; ++i) ids << QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
  QString onlineId;
  // The id is captured by reference and empty at first, so nobody is online until the test sets it
  // and loads again.
  loadBigGroup(ids, [&onlineId](const QString& id) { return id == onlineId; });
  QHash<QString, int> asked;
  auto answer = peopleApi.GetLastActivityDate.answer;
  peopleApi.GetLastActivityDate.answer = [&asked, answer](const QString& id) {
    asked[id] += 1;
    return answer(id);
  };
  // Leaves out the first id, the user's own, as the presence question concerns the other 300.
  const QStringList others = ids.mid(1);
  peopleContext().refreshGroupMembersPresence = [this, others](QString) { return askEveryMember(&peopleApi, others); };
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  const QString hourAgo = en.lastActivityToday(clock->now().addSecs(-3600).toLocalTime().toString("HH:mm"));

  GroupChatDetailsSheet* sheet = openBigGroupSheet("m000", hourAgo);
  ASSERT_TRUE(sheet);
  // Only some rows exist at this point, so reaching all 300 members shows that the presence
  // question ran and not just the rows' own questions.
  ASSERT_TRUE(settleUntil([&] { return asked.size() == others.size(); }));
  GroupMembersList* list = sheet->membersList();
  ASSERT_TRUE(list);
  EXPECT_GT(list->madeRowCount(), 0);
  EXPECT_LT(list->madeRowCount(), 40);
  QStringList twice;
  // A member in view is wanted both by its row and by the presence question. A count of 2 would
  // mean that the two do not share one request.
  for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
    if (it.value() != 1) twice << it.key();
  }
  EXPECT_TRUE(twice.isEmpty()) << twice.join(", ").toStdString();

  auto* scroll = window->findChild<QAbstractScrollArea*>("GroupSheetScroll");
  ASSERT_TRUE(scroll);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  ASSERT_TRUE(settleUntil([&] { return sheet->memberSubtitle("m299") == hourAgo; }));
  // Far below 300 even after the jump to the end: the rows passed over are not made and kept.
  EXPECT_LT(list->madeRowCount(), 60);
  EXPECT_TRUE(sheet->memberSubtitle("m000").isEmpty());  // scrolled away: given up

  // m299 comes online: its row alone is made again, the header stays.
  QPointer<QWidget> title = window->findChild<QWidget*>("GroupTitle");
  ASSERT_TRUE(title);
  // rowsMade() counts every row ever made, madeRowCount() the rows that exist now. Only the first
  // can reveal a row replaced by a new one.
  const int made = list->rowsMade();
  onlineId = "m299";
  EXPECT_EQ(testing_support::runTask(controller->loadChatList()), std::nullopt);
  ASSERT_TRUE(settleUntil([&] { return sheet->memberSubtitle("m299") == en.onlineNow(); }));
  EXPECT_TRUE(title);
  // Exactly one more row was made, for m299. Rebuilding all rows in view would have raised the
  // count by many.
  EXPECT_EQ(list->rowsMade(), made + 1);
  // One member is online out of 301, which is the 300 others and the user.
  EXPECT_EQ(sheet->onlineLine(), en.groupOnlineCount(1, 301));
  window.reset();
  settle();
  lastActivityCache().clear();
}

// The names a screen reader reads for the member list's children, in order.
QStringList accessibleRowNames(QWidget* list) {
  // A child that is missing or is not a list item becomes "?" and is not skipped, so a position in
  // the result is also the child's index. Without an accessible interface the result is empty.
  QStringList names;
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
  if (!face) return names;
  for (int i = 0; i < face->childCount(); ++i) {
    QAccessibleInterface* row = face->child(i);
    names << (row && row->role() == QAccessible::ListItem ? row->text(QAccessible::Name) : QStringLiteral("?"));
  }
  return names;
}

// The painted member rows are offered to a screen reader: one list item per
// row in view, read as the name and the second line, following a scroll and
// a member's change; pressing one opens it like a click.
TEST_F(PeopleScreens, TheGroupSheetsPaintedMemberRowsAreReadOutByName) {
  // m001 is the one member with a saved contact, so its row reads "Ann". The others are read by
  // their ids.
  startWith({contact("m001", "Ann")});
  lastActivityCache().clear();
  QStringList ids{"me"};
  for (int i = 0; i < 100; ++i) ids << QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0'));
  // The set is read again at each load, so inserting an id brings that member online with the next
  // one.
  QSet<QString> online{"m001"};
  loadBigGroup(ids, [&online](const QString& id) { return online.contains(id); });
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  const QString hourAgo = en.lastActivityToday(clock->now().addSecs(-3600).toLocalTime().toString("HH:mm"));

  GroupChatDetailsSheet* sheet = openBigGroupSheet("m000", hourAgo);
  ASSERT_TRUE(sheet);
  GroupMembersList* list = sheet->membersList();
  ASSERT_TRUE(list);
  const QString annOnline = QStringLiteral("Ann, ") + en.onlineNow();
  // The names are queried anew on each try, because the rows and their texts arrive after the
  // sheet itself.
  ASSERT_TRUE(settleUntil([&] { return accessibleRowNames(list).contains(annOnline); }));
  QStringList names = accessibleRowNames(list);
  EXPECT_GT(names.size(), 1);
  EXPECT_LT(names.size(), 40);  // the rows in view, not the hundred
  EXPECT_TRUE(names.contains(QStringLiteral("m000, ") + hourAgo)) << names.join(" | ").toStdString();
  EXPECT_FALSE(names.contains(QStringLiteral("m099, ") + hourAgo));

  auto* scroll = window->findChild<QAbstractScrollArea*>("GroupSheetScroll");
  ASSERT_TRUE(scroll);
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  const QString lastRow = QStringLiteral("m099, ") + hourAgo;
  ASSERT_TRUE(settleUntil([&] { return accessibleRowNames(list).contains(lastRow); }));
  names = accessibleRowNames(list);
  // Ann's row has left the view at the top, so it may no longer be offered to the reader.
  EXPECT_FALSE(names.contains(annOnline)) << names.join(" | ").toStdString();

  online.insert("m099");
  EXPECT_EQ(testing_support::runTask(controller->loadChatList()), std::nullopt);
  const QString lastOnline = QStringLiteral("m099, ") + en.onlineNow();
  ASSERT_TRUE(settleUntil([&] { return accessibleRowNames(list).contains(lastOnline); }));

  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
  ASSERT_TRUE(face);
  // The position among the names serves as the child's index. The wait above has made sure that
  // the name is present, so it is not -1.
  QAccessibleInterface* row = face->child(int(accessibleRowNames(list).indexOf(lastOnline)));
  ASSERT_TRUE(row && row->actionInterface());
  // Looks the same row up the other way round: the index found for the child must match the one it
  // was fetched by.
  EXPECT_EQ(face->indexOfChild(row), accessibleRowNames(list).indexOf(lastOnline));
  // An accessible rectangle is in screen coordinates, so its center is mapped into the list before
  // the comparison. It must lie in the list after the scroll too.
  EXPECT_TRUE(list->rect().contains(list->mapFromGlobal(row->rect().center())));
  QSignalSpy tapped(list, &GroupMembersList::memberTapped);
  row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // The press goes through the accessible action and not through a mouse event, and must send the
  // same signal, once and with the member's id.
  ASSERT_EQ(tapped.size(), 1);
  EXPECT_EQ(tapped.at(0).at(0).toString(), QStringLiteral("m099"));
  window.reset();
  settle();
  lastActivityCache().clear();
}

TEST_F(PeopleScreens, TheUserSheetPassesTheServersOnlineFlagOnOnlyWhenItAnswered) {
  startWith({contact("bob", "Bob"), contact("carl", "Carl")});
  lastActivityCache().clear();
  // Records each flag that the sheet passes on, with the user it belongs to.
  QList<QPair<QString, bool>> told;
  peopleContext().updatePeerOnlineInChats = [&told](QString userId, bool online) {
    told << qMakePair(userId, online);
    return nothingToAsk();
  };
  auto answer = peopleApi.GetLastActivityDate.answer;
  peopleApi.GetLastActivityDate.answer = [answer](const QString& id) {
    vcapp::GetLastActivityDateResponse r = answer(id);
    r.isOnline = id == "bob";
    // The exception replaces the whole answer, so no flag reaches the sheet. Taking the failure
    // for "offline" would add carl with false to the list.
    if (id == "carl") throw std::runtime_error("No connection");
    return r;
  };
  kit::Navigator* nav = openWindow();
  fireAndForget(showContactDetailsSheet(nav, "bob"), QStringLiteral("test"));
  ASSERT_TRUE(settleUntil([&] { return !told.isEmpty(); }));
  EXPECT_EQ(told, (QList<QPair<QString, bool>>{{"bob", true}}));
  // The first sheet is closed before the next opens, so the search for a sheet below finds carl's.
  nav->pop();
  pump();
  // A question that failed tells nothing.
  fireAndForget(showContactDetailsSheet(nav, "carl"), QStringLiteral("test"));
  ASSERT_TRUE(settleUntil([&] { return window->findChild<ContactDetailsSheet*>() != nullptr; }));
  // There is no event to wait for when nothing should happen, so the question gets a fixed time to
  // fail. The count then still holds bob's entry alone.
  pump(300);
  EXPECT_EQ(told.size(), 1);
  window.reset();
  settle();
  lastActivityCache().clear();
}

TEST_F(PeopleScreens, TheUserSheetsCallChipsFollowACallStartingAndEndingWhileItIsOpen) {
  startWith({contact("bob", "Bob Brewer")});
  kit::Navigator* nav = openWindow();
  fireAndForget(showContactDetailsSheet(nav, "bob"), QStringLiteral("test"));
  ContactDetailsSheet* sheet = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (sheet = window->findChild<ContactDetailsSheet*>()) != nullptr; }));
  // The chip of the body on display (a replaced body goes at the next deferred delete).
  auto chipEnabled = [&](const QString& name) {
    // Deletes a replaced body at once. Otherwise findChild() could return the chip of the old
    // body, which has the same name but an outdated state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* chip = sheet->findChild<QWidget*>(QStringLiteral("Chip_") + name);
    // A missing chip counts as disabled, so the checks for true also show that the chip exists.
    return chip && chip->isEnabled();
  };
  ASSERT_TRUE(chipEnabled("audio"));
  calls.allowed.set(false);  // a call started
  // Nothing is pumped between the change and the check, so the sheet has to react within set()
  // itself. The chat chip does not depend on calls and stays enabled.
  EXPECT_FALSE(chipEnabled("audio"));
  EXPECT_FALSE(chipEnabled("video"));
  EXPECT_TRUE(chipEnabled("chat"));
  calls.allowed.set(true);  // and ended
  EXPECT_TRUE(chipEnabled("audio"));
  EXPECT_TRUE(chipEnabled("video"));
  // Counted while the sheet is open. After it has gone there must be exactly one listener fewer,
  // since one left behind would be called for a deleted sheet.
  const int listeners = calls.allowed.listenerCount();
  nav->pop();
  window.reset();
  settle();
  EXPECT_EQ(calls.allowed.listenerCount(), listeners - 1);
}

TEST_F(PeopleScreens, GroupMemberPickingKeysAndExclusions) {
  startWith({contact("a", "Anna"), contact("b", "Bob"), contact("c", "Carl"), contact("d", "Dora")});
  kit::Navigator* nav = openWindow();
  CreateGroupChatScreen::Options options;
  options.pickOnly = true;
  options.excludedUserIds = {"d"};
  CreateGroupChatScreen* screen = nullptr;
  kit::Route* route = nav->push(new kit::PageRoute([&](QWidget* parent) {
    return screen = new CreateGroupChatScreen(options, peopleContext(), parent);
  }));
  pump();
  // Collects the ids of the contacts still on offer, read anew at each call, as picks and queries
  // change them.
  auto ids = [&] {
    QStringList out;
    for (const PelorinContact& c : screen->offered()) out << c.id;
    return out;
  };
  // Dora is excluded by her id, so three of the four contacts are offered.
  EXPECT_EQ(ids(), QStringList({"a", "b", "c"}));
  // The second argument tells whether the text field is empty. Up goes to the last of the three
  // rows, index 2.
  screen->handleKey(Qt::Key_Up, true);
  EXPECT_EQ(screen->highlight(), 2);
  // Picks Carl, the highlighted row, and a picked contact leaves the list.
  screen->handleKey(Qt::Key_Return, true);
  EXPECT_EQ(ids(), QStringList({"a", "b"}));
  screen->setQuery("b");
  EXPECT_EQ(screen->highlight(), 0);
  // Bob is the only match and is highlighted, so Enter picks him too. The field holds text this
  // time, hence false.
  screen->handleKey(Qt::Key_Return, false);
  EXPECT_EQ(screen->picked().size(), 2);
  screen->setQuery("zzz");
  EXPECT_EQ(screen->bodyText(), "Nothing found");
  screen->setQuery("");
  // Backspace on an empty field removes the last pick; the contact comes back in its place.
  screen->handleKey(Qt::Key_Backspace, true);
  EXPECT_EQ(ids(), QStringList({"a", "b"}));
  screen->addContact("a");
  // With pickOnly set, continuing closes the page with the picked contacts as its result.
  testing_support::runTask(screen->onContinue());
  ASSERT_TRUE(route->isCompleted());
  const QList<PelorinContact> picked = route->result().value<QList<PelorinContact>>();
  ASSERT_EQ(picked.size(), 2);
  // The result keeps the order of picking, Carl before Anna, and not the order by name.
  EXPECT_EQ(picked[0].id, "c");
  EXPECT_EQ(picked[1].id, "a");
}

}  // namespace
}  // namespace app::people::test
