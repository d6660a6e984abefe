// Summary lines of 1,000 chat rows of mixed kinds (texts with markdown and
// mentions, pictures, videos, voice, documents, locations, contacts, missed
// calls): the first pass in the process (patterns compiled on first use) and
// the median of 20 further passes. Target: the first pass under 10 ms.
//
// Search in a chat of 5,000 such messages: the first query (every searchable
// text made) under 60 ms, then each further keystroke of the query (the
// texts kept) under 5 ms. The chat search over 1,000 chats: each keystroke
// under 2 ms once the chats' texts are kept (the first keystroke, which
// makes them, is printed too).
#include <QElapsedTimer>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "ui/home/chat_search_screen.h"
#include "ui/home/chat_row_texts.h"
#include "ui/message_lines/message_chip_summary.h"
#include "ui/message_lines/message_search.h"
#include "bench_stats.h"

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
  std::printf("summary lines of 1000 rows: first pass %.2f ms (target < 10 ms), median of 20 further passes %.2f ms\n", cold,
              median(warm));

  // Search in a chat of 5,000 messages.
  QList<ChatMessage> messages;
  for (int i = 0; i < 5000; ++i) {
    const Row& r = rows[i % rows.size()];
    ChatMessageFields f;
    f.id = QStringLiteral("m%1").arg(i);
    f.chatId = QStringLiteral("c");
    f.text = r.text + QStringLiteral(" w%1").arg(i);
    f.type = r.type;
    f.meta = r.meta;
    messages.append(ChatMessage(std::move(f)));
  }
  const MessageSearchSources sources{texts, names, names, false, {}, {}};
  const QStringList keystrokes = {"l", "lu", "lun", "lunc", "lunch", "lunch ", "lunch a", "lunch at"};
  auto timed = [](auto&& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
  };
  double firstQuery = 0;
  double worstKey = 0;
  std::vector<double> keys;
  qsizetype matched = 0;
  for (int run = 0; run < 5; ++run) {
    ChatMessageSearchTexts memo;
    const double first = timed([&] { matched = filterChatMessagesByQuery(sources, memo, messages, "o", false).size(); });
    firstQuery = run == 0 ? first : std::max(firstQuery, first);
    for (const QString& q : keystrokes) {
      const double ms = timed([&] { matched = filterChatMessagesByQuery(sources, memo, messages, q, false).size(); });
      keys.push_back(ms);
      worstKey = std::max(worstKey, ms);
    }
  }
  std::printf("search in 5000 messages: first query worst of 5 %.2f ms (target < 60 ms), further keystrokes median %.3f ms, "
              "worst %.3f ms (target < 5 ms); last query matched %lld\n",
              firstQuery, median(keys), worstKey, qlonglong(matched));

  // The chat search over 1,000 chats.
  QList<Chat> chats;
  for (int i = 0; i < 1000; ++i) {
    const Row& r = rows[i % rows.size()];
    ChatFields f;
    f.id = QStringLiteral("chat-%1").arg(i);
    f.title = QStringLiteral("Chat number %1").arg(i);
    f.lastMessage = r.text;
    f.lastMessageId = f.id + QStringLiteral("-m");
    f.lastMessageType = r.type.value_or(QString());
    f.lastMessageMeta = r.meta.value_or(QString());
    f.type = i % 3 == 0 ? ChatType::privateGroup : ChatType::p2P;
    chats.append(Chat(f));
  }
  const auto subtitleOf = [&texts, &names](const Chat& c) { return home::chatListItemSubtitle(c, texts, names); };
  home::ChatSearchTexts chatTexts;
  const QStringList chatKeys = {"c", "ch", "cha", "chat", "chat ", "chat n", "chat nu", "lunch", "9", "99"};
  const double firstChats = timed([&] { matched = home::filterChatsForSearch(chats, "n", chatTexts, subtitleOf).size(); });
  std::vector<double> chatKeyTimes;
  for (int run = 0; run < 5; ++run) {
    for (const QString& q : chatKeys) {
      chatKeyTimes.push_back(timed([&] { matched = home::filterChatsForSearch(chats, q, chatTexts, subtitleOf).size(); }));
    }
  }
  const double worstChatKey = percentile(chatKeyTimes, 1.0);
  std::printf("chat search over 1000 chats: first keystroke %.2f ms (the chats' texts made), further keystrokes median %.3f ms, "
              "worst %.3f ms (target < 2 ms)\n",
              firstChats, median(chatKeyTimes), worstChatKey);
  return cold < 10 && firstQuery < 60 && worstKey < 5 && worstChatKey < 2 ? 0 : 1;
}
