// Reading a GetChatMessages reply of 2,000 messages into records: the XML
// parse and the record readers together.
#include <benchmark/benchmark.h>

#include "vc_app_api/soap_vc_app_api.h"

namespace {

// The root is the response element itself, with no SOAP envelope around it. Message 61 gets Id
// msg-61, user-1 (61 % 3) and minute 01. Created has no zone while Updated ends in Z, so the
// readers meet both forms of timestamp.
QByteArray messagesReply(int count) {
  QString xml = QStringLiteral("<GetChatMessagesResponse><GetChatMessagesResult>0</GetChatMessagesResult><list>");
  for (int i = 0; i < count; ++i) {
    xml += QStringLiteral(
               "<ChatMessage><Id>msg-%1</Id><Type>Text</Type><Text>Message number %1 with **some** text &amp; "
               "an entity</Text><Meta>{\"k\":%1}</Meta><UserId>user-%2</UserId><State>Read</State>"
               "<Status>Undefined</Status><Created>2024-05-01T10:%3:00.123</Created>"
               "<Updated>2024-05-01T10:%3:00.123Z</Updated><Reactions><ChatMessageReaction><Id>r%1</Id>"
               "<MessageId>msg-%1</MessageId><Symbol>👍</Symbol><Name>like</Name><UserId>user-1</UserId>"
               "<Created>2024-05-01T10:00:00</Created><Updated>2024-05-01T10:00:00</Updated>"
               "</ChatMessageReaction></Reactions><Starred>false</Starred></ChatMessage>")
               .arg(i)
               .arg(i % 3)
               .arg(i % 60, 2, 10, QLatin1Char('0'));
  }
  xml += QStringLiteral("</list></GetChatMessagesResponse>");
  return xml.toUtf8();
}

void BM_ReadGetChatMessages2000(benchmark::State& state) {
  const QByteArray reply = messagesReply(2000);
  for (auto _ : state) {
    // Parsing, reading and freeing both results all fall inside the timed iteration.
    const auto element = app::parseXmlDocument(reply);
    auto records = app::vcapp::readReply<app::vcapp::GetChatMessagesResponse>(element);
    benchmark::DoNotOptimize(records);
  }
  // The label is only printed beside the result; a slower run does not fail.
  state.SetLabel("target: under 20 ms");
}
BENCHMARK(BM_ReadGetChatMessages2000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// The XML parse alone, to tell reader cost from parser cost.
void BM_ParseGetChatMessages2000(benchmark::State& state) {
  // The same bytes as in the benchmark above, so the difference between the two times is the
  // readers' share: 12 ms there and 8 ms here would leave 4 ms for them.
  const QByteArray reply = messagesReply(2000);
  for (auto _ : state) benchmark::DoNotOptimize(app::parseXmlDocument(reply));
}
BENCHMARK(BM_ParseGetChatMessages2000)->Unit(benchmark::kMillisecond);
}  // namespace
