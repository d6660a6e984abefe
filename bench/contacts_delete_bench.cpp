// Deleting a selection of 1,000 and 2,000 contacts from the contacts screen:
// the batch (a few DeleteContact calls in flight, one reload of the list at
// the end) against the one-by-one deletion that reloads the list after every
// call. The service answers each call after a simulated round trip
// (--latency-ms, default 2) and holds the account's contact list, so a reload
// costs what its size costs. Prints the wall time, the UI thread's CPU time
// and the number of calls of each.
//   contacts_delete_bench [--latency-ms N] [--no-one-by-one]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <qcorotimer.h>

#include "app_core_kit/atomic_file_writer.h"
#include "bench_support.h"
#include "data/app_repository/app_repository.h"
#include "fake_vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "ui/people/contact_deletion.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "thread_cpu_time.h"

using namespace app;

namespace {

// The contact service: a list the calls change, each answer after the round trip.
class ContactService : public vcapp::test::FakeVcAppApi {
 public:
  QList<vcapp::ContactInfo> list;
  // Read when a call starts, so measure can fill the controller at zero delay and switch the round
  // trip on afterwards.
  int latencyMs = 2;
  int deletes = 0;
  int loads = 0;

  QCoro::Task<vcapp::DeleteContactResponse> deleteContact(QString userId) override {
    ++deletes;
    // The timer lives in the coroutine's frame until it fires, so calls that overlap wait side by
    // side, each on its own round trip.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(latencyMs);
    auto waiting = qCoro(timer).waitForTimeout();
    co_await waiting;
    // The contact leaves the list only after the wait, so a list answered earlier still holds it.
    // An unknown id removes nothing and gets the same answer.
    list.removeIf([&](const vcapp::ContactInfo& c) { return c.id == userId; });
    co_return vcapp::DeleteContactResponse{};
  }
  QCoro::Task<vcapp::GetContactListResponse> getContactList() override {
    ++loads;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(latencyMs);
    auto waiting = qCoro(timer).waitForTimeout();
    co_await waiting;
    co_return vcapp::GetContactListResponse{.list = list};
  }
};

vcapp::ContactInfo contact(int i) {
  vcapp::ContactInfo c;
  c.id = QStringLiteral("user-%1").arg(i);
  // Five padded digits that don't follow the id order: 1 gives 07919, while 13 gives 102947 and so
  // 02947.
  c.name = QStringLiteral("Contact %1").arg((i * 7919) % 100'000, 5, 10, QLatin1Char('0'));
  c.isFavorite = false;
  return c;
}

struct Run {
  double wallMs = 0;
  double cpuMs = 0;
  int deletes = 0;
  int loads = 0;
};

// The ids are taken by value because the coroutine reads them after each suspension. A deletion's
// error text is dropped, so a failure shows up only in measure's check for contacts left.
QCoro::Task<> oneByOne(AppController* controller, QStringList ids) {
  for (const QString& id : ids) {
    QCoro::Task<ErrorText> deleting = controller->deletePelorinContact(id);
    co_await std::move(deleting);
  }
}

QCoro::Task<QString> codeText(int code) { co_return QString::number(code); }

// Turns the controller's load into a task without a result, dropping its error text.
QCoro::Task<> reload(AppController* controller) {
  QCoro::Task<ErrorText> loading = controller->loadPelorinContacts();
  co_await std::move(loading);
}

QCoro::Task<> batch(AppController* controller, ContactService* api, QStringList ids) {
  people::ContactDeletionServices services;
  // Goes straight to the service, past the controller, whose own list therefore needs the reload
  // below to learn of the deletions.
  services.deleteContact = [api](QString id) { return api->deleteContact(std::move(id)); };
  services.errorTextForCode = codeText;
  services.reload = [controller] { return reload(controller); };
  QCoro::Task<std::optional<QString>> deleting = people::deleteContactsInBatch(std::move(services), ids);
  co_await std::move(deleting);
}

// Builds a new store, service and controller for each run, so no run starts from a list that an
// earlier one emptied.
Run measure(int count, int latencyMs, bool batched) {
  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  AtomicFileWriter writer;
  AppRepository repository(prefs, nullptr, dir.path(), writer);
  ContactService api;
  api.latencyMs = 0;
  for (int i = 0; i < count; ++i) api.list.append(contact(i));
  PresentActivation auth;
  testing_support::FakeClock clock;
  const AppControllerDeps deps = benchDeps(api, repository, clock, auth);
  AppData stored;
  stored.isLoggedIn = true;
  stored.accountQrId = QStringLiteral("me");
  // Saved before init, so that the controller starts from a signed-in account.
  testing_support::runTask(repository.saveCache(stored));
  AppController controller(deps);
  testing_support::runTask(controller.init());
  testing_support::runTask(controller.loadPelorinContacts());
  QStringList ids;
  // The ids come from the controller's loaded list, not from the service: had that load failed,
  // the run would delete nothing and report 0 deletions.
  for (const PelorinContact& c : controller.data().pelorinContacts) ids.append(c.id);
  api.latencyMs = latencyMs;
  // Clears what the untimed load above counted.
  api.deletes = api.loads = 0;
  QElapsedTimer wall;
  wall.start();
  const double cpu0 = threadCpuMs();
  // Only the chosen coroutine is created. One by one, 1,000 contacts at 2 ms wait for a deletion
  // and a reload each, about 4,000 ms of wall time that costs little CPU.
  testing_support::runTask(batched ? batch(&controller, &api, ids) : oneByOne(&controller, ids));
  Run r;
  r.cpuMs = threadCpuMs() - cpu0;
  r.wallMs = double(wall.nsecsElapsed()) / 1e6;
  r.deletes = api.deletes;
  r.loads = api.loads;
  // Contacts left mean that a deletion or the closing reload failed, so the run's times don't
  // stand for the full work.
  if (!controller.data().pelorinContacts.isEmpty()) std::printf("  (contacts left: %lld)\n", qlonglong(controller.data().pelorinContacts.size()));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  int latencyMs = 2;
  bool oneByOneToo = true;
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    // The value is consumed with its flag. A last flag without a value is ignored, and text that
    // is no number gives 0 ms.
    if (a == "--latency-ms" && i + 1 < argc) latencyMs = QByteArray(argv[++i]).toInt();
    if (a == "--no-one-by-one") oneByOneToo = false;
  }
  std::printf("round trip %d ms, %d calls in flight in the batch\n", latencyMs, people::kContactDeletesInFlight);
  for (int count : {1000, 2000}) {
    const Run b = measure(count, latencyMs, true);
    std::printf("%d contacts, batch:      wall %8.1f ms, UI thread CPU %8.1f ms, %d DeleteContact + %d GetContactList\n",
                count, b.wallMs, b.cpuMs, b.deletes, b.loads);
    if (!oneByOneToo) continue;
    const Run o = measure(count, latencyMs, false);
    std::printf("%d contacts, one by one: wall %8.1f ms, UI thread CPU %8.1f ms, %d DeleteContact + %d GetContactList\n",
                count, o.wallMs, o.cpuMs, o.deletes, o.loads);
  }
  return 0;
}
