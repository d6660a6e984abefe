// Reading a SOAP reply of about 1 MiB: a chat history of 2,000 messages, and
// its floor: the same bytes through a bare pugixml parse and the same walk
// (each message's text). Goal: within 2x of the floor.
//
//   taskset -c 0-3 build/linux/bin/soap_reply_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <QString>

#include "soap/xml_element.h"
#ifdef BENCH_PUGIXML_FLOOR
#include <pugixml.hpp>

#include <cstring>
#endif

namespace {

// Builds the same reply on each call, so both benchmarks read identical bytes. Each arg() fills
// every occurrence of the lowest marker left, so %1 and %4 each fill two places from one value.
// For i = 61 the message has Id 100061, sender user-10 (61 % 17), a reply to 100060 (the message
// before it) and minute 01; the first message refers to 99999, which is not in the list.
QByteArray historyReply(int messages) {
  QByteArray out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soap:Body><GetLastChatMessagesResponse xmlns=\"https://pelorin.example/api/vcapp\">"
      "<GetLastChatMessagesResult>0</GetLastChatMessagesResult><messages>";
  for (int i = 0; i < messages; ++i) {
    out += QStringLiteral(
               "<ChatMessage><Id>%1</Id><ChatId>chat-42</ChatId><SenderId>user-%2</SenderId>"
               "<Text>Message %1: the quick brown fox jumps over the lazy dog &amp; keeps running "
               "through the field. Привет, как дела? 👍</Text>"
               "<Meta>{\"type\":\"reply\",\"data\":{\"id\":\"%3\"}}</Meta><Type>Text</Type>"
               "<State>Delivered</State><Created>2024-05-01T10:%4:00.123456</Created>"
               "<Updated>2024-05-01T10:%4:01.654321</Updated><IsEdited>false</IsEdited>"
               "<Reactions><ChatMessageReaction><UserId>user-7</UserId><Reaction>👍</Reaction>"
               "<Created>2024-05-01T10:00:00</Created><Updated>2024-05-01T10:00:00</Updated>"
               "</ChatMessageReaction></Reactions></ChatMessage>")
               .arg(100000 + i)
               .arg(i % 17)
               .arg(99999 + i)
               .arg(i % 60, 2, 10, QLatin1Char('0'))
               .toUtf8();
  }
  out += "</messages></GetLastChatMessagesResponse></soap:Body></soap:Envelope>";
  return out;
}

void BM_ParseChatHistoryReply(benchmark::State& state) {
  // Built before the loop, so the cost of making the reply is not timed.
  const QByteArray reply = historyReply(2000);
  state.counters["bytes"] = double(reply.size());
  for (auto _ : state) {
    // The parser hands back the Envelope element itself, so the walk starts at soap:Body. The tree
    // is local to the iteration, which puts freeing it inside the timed work too.
    const app::XmlElement envelope = app::parseXmlDocument(reply);
    // Names are matched with their prefix as written, so they must stay in step with the literals
    // in historyReply.
    const app::XmlElement* response =
        envelope.child(u"soap:Body")->child(u"GetLastChatMessagesResponse");
    qsizetype chars = 0;
    for (const auto& message : response->child(u"messages")->children()) chars += message.child(u"Text")->text().size();
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_ParseChatHistoryReply)->Unit(benchmark::kMillisecond);

#ifdef BENCH_PUGIXML_FLOOR
void BM_ParseChatHistoryReply_FloorPugixml(benchmark::State& state) {
  const QByteArray reply = historyReply(2000);
  state.counters["bytes"] = double(reply.size());
  for (auto _ : state) {
    pugi::xml_document document;
    // load_buffer parses a private copy and leaves reply untouched, so each iteration starts from
    // the same bytes; the copy is part of the floor.
    document.load_buffer(reply.constData(), size_t(reply.size()));
    const pugi::xml_node messages =
        document.child("soap:Envelope").child("soap:Body").child("GetLastChatMessagesResponse").child("messages");
    // Counts UTF-8 bytes, so a Cyrillic letter adds two and the emoji four. The sum only keeps the
    // walk from being optimized away.
    size_t chars = 0;
    for (const pugi::xml_node message : messages.children()) chars += std::strlen(message.child("Text").child_value());
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(state.iterations() * reply.size());
}
BENCHMARK(BM_ParseChatHistoryReply_FloorPugixml)->Unit(benchmark::kMillisecond);
#endif

}  // namespace


BENCHMARK_MAIN();
