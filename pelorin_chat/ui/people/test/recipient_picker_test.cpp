// The pickers offscreen over the controller: the recipient picker's one and
// several recipients modes (pills, confirm label, Backspace, the saved mode),
// a contact's chat opened through GetOrAddChat and its failure, the share
// target picker's hand-over to the chat and its replacement by a second
// share, the contact-card picker, and screenshots light and dark.
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "app_controller_fixture.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/menus.h"
#include "data/emoji/emoji_preferences.h"
#include "people_screens_fixture.h"
#include "testing/in_memory_preference_store.h"
#include "ui/home/appbar_search_field.h"
#include "ui/people/people_list_view.h"
#include "ui/people/pick_contact_screen.h"
#include "ui/people/recipient_picker.h"
#include "ui/people/share_target_picker.h"

namespace app::people::test {
namespace {

using app::test::chatInfo;
using testing_support::runTask;

// What the confirm callback received, one entry per confirm, so a test can check both how often it
// ran and the order of the ids.
struct Confirmed {
  QList<QStringList> calls;
};

// recordAndClose is a free function and holds no fixture state, so it reaches the running test's
// record through this pointer. The Pickers constructor sets it and the destructor clears it, which
// keeps one test from writing into another's record.
Confirmed* confirmedSink = nullptr;

// Records first, then closes the picker with the same ids, so a test can compare the callback's
// argument with the route's result. The ids come by value, so the coroutine owns its copy.
QCoro::Task<> recordAndClose(RecipientPickerScreen* screen, QStringList ids) {
  if (confirmedSink) confirmedSink->calls << ids;
  screen->closeWith(QVariant(ids));
  co_return;
}

// The unreachable co_return makes this a coroutine. Without it the exception would leave at the
// call itself; with it the exception is kept in the task and rises where the task is awaited,
// which is the path a failing confirm has to take.
QCoro::Task<> failToConfirm(RecipientPickerScreen*, QStringList) {
  throw std::runtime_error("the caller failed");
  co_return;
}

// The parameter takes its type from the delegate's own field, so a change to the callback's
// signature shows up here as a compile error.
RecipientPickerDelegate delegateWith(decltype(RecipientPickerDelegate::onConfirm) onConfirm, bool allowModeSwitch) {
  RecipientPickerDelegate d;
  d.confirmLabel = &forwardConfirmLabel;
  d.onConfirm = std::move(onConfirm);
  d.allowModeSwitch = allowModeSwitch;
  return d;
}

// Members are built in the order store, access, modes and destroyed in reverse, so the mode
// service goes before the store that its access lambda returns. Keep that order when adding
// members.
class Pickers : public PeopleScreens {
 protected:
  Pickers() { confirmedSink = &confirmed; }
  ~Pickers() override { confirmedSink = nullptr; }
  // Sets up people who cover the different cases: Anna has a one-to-one chat and so shows as a
  // chat, Bob is in groups but has no such chat and stays a contact, and the entry without an id
  // must not show at all.
  void startWithChats() {
    startWith({contact("anna", "Anna"), contact("bob", "Bob"), contact("", "No id"), contact("carl", "Carl")});
    const QList<vcapp::ChatInfo> chats = {
        chatInfo("crew", ChatType::privateGroup, {"me", "anna", "bob"}, 0, std::nullopt, "Lighthouse crew"),
        chatInfo("p-anna", ChatType::p2P, {"me", "anna"}, 0, std::nullopt, "Anna"),
        chatInfo("news", ChatType::privateGroup, {"me", "bob"}, 0, std::nullopt, "News desk")};
    // The chats are captured by copy because the answer stays on the fake API after this
    // function's local list is gone.
    peopleApi.GetChatList.answer = [chats] { return vcapp::GetChatListResponse{.list = chats}; };
    EXPECT_EQ(runTask(controller->loadChatList()), std::nullopt);
    settle();
  }
  // Opens a fresh window with a picker in it. The builder captures the local delegate and pointer
  // by reference, so it has to run before this returns. The mode service is shared by all pickers
  // of a test, so a mode switched in one is seen by the next.
  RecipientPickerScreen* open(bool allowModeSwitch) {
    kit::Navigator* nav = openWindow();
    const RecipientPickerDelegate d = delegateWith(&recordAndClose, allowModeSwitch);
    RecipientPickerScreen* screen = nullptr;
    route = nav->push(new kit::PageRoute([&](QWidget* parent) {
      return screen = new RecipientPickerScreen(d, peopleContext(), modes.get(), parent);
    }));
    pump();
    return screen;
  }
  // Taps the list row that shows the title.
  void tapRow(RecipientPickerScreen* s, const QString& title) {
    const QList<PeopleRow>& rows = s->list()->rows();
    for (int i = 0; i < rows.size(); ++i) {
      // Section headers are skipped, so a person can be found even when a header carries the same
      // text.
      if (rows[i].kind != PeopleRow::Kind::person || rows[i].title != title) continue;
      s->list()->ensureRowVisible(i);
      // rowTop counts from the top of the content while the click is in viewport coordinates, so
      // the scroll offset comes off, read after the scroll above. A row at 300 with the list
      // scrolled by 120 is clicked at y 200, 20 px inside the row.
      const QPoint at(40, s->list()->rowTop(i) - s->list()->verticalScrollBar()->value() + 20);
      QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, at);
      pump();
      // Stops at the first match; the tap may have rebuilt the rows that the loop was walking.
      return;
    }
    // Reports the missing title without ending the test, as the tap is made in a helper.
    ADD_FAILURE() << "no row " << title.toStdString();
  }
  static QStringList titles(const PeopleListView* list) {
    QStringList out;
    // The # keeps a section header apart from a person with the same title.
    for (const PeopleRow& r : list->rows()) out << (r.kind == PeopleRow::Kind::header ? "#" + r.title : r.title);
    return out;
  }
  testing_support::InMemoryPreferenceStore store;
  PreferenceStoreAccess access = [this]() -> PreferenceStore& { return store; };
  std::unique_ptr<PickerModeService> modes = std::make_unique<PickerModeService>(access);
  Confirmed confirmed;
  kit::Route* route = nullptr;
};

TEST_F(Pickers, SeveralRecipientsPillsLabelBackspaceAndConfirmInPickingOrder) {
  startWithChats();
  // Written straight to the store before the picker exists, so that the picker has to load it.
  runTask(store.setBool("picker.recipientAllowMultiple.v1", true));
  RecipientPickerScreen* s = open(true);
  ASSERT_TRUE(s->allowMultiple());  // the saved mode, read after the start
  // Anna is missing under Contacts because her one-to-one chat is already listed under Chats.
  EXPECT_EQ(titles(s->list()), (QStringList{"#Chats", "Lighthouse crew", "Anna", "News desk", "#Contacts", "Bob", "Carl"}));
  EXPECT_EQ(s->confirmPill(), nullptr);
  tapRow(s, "News desk");
  s->searchField()->setText("crew");
  pump();
  EXPECT_EQ(titles(s->list()), (QStringList{"#Chats", "Lighthouse crew"}));
  tapRow(s, "Lighthouse crew");
  // The picks keep the order of the taps: News desk is the last chat in the list but was picked
  // first.
  EXPECT_EQ(s->picked(), (QStringList{"news", "crew"}));
  EXPECT_TRUE(s->searchField()->text().isEmpty());  // a pick clears the search
  EXPECT_TRUE(s->searchField()->hasFocus());
  // Both picked chats have left the list, and Contacts is back because the search was cleared.
  EXPECT_EQ(titles(s->list()), (QStringList{"#Chats", "Anna", "#Contacts", "Bob", "Carl"}));
  ASSERT_NE(s->confirmPill(), nullptr);
  // The label carries a count from two picks on; with one it is plain "Forward", as checked after
  // the Backspace.
  EXPECT_EQ(static_cast<QAbstractButton*>(s->confirmPill())->text(), "Forward (2)");
  shot("recipient_picker_several_light");
  // Backspace in the empty field unpicks the last pick; the chat returns to its section.
  QTest::keyClick(s->searchField(), Qt::Key_Backspace);
  pump();
  EXPECT_EQ(s->picked(), (QStringList{"news"}));
  EXPECT_EQ(static_cast<QAbstractButton*>(s->confirmPill())->text(), "Forward");
  EXPECT_TRUE(titles(s->list()).contains("Lighthouse crew"));
  // A pill's tap unpicks its chat.
  tapRow(s, "Anna");
  auto pills = s->findChildren<kit::SelectedPill*>("RecipientPill");
  // findChildren also returns hidden widgets, and the pill of the chat just unpicked may still be
  // among them, so the visible ones are counted.
  pills.removeIf([](kit::SelectedPill* p) { return !p->isVisible(); });
  ASSERT_EQ(pills.size(), 2);
  // The first pill is News desk, the earlier of the two picks, so p-anna is left.
  QTest::mouseClick(pills[0], Qt::LeftButton);
  pump();
  EXPECT_EQ(s->picked(), (QStringList{"p-anna"}));
  // Picked again, News desk goes to the end: the order is now p-anna, news, the reverse of the
  // first round.
  tapRow(s, "News desk");
  QTest::mouseClick(static_cast<QAbstractButton*>(s->confirmPill()), Qt::LeftButton);
  pump();
  ASSERT_EQ(confirmed.calls.size(), 1);
  EXPECT_EQ(confirmed.calls[0], (QStringList{"p-anna", "news"}));
  EXPECT_EQ(route->result().toStringList(), (QStringList{"p-anna", "news"}));
  EXPECT_FALSE(kit::LoadingOverlay::isShown());
}

TEST_F(Pickers, OneRecipientConfirmsAtOnceAndTheModeMenuSwitchesAndSaves) {
  startWithChats();
  {
    RecipientPickerScreen* s = open(false);  // no mode switch: always one, no menu
    EXPECT_EQ(s->modeButton(), nullptr);
    // In this mode one tap is the whole choice: it confirms with a single id, and no confirm pill
    // is needed.
    tapRow(s, "Anna");
    ASSERT_EQ(confirmed.calls.size(), 1);
    EXPECT_EQ(confirmed.calls[0], (QStringList{"p-anna"}));
    EXPECT_EQ(s->confirmPill(), nullptr);
  }
  RecipientPickerScreen* s = open(true);
  // Nothing has been saved yet, so a picker that may switch starts with one recipient.
  EXPECT_FALSE(s->allowMultiple());
  // To several, pick two, then back to one: the picks go, the choice is saved.
  QCoro::Task<> menu = s->showModeSheet();
  pump();
  auto* sheet = window->findChild<kit::AppBottomSheetMenu*>();
  ASSERT_NE(sheet, nullptr);
  // Closing the sheet with true chooses several recipients, with false one.
  kit::closeRoute(sheet, true);
  pump();
  EXPECT_TRUE(s->allowMultiple());
  EXPECT_EQ(store.getBool("picker.recipientAllowMultiple.v1"), std::optional<bool>(true));
  tapRow(s, "Anna");
  tapRow(s, "News desk");
  EXPECT_EQ(s->picked().size(), 2);
  QCoro::Task<> again = s->showModeSheet();
  pump();
  sheet = nullptr;
  // The first sheet may still be among the window's children, so the visible one is taken.
  for (auto* m : window->findChildren<kit::AppBottomSheetMenu*>()) {
    if (m->isVisible()) sheet = m;
  }
  ASSERT_NE(sheet, nullptr);
  kit::closeRoute(sheet, false);
  pump();
  EXPECT_FALSE(s->allowMultiple());
  EXPECT_TRUE(s->picked().isEmpty());
  EXPECT_EQ(store.getBool("picker.recipientAllowMultiple.v1"), std::optional<bool>(false));
  // The one call is from the first picker: neither the picks in the several mode nor the switch
  // back confirmed anything.
  EXPECT_TRUE(confirmed.calls.size() == 1);
}

TEST_F(Pickers, AContactGetsItsChatAndAFailureShowsTheErrorSheet) {
  startWithChats();
  // Fails for carl and succeeds for everybody else, so one test covers a contact that becomes a
  // pick and one that does not.
  peopleApi.GetOrAddChat.answer = [](const QString& user) {
    if (user == "carl") throw std::runtime_error("carl is unreachable");
    return vcapp::GetOrAddChatResponse{.chat = chatInfo("p-" + user, ChatType::p2P, {"me", user}, 0, std::nullopt, "Bob")};
  };
  modes->setRecipientAllowMultiple(true);  // cached for this run
  pump();
  RecipientPickerScreen* s = open(true);
  ASSERT_TRUE(s->allowMultiple());
  tapRow(s, "Bob");
  // A contact is picked once its chat has arrived, so the test waits for the pick and does not
  // expect it right after the tap.
  settleUntil([&] { return !s->picked().isEmpty(); });
  // The pick is the id of the new chat, p-bob, not the contact's id.
  EXPECT_EQ(s->picked(), (QStringList{"p-bob"}));
  // Bob is now a chat (picked), not a contact.
  EXPECT_EQ(titles(s->list()), (QStringList{"#Chats", "Lighthouse crew", "Anna", "News desk", "#Contacts", "Carl"}));
  tapRow(s, "Carl");
  settleUntil([&] { return !s->busy(); });
  pump();
  bool errorShown = false;
  // The sheet is recognised by the exception's text in one of the window's labels.
  for (auto* label : window->findChildren<kit::StyledLabel*>()) errorShown = errorShown || label->text().contains("carl is unreachable");
  EXPECT_TRUE(errorShown);
  EXPECT_FALSE(s->busy());
  // The failed contact adds nothing and leaves the earlier pick in place.
  EXPECT_EQ(s->picked(), (QStringList{"p-bob"}));
  // One call for bob and one for carl: the failure is not retried.
  EXPECT_EQ(peopleApi.GetOrAddChat.calls.size(), 2u);
}

TEST_F(Pickers, WhileBusyTapsAreIgnoredAndAFailedConfirmLeavesThePickerUsable) {
  startWithChats();
  peopleApi.GetOrAddChat.answer = [](const QString& user) {
    return vcapp::GetOrAddChatResponse{.chat = chatInfo("p-" + user, ChatType::p2P, {"me", user}, 0, std::nullopt, "Bob")};
  };
  // Keeps the request pending, so the busy state lasts until release() and can be examined.
  peopleApi.GetOrAddChat.hold();
  runTask(store.setBool("picker.recipientAllowMultiple.v1", true));
  RecipientPickerScreen* s = open(true);
  tapRow(s, "Bob");
  ASSERT_TRUE(s->busy());
  EXPECT_FALSE(s->modeButton()->isEnabled());
  tapRow(s, "News desk");  // ignored while the contact's chat opens
  EXPECT_TRUE(s->picked().isEmpty());
  peopleApi.GetOrAddChat.release();
  settleUntil([&] { return !s->busy(); });
  // News desk is still absent after the release: the tap made while busy was dropped, not queued.
  EXPECT_EQ(s->picked(), (QStringList{"p-bob"}));
  EXPECT_TRUE(s->modeButton()->isEnabled());

  // A confirm that fails: the overlay goes, the picker stays open and usable, the failure goes on.
  kit::Navigator* nav = appNavigator();
  const RecipientPickerDelegate d = delegateWith(&failToConfirm, false);
  RecipientPickerScreen* failing = nullptr;
  kit::Route* r = nav->push(new kit::PageRoute([&](QWidget* parent) {
    return failing = new RecipientPickerScreen(d, peopleContext(), modes.get(), parent);
  }));
  pump();
  bool threw = false;
  try {
    // Called directly and not through a tap, so that the exception reaches this test through the
    // awaited task.
    runTask(failing->confirmIds(QStringList{"news"}));
  } catch (const std::runtime_error&) {
    threw = true;
  }
  EXPECT_TRUE(threw);
  EXPECT_FALSE(failing->busy());
  EXPECT_FALSE(kit::LoadingOverlay::isShown());
  // The route is still active, so the failed confirm did not close the picker.
  EXPECT_TRUE(r->isActive());
}

TEST_F(Pickers, EmptyTexts) {
  startWith({});
  RecipientPickerScreen* s = open(true);
  // With no chats, no contacts and no query the text says there is nobody to choose; a query
  // without matches gets a different text below.
  EXPECT_EQ(s->emptyText(), "No other chats to forward to");
  startWithChats();
  s = open(true);
  s->searchField()->setText("zzz");
  pump();
  EXPECT_EQ(s->emptyText(), "Nothing found");
  EXPECT_FALSE(s->list()->isVisible());
}

// ---- share target ----

struct Opened {
  // The arguments of one openChatWithShare call, kept for checking after the picker has closed.
  QString chatId;
  ShareSource share;
};

TEST_F(Pickers, TheShareTargetHandsTheContentToTheFirstPickedChat) {
  startWithChats();
  QList<Opened> opened;
  // Takes the place of the real chat screen, so the test sees exactly what is handed over.
  peopleContext().openChatWithShare = [&opened](QWidget*, QString chatId, ShareSource share) {
    opened << Opened{chatId, share};
  };
  QTemporaryDir dir;
  const QString photo = dir.filePath("photo.jpg");
  QFile f(photo);
  // A real file is needed, because files that do not exist are left out of the share.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("jpg");
  f.close();
  openWindow();
  QWidget* page = appNavigator()->current()->view();

  // One existing file and one chat: that chat, the file, no recipient list.
  ShareTargetPickerScreen* share = openShareTargetPicker(page, {{photo, "image", QStringLiteral("image/jpeg"), std::nullopt}});
  pump();
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(ShareTargetPickerScreen::current(), share);
  // Called directly, so the hand-over can be tested with chosen ids and no taps.
  runTask(share->openInChat({"news"}));
  pump();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].chatId, "news");
  EXPECT_EQ(opened[0].share.files, (QList<SharedFile>{{photo, "image", QStringLiteral("image/jpeg")}}));
  // With a single chat, chatId already says everything; the list is filled when there are several
  // recipients.
  EXPECT_TRUE(opened[0].share.recipientChatIds.isEmpty());
  EXPECT_EQ(ShareTargetPickerScreen::current(), nullptr);  // closed

  // Three chats: the first picked opens with all three; the link and the text become one text.
  share = openShareTargetPicker(page, {{"https://example.org/x", "url", std::nullopt, std::nullopt},
                                       {"  see this  ", "text", std::nullopt, std::nullopt}});
  pump();
  share->picker()->applyMode(true);
  runTask(share->openInChat({"crew", "news", "p-anna"}));
  pump();
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[1].chatId, "crew");
  EXPECT_EQ(opened[1].share.recipientChatIds, (QStringList{"crew", "news", "p-anna"}));
  // The two spaces before "see this" survive and the two after it go, so the items are not each
  // trimmed on both sides before they are joined by a line break.
  EXPECT_EQ(opened[1].share.text, QStringLiteral("https://example.org/x\n  see this"));
  EXPECT_TRUE(opened[1].share.files.isEmpty());

  // Only a file that was deleted meanwhile: the picker closes, no chat opens.
  const QString gone = dir.filePath("gone.pdf");
  QFile g(gone);
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.close();
  share = openShareTargetPicker(page, {{gone, "file", std::nullopt, std::nullopt}});
  pump();
  // Removed after the picker opened, so the check for existing files has to happen at the
  // hand-over and not only when the share arrives.
  QFile::remove(gone);
  runTask(share->openInChat({"news"}));
  pump();
  // Still two: with neither file nor text left there is nothing to open a chat with.
  EXPECT_EQ(opened.size(), 2);
  EXPECT_EQ(ShareTargetPickerScreen::current(), nullptr);

  // A second share while one is open replaces the picker and its items.
  QPointer<ShareTargetPickerScreen> first = openShareTargetPicker(page, {{"one", "text", std::nullopt, std::nullopt}});
  pump();
  ShareTargetPickerScreen* second = openShareTargetPicker(page, {{"two", "text", std::nullopt, std::nullopt}});
  pump();
  EXPECT_EQ(ShareTargetPickerScreen::current(), second);
  // Deleted, without a route, or on an inactive route all count as replaced. The null test must
  // come first, as the others use the pointer.
  EXPECT_TRUE(!first || !kit::Route::of(first) || !kit::Route::of(first)->isActive());
  EXPECT_EQ(appNavigator()->current(), kit::Route::of(second));
  shot("share_target_picker_light");
  // A tap in the one-recipient mode hands the content over at once.
  second->picker()->applyMode(false);
  tapRow(second->picker(), "Anna");
  settleUntil([&] { return opened.size() == 3; });
  // The wait may end without the third call, and this guards the access to opened[2] below.
  ASSERT_EQ(opened.size(), 3);
  EXPECT_EQ(opened[2].chatId, "p-anna");
  EXPECT_EQ(opened[2].share.text, QStringLiteral("two"));
}

// ---- contact card ----

TEST_F(Pickers, TheContactCardPickerOffersContactsWithAnIdAndClosesWithTheChoice) {
  startWith({});
  kit::Navigator* nav = openWindow();
  PickPelorinContactScreen* s = nullptr;
  nav->push(new kit::PageRoute([&](QWidget* parent) { return s = new PickPelorinContactScreen(peopleContext(), parent); }));
  pump();
  EXPECT_EQ(s->emptyText(), "No contacts found");
  startWith({contact("z", "zoe"), contact("", "Adam"), contact("b", "Bea")});
  // Two levels: the outer is empty while the flow is still running, the inner when the picker
  // closed without a choice.
  std::optional<std::optional<PelorinContact>> chosen;
  // The lambda captures nothing and takes what it needs as parameters, because a coroutine keeps
  // its parameters in its own frame while captures stay in the lambda object.
  auto run = [](QWidget* ctx, std::optional<std::optional<PelorinContact>>* out) -> QCoro::Task<> {
    auto picking = showPickPelorinContactScreen(ctx);
    *out = co_await picking;
  };
  QCoro::Task<> flow = run(nav->current()->view(), &chosen);
  pump();
  s = nullptr;
  for (auto* p : window->findChildren<PickPelorinContactScreen*>()) {
    // The picker pushed at the start is still in the window, so the one on the navigator's current
    // route is chosen.
    if (kit::Route* r = kit::Route::of(p); r && r->isActive() && r == nav->current()) s = p;
  }
  ASSERT_NE(s, nullptr);
  // Adam has no id and is left out; Bea comes before zoe.
  EXPECT_EQ(s->list()->personIds(), (QStringList{"b", "z"}));
  s->searchField()->setText("q");
  pump();
  EXPECT_EQ(s->emptyText(), "Nothing found");
  // A leading space and capitals still find "zoe".
  s->searchField()->setText(" ZO");
  pump();
  ASSERT_EQ(s->list()->personIds(), (QStringList{"z"}));
  // z is the only person left and sits in row 1, so row 0 is not a person. No scroll offset is
  // taken off, as so short a list is expected at its top.
  QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, QPoint(40, s->list()->rowTop(1) + 20));
  pump();
  // Checks both levels: the flow has finished, and with a contact.
  ASSERT_TRUE(chosen && *chosen);
  EXPECT_EQ((*chosen)->id, "z");
}

TEST_F(Pickers, Screenshots) {
  startWithChats();
  runTask(store.setBool("picker.recipientAllowMultiple.v1", true));
  for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
    const QString suffix = brightness == kit::Brightness::light ? "light" : "dark";
    kit::Navigator* nav = openWindow(brightness);
    const RecipientPickerDelegate d = delegateWith(&recordAndClose, true);
    RecipientPickerScreen* s = nullptr;
    nav->push(new kit::PageRoute([&](QWidget* parent) {
      return s = new RecipientPickerScreen(d, peopleContext(), modes.get(), parent);
    }));
    pump();
    // Picks through the screen's own method, since the taps are covered by other tests.
    s->toggleChat("crew");
    s->toggleChat("p-anna");
    shot("recipient_picker_" + suffix);
    // Pushed over the recipient picker, which stays open below it in the same window.
    nav->push(new kit::PageRoute([](QWidget* parent) { return new PickPelorinContactScreen(peopleContext(), parent); }));
    shot("contact_card_picker_" + suffix);
  }
}

}  // namespace
}  // namespace app::people::test
