// The group call picker over fake ports: the remembered exclusions restored,
// kept and cleared, the own account never listed, the member count, the
// subtitle's order, the call button following the live call, FindUser naming
// only the member asked for, and a deleted group closing the sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/realtime/people_caches.h"
#include "testing/fake_clock.h"
#include "ui/video_chat/call_entry_points.h"
#include "ui/video_chat/group_call_picker_sheet.h"

namespace {

using app::GroupCallPickerSheet;

class StateSignal : public QObject {
  Q_OBJECT
 signals:
  void changed();
};

QCoro::Task<> none() { co_return; }

class GroupCallPickerTest : public ::testing::Test {
 protected:
  GroupCallPickerTest() {
    // One application serves all tests of the process and is never deleted. argc and argv are
    // static because QApplication keeps referring to them.
    if (!qApp) {
      static int argc = 1;
      static char arg0[] = "group_call_picker_test";
      static char* argv[] = {arg0, nullptr};
      new QApplication(argc, argv);
    }
    kit::setKitClock(&clock);
    kit::Motion::setReduced(true);
    // The cache is process-wide: a name left by an earlier test would change the subtitles and
    // suppress look-ups.
    app::resolvedMemberCache().clear();
    window = std::make_unique<QWidget>();
    window->resize(420, 800);
    new app::AppLocalizationsScope(window.get(), app::lookupAppLocalizations(app::AppLocale::fromName(u"en")));
    nav = new kit::Navigator(window.get());
    nav->resize(420, 800);
    // A blank page gives open() a current route whose view the sheet is shown from.
    nav->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
    window->show();
    // The spaces are part of the check: the account has to be trimmed before it matches the
    // participant "me".
    data.accountQrId = QStringLiteral(" me ");
    setGroup({"me", "u-ann", "u-bea", "u-cid", "u-dan"}, "u-ann");
    // Ann is the only contact, so the other members show their ids until a look-up or the cache
    // names them.
    data.pelorinContacts << app::PelorinContact{.id = QStringLiteral("u-ann"), .name = QStringLiteral("Ann")};
    app::GroupCallPickerPorts& p = app::GroupCallPickerPorts::installed();
    p.data = [this] { return data; };
    // The receiver is the connection's context object, so a destroyed sheet is no longer called.
    p.onStateChanged = [this](QObject* receiver, std::function<void()> changed) {
      QObject::connect(&state, &StateSignal::changed, receiver, std::move(changed));
    };
    p.excludedFor = [this](const QString& chatId) { return stored.value(chatId); };
    p.setExcluded = [this](QString chatId, QSet<QString> ids) {
      // A QSet has no fixed order; sorting makes the log line comparable.
      QStringList sorted(ids.begin(), ids.end());
      sorted.sort();
      log << "remember " + chatId + " " + sorted.join(',');
      // An empty set removes the entry, which lets a test tell "nothing excluded" by contains().
      if (ids.isEmpty()) {
        stored.remove(chatId);
      } else {
        stored.insert(chatId, ids);
      }
      return none();
    };
    p.findUser = [this](QString id) { return findUser(std::move(id)); };
    p.callsAllowed = &allowed;
    // The last three values go in with one arg() call, so a percent sign in a title is not taken
    // for a placeholder. A line reads "call audioOnly=0 Climbers [u-ann,u-dan] Ann, u-dan".
    p.showOutgoing = [this](QWidget*, bool audioOnly, QString, QString title, QStringList targets, std::optional<QString> subtitle) {
      log << QStringLiteral("call audioOnly=%1 %2 [%3] %4").arg(audioOnly).arg(title, targets.join(','), subtitle.value_or("-"));
      return none();
    };
  }
  // The window goes first, while the ports and the clock its widgets may use are still in place.
  // The ports are cleared afterwards because their lambdas capture this fixture.
  ~GroupCallPickerTest() override {
    window.reset();
    pump();
    app::GroupCallPickerPorts::installed() = {};
    app::resolvedMemberCache().clear();
    kit::Motion::setReduced(false);
    kit::setKitClock(nullptr);
  }

  // Has three outcomes: "u-err" fails the task, an id in found answers with its info, and any
  // other id gets an answer without info.
  QCoro::Task<app::vcapp::FindUserResponse> findUser(QString id) {
    log << "findUser " + id;
    if (id == QStringLiteral("u-err")) throw std::runtime_error("offline");
    app::vcapp::FindUserResponse reply;
    reply.requested = id;
    if (found.contains(id)) reply.info = found.value(id);
    co_return reply;
  }
  // Only replaces the data. A sheet that is already open learns of it when the test emits
  // state.changed.
  void setGroup(QStringList participants, QString creator, QSet<QString> online = {}) {
    app::ChatFields f;
    f.id = QStringLiteral("g1");
    f.title = QStringLiteral("Climbers");
    f.participantIds = participants;
    f.creator = creator;
    f.onlineParticipantIds = online;
    f.type = app::ChatType::privateGroup;
    data.chats = {app::Chat(f)};
  }
  // processEvents() alone may leave deferred deletions waiting, so they are sent explicitly.
  // Several rounds are run because handling one event can post the next.
  void pump() {
    for (int i = 0; i < 8; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Returns null if no sheet came up; a test that expects it to close holds the result in a
  // QPointer.
  GroupCallPickerSheet* open(bool audioOnly = false) {
    app::fireAndForget(app::showGroupCallPickerSheet(nav->current()->view(), audioOnly, QStringLiteral("g1")), "test/picker");
    pump();
    return window->findChild<GroupCallPickerSheet*>();
  }
  static QStringList names(GroupCallPickerSheet* sheet) {
    QStringList out;
    for (app::PickerMemberTile* tile : sheet->tiles()) out << tile->shownName();
    return out;
  }

  testing_support::FakeClock clock;
  std::unique_ptr<QWidget> window;
  kit::Navigator* nav = nullptr;
  app::AppData data;
  StateSignal state;
  QHash<QString, QSet<QString>> stored;
  // Keyed by the id asked for, which may differ from the id inside the info; the look-up test
  // relies on that.
  QHash<QString, app::vcapp::UserInfo> found;
  app::Observable<bool> allowed{true};
  QStringList log;
};

TEST_F(GroupCallPickerTest, ExclusionsAreRestoredKeptWhenCallingAndClearedWhenTickedAgain) {
  // The store holds who is left out: excluding two of the four others leaves u-ann and u-dan
  // ticked.
  stored.insert("g1", {"u-bea", "u-cid"});
  QPointer<GroupCallPickerSheet> sheet = open();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->selected(), (QStringList{"u-ann", "u-dan"}));
  app::fireAndForget(sheet->onCallPressed(), "test/call");
  pump();
  EXPECT_FALSE(sheet);
  EXPECT_EQ(log.filter("remember"), QStringList{"remember g1 u-bea,u-cid"});
  EXPECT_EQ(log.filter("call "), QStringList{"call audioOnly=0 Climbers [u-ann,u-dan] Ann, u-dan"});

  log.clear();
  sheet = open();
  // The second opening starts from the set that the first call stored.
  EXPECT_EQ(sheet->selected(), (QStringList{"u-ann", "u-dan"}));
  sheet->setMemberSelected("u-bea", true);
  sheet->setMemberSelected("u-cid", true);
  app::fireAndForget(sheet->onCallPressed(), "test/call");
  pump();
  // Ticking both again leaves nothing to exclude, so the line ends after "g1 " and the fake store
  // drops its entry.
  EXPECT_EQ(log.filter("remember"), QStringList{"remember g1 "});
  EXPECT_FALSE(stored.contains("g1"));
  EXPECT_EQ(log.filter("call ").value(0), "call audioOnly=0 Climbers [u-ann,u-bea,u-cid,u-dan] Ann, u-bea, u-cid, u-dan");
}

TEST_F(GroupCallPickerTest, ClosingWithoutCallingKeepsTheRememberedSet) {
  stored.insert("g1", {"u-bea"});
  QPointer<GroupCallPickerSheet> sheet = open();
  sheet->setMemberSelected("u-bea", true);
  // Closing the route bypasses the call button, so the tick set just before is dropped and u-bea
  // stays excluded.
  kit::closeRoute(sheet);
  pump();
  EXPECT_FALSE(sheet);
  EXPECT_TRUE(log.filter("remember").isEmpty());
  EXPECT_EQ(stored.value("g1"), QSet<QString>{"u-bea"});
}

TEST_F(GroupCallPickerTest, TheOwnAccountIsNeverListedAlsoAsCreatorAndTheCountCountsTheOthers) {
  // The creator is the own account and not a participant, the case in which adding the missing
  // creator could list "me". The online set holds "me" as well, which must not affect the rows.
  setGroup({"u-ann", "u-bea"}, "me", {"u-bea", "me"});
  GroupCallPickerSheet* sheet = open();
  EXPECT_EQ(sheet->candidates(), (QStringList{"u-ann", "u-bea"}));
  EXPECT_EQ(sheet->sectionTitle(), QStringLiteral("Members (2)"));
  EXPECT_FALSE(sheet->tiles()[0]->inputs().online);
  EXPECT_TRUE(sheet->tiles()[1]->inputs().online);
  // A creator that is not among the participants is listed last, as the owner.
  setGroup({"me", "u-ann"}, "u-zed");
  emit state.changed();
  pump();
  EXPECT_EQ(sheet->candidates(), (QStringList{"u-ann", "u-zed"}));
  EXPECT_TRUE(sheet->tiles()[1]->inputs().owner);
  EXPECT_FALSE(sheet->tiles()[0]->inputs().owner);
  EXPECT_EQ(sheet->sectionTitle(), QStringLiteral("Members (2)"));
}

TEST_F(GroupCallPickerTest, TheSubtitleNamesTheChosenMembersInListOrder) {
  // Not a contact, so the name has to come from the cache; u-cid and u-dan fall back to their ids.
  app::resolvedMemberCache().insert("u-bea", app::ResolvedMember{.name = QStringLiteral("Bea")});
  GroupCallPickerSheet* sheet = open(true);
  sheet->setMemberSelected("u-ann", false);
  app::fireAndForget(sheet->onCallPressed(), "test/call");
  pump();
  EXPECT_EQ(log.filter("call ").value(0), "call audioOnly=1 Climbers [u-bea,u-cid,u-dan] Bea, u-cid, u-dan");
}

TEST_F(GroupCallPickerTest, TheCallButtonFollowsTheLiveCallAndTheChoice) {
  // Set before opening, so the button has to start disabled and then follow the observable while
  // the sheet is open.
  allowed.set(false);
  GroupCallPickerSheet* sheet = open();
  ASSERT_TRUE(sheet->callButton());
  EXPECT_FALSE(sheet->callButton()->isEnabled());
  allowed.set(true);
  pump();
  EXPECT_TRUE(sheet->callButton()->isEnabled());
  // Calls are allowed by now, so only the empty choice can disable the button.
  for (const QString& id : sheet->candidates()) sheet->setMemberSelected(id, false);
  EXPECT_FALSE(sheet->callButton()->isEnabled());
}

TEST_F(GroupCallPickerTest, FindUserNamesAMemberOnlyWithAnAnswerAboutThatMember) {
  // An empty creator adds no row: four tiles are expected for the four other participants.
  setGroup({"me", "u-ann", "u-bea", "u-cid", "u-err"}, "");
  // The id differs only in case and the name is padded, yet the answer counts and shows as "Bea".
  found.insert("u-bea", app::vcapp::UserInfo{.id = QStringLiteral("U-BEA"), .name = QStringLiteral(" Bea "),
                                              .avatar = QStringLiteral("https://pics.example/bea.png")});
  // This answer is about another id, so its name must not appear on the row of u-cid.
  found.insert("u-cid", app::vcapp::UserInfo{.id = QStringLiteral("u-someone-else"), .name = QStringLiteral("Mallory")});
  GroupCallPickerSheet* sheet = open();
  pump();
  // The contact needs no look-up; an answered member is asked once.
  QStringList asked = log.filter("findUser");
  // Counted before the duplicates are removed, since u-err may be asked more than once and is
  // checked only in the reduced list.
  EXPECT_EQ(asked.count("findUser u-bea"), 1);
  EXPECT_EQ(asked.count("findUser u-cid"), 1);
  asked.removeDuplicates();
  EXPECT_EQ(asked, (QStringList{"findUser u-bea", "findUser u-cid", "findUser u-err"}));
  EXPECT_EQ(names(sheet), (QStringList{"Ann", "Bea", "u-cid", "u-err"}));
  EXPECT_EQ(sheet->tiles()[1]->shownAvatar(), QStringLiteral("https://pics.example/bea.png"));
  ASSERT_TRUE(app::resolvedMemberCache().contains("u-cid"));
  // An empty cached name means "asked, no usable name" and stops further look-ups. A failed
  // look-up leaves no entry, so u-err can be tried again.
  EXPECT_TRUE(app::resolvedMemberCache().value("u-cid").name.isEmpty());
  EXPECT_FALSE(app::resolvedMemberCache().contains("u-err"));
  // A later rebuild asks again only for the member whose look-up failed.
  log.clear();
  emit state.changed();
  pump();
  EXPECT_EQ(log.filter("findUser"), QStringList{"findUser u-err"});
}

TEST_F(GroupCallPickerTest, ADeletedGroupClosesTheSheetAfterTheNextFrame) {
  QPointer<GroupCallPickerSheet> sheet = open();
  ASSERT_TRUE(sheet);
  data.chats.clear();
  emit state.changed();
  // Right after the signal the sheet still exists but has lost its call button; the closing itself
  // needs the event loop.
  EXPECT_TRUE(sheet);
  EXPECT_FALSE(sheet->callButton());
  pump();
  EXPECT_FALSE(sheet);
}

TEST_F(GroupCallPickerTest, AnUnknownGroupShowsGroupNotFound) {
  data.chats.clear();
  GroupCallPickerSheet* sheet = open();
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->chatFound());
  EXPECT_FALSE(sheet->callButton());
  pump();
  // A group unknown from the start leaves the sheet open with its message, unlike one deleted
  // while the sheet is shown.
  EXPECT_TRUE(window->findChild<GroupCallPickerSheet*>());
}

}  // namespace

#include "group_call_picker_test.moc"
