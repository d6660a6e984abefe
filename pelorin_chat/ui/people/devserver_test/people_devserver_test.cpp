// The people screens against the devserver with the real controller and
// SOAP client: alice adds Dana (no contact of hers) from Dana's user sheet,
// blocks her (the blocked users screen lists her), unblocks her from the
// sheet and reports her through the report screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/form_fields.h"
#include "app_ui_kit/navigator.h"
#include "legacy/soap/error_api.h"
#include "people_window.h"
#include "ui/chat_detail_screen/devserver_test/alice_on_devserver.h"
#include "ui/people/blocked_users_screen.h"
#include "ui/people/blocked_users_state.h"
#include "ui/people/call_history.h"
#include "ui/people/contact_details_sheet.h"
#include "ui/people/group_screens.h"
#include "ui/people/history_list_view.h"
#include "ui/people/people_context.h"
#include "ui/people/people_list_view.h"
#include "ui/people/report_sheet.h"
#include "ui/people/top_contacts_row.h"
#include "ui/people/user_actions.h"
#include "ui/shell/shell_slots.h"

namespace app::people::test {
namespace {

using devrt::spinFor;
using devrt::spinUntil;

void launch(QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("test")); }

class PeopleDevserver : public app::test::AliceOnDevserver {
 protected:
  void SetUp() override {
    AliceOnDevserver::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(alice.start(api, *clock, server));
    blocked = std::make_unique<BlockedUsersNotifier>(
        BlockedUsersNotifier::Deps{&api, &alice.controller->signedInFlag(), [](int code) { return getApiErrorMessageByCode(code); }});
    PeopleContext& c = peopleContext();
    c.controller = alice.controller.get();
    c.api = &api;
    c.blocked = blocked.get();
    c.calls = &calls;
    c.clock = clock.get();
    userActionHooks().openBlockedUsers = [](QWidget* context) { openBlockedUsersScreen(context); };
    navigator = showPeopleWindow(window, QSize(900, 800));
  }
  void TearDown() override {
    window.reset();
    spinFor(200);
    peopleContext() = PeopleContext{};
    blocked.reset();
    AliceOnDevserver::TearDown();
  }
  template <typename T>
  T* onTop() {
    QWidget* view = navigator->current() ? navigator->current()->view() : nullptr;
    if (!view) return nullptr;
    if (auto* t = qobject_cast<T*>(view)) return t;
    return view->findChild<T*>();
  }
  ContactDetailsSheet* openSheet(const QString& id) {
    launch(showContactDetailsSheet(navigator, id));
    ContactDetailsSheet* sheet = nullptr;
    EXPECT_TRUE(spinUntil([&] {
      sheet = onTop<ContactDetailsSheet>();
      return sheet && sheet->layout() != ContactDetailsSheet::Layout::loading;
    }));
    return sheet;
  }

  // The calls tab over alice's history, once its list shows.
  CallHistoryPage* openHistoryPage() {
    CallHistoryPage* page = nullptr;
    navigator->push(new kit::PageRoute([&](QWidget* parent) {
      return page = new CallHistoryPage(alice.controller->history(), peopleContext(), parent);
    }));
    EXPECT_TRUE(spinUntil([&] { return page && page->bodyState() == "list"; }, 15000));
    return page;
  }
  // The first loaded entry of the kind that passes the test.
  std::optional<HistoryItem> firstHistoryItem(HistoryItemKind kind, const std::function<bool(const HistoryItem&)>& test) {
    const HistoryListState state = alice.controller->history().notifier()->state().map(
        [](const HistoryAndContactsData& d) { return d.items; });
    if (!state.dataOrNull()) return std::nullopt;
    for (const HistoryItem& i : *state.dataOrNull()) {
      if (i.kind == kind && test(i)) return i;
    }
    return std::nullopt;
  }

  RecordingCalls calls;
  std::unique_ptr<BlockedUsersNotifier> blocked;
};

bool hasContact(const AppController& app, const QString& id) {
  for (const PelorinContact& c : app.data().pelorinContacts) {
    if (c.id == id) return true;
  }
  return false;
}

TEST_F(PeopleDevserver, AddDanaThenBlockUnblockAndReportHer) {
  ASSERT_FALSE(hasContact(*alice.controller, "dana"));
  ContactDetailsSheet* sheet = openSheet("dana");
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->layout(), ContactDetailsSheet::Layout::remote);
  EXPECT_EQ(sheet->shownName(), "Dana Dunn");
  EXPECT_TRUE(sheet->actionNames().contains("add"));

  // Add to contacts: the name sheet proposes her name; submitting adds her.
  launch(sheet->addRemoteUserToContacts());
  kit::AppFormField* field = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (field = onTop<kit::AppFormField>()) != nullptr; }));
  EXPECT_EQ(field->lineEdit()->text(), "Dana Dunn");
  field->lineEdit()->setText("Dana from the lighthouse");
  emit field->lineEdit()->returnPressed();
  ASSERT_TRUE(spinUntil([&] { return hasContact(*alice.controller, "dana"); }, 15000));
  EXPECT_EQ(callsOf("AddContact"), 1);
  // The sheet closed and opened again in the contact layout. The closing one
  // shows her as a contact too until it goes: the new sheet is waited for, or
  // it would open later over what the test opens next.
  const QPointer<ContactDetailsSheet> added(sheet);
  ASSERT_TRUE(spinUntil([&] {
    sheet = onTop<ContactDetailsSheet>();
    return !added && sheet && sheet->layout() == ContactDetailsSheet::Layout::contact;
  }));
  EXPECT_EQ(sheet->shownName(), "Dana from the lighthouse");
  ASSERT_TRUE(spinUntil([&] { return blocked->state().phase == BlockedUsersState::Phase::loaded; }));
  EXPECT_EQ(sheet->menuItems(), QStringList({"rename", "block", "report", "delete"}));

  // Block: yes in the confirmation; the blocked users screen lists her.
  launch(sheet->runMenuItem("block"));
  ASSERT_TRUE(spinUntil([&] { return navigator->current() && !onTop<ContactDetailsSheet>(); }));
  navigator->pop(true);
  ASSERT_TRUE(spinUntil([&] { return blocked->state().isBlocked("dana") == true; }, 15000));
  EXPECT_EQ(callsOf("BlockUser"), 1);
  BlockedUsersScreen* screen = nullptr;
  // Alone it lists her in about 1.5 s (sanitized, eight at once too); in the sanitizer tree's full run it
  // took more than 10 s twice.
  ASSERT_TRUE(spinUntil([&] { return (screen = onTop<BlockedUsersScreen>()) && screen->bodyState() == "list"; }, 30000));
  EXPECT_EQ(screen->list()->personIds(), QStringList{"dana"});

  // Unblock from her sheet, opened from the row.
  launch(screen->openRow(0));
  ASSERT_TRUE(spinUntil([&] { return (sheet = onTop<ContactDetailsSheet>()) && sheet->actionNames().contains("unblock"); }));
  launch(sheet->runMenuItem("unblock"));
  ASSERT_TRUE(spinUntil([&] { return blocked->state().isBlocked("dana") == false; }, 15000));
  EXPECT_EQ(callsOf("UnblockUser"), 1);
  ASSERT_TRUE(spinUntil([&] { return screen->bodyState() == "empty"; }));
  EXPECT_EQ(screen->messageText(), "No blocked users");

  // Report: the report screen's two fields, then OK.
  sheet = openSheet("dana");
  ASSERT_TRUE(sheet);
  launch(sheet->runMenuItem("report"));
  ReportScreen* report = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (report = onTop<ReportScreen>()) != nullptr; }));
  EXPECT_FALSE(report->okButton()->isEnabled());
  report->emailEdit()->setText("alice@example.org");
  report->reasonEdit()->setPlainText("Sends spam links");
  EXPECT_TRUE(report->okButton()->isEnabled());
  EXPECT_TRUE(report->submit());
  ASSERT_TRUE(spinUntil([&] { return callsOf("ReportUser") == 1; }, 15000));
  const auto reportCalls = server.control(QStringLiteral("calls"));
  bool sentText = false;
  for (const auto& call : reportCalls) {
    if (call["operation"].get<std::string>() == "ReportUser") {
      sentText = call.dump().find("Sends spam links") != std::string::npos;
    }
  }
  EXPECT_TRUE(sentText);
  // The sheet stays open after a report.
  spinFor(300);
  EXPECT_TRUE(onTop<ContactDetailsSheet>());
}

TEST_F(PeopleDevserver, CreateAGroupWithMembersThenRenameIt) {
  ASSERT_EQ(devtest::await(alice.controller->loadPelorinContacts()), std::nullopt);
  const QList<PelorinContact> contacts = alice.controller->data().pelorinContacts;
  ASSERT_GE(contacts.size(), 1);
  QStringList opened;
  peopleContext().openChatDetail = [&opened](QWidget*, QString chatId) { opened << chatId; };
  CreateGroupChatScreen* screen = nullptr;
  navigator->push(new kit::PageRoute([&](QWidget* parent) {
    return screen = new CreateGroupChatScreen(CreateGroupChatScreen::Options{}, peopleContext(), parent);
  }));
  ASSERT_TRUE(spinUntil([&] { return screen && screen->isVisible(); }));
  // One picked contact is enough for a group.
  screen->addContact(contacts[0].id);
  ASSERT_EQ(screen->picked().size(), 1);
  launch(screen->onContinue());
  kit::AppFormField* field = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (field = onTop<kit::AppFormField>()) != nullptr; }));
  field->lineEdit()->setText("  Harbour walk  ");
  emit field->lineEdit()->returnPressed();
  ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }, 15000));
  EXPECT_EQ(callsOf("CreateGroupChatWithMembers"), 1);
  const QString chatId = opened.first();
  std::optional<Chat> chat = alice.controller->findChatByIdLocal(chatId);
  ASSERT_TRUE(chat);
  EXPECT_EQ((*chat)->title, "Harbour walk");
  EXPECT_TRUE((*chat)->participantIds.contains(contacts[0].id));
  EXPECT_TRUE((*chat)->participantIds.contains("alice"));

  // The details sheet: alice owns it; rename through the name sheet.
  launch(showGroupChatDetailsSheet(navigator, chatId));
  GroupChatDetailsSheet* sheet = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (sheet = onTop<GroupChatDetailsSheet>()) && sheet->state() == "group"; }));
  EXPECT_TRUE(sheet->ownerView());
  EXPECT_EQ(sheet->title(), "Harbour walk");
  EXPECT_EQ(sheet->memberIds().size(), 2);
  launch(sheet->editGroupName());
  ASSERT_TRUE(spinUntil([&] { return (field = onTop<kit::AppFormField>()) != nullptr; }));
  EXPECT_EQ(field->lineEdit()->text(), "Harbour walk");
  field->lineEdit()->setText("Harbour walk, Sunday");
  emit field->lineEdit()->returnPressed();
  ASSERT_TRUE(spinUntil([&] { return sheet->title() == "Harbour walk, Sunday"; }, 15000));
  EXPECT_EQ(callsOf("RenameGroupChat"), 1);
}

TEST_F(PeopleDevserver, ACallShowsInTheHistoryAndItsDeletionRemovesIt) {
  // alice calls bob: the devserver keeps the call in both histories.
  const vcapp::CreateRoomAndInviteOneResponse room = devtest::await(api.createRoomAndInviteOne("bob", std::nullopt));
  ASSERT_EQ(room.result, 0);
  CallHistoryPage* page = nullptr;
  navigator->push(new kit::PageRoute([&](QWidget* parent) {
    return page = new CallHistoryPage(alice.controller->history(), peopleContext(), parent);
  }));
  ASSERT_TRUE(spinUntil([&] { return page && page->bodyState() == "list"; }, 15000));
  const QStringList before = page->shownIds();
  ASSERT_FALSE(before.isEmpty());
  EXPECT_EQ(page->headers().first(), "Today");
  const HistoryListState state = alice.controller->history().notifier()->state().map(
      [](const HistoryAndContactsData& d) { return d.items; });
  ASSERT_TRUE(state.dataOrNull());
  const HistoryItem newest = state.dataOrNull()->first();
  ASSERT_TRUE(newest.callRoomId.has_value());
  launch(page->deleteHistoryRecord(newest));
  ASSERT_TRUE(spinUntil([&] { return callsOf("DeleteCall") == 1 && !page->shownIds().contains(newest.id); }, 15000));
  EXPECT_EQ(page->shownIds().size(), before.size() - 1);
}

// The mouse on the history list: a press, moves and a release in its viewport.
void dragIn(QWidget* viewport, QPoint from, QPoint by) {
  auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, from + by * step / 4, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

TEST_F(PeopleDevserver, AnExpandedCallIsDeletedByItsChipAndAnInAppInvitationIsSharedBySwipe) {
  ASSERT_EQ(devtest::await(api.createRoomAndInviteOne("bob", std::nullopt)).result, 0);
  const vcapp::CreateRoomResponse room = devtest::await(api.createRoom());
  ASSERT_EQ(devtest::await(api.getLinkToRoomWithInvite(room.roomId, "application", "", "Erin")).result, 0);
  QStringList shared;
  kit::feedbackHooks().share = [&shared](const QString& text, const QRectF&) { shared << text; };
  CallHistoryPage* page = openHistoryPage();
  ASSERT_TRUE(page);
  HistoryListView* list = page->list();
  const std::optional<HistoryItem> call = firstHistoryItem(HistoryItemKind::call, [](const HistoryItem& i) { return bool(i.callRoomId); });
  const std::optional<HistoryItem> inApp = firstHistoryItem(HistoryItemKind::invite, historyInAppInvite);
  ASSERT_TRUE(call && inApp);
  // A click expands the call; its delete chip asks the server.
  const QPoint callCentre = list->tileRect(call->id)->center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, callCentre);
  ASSERT_EQ(list->expandedId(), std::optional<QString>(call->id));
  const std::optional<QRect> remove = list->chipRect(call->id, HistoryChip::remove);
  ASSERT_TRUE(remove);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, remove->center());
  ASSERT_TRUE(spinUntil([&] { return callsOf("DeleteCall") == 1 && !page->shownIds().contains(call->id); }, 15000));
  // A swipe from the end resends the in-app invitation: its text for Erin goes to the share sheet.
  const int links = callsOf("GetLinkToRoomWithInvite");
  ASSERT_TRUE(list->tileRect(inApp->id));
  dragIn(list->viewport(), list->tileRect(inApp->id)->center(), QPoint(-list->viewport()->width() / 2, 0));
  ASSERT_TRUE(spinUntil([&] { return !shared.isEmpty(); }, 15000));
  EXPECT_EQ(callsOf("GetLinkToRoomWithInvite"), links + 1);
  EXPECT_TRUE(shared.first().startsWith("Hi Erin, join me on Pelorin")) << shared.first().toStdString();
  kit::feedbackHooks().share = nullptr;
}

TEST_F(PeopleDevserver, AnInvitationIsSentAgainByMailWithTheServersTextsAndItsRoomJoined) {
  // alice invited dana by e-mail to a room: the devserver keeps the invitation in her history.
  const vcapp::CreateRoomResponse room = devtest::await(api.createRoom());
  ASSERT_EQ(room.result, 0);
  ASSERT_EQ(devtest::await(api.getLinkToRoomWithInvite(room.roomId, "email", "dana@example.org", "Dana")).result, 0);
  QStringList opened;
  peopleContext().openExternalUri = [&opened](const QString& uri) {
    opened << uri;
    return true;
  };
  CallHistoryPage* page = openHistoryPage();
  ASSERT_TRUE(page);
  const std::optional<HistoryItem> invite = firstHistoryItem(
      HistoryItemKind::invite, [](const HistoryItem& i) { return i.inviteAddress == QStringLiteral("dana@example.org"); });
  ASSERT_TRUE(invite);
  EXPECT_EQ(invite->inviteChannel, std::optional<InviteChannel>(InviteChannel::email));
  const int rooms = callsOf("CreateRoom");
  const int links = callsOf("GetLinkToRoomWithInvite");
  launch(page->resendInvite(*invite));
  ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }, 15000));
  EXPECT_EQ(callsOf("CreateRoom"), rooms + 1);
  EXPECT_EQ(callsOf("GetLinkToRoomWithInvite"), links + 1);
  // The server's subject and body (which carries the link) go into the mail.
  const QString uri = opened.first();
  EXPECT_TRUE(uri.startsWith("mailto:dana%40example.org?subject=")) << uri.toStdString();
  EXPECT_TRUE(uri.contains("invites%20you%20to%20Pelorin")) << uri.toStdString();
  EXPECT_TRUE(uri.contains("body=Hi%20Dana")) << uri.toStdString();
  // A mail program that cannot be opened: no history refresh, the failure text.
  peopleContext().openExternalUri = [](const QString&) { return false; };
  launch(page->resendInvite(*invite));
  ASSERT_TRUE(spinUntil([&] { return callsOf("CreateRoom") == rooms + 2; }, 15000));
  spinFor(300);
  EXPECT_EQ(opened.size(), 1);
  // Joining an invitation's room hands its number to the calls; a room id that is no number does nothing.
  HistoryItem numbered = *invite;
  numbered.inviteRoomId = QStringLiteral(" 4711 ");
  launch(page->joinInviteRoom(numbered));
  spinFor(100);
  EXPECT_EQ(calls.log, QStringList{"answer room=4711 join=1"});
  HistoryItem notANumber = *invite;
  notANumber.inviteRoomId = QStringLiteral("room-x");
  launch(page->joinInviteRoom(notANumber));
  spinFor(100);
  EXPECT_EQ(calls.log.size(), 1);
}

TEST_F(PeopleDevserver, ACallAgainToAUserOutsideTheContactsResolvesThemThroughTheServer) {
  // alice called dana, who is not among her contacts: the entry names dana's id only.
  ASSERT_EQ(devtest::await(api.createRoomAndInviteOne("dana", std::nullopt)).result, 0);
  CallHistoryPage* page = openHistoryPage();
  ASSERT_TRUE(page);
  const std::optional<HistoryItem> call =
      firstHistoryItem(HistoryItemKind::call, [](const HistoryItem& i) { return i.contactId == QStringLiteral("dana"); });
  ASSERT_TRUE(call);
  for (const PelorinContact& c : alice.controller->data().pelorinContacts) ASSERT_NE(c.id, "dana");
  const int gets = callsOf("GetContact");
  const int finds = callsOf("FindUser");
  launch(page->callAgain(*call));
  ASSERT_TRUE(spinUntil([&] {
    return std::any_of(calls.log.begin(), calls.log.end(), [](const QString& l) { return l.startsWith("call "); });
  }, 15000));
  EXPECT_EQ(callsOf("GetContact"), gets + 1);
  EXPECT_EQ(callsOf("FindUser"), finds + 1);
  EXPECT_TRUE(calls.log.last().startsWith("call Dana Dunn members=dana audioOnly=")) << calls.log.last().toStdString();

  // Above the history, her contacts in the panel's order; all fit in 900 px, so the button adds a contact.
  TopContactsRow* top = page->topContacts();
  QStringList panel;
  for (const PelorinContact& c : alice.controller->contactsForPanel()) panel << c.id;
  ASSERT_FALSE(panel.isEmpty());
  EXPECT_EQ(top->shownIds(), panel);
  EXPECT_FALSE(top->moreShown());
  EXPECT_TRUE(top->isVisible());
  // A tap on the first avatar opens that contact's sheet.
  QWidget* first = top->findChildren<QAbstractButton*>().value(0);
  ASSERT_TRUE(first);
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, 20));
  ContactDetailsSheet* sheet = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (sheet = onTop<ContactDetailsSheet>()) != nullptr; }));
  EXPECT_EQ(sheet->userId(), panel.first());
}

TEST_F(PeopleDevserver, ScrollingNearTheEndOfTheHistoryLoadsTheNextPage) {
  // More calls than one page of the server's history holds.
  for (int i = 0; i < 26; ++i) ASSERT_EQ(devtest::await(api.createRoomAndInviteOne("bob", std::nullopt)).result, 0);
  CallHistoryPage* page = openHistoryPage();
  ASSERT_TRUE(page);
  const qsizetype firstPage = page->shownIds().size();
  ASSERT_GE(firstPage, 20);
  EXPECT_EQ(callsOf("GetHistoryNextPage"), 0);
  auto* list = page->list();
  ASSERT_TRUE(list);
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  ASSERT_TRUE(spinUntil([&] { return callsOf("GetHistoryNextPage") >= 1 && page->shownIds().size() > firstPage; }, 15000));
  EXPECT_EQ(page->shownIds().size(), 26);
}

}  // namespace
}  // namespace app::people::test
