// One new message in a store of 200 chats and 50,000 cached messages: the
// server's reply to a send swapped in for the local message, and an incoming
// message merged, each measured from the call to the published state. The
// counters tell how long the UI thread was busy in the call before it first
// waited (the save runs after the state is published), how many other
// chats' message lists were copied, and how often an observer of another
// chat was called.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>

#include "app_core_kit/atomic_file_writer.h"
#include "bench_support.h"
#include "data/app_repository/app_repository.h"
#include "fake_vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

using namespace app;
using namespace app::bench_store;
using Clock_ = std::chrono::steady_clock;

namespace {

// Field order matters here: repository is built from prefs, dir and writer, so they come first,
// and controller comes after the objects deps points to, so it is destroyed before them. The
// callbacks hold this, so a Fixture must not be moved.
struct Fixture {
  Fixture() : repository(prefs, nullptr, dir.path(), writer) {
    testing_support::ensureCoreApp();
    deps.api = &api;
    deps.repository = &repository;
    deps.clock = &clock;
    deps.auth = &auth;
    // The save has to precede init, which reads the stored document back.
    testing_support::runTask(repository.saveCache(storeOf200Chats()));
    controller = std::make_unique<AppController>(deps);
    testing_support::runTask(controller->init());  // publishes the stored document
    // Connected after init, so start-up leaves no stamp; each later publication overwrites the one
    // before.
    QObject::connect(controller.get(), &AppController::stateChanged, [this] { published = Clock_::now(); });
    otherObserver = controller->slices().observeChatMessages(QStringLiteral("chat-7"), [this](const MessageList&) { ++otherCalls; });
  }

  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  AtomicFileWriter writer;
  AppRepository repository;
  vcapp::test::FakeVcAppApi api;
  PresentActivation auth;
  testing_support::FakeClock clock;
  AppControllerDeps deps;
  std::unique_ptr<AppController> controller;
  Clock_::time_point published;
  int otherObserver = 0;
  int otherCalls = 0;
};

vcapp::ChatMessage serverRecord(const QString& id, const QString& text, qint64 at, const QString& user) {
  vcapp::ChatMessage m;
  m.id = id;
  m.text = text;
  m.userId = user;
  m.created = ApiDateTime::utc(at);
  m.updated = m.created;
  m.state = ChatMessageState::created;
  return m;
}

// Asks whether each old list is still shared with the new document, not whether the contents are
// equal. Chats found only in after are not counted.
int otherChatsCopied(const AppData& before, const AppData& after, const QString& chatId) {
  int copied = 0;
  for (const QString& id : before.messages.chatIds()) {
    if (id != chatId && !before.messages.chat(id).sharesWith(after.messages.chat(id))) ++copied;
  }
  return copied;
}

template <typename Prepare, typename Step>
void measure(benchmark::State& state, Fixture& f, Prepare prepare, Step step) {
  double syncTotal = 0;
  int copied = 0;
  int n = 0;
  for (auto _ : state) {
    prepare(n);
    // Keeps the old document alive through the step, so its lists can be compared with the new
    // ones afterwards.
    const AppData before = f.controller->data();
    const auto start = Clock_::now();
    // A QCoro task starts running when called, so on return the step has run up to its first wait.
    // It must publish within that stretch: published is read before the task is run on, and would
    // otherwise still hold an earlier stamp.
    QCoro::Task<> task = step(n);
    const auto returned = Clock_::now();
    state.SetIterationTime(std::chrono::duration<double>(f.published - start).count());
    syncTotal += std::chrono::duration<double, std::micro>(returned - start).count();
    copied += otherChatsCopied(before, f.controller->data(), QStringLiteral("chat-3"));
    testing_support::runTask(std::move(task));  // the save, off the measured part
    ++n;
  }
  // A mean per iteration, with max preventing a division by zero; the two counters below are
  // totals. Observer calls include those made while prepare ran, which the copies leave out.
  state.counters["ui_busy_in_call_us"] = syncTotal / std::max(n, 1);
  state.counters["other_chats_copied"] = copied;
  state.counters["other_chat_observer_calls"] = f.otherCalls;
}

QCoro::Task<> insertLocalMessage(AppController* c, int n) {
  const QString chatId = QStringLiteral("chat-3");
  const QString localId = QStringLiteral("local-%1-1").arg(n);
  ChatMessageFields f;
  f.id = localId;
  f.clientToken = localId;
  f.chatId = chatId;
  f.text = QStringLiteral("sent %1").arg(n);
  // Step 400 lies past the chat's last stored message, at step 249. For n = 3 the local message
  // has offset 3 and its server record 503.
  f.sentAt = DateTime::local(kBase + 400 * 60'000'000LL + n);
  f.updatedAt = f.sentAt;
  f.isMe = true;
  f.localSendStatus = LocalSendStatus::sending;
  QCoro::Task<> inserting = c->mergeChatMessages(chatId, {ChatMessage(f)});
  co_await std::move(inserting);
}

void BM_SendReplyToPublishedState(benchmark::State& state) {
  Fixture f;
  // Runs the insert to its end, save included, so the swap has a local message to replace and none
  // of this is timed.
  auto insertLocal = [&f](int n) { testing_support::runTask(insertLocalMessage(f.controller.get(), n)); };
  measure(state, f, insertLocal, [&f](int n) {
    const ChatMessage server = f.controller->messageFromApi(
        serverRecord(QStringLiteral("srv-%1").arg(n), QStringLiteral("sent %1").arg(n),
                     kBase + 400 * 60'000'000LL + n + 500, QStringLiteral("me")),
        QStringLiteral("chat-3"));
    return f.controller->swapLocalForServerMessage(QStringLiteral("chat-3"), QStringLiteral("local-%1-1").arg(n), server);
  });
}
BENCHMARK(BM_SendReplyToPublishedState)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

void BM_IncomingMessageToPublishedState(benchmark::State& state) {
  Fixture f;
  measure(state, f, [](int) {}, [&f](int n) {
    // Building and converting the record happens inside the step, so it counts towards the
    // measured time.
    const ChatMessage incoming = f.controller->messageFromApi(
        serverRecord(QStringLiteral("in-%1").arg(n), QStringLiteral("hello %1").arg(n),
                     kBase + 500 * 60'000'000LL + n, QStringLiteral("user-3")),
        QStringLiteral("chat-3"));
    return f.controller->mergeChatMessages(QStringLiteral("chat-3"), {incoming});
  });
}
// The fixed count bounds the chat's growth: 40 new messages take chat-3 from 250 to 290.
BENCHMARK(BM_IncomingMessageToPublishedState)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace
