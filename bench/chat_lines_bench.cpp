// Summary lines of 1,000 chat rows of mixed kinds (texts with markdown and
// mentions, pictures, videos, voice, documents, locations, contacts, missed
// calls): the first pass in the process (patterns compiled on first use) and
// the median of 20 further passes. Target: the first pass under 10 ms.
#include <QElapsedTimer>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/message_lines/message_chip_summary.h"

using namespace app;

int main() {
  // The meta readers' diagnostics for metas of other kinds are not measured.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  const AppLocalizations texts = lookupAppLocalizations(AppLocale::fromName(u"en"));
  struct Row {
    std::optional<QString> meta;
    QString text;
    std::optional<QString> type;
  };
  const QString file = QStringLiteral(R"({"type":"file","data":{"upload_id":%1,"content_type":"%2","filename":"%3"}})");
  const Row kinds[] = {
      {std::nullopt, "**Lunch** at _noon_?  See [the menu](https://x.example/m)\nsecond line", std::nullopt},
      {std::nullopt, "hi @AAAAAAAAAAAAAAAAAAAAAA, the table:\n| a | b |\n| --- | --- |\n| 1 | 2 |", std::nullopt},
      {file.arg(1).arg("image/jpeg", "p.jpg"), "", "file"},
      {file.arg(2).arg("video/mp4", "v.mp4"), "a caption", "file"},
      {file.arg(3).arg("audio/ogg", "voice.ogg"), "", "file"},
      {file.arg(4).arg("application/pdf", "report.pdf"), "", "file"},
      {R"({"lat":"55.5","lon":37})", "", "location"},
      {R"({"type":"contact","data":{"user_id":42,"user_name":"Bo"}})", "", "contact"},
      {R"({"type":"missed_call","data":{"media":"video"}})", "", "system"},
      {std::nullopt, "- [x] done\n- [ ] open", std::nullopt},
  };
  std::vector<Row> rows;
  for (int i = 0; i < 1000; ++i) {
    Row r = kinds[i % std::size(kinds)];
    r.text += QString::number(i);  // each row its own text
    rows.push_back(r);
  }
  const UserNameResolver names = [](const QString& id) { return id.startsWith(u'A') ? QStringLiteral("Ann") : QString(); };
  auto pass = [&] {
    QElapsedTimer timer;
    timer.start();
    qsizetype total = 0;
    for (const Row& r : rows) total += summarizeMessageContent(texts, r.meta, names, names, r.text, r.type).textWithEmoji().size();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (total == 0) std::printf("no text\n");
    return ms;
  };
  const double cold = pass();
  std::vector<double> warm;
  for (int i = 0; i < 20; ++i) warm.push_back(pass());
  std::sort(warm.begin(), warm.end());
  std::printf("summary lines of 1000 rows: first pass %.2f ms (target < 10 ms), median of 20 further passes %.2f ms\n", cold,
              warm[warm.size() / 2]);
  return cold < 10 ? 0 : 1;
}
