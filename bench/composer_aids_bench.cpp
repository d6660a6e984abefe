// The composer's suggestion aids per keystroke:
// - MentionCandidates: the "@" trigger refresh and the candidate list that the
//   picker builds, in a group of 2,000 members with contacts, one-to-one chats
//   and resolved members, the query typed letter by letter (the standard
//   layout converter runs on each query); under 1 ms per keystroke.
// - EmojiSuggestions: the ":" trigger refresh over the full dataset, a name
//   typed letter by letter; under 1 ms per keystroke.
#include <benchmark/benchmark.h>

#include "data/emoji/emoji_dataset.h"
#include "ui/chat_detail_screen/composer/suggestions/composer_suggestions.h"

namespace {

using namespace app;
using namespace app::composer;

struct Stage {
  AppData data;
  QHash<QString, ResolvedMember> resolved;
  std::optional<Chat> chat;
  MentionEditingController holder;
  std::unique_ptr<ComposerSuggestions> suggestions;

  explicit Stage(int members) {
    data.accountQrId = QStringLiteral("me");
    QList<QString> ids{QStringLiteral("me")};
    for (int i = 0; i < members; ++i) {
      const QString id = QStringLiteral("user-%1-%2").arg(i).arg(i * 7919 % 100000, 5, 10, QChar('0'));
      ids << id;
      const QString name = QStringLiteral("Member%1 Surname%2").arg(i).arg(i % 97);
      if (i % 3 == 0) data.pelorinContacts << PelorinContact{.id = id, .name = name};
      if (i % 3 == 1) resolved.insert(id, ResolvedMember{.name = name});
      if (i % 10 == 2) {
        ChatFields f{.id = "p" + id, .title = name, .participantIds = {QStringLiteral("me"), id}, .type = ChatType::p2P};
        data.chats << Chat(f);
      }
    }
    ChatFields g{.id = QStringLiteral("g"), .title = QStringLiteral("Big"), .participantIds = ids,
                 .type = ChatType::publicGroup, .creator = ids.value(1)};
    chat = Chat(g);
    data.chats << *chat;
    SuggestionPorts ports;
    ports.currentChat = [this] { return chat; };
    ports.data = [this]() -> const AppData& { return data; };
    ports.resolvedMembers = [this]() -> const QHash<QString, ResolvedMember>& { return resolved; };
    ports.convert = standardLayoutConversion();
    ports.emoji = &EmojiDataset::instance();
    ports.locale = [] { return QStringLiteral("ru"); };
    suggestions = std::make_unique<ComposerSuggestions>(&holder, ports);
  }
};

void MentionCandidates(benchmark::State& state) {
  Stage stage(2000);
  const QStringList typed{"@", "@s", "@su", "@sur", "@surn", "@surname", "@surname4"};
  int i = 0;
  for (auto _ : state) {
    const QString& text = typed[i++ % typed.size()];
    stage.holder.setValue(TextEditValue::caretAt(text, int(text.size())));
    stage.suggestions->refreshAfterChange();
    // What the picker builds for this state.
    benchmark::DoNotOptimize(stage.suggestions->_collectMentionCandidates(stage.suggestions->_mentionTrigger->query));
  }
}
BENCHMARK(MentionCandidates)->Unit(benchmark::kMicrosecond);

void EmojiSuggestions(benchmark::State& state) {
  EmojiDataset::instance().loadNow();
  Stage stage(10);
  stage.chat.reset();  // no mention trigger in the way
  const QStringList typed{"ok :f", "ok :fa", "ok :fac", "ok :face", "ok :h", "ok :he", "ok :hea", "ok :heart"};
  int i = 0;
  for (auto _ : state) {
    const QString& text = typed[i++ % typed.size()];
    stage.holder.setValue(TextEditValue::caretAt(text, int(text.size())));
    stage.suggestions->refreshAfterChange();
    benchmark::DoNotOptimize(stage.suggestions->_emojiSuggestions);
  }
}
BENCHMARK(EmojiSuggestions)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
