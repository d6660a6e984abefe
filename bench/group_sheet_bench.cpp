// The details sheet of a group of 1,000 members over a store of 2,000 chats:
// opening it (until its first frame is painted), scrolling it from top to
// bottom a screenful at a time (each step painted), and one member coming
// online (the store's commit, the sheet's refresh and the repaint). Each is
// run --rounds times; prints min / median / max in milliseconds of wall time
// and the machine's load.
//   group_sheet_bench [--rounds N]
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "bench_stats.h"
#include "bench_support.h"
#include "data/app_repository/app_repository.h"
#include "fake_vc_app_api.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "state/app_controller/app_controller.h"
#include "state/realtime/last_activity.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "ui/people/group_member_row.h"
#include "ui/people/group_screens.h"
#include "ui/people/people_context.h"

using namespace app;

namespace {

// Counts the account's own user: "me" plus member-0 to member-998. The store and the chat list's
// reply are both built from these two constants, so their chats and members agree.
constexpr int kMembers = 1000;
constexpr int kChats = 2000;

// The chat list of the store below, with one member online or none.
class Service : public vcapp::test::FakeVcAppApi {
 public:
  // Id of the member the next reply marks online; once cleared it equals no member's id and the
  // whole group is offline.
  QString online;
  // Answers with the same ids, types and names as storeWithBigGroup, so that one reply differs
  // from another only in the online flag. It never suspends, so a timed load holds the building of
  // this list and the controller's merge but no network wait.
  QCoro::Task<vcapp::GetChatListResponse> getChatList() override {
    QList<vcapp::ChatInfo> list;
    for (int i = 0; i < kChats; ++i) {
      vcapp::ChatInfo c;
      c.id = QStringLiteral("chat-%1").arg(i);
      c.type = ChatType::p2P;
      c.name = QStringLiteral("Chat %1").arg(i);
      c.users = QList<vcapp::ChatUser>{vcapp::ChatUser{.id = QStringLiteral("me")},
                                       vcapp::ChatUser{.id = QStringLiteral("user-%1").arg(i)}};
      list << c;
    }
    vcapp::ChatInfo g;
    g.id = QStringLiteral("big");
    g.type = ChatType::privateGroup;
    g.name = QStringLiteral("Big group");
    g.creator = QStringLiteral("me");
    QList<vcapp::ChatUser> users{vcapp::ChatUser{.id = QStringLiteral("me")}};
    for (int i = 0; i < kMembers - 1; ++i) {
      const QString id = QStringLiteral("member-%1").arg(i);
      users << vcapp::ChatUser{.id = id, .online = id == online};
    }
    g.users = users;
    list << g;
    co_return vcapp::GetChatListResponse{.list = list};
  }
  QCoro::Task<vcapp::GetLastActivityDateResponse> getLastActivityDate(QString) override {
    vcapp::GetLastActivityDateResponse r;
    r.date = ApiDateTime::fromQDateTime(QDateTime::currentDateTimeUtc().addSecs(-3600));
    co_return r;
  }
};

AppData storeWithBigGroup() {
  AppData d;
  d.isLoggedIn = true;
  d.accountQrId = QStringLiteral("me");
  for (int i = 0; i < kChats; ++i) {
    ChatFields f;
    f.id = QStringLiteral("chat-%1").arg(i);
    f.title = QStringLiteral("Chat %1").arg(i);
    f.participantIds = {QStringLiteral("me"), QStringLiteral("user-%1").arg(i)};
    f.type = ChatType::p2P;
    d.chats.append(Chat(f));
  }
  ChatFields g;
  g.id = QStringLiteral("big");
  g.title = QStringLiteral("Big group");
  g.type = ChatType::privateGroup;
  g.creator = QStringLiteral("me");
  g.participantIds = {QStringLiteral("me")};
  for (int i = 0; i < kMembers - 1; ++i) g.participantIds << QStringLiteral("member-%1").arg(i);
  d.chats.append(Chat(g));
  // Every second member is a contact, from member-0 to member-998, and the others have only an id.
  // The member the rounds bring online, member-998, is the last of these contacts (i = 499).
  for (int i = 0; i < 500; ++i) {
    PelorinContact c;
    c.id = QStringLiteral("member-%1").arg(i * 2);
    c.name = QStringLiteral("Member %1").arg(i * 2);
    c.hasApp = true;
    d.pelorinContacts << c;
  }
  return d;
}

// Delivers what is pending and paints before it returns, so a caller's timer includes the frame.
// Deferred deletes are sent by hand because no exec() loop runs here to handle them.
void paintNow(QWidget* window) {
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window->repaint();
}

struct Figures {
  std::vector<double> open, scroll, update, storeOnly, sheetShare;
};

void print(const char* what, const std::vector<double>& ms) {
  std::printf("%-22s min %8.2f  median %8.2f  max %8.2f ms  (%zu runs)\n", what, percentile(ms, 0.0), median(ms),
              percentile(ms, 1.0), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kit::Motion::setReduced(true);
  int rounds = 10;
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--rounds" && i + 1 < argc) rounds = QByteArray(argv[++i]).toInt();
  }
  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  AtomicFileWriter writer;
  AppRepository repository(prefs, nullptr, dir.path(), writer);
  Service api;
  PresentActivation auth;
  testing_support::FakeClock clock;
  // The big group is saved before the controller is built on this repository, so that init can
  // find it there.
  testing_support::runTask(repository.saveCache(storeWithBigGroup()));
  AppController controller(benchDeps(api, repository, clock, auth));
  testing_support::runTask(controller.init());
  // A reference to shared state that gets pointers to locals of main; the reset at the end takes
  // them out before those locals are destroyed.
  people::PeopleContext& context = people::peopleContext();
  context.controller = &controller;
  context.api = &api;
  context.clock = &clock;

  QWidget window;
  window.resize(420, 760);
  kit::ThemeData::install(&window, kit::ThemeData::forBrightness(kit::Brightness::light));
  new AppLocalizationsScope(&window, lookupAppLocalizations(AppLocale::fromName(u"en")));
  auto* navigator = new kit::Navigator(&window);
  navigator->resize(window.size());
  navigator->push(new kit::PageRoute([](QWidget* parent) { return new QWidget(parent); }));
  window.show();
  paintNow(&window);

  Figures f;
  // The sheet's own share of a store change: from a slot connected before
  // the sheet's to one connected after it, then the repaint.
  QElapsedTimer share;
  double sheetMs = 0;
  // Connected once, before any sheet exists: Qt calls slots in the order of their connection, so
  // the clock starts ahead of the sheet's own slot. If one load emits several times, the figure
  // kept is that of the last emission.
  QObject::connect(&controller, &AppController::stateChanged, &window, [&share] { share.start(); });
  for (int round = 0; round < rounds; ++round) {
    lastActivityCache().clear();
    QElapsedTimer t;
    t.start();
    fireAndForget(people::showGroupChatDetailsSheet(navigator, QStringLiteral("big")), QStringLiteral("bench"));
    people::GroupChatDetailsSheet* sheet = nullptr;
    // Looked up anew on each pass, since the sheet may appear only once events have run. Opening
    // counts as done when the list has made its first row; the checks stand in this order because
    // each needs the one before.
    while (!(sheet = window.findChild<people::GroupChatDetailsSheet*>()) || !sheet->membersList() ||
           sheet->membersList()->madeRowCount() == 0) {
      paintNow(&window);
    }
    f.open.push_back(double(t.nsecsElapsed()) / 1e6);
    QMetaObject::Connection after = QObject::connect(&controller, &AppController::stateChanged, &window,
                                                     [&share, &sheetMs] { sheetMs = double(share.nsecsElapsed()) / 1e6; });
    auto* scroll = window.findChild<QAbstractScrollArea*>(QStringLiteral("GroupSheetScroll"));
    QScrollBar* bar = scroll->verticalScrollBar();
    t.restart();
    int steps = 0;
    // With a maximum of 1500 and a page of 700 the loop paints at 0, 700 and 1400, and the jump to
    // the end adds a fourth frame, hence steps + 1 in the mean.
    for (int y = 0; y < bar->maximum(); y += bar->pageStep(), ++steps) {
      bar->setValue(y);
      paintNow(&window);
    }
    bar->setValue(bar->maximum());
    paintNow(&window);
    f.scroll.push_back(double(t.nsecsElapsed()) / 1e6 / std::max(1, steps + 1));
    // The last member comes online (the chat list's reply, merged and published).
    api.online = QStringLiteral("member-%1").arg(kMembers - 2);
    t.restart();
    testing_support::runTask(controller.loadChatList());
    // Times the repaint alone for the sheet's share, while t runs on over the load and the repaint
    // together.
    QElapsedTimer painting;
    painting.start();
    paintNow(&window);
    f.update.push_back(double(t.nsecsElapsed()) / 1e6);
    f.sheetShare.push_back(sheetMs + double(painting.nsecsElapsed()) / 1e6);
    // Each round connects its own closing slot after its sheet; left connected, it would run ahead
    // of the next sheet's slots and pile up.
    QObject::disconnect(after);
    // Shows whether the update reached the row; it needs the id, so it comes before online is
    // cleared.
    if (sheet->memberSubtitle(api.online).isEmpty()) std::printf("(the row did not change)\n");
    api.online.clear();
    // Back to offline, untimed, so that the next timed reply again carries a change.
    testing_support::runTask(controller.loadChatList());
    navigator->pop();
    // The old sheet must be gone before going on: it could add its refresh to the figure without a
    // sheet, and the next round's lookup could find it.
    while (window.findChild<people::GroupChatDetailsSheet*>()) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The same reply without the sheet: what the store's merge costs by itself.
    api.online = QStringLiteral("member-%1").arg(kMembers - 2);
    t.restart();
    testing_support::runTask(controller.loadChatList());
    paintNow(&window);
    f.storeOnly.push_back(double(t.nsecsElapsed()) / 1e6);
    api.online.clear();
    testing_support::runTask(controller.loadChatList());
  }
  QFile loadavg(QStringLiteral("/proc/loadavg"));
  const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().trimmed() : QByteArray("?");
  std::printf("group of %d members, %d chats in the store; load average %s\n", kMembers, kChats, load.constData());
  print("open (first frame)", f.open);
  print("scroll (per screenful)", f.scroll);
  print("one member update", f.update);
  print("  the same, no sheet", f.storeOnly);
  print("  the sheet's share", f.sheetShare);
  context = people::PeopleContext{};
  return 0;
}
