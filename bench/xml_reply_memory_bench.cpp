// The XML reader's memory per reply byte, for replies of about 20 MiB: the
// peak while reading (above what the process held before) and what the parsed
// document keeps. Linux only: it reads the process's peak from /proc.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <cstdio>
#include <fstream>
#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "soap/xml_element.h"

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when missing.
double statusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) * 1024.0;
  }
  return 0;
}

// Sets the process's peak back to what it holds now.
bool resetPeak() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

QByteArray repeated(const QByteArray& item, qsizetype bytes) {
  QByteArray out = "<r>";
  out.reserve(bytes + 64);
  while (out.size() < bytes) out += item;
  out += "</r>";
  return out;
}

QByteArray historyMessage() {
  return "<ChatMessage><Id>100042</Id><ChatId>chat-42</ChatId><SenderId>user-7</SenderId>"
         "<Text>Message 42: the quick brown fox jumps over the lazy dog &amp; keeps running "
         "through the field. \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xf0\x9f\x91\x8d</Text>"
         "<Meta>{\"type\":\"reply\",\"data\":{\"id\":\"99\"}}</Meta><Type>Text</Type>"
         "<State>Delivered</State><Created>2024-05-01T10:42:00.123456</Created>"
         "<Updated>2024-05-01T10:42:01.654321</Updated><IsEdited>false</IsEdited>"
         "<Reactions><ChatMessageReaction><UserId>user-7</UserId><Reaction>\xf0\x9f\x91\x8d</Reaction>"
         "<Created>2024-05-01T10:00:00</Created><Updated>2024-05-01T10:00:00</Updated>"
         "</ChatMessageReaction></Reactions></ChatMessage>";
}

void measure(benchmark::State& state, const QByteArray& reply) {
  state.counters["reply_MiB"] = double(reply.size()) / (1024.0 * 1024.0);
  for (auto _ : state) {
#if defined(__GLIBC__)
    // Memory the last read freed goes back to the system first, so this read
    // cannot reuse pages that are already counted.
    malloc_trim(0);
#endif
    const double before = statusBytes("VmRSS");
    if (!resetPeak() || before == 0) {
      state.SkipWithError("needs /proc/self/status and /proc/self/clear_refs");
      return;
    }
    {
      const app::XmlElement root = app::parseXmlDocument(reply);
      benchmark::DoNotOptimize(root.children().isEmpty());
      const double kept = statusBytes("VmRSS") - before;
      const double peak = statusBytes("VmHWM") - before;
      state.counters["peak_per_byte"] = peak / double(reply.size());
      state.counters["kept_per_byte"] = kept / double(reply.size());
    }
  }
}

constexpr qsizetype kReplyBytes = 20 * 1024 * 1024;

void BM_EmptyElements(benchmark::State& state) {
  measure(state, repeated("<a/>", kReplyBytes));
}
void BM_ShortTexts(benchmark::State& state) {
  measure(state, repeated("<Id>c1</Id>", kReplyBytes));
}
void BM_Attributes(benchmark::State& state) {
  measure(state, repeated("<a b=\"x\" c=\"\"/>", kReplyBytes));
}
void BM_ChatHistory(benchmark::State& state) {
  measure(state, repeated(historyMessage(), kReplyBytes));
}

// One read each.
BENCHMARK(BM_EmptyElements)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortTexts)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Attributes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatHistory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
