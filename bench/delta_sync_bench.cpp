// A delta sync that brings 2,000 changes into a store of 200 chats and
// 50,000 cached messages: one page of the change feed names every chat with
// ten edited messages, each chat's item and newest page answer at once. The
// counters tell how many states were published (to the observers) during the
// run and how much processor time the UI thread spent in it.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app_core_kit/atomic_file_writer.h"
#include "bench_support.h"
#include "data/app_repository/app_repository.h"
#include "fake_vc_app_api.h"
#include "state/app_controller/app_controller.h"
#include "testing/fake_clock.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"
#include "thread_cpu_time.h"

using namespace app;

namespace {

constexpr qint64 kBase = 1'700'000'000'000'000;
constexpr int kChats = 200;
constexpr int kPerChat = 250;
constexpr int kChangedPerChat = 10;

QString messageId(int chat, int i) { return QString::number(10'000'000 + chat * 100'000 + i); }
QString chatId(int chat) { return QStringLiteral("chat-%1").arg(chat); }
qint64 sentAt(int i) { return kBase + qint64(i) * 60'000'000; }

AppData storeOf200Chats() {
  AppData data;
  data.isLoggedIn = true;
  data.accountQrId = QStringLiteral("me");
  QList<ChatMessage> messages;
  messages.reserve(kChats * kPerChat);
  for (int chat = 0; chat < kChats; ++chat) {
    ChatFields f;
    f.id = chatId(chat);
    f.title = QStringLiteral("Chat %1").arg(chat);
    f.participantIds = {QStringLiteral("me"), QStringLiteral("user-%1").arg(chat)};
    f.lastMessageAt = DateTime::local(sentAt(kPerChat - 1));
    f.type = ChatType::p2P;
    data.chats.append(Chat(f));
    for (int i = 0; i < kPerChat; ++i) {
      ChatMessageFields m;
      m.id = messageId(chat, i);
      m.chatId = chatId(chat);
      m.userId = QStringLiteral("user-%1").arg(chat);
      m.statusCode = QStringLiteral("Undefined");
      m.text = QStringLiteral("A message of ordinary length, number %1").arg(i);
      m.sentAt = DateTime::local(sentAt(i));
      m.updatedAt = m.sentAt;
      m.state = ChatMessageState::read;
      messages.append(ChatMessage(m));
    }
  }
  data.messages = MessageCache::fromFlat(messages);
  return data;
}

vcapp::ChatMessage record(int chat, int i, int round) {
  vcapp::ChatMessage m;
  m.id = messageId(chat, i);
  const bool changed = i >= kPerChat - kChangedPerChat;
  m.text = changed ? QStringLiteral("Edited in round %1, number %2").arg(round).arg(i)
                   : QStringLiteral("A message of ordinary length, number %1").arg(i);
  m.userId = QStringLiteral("user-%1").arg(chat);
  m.created = ApiDateTime::utc(sentAt(i));
  m.updated = ApiDateTime::utc(sentAt(i) + (changed ? round + 1 : 0));
  m.state = ChatMessageState::read;
  return m;
}

// The server: the change feed, the chat items and the newest pages. Each
// round's pages are made before the run (newRound), so that the run's time is
// the store's, not the making of the server's answers.
class DeltaApi : public vcapp::test::FakeVcAppApi {
 public:
  int round = 0;
  QHash<QString, QList<vcapp::ChatMessage>> newestPages;
  void newRound() {
    ++round;
    newestPages.clear();
    for (int chat = 0; chat < kChats; ++chat) {
      QList<vcapp::ChatMessage> page;
      for (int i = kPerChat - 30; i < kPerChat; ++i) page.append(record(chat, i, round));
      newestPages.insert(chatId(chat), page);
    }
  }
  QCoro::Task<vcapp::GetChatUpdatesAfterDateResponse> getChatUpdatesAfterDate(ApiDateTime) override {
    QList<vcapp::UpdatedChat> chats;
    for (int chat = 0; chat < kChats; ++chat) {
      vcapp::UpdatedChat u;
      u.id = chatId(chat);
      QStringList ids;
      for (int i = kPerChat - kChangedPerChat; i < kPerChat; ++i) ids << messageId(chat, i);
      u.messageIds = ids;
      chats.append(u);
    }
    co_return vcapp::GetChatUpdatesAfterDateResponse{
        .response = vcapp::UpdatedChats{.limit = 100, .since = ApiDateTime::utc(kBase), .chats = chats, .hasMore = false}};
  }
  QCoro::Task<vcapp::GetChatItemResponse> getChatItem(QString id) override {
    vcapp::ChatInfo info;
    info.id = id;
    info.name = id;
    info.type = ChatType::p2P;
    info.users = QList<vcapp::ChatUser>{vcapp::ChatUser{.id = QStringLiteral("me")},
                                        vcapp::ChatUser{.id = QStringLiteral("user-") + id.mid(5)}};
    // As the server does, the item names the chat's last message (without it
    // the chat would sort to the end of the list until its messages merge).
    const auto page = newestPages.constFind(id);
    if (page != newestPages.cend() && !page->isEmpty()) info.lastMessage = page->last();
    co_return vcapp::GetChatItemResponse{.info = info};
  }
  QCoro::Task<vcapp::GetLastChatMessagesResponse> getLastChatMessages(QString id) override {
    co_return vcapp::GetLastChatMessagesResponse{.list = newestPages.value(id)};
  }
  QCoro::Task<vcapp::GetChatMessagesInfoResponse> getChatMessagesInfo(QString, QStringList) override {
    co_return vcapp::GetChatMessagesInfoResponse{};
  }
};

void BM_DeltaSyncOf2000ChangesIn200Chats(benchmark::State& state) {
  testing_support::ensureCoreApp();
  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  AtomicFileWriter writer;
  AppRepository repository(prefs, nullptr, dir.path(), writer);
  DeltaApi api;
  PresentActivation auth;
  testing_support::FakeClock clock;
  AppControllerDeps deps;
  deps.api = &api;
  deps.repository = &repository;
  deps.clock = &clock;
  deps.auth = &auth;
  deps.preferences = &prefs;
  testing_support::runTask(repository.saveCache(storeOf200Chats()));
  AppController controller(deps);
  testing_support::runTask(controller.init());
  int published = 0;
  QObject::connect(&controller, &AppController::stateChanged, [&published] { ++published; });
  double cpuMs = 0;
  int runs = 0;
  int totalPublished = 0;
  bool allOk = true;
  for (auto _ : state) {
    api.newRound();
    testing_support::runTask(prefs.setValue(QStringLiteral("chat_updates_since_v1"),
                                            AppController::formatChatUpdatesCursor(clock.nowMicros() - 1'000'000)));
    published = 0;
    const double before = threadCpuMs();
    allOk &= testing_support::runTask(controller.syncChatUpdates(QStringLiteral("bench")));
    cpuMs += threadCpuMs() - before;
    totalPublished += published;
    ++runs;
  }
  state.counters["ui_thread_cpu_ms"] = cpuMs / std::max(runs, 1);
  state.counters["states_published"] = double(totalPublished) / std::max(runs, 1);
  state.counters["ok"] = allOk ? 1 : 0;
}
BENCHMARK(BM_DeltaSyncOf2000ChangesIn200Chats)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
