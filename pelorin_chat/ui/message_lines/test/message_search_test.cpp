// Finding messages by their searchable text: names for mentions and card
// links, summaries for content, forwards, deleted messages, the secret-mode
// rules, and the per-message memo.
#include <gtest/gtest.h>

#include "ui/message_lines/message_search.h"
#include "testing/mention_ids.h"

using namespace app;

namespace {

using testing_support::kAnnUserId;
using testing_support::kUnknownUserId;

// Has no white space at either end, so trimming it changes nothing and it can serve as a cache key
// as it stands.
const QString kArmored = QStringLiteral("-----BEGIN SECRET MESSAGE V1-----\nqwerty");

ChatMessage message(QString id, QString text, std::optional<QString> type = std::nullopt,
                    std::optional<QString> meta = std::nullopt) {
  ChatMessageFields f;
  f.id = std::move(id);
  f.chatId = QStringLiteral("c1");
  f.text = std::move(text);
  f.type = std::move(type);
  f.meta = std::move(meta);
  return ChatMessage(std::move(f));
}

struct Secret {
  bool linked = true;
  QHash<QString, QString> plain;
};

// The result points to the given Secret, which must outlive it. Without one, no plaintext function
// is set.
MessageSearchSources sources(const Secret* secret = nullptr) {
  MessageSearchSources s{lookupAppLocalizations(AppLocale::fromName(u"en")), {}, {}, false, {}, {}};
  s.resolveMentionName = [](const QString& id) { return id == kAnnUserId ? QStringLiteral("Ann Archer") : QString(); };
  s.resolveCardLinkName = s.resolveMentionName;
  s.looksArmored = [](const QString& t) { return t.trimmed().startsWith(QLatin1String("-----BEGIN SECRET MESSAGE V1-----")); };
  if (secret) {
    s.secretLinkLinked = secret->linked;
    // Captured by pointer, so a plaintext inserted later is seen without building new sources.
    s.cachedPlaintext = [secret](const QString& armored) -> std::optional<QString> {
      const auto it = secret->plain.constFind(armored);
      // nullopt says that the text is not cached. An entry that was remembered as empty is
      // returned as an empty string instead.
      if (it == secret->plain.cend()) return std::nullopt;
      return *it;
    };
  }
  return s;
}

QStringList idsOf(const QList<ChatMessage>& messages) {
  QStringList out;
  for (const ChatMessage& m : messages) out << m->id;
  return out;
}

}  // namespace

TEST(MessageSearch, SearchableTextsOfEachKind) {
  ChatMessage source = message("src", "the **harbour** at dawn");
  // Dereferencing gives the fields of a message. They are copied so that one can be changed and a
  // new message built from them.
  ChatMessageFields forwardFields = *message("fwd", "", "forward");
  // The forward has no text of its own, so the text that is searched comes from the message it
  // carries.
  forwardFields.forwardedMessage = std::make_shared<const ChatMessage>(source);
  ChatMessageFields deletedFields = *message("del", "still here");
  // The text is kept on purpose: being deleted must be enough to take a message out of the search.
  deletedFields.status = ChatMessageStatus::deleted;
  const QString pdf = QStringLiteral(R"({"type":"file","data":{"upload_id":5,"content_type":"application/pdf","filename":"offer-v3.pdf"}})");
  // A mention keeps its "@" before the name, while a card link is replaced as a whole. The contact
  // row uses a flat record without type or data. The call row is searched by its summary and not
  // by its text "x".
  struct Case {
    ChatMessage m;
    std::optional<QString> text;
  } cases[] = {
      {message("m1", "hi @" + kAnnUserId + " and _you_"), "hi @Ann Archer and you"},
      {message("m2", "see pelorin://card?user-id=" + kAnnUserId), "see Ann Archer"},
      {ChatMessage(forwardFields), "the harbour at dawn"},
      {ChatMessage(deletedFields), std::nullopt},
      {message("m3", "", "file", pdf), "offer-v3.pdf"},
      {message("m4", "", "contact", R"({"userId":42,"name":"Dana Diaz"})"), "Dana Diaz"},
      {message("m5", "x", "system", R"({"type":"missed_call","data":{"media":"video"}})"), "Missed video call"},
      {message("m6", "   \n  "), std::nullopt},
      // Outside secret mode an armoured text is never searched.
      {message("m7", kArmored), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chatMessageSearchText(sources(), c.m, false), c.text) << c.m->id.toStdString();
  }
}

TEST(MessageSearch, FilterByQuery) {
  const QString jpeg = QStringLiteral(R"({"type":"file","data":{"upload_id":7,"content_type":"image/jpeg","filename":"IMG_2041.jpg"}})");
  const QList<ChatMessage> all = {message("a", "Lunch at noon?"), message("b", "@" + kAnnUserId + " agrees"),
                                  message("c", "", "file", jpeg), message("d", "IMG later")};
  // One memo serves the whole table, so later rows run on texts that earlier rows have already
  // made.
  ChatMessageSearchTexts memo;
  struct Case {
    const char* query;
    QStringList ids;
  } cases[] = {
      {"   ", {"a", "b", "c", "d"}},     // blank: all, in order
      {"LUNCH", {"a"}},                  // case ignored
      {"ann archer", {"b"}},             // the name, not the id
      {"AAAAAAAA", {}},
      {"photo", {"c"}},                  // the summary's words
      {"upload_id", {}},                 // never the meta
      {"img", {"d"}},                    // a photo without caption reads "Photo"
      {"  noon ", {"a"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(filterChatMessagesByQuery(sources(), memo, all, QString::fromUtf8(c.query), false)), c.ids) << c.query;
  }
}

TEST(MessageSearch, SecretModeTextsOnlyFromTheDecryptCache) {
  Secret secret;
  // The message s1 below starts with two extra spaces. It is found under this key only if the
  // look-up trims the text first.
  secret.plain.insert(kArmored.trimmed(), QStringLiteral("meet at the **pier**"));
  const QString unknown = QStringLiteral("-----BEGIN SECRET MESSAGE V1-----\nother");
  secret.plain.insert(unknown.trimmed(), QString());  // remembered as empty
  const ChatMessage m = message("s1", "  " + kArmored);
  const ChatMessage empty = message("s2", unknown);
  const ChatMessage missing = message("s3", "-----BEGIN SECRET MESSAGE V1-----\nnot cached");

  EXPECT_EQ(chatMessageSearchText(sources(&secret), m, true), QStringLiteral("meet at the pier"));
  EXPECT_EQ(chatMessageSearchText(sources(&secret), m, false), std::nullopt);  // chat not in secret mode
  // A cached but empty plaintext leaves nothing to search, so it ends the same way as a text that
  // is not cached.
  EXPECT_EQ(chatMessageSearchText(sources(&secret), empty, true), std::nullopt);
  EXPECT_EQ(chatMessageSearchText(sources(&secret), missing, true), std::nullopt);
  // The copy keeps the cached plaintext and changes the link alone, so the missing result must
  // come from the link.
  Secret unlinked = secret;
  unlinked.linked = false;
  EXPECT_EQ(chatMessageSearchText(sources(&unlinked), m, true), std::nullopt);

  // A plaintext that arrives later is found: a miss is not remembered.
  ChatMessageSearchTexts memo;
  EXPECT_TRUE(filterChatMessagesByQuery(sources(&secret), memo, {missing}, "later", true).isEmpty());
  // The sources made for the next call read this same object, and the memo is the one that saw the
  // miss. Had the miss been stored, the search would stay empty.
  secret.plain.insert(missing->text.trimmed(), QStringLiteral("decrypted later"));
  EXPECT_EQ(filterChatMessagesByQuery(sources(&secret), memo, {missing}, "later", true).size(), 1);
  // The memo has just served the plaintext. With secret mode off it must not give that text out
  // again.
  EXPECT_TRUE(filterChatMessagesByQuery(sources(&secret), memo, {missing}, "later", false).isEmpty());
}

TEST(MessageSearch, TextsAreMadeOncePerMessageAndContent) {
  QList<ChatMessage> all;
  for (int i = 0; i < 50; ++i) all << message(QString::number(i), QStringLiteral("**bold** text %1").arg(i));
  ChatMessageSearchTexts memo;
  const MessageSearchSources s = sources();
  // The one-letter query matches the word "text" in each message, so the full list is visited and
  // 50 texts are made.
  EXPECT_EQ(filterChatMessagesByQuery(s, memo, all, "t", false).size(), 50);
  EXPECT_EQ(memo.computations(), 50);
  // Four further queries over 50 messages would mean 200 more texts without the memo.
  for (const char* q : {"te", "tex", "text 4", "bold"}) filterChatMessagesByQuery(s, memo, all, q, false);
  EXPECT_EQ(memo.computations(), 50);  // further keystrokes only compare

  // A new record with the same content (a reaction) keeps its text; an edit makes it again.
  all[3] = all[3].copyWith({.starred = true});
  all[4] = all[4].copyWith({.text = QStringLiteral("edited words")});
  EXPECT_EQ(idsOf(filterChatMessagesByQuery(s, memo, all, "edited", false)), QStringList{"4"});
  EXPECT_EQ(memo.computations(), 51);
  // "text 3" is matched as a part of the text: it finds 3 itself and 30 to 39, eleven in total.
  // Message 3 is still found after its record was replaced.
  EXPECT_EQ(idsOf(filterChatMessagesByQuery(s, memo, all, "text 3", false)), (QStringList{"3", "30", "31", "32", "33", "34", "35", "36", "37", "38", "39"}));
}
