// The saved application state: load and save of 200 chats with 50,000
// cached messages, and one reducer step (a new message into a chat of 5,000,
// in memory: a saved cache keeps 300 of a chat).
// A save's wall time includes the file writer's flushes on its worker; its
// CPU time is the calling (UI) thread's alone, which waits in the event loop.
//
//   taskset -c 0-3 build/linux/bin/app_state_bench --benchmark_filter=Decode --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QTemporaryDir>
#include <chrono>
#include <simdjson.h>

#include "app_core_kit/atomic_file_writer.h"
#include "testing/bench_state.h"
#include "data/app_repository/app_repository.h"
#include "models/wire_mapping.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

using namespace app;
using namespace testing_support;

namespace {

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

// The part of a save that runs inside the call on the UI thread, before it
// first waits (the rest of the save runs on workers).
void BM_SaveAppDataCall(benchmark::State& state) {
  Fixture f;
  const AppData data = benchData();
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    QCoro::Task<> saving = f.repository.saveCache(data);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    testing_support::runTask(std::move(saving));
  }
}

// One small file (a preference document of 4 KiB) replaced through the
// writer: there the flushes are nearly all of the cost.
void BM_WriteSmallFile(benchmark::State& state) {
  Fixture f;
  const QString path = f.dir.filePath(QStringLiteral("prefs.json"));
  const QByteArray bytes(4096, 'x');
  for (auto _ : state) testing_support::runTask(f.writer.write(path, bytes));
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

// The decode, then every message read whole (a cached message reads its
// fields beyond the id, chat, sent time and send state when first asked for):
// what reading every field costs when something does ask for all of them.
void BM_DecodeMessagesReadWhole(benchmark::State& state) {
  const QByteArray bytes = AppRepository::encodeMessages(benchData().messages);
  for (auto _ : state) {
    const MessagesFileContent content = AppRepository::decodeMessages(bytes);
    qsizetype characters = 0;
    for (const ChatMessage& m : *content.messages) characters += m->text.size();
    benchmark::DoNotOptimize(characters);
  }
}

// The decode's floor: the same bytes through simdjson's parse and a walk of
// every value of every message (strings' lengths, numbers, flags), no records
// made, on one thread. Goal: the decode's CPU time on all its threads
// (BM_DecodeMessages_AllThreads) within 2x of it.
void BM_DecodeMessages_FloorSimdjson(benchmark::State& state) {
  const QByteArray bytes = AppRepository::encodeMessages(benchData().messages);
  const simdjson::padded_string padded(bytes.constData(), size_t(bytes.size()));
  simdjson::dom::parser parser;
  for (auto _ : state) {
    size_t seen = 0;
    simdjson::dom::array messages;
    if (parser.parse(padded).get_array().get(messages)) {
      state.SkipWithError("the file is not an array");
      return;
    }
    for (simdjson::dom::element message : messages) {
      simdjson::dom::object fields;
      if (message.get_object().get(fields)) continue;
      for (simdjson::dom::key_value_pair field : fields) {
        std::string_view text;
        if (!field.value.get_string().get(text)) seen += text.size();
        else seen += field.value.is_number() || field.value.is_bool();
      }
    }
    benchmark::DoNotOptimize(seen);
  }
}

// A new message into the chat of 5,000: the new cache, the chat's preview and
// the new document, as the store does it.
void BM_ReducerStep(benchmark::State& state) {
  AppData data = benchData();
  QList<ChatMessage> longChat;
  for (int i = 0; i < 5'000; ++i) longChat.append(benchMessage(0, i));
  data.messages.setChat(data.chats[0]->id, MessageList(longChat));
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
BENCHMARK(BM_SaveAppDataCall)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_WriteSmallFile)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_LoadAppData)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EncodeMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMessages)->Unit(benchmark::kMillisecond);
// The same decode with the CPU time of all its threads (the parse tasks run
// on the thread pool): the figure to hold against the single-threaded floor.
BENCHMARK(BM_DecodeMessages)->Name("BM_DecodeMessages_AllThreads")->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_DecodeMessages_FloorSimdjson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMessagesReadWhole)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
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
