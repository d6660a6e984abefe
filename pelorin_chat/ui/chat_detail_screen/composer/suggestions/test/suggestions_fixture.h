/*
 * Drives ComposerSuggestions through ports that read the fixture's own members, so a test sets up
 * a case by changing data, chat, resolved or spans. Such a change shows only after the next
 * refresh, which type and setText run once they have put the text into the holder. The results are
 * then read straight from the trigger and suggestion fields, or through candidateIds and
 * suggested, and rebuilds counts the change signals.
 */
#pragma once
// The suggestion state over a real text holder and hand-made ports: a group
// chat, its people, a small emoji table and a fake layout converter.

#include <gtest/gtest.h>

#include "ui/chat_detail_screen/composer/suggestions/composer_suggestions.h"

namespace app::composer::test {

// category, emoji, name, tone, en, ru, es, fr, pt
inline const char kEmojiTable[] =
    "smileys\t\xF0\x9F\x94\xA5\tFire\t0\tfire | flame\t\t\t\t\n"
    "smileys\t\xF0\x9F\x98\x80\tGrinning Face\t0\tface | grin | grinning face\t\t\t\t\n"
    "animals\t\xF0\x9F\x90\xB6\tDog Face\t0\tdog | face | pet\t\t\t\t\n"
    "foods\t\xF0\x9F\x8D\x8E\tRed Apple\t0\tapple | fruit | red\t\t\t\t\n"
    "objects\t\xF0\x9F\x9A\x92\tFire Engine\t0\tengine | firetruck\t\t\t\t\n"
    "objects\t\xF0\x9F\xA7\xAF\tExtinguisher\t0\tbonfire | quench\t\t\t\t\n";

inline Chat makeChat(const QString& id, ChatType type, QList<QString> participants, const QString& title = {},
                     const QString& creator = {}) {
  ChatFields f;
  f.id = id;
  f.type = type;
  f.participantIds = std::move(participants);
  f.title = title;
  f.creator = creator;
  return Chat(std::move(f));
}

class SuggestionsFixture : public ::testing::Test {
 protected:
  // The four other members cover the name sources: u1 has a contact, u2 only a chat title,
  // "user-7fa3c91d" only a resolved entry, and the last no name at all.
  SuggestionsFixture() {
    emoji->loadNow();
    data.accountQrId = QStringLiteral("me");
    data.pelorinContacts = {PelorinContact{.id = QStringLiteral("u1"), .name = QStringLiteral("Alice Smith")}};
    // A one-to-one chat names u2.
    data.chats = {makeChat("p1", ChatType::p2P, {"me", "u2"}, "Bob Stone")};
    resolved.insert(QStringLiteral("user-7fa3c91d"), ResolvedMember{.name = QStringLiteral("Carol")});
    chat = makeChat("g1", ChatType::privateGroup, {"me", "u1", "u2", "user-7fa3c91d", "nameless-0042ab"}, "Team", "u1");
    suggestions = std::make_unique<ComposerSuggestions>(&holder, ports());
    QObject::connect(suggestions.get(), &ComposerSuggestions::changed, [this] { ++rebuilds; });
  }

  SuggestionPorts ports() {
    SuggestionPorts p;
    p.currentChat = [this] { return chat; };
    // The return type is spelled out because a lambda would otherwise return a copy, and the
    // reference would refer to a temporary.
    p.data = [this]() -> const AppData& { return data; };
    p.resolvedMembers = [this]() -> const QHash<QString, ResolvedMember>& { return resolved; };
    // The fake converter: "ФДШ" typed on the Russian layout means "ali".
    p.convert = [](const QString& text) -> std::optional<QString> {
      // Capitals and spaces are deliberate: the tests expect "ali", so the answer has to be
      // normalised before matching.
      if (text == u"фдш") return QStringLiteral(" ALI ");
      return std::nullopt;
    };
    p.emoji = emoji.get();
    p.locale = [] { return QStringLiteral("en"); };
    p.spellSpans = [this] { return spans; };
    p.pushRecent = [this](const QString& e) { recent.prepend(e); };
    return p;
  }

  // Types into the holder as the input would (the caret at the end), then refreshes.
  void type(const QString& text) {
    // Sizes and carets count UTF-16 units, so an emoji such as 🔥 moves the caret by 2.
    holder.setValue(TextEditValue::caretAt(holder.text() + text, int(holder.text().size() + text.size())));
    suggestions->refreshAfterChange();
  }
  void setText(const QString& text, int caret = -1) {
    holder.setValue(TextEditValue::caretAt(text, caret < 0 ? int(text.size()) : caret));
    suggestions->refreshAfterChange();
  }
  QStringList candidateIds() const {
    QStringList out;
    if (!suggestions->_mentionTrigger) return out;
    for (const MentionCandidate& c : suggestions->_collectMentionCandidates(suggestions->_mentionTrigger->query)) out << c.userId;
    return out;
  }
  QStringList suggested() const {
    QStringList out;
    for (const EmojiData* e : suggestions->_emojiSuggestions) out << e->emoji;
    return out;
  }

  // The - 1 leaves out the array's closing zero byte, which is not part of the table.
  std::unique_ptr<EmojiDataset> emoji = EmojiDataset::fromTable(QByteArrayView(kEmojiTable, sizeof kEmojiTable - 1));
  AppData data;
  QHash<QString, ResolvedMember> resolved;
  std::optional<Chat> chat;
  SpellSpans spans;
  QStringList recent;
  MentionEditingController holder;
  // Declared after the holder and the dataset it points to, so it is destroyed before them.
  std::unique_ptr<ComposerSuggestions> suggestions;
  int rebuilds = 0;
};

}  // namespace app::composer::test
