// The saved application state: load and save of 200 chats with 50,000
// cached messages, and one reducer step (a new message into a chat of 5,000).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QTemporaryDir>

#include "app_core_kit/atomic_file_writer.h"
#include "data/app_repository/app_repository.h"
#include "models/wire_mapping.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

using namespace app;

namespace {

ChatMessage benchMessage(int chat, int i) {
  ChatMessageFields f;
  f.id = QString::number(10'000'000 + chat * 100'000 + i);
  f.chatId = QStringLiteral("chat-%1").arg(chat);
  f.userId = QStringLiteral("user-%1").arg(i % 7);
  f.statusCode = QStringLiteral("Undefined");
  f.senderName = QStringLiteral("Sender %1").arg(i % 7);
  f.text = QStringLiteral("A message of ordinary length, number %1, with some words in it — и немного текста").arg(i);
  f.sentAt = DateTime::local(1'700'000'000'000'000 + qint64(i) * 60'000'000);
  f.updatedAt = f.sentAt;
  f.isMe = i % 3 == 0;
  f.state = ChatMessageState::read;
  return ChatMessage(f);
}

Chat benchChat(int chat) {
  ChatFields f;
  f.id = QStringLiteral("chat-%1").arg(chat);
  f.title = QStringLiteral("Chat %1").arg(chat);
  f.participantIds = {QStringLiteral("me"), QStringLiteral("user-%1").arg(chat)};
  f.lastMessage = QStringLiteral("last");
  f.lastMessageAt = DateTime::local(1'700'000'000'000'000 + qint64(chat) * 1'000'000);
  f.type = ChatType::p2P;
  return Chat(f);
}

// 200 chats; 50,000 messages: one chat of 5,000, the others 227 or 228 each
// (all under the 300 kept per chat, so nothing is pruned away).
AppData benchData() {
  AppData data;
  data.isLoggedIn = true;
  QList<ChatMessage> messages;
  messages.reserve(50'000);
  for (int chat = 0; chat < 200; ++chat) {
    data.chats.append(benchChat(chat));
    const int count = chat == 0 ? 5'000 : (45'000 / 199) + (chat <= 45'000 % 199 ? 1 : 0);
    for (int i = 0; i < count; ++i) messages.append(benchMessage(chat, i));
  }
  data.messages = MessageCache::fromFlat(messages);
  return data;
}

struct Fixture {
  Fixture() : repository(prefs, nullptr, dir.path(), writer) { testing_support::ensureCoreApp(); }
  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  AtomicFileWriter writer;
  AppRepository repository;
};

void reportPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_SaveAppData(benchmark::State& state) {
  Fixture f;
  const AppData data = benchData();
  for (auto _ : state) testing_support::runTask(f.repository.saveCache(data));
  reportPeakMemory(state);
}

void BM_LoadAppData(benchmark::State& state) {
  Fixture f;
  testing_support::runTask(f.repository.saveCache(benchData()));
  for (auto _ : state) {
    AppData loaded = testing_support::runTask(f.repository.loadCache());
    benchmark::DoNotOptimize(loaded.messages.size());
  }
  reportPeakMemory(state);
}

// The two halves of the message cache file on their own.
void BM_EncodeMessages(benchmark::State& state) {
  const AppData data = benchData();
  for (auto _ : state) benchmark::DoNotOptimize(AppRepository::encodeMessages(data.messages).size());
}

void BM_DecodeMessages(benchmark::State& state) {
  const QByteArray bytes = AppRepository::encodeMessages(benchData().messages);
  state.counters["file_MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
  for (auto _ : state) benchmark::DoNotOptimize(AppRepository::decodeMessages(bytes).messages->size());
}

// A new message into the chat of 5,000: the new cache, the chat's preview and
// the new document, as the store does it.
void BM_ReducerStep(benchmark::State& state) {
  const AppData data = benchData();
  const ChatMessage incoming = benchMessage(0, 5'000);
  for (auto _ : state) {
    AppData next = data;
    next.messages = data.messages.appended(incoming);
    next.chats[0] = chatWithLastMessagePreview(data.chats[0], next.messages.chat(incoming->chatId));
    benchmark::DoNotOptimize(next.messages.size());
  }
}

// Reading a document whose custom dictionary holds 50,000 words (it is read
// at every start, on the UI thread).
void BM_ReadCustomDictionary(benchmark::State& state) {
  Json words = Json::array();
  for (int i = 0; i < 50'000; ++i) words.push_back("word" + std::to_string(i));
  const Json document{{"spellCustomWords", words}};
  for (auto _ : state) benchmark::DoNotOptimize(AppData::fromJson(document).spellCustomWords.size());
}

}  // namespace

BENCHMARK(BM_SaveAppData)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadAppData)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EncodeMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReducerStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadCustomDictionary)->Unit(benchmark::kMillisecond);

// glibc raises its mmap threshold each time a large block is freed, after
// which the file-sized buffers of a load or save come from the heap and stay
// resident once freed: the resident peak then measures the allocator's high
// water, not the live data. A fixed threshold (which also fixes the trim
// threshold) keeps blocks over 128 KiB in their own mappings, returned when
// freed. The Linux host program sets the same threshold at start.
int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
