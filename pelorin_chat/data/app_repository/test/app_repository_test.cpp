#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/preference_store.h"
#include "data/app_repository/app_repository.h"
#include "models/simd_json_node.h"
#include "models/test/deep_json.h"
#include "testing/bench_state.h"
#include "testing/in_memory_preference_store.h"
#include "testing/qt_test_support.h"

using namespace app;
using testing_support::runTask;

namespace {

class MemorySecretStore : public SecureStorage {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    if (lockedReads.count(key)) throw SecretStoreError(SecretStoreError::Kind::locked, "locked", "keyring locked");
    const auto it = values.find(key);
    co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
  }
  QCoro::Task<> write(QString key, QString value) override {
    values[key] = value;
    co_return;
  }
  QCoro::Task<> remove(QString key) override {
    values.erase(key);
    co_return;
  }
  std::map<QString, QString> values;
  std::set<QString> lockedReads;  // keys whose read fails
};

ChatMessage message(const QString& id, const QString& chatId, qint64 second) {
  ChatMessageFields f;
  f.id = id;
  f.chatId = chatId;
  f.text = "text " + id;
  f.sentAt = DateTime::local(1'700'000'000'000'000 + second * 1'000'000);
  f.updatedAt = f.sentAt;
  return ChatMessage(f);
}

AppData dataWith(const QList<ChatMessage>& messages) {
  AppData d;
  d.isLoggedIn = true;
  d.accountName = "Ann";
  d.messages = MessageCache::fromFlat(messages);
  return d;
}

QStringList idsOf(const MessageCache& cache) {
  QStringList ids;
  cache.forEach([&](const ChatMessage& m) { ids << m->id; });
  return ids;
}

class AppRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ensureCoreApp(); }
  AppRepository makeRepository() { return AppRepository(prefs, &secrets, dir.path(), writer); }
  Json document() const { return Json::parse(prefs.getString(AppRepository::kDocumentKey)->toStdString()); }
  void writeFile(const QByteArray& bytes) {
    QFile file(QDir(dir.path()).filePath(AppRepository::kMessagesFileName));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  MemorySecretStore secrets;
  AtomicFileWriter writer;
};

QCoro::Task<> saveFourAtOnce(AppRepository& repository, QList<AppData> states) {
  // Every save starts at once (tasks run eagerly); the first takes the writer.
  std::vector<QCoro::Task<>> saves;
  for (const AppData& state : states) saves.push_back(repository.saveCache(state));
  for (auto& save : saves) co_await save;
}

}  // namespace

TEST(AppRepositoryPrune, KeepsNewest300ServerMessagesAndAllLocalOnes) {
  QList<ChatMessage> list;
  for (int i = 0; i < 301; ++i) list.append(message(QString::number(1000 - i), "c1", 1000 - i));  // newest first
  for (int i = 0; i < 5; ++i) list.append(message(QString("local-%1-a").arg(i), "c1", -100));
  list.append(message("other", "c2", 0));
  const MessageCache input = MessageCache::fromFlat(list);
  const MessageCache pruned = AppRepository::pruneMessagesForCache(input);
  EXPECT_EQ(pruned.chat("c1").size(), 305);
  EXPECT_FALSE(pruned.chat("c1").indexOfId("700"));  // the oldest, sent at second 700
  EXPECT_TRUE(pruned.chat("c1").indexOfId("701"));
  EXPECT_TRUE(pruned.chat("c1").indexOfId("local-4-a"));
  EXPECT_TRUE(pruned.chat("c2").sharesWith(input.chat("c2")));

  const MessageCache small = MessageCache::fromFlat(list.mid(0, 300));
  EXPECT_TRUE(AppRepository::pruneMessagesForCache(small).chat("c1").sharesWith(small.chat("c1")));

  // Equal sent times: the one earlier in the list is the older.
  QList<ChatMessage> ties = {message("tie-a", "c3", 0), message("tie-b", "c3", 0)};
  for (int i = 1; i < 300; ++i) ties.append(message(QString("t%1").arg(i), "c3", i));
  const MessageCache prunedTies = AppRepository::pruneMessagesForCache(MessageCache::fromFlat(ties));
  EXPECT_FALSE(prunedTies.chat("c3").indexOfId("tie-a"));
  EXPECT_EQ(prunedTies.chat("c3").first()->id, "tie-b");
}

// The benchmarks' profile of 50,000 messages is saved whole: no chat of it
// holds more than a saved cache keeps.
TEST(AppRepositoryPrune, TheBenchProfileKeepsAllItsMessages) {
  const MessageCache messages = testing_support::benchData().messages;
  ASSERT_EQ(messages.size(), 50'000);
  EXPECT_EQ(AppRepository::pruneMessagesForCache(messages).size(), 50'000);
}

// The saved file is the JSON array of the pruned messages' objects, in the
// order of the state, whatever pieces it is written in.
TEST_F(AppRepositoryTest, SavedFileIsTheArrayOfTheMessagesObjects) {
  QList<ChatMessage> list;
  for (int i = 0; i < 1200; ++i) {
    ChatMessageFields f = *message(QString::number(i), QString("c%1").arg(i % 3), i);
    if (i % 7 == 0) f.text = QString::fromUtf8("\"quoted\" \\ tab\t line\n \x01 и 😀 ") + QChar(0xD800);
    if (i % 11 == 0) f.meta = QStringLiteral("{\"k\":1}");
    if (i % 13 == 0) f.localSendStatus = LocalSendStatus::failed;
    if (i % 17 == 0) f.forwardedMessage = std::make_shared<const ChatMessage>(message("fw", "c9", 5));
    if (i % 19 == 0) {
      f.reactions.append(*MessageReaction::fromParts(QStringLiteral("r"), f.id, QStringLiteral("👍"), QString(),
                                                     QStringLiteral("u1"), f.sentAt, f.sentAt));
    }
    if (i % 23 == 0) f.id = QString("local-%1").arg(i);
    list.append(ChatMessage(f));
  }
  const AppData data = dataWith(list);
  AppRepository repository = makeRepository();
  runTask(repository.saveCache(data));

  std::string expected = "[";
  bool first = true;
  AppRepository::pruneMessagesForCache(data.messages).forEach([&](const ChatMessage& m) {
    if (!first) expected += ',';
    expected += m.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    first = false;
  });
  expected += ']';
  QFile file(repository.messagesFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  EXPECT_EQ(written.size(), qsizetype(expected.size()));
  EXPECT_TRUE(written.toStdString() == expected);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{AppRepository::kMessagesFileName});
  EXPECT_EQ(AppRepository::encodeMessages(MessageCache()), "[]");
}

TEST_F(AppRepositoryTest, ThreeSavesDuringAWriteGiveOneMoreWriteOfTheLast) {
  AppRepository repository = makeRepository();
  QList<AppData> states;
  for (int n = 1; n <= 4; ++n) {
    QList<ChatMessage> list;
    for (int i = 0; i < n; ++i) list.append(message(QString::number(i), "c1", i));
    states.append(dataWith(list));
  }
  runTask(saveFourAtOnce(repository, states));
  EXPECT_EQ(repository.messageWrites(), 2);
  const auto content = AppRepository::readMessagesFile(repository.messagesFilePath());
  ASSERT_TRUE(content.messages);
  EXPECT_EQ(content.messages->size(), 4);
}

// A save whose messages are the list last written (a change elsewhere in the
// state) leaves the file alone; each changed list is written, and the chats
// pruned at an earlier save give the same text as a fresh prune.
TEST_F(AppRepositoryTest, OnlyChangedMessagesAreWrittenAgain) {
  AppRepository repository = makeRepository();
  QList<ChatMessage> list;
  for (int i = 0; i < 400; ++i) list.append(message(QString("a%1").arg(i), "long", i));
  for (int i = 0; i < 350; ++i) list.append(message(QString("b%1").arg(i), "other", i));
  list.append(message("c0", "short", 0));
  AppData data = dataWith(list);
  runTask(repository.saveCache(data));
  EXPECT_EQ(repository.messageWrites(), 1);

  data.accountName = QStringLiteral("Bea");
  runTask(repository.saveCache(data));
  EXPECT_EQ(repository.messageWrites(), 1);
  EXPECT_EQ(document()["accountName"], "Bea");

  const auto fileText = [&] {
    QFile file(repository.messagesFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  // Newer messages in one long chat, then an older one changed in the other.
  data.messages = data.messages.appended(message("a400", "long", 400)).appended(message("a401", "long", 401));
  runTask(repository.saveCache(data));
  EXPECT_EQ(repository.messageWrites(), 2);
  EXPECT_EQ(fileText(), AppRepository::encodeMessages(AppRepository::pruneMessagesForCache(data.messages)));
  const MessageList& other = data.messages.chat("other");
  data.messages = data.messages.withChat("other", other.replacedAt(340, message("b340", "other", 1000)));
  runTask(repository.saveCache(data));
  EXPECT_EQ(repository.messageWrites(), 3);
  const QByteArray expected = AppRepository::encodeMessages(AppRepository::pruneMessagesForCache(data.messages));
  EXPECT_EQ(fileText(), expected);
  EXPECT_TRUE(expected.contains("\"a401\"") && !expected.contains("\"a101\"") && expected.contains("\"a102\""));

  // Older messages than the cache keeps: the kept records are the file's.
  for (int i = 0; i < 60; ++i) data.messages = data.messages.appended(message(QString("old%1").arg(i), "long", -100 - i));
  runTask(repository.saveCache(data));
  EXPECT_EQ(repository.messageWrites(), 3);
  EXPECT_EQ(fileText(), expected);
}

TEST_F(AppRepositoryTest, DocumentsSavedDuringAnEncodeAreStoredOnceAsTheNewest) {
  AppRepository repository = makeRepository();
  QList<AppData> states;
  for (int n = 1; n <= 4; ++n) {
    AppData d = dataWith({message(QString::number(n), "c1", n)});
    d.accountName = QStringLiteral("name %1").arg(n);
    states.append(d);
  }
  // The encoder is held until all four are handed in: an encode that ended
  // before its save was awaited would let the next save start a drain of its own.
  std::promise<void> release;
  repository.runOnDocumentEncoderForTests([held = release.get_future().share()] { held.wait(); });
  QCoro::Task<> saving = saveFourAtOnce(repository, states);
  release.set_value();
  runTask(std::move(saving));
  // The first takes the encoder; the three saved meanwhile wait as one.
  EXPECT_EQ(prefs.writes, 2);
  EXPECT_EQ(runTask(repository.loadCache()).accountName, QStringLiteral("name 4"));
}

TEST_F(AppRepositoryTest, ASaveOnItsWayWhenTheRepositoryGoesStoresNothingMore) {
  std::promise<void> release;
  QCoro::Task<> saving = [&] {
    AppRepository repository = makeRepository();
    repository.runOnDocumentEncoderForTests([held = release.get_future().share()] { held.wait(); });
    return repository.saveCache(dataWith({message("1", "c1", 1)}));
  }();
  // The encode ends after the repository went; its owner's store may be gone too.
  release.set_value();
  runTask(std::move(saving));
  writer.flushAll();
  EXPECT_EQ(prefs.writes, 0);
}

TEST_F(AppRepositoryTest, AFlushAtQuitWritesWhatNoTurnHasWrittenYet) {
  const QString prefsPath = QDir(dir.path()).filePath(QStringLiteral("preferences.json"));
  auto store = JsonFilePreferenceStore::open(prefsPath, writer);
  AppRepository repository(*store, &secrets, dir.path(), writer);
  AppData first = dataWith({message("1", "c1", 1)});
  first.accountName = QStringLiteral("first");
  AppData newest = dataWith({message("1", "c1", 1), message("2", "c1", 2)});
  newest.accountName = QStringLiteral("newest");
  QCoro::Task<> a = repository.saveCache(first);
  QCoro::Task<> b = repository.saveCache(newest);
  repository.flushPendingNow();  // no event loop turn has run

  // What the next start reads from disk.
  auto storedName = [&] {
    QFile file(prefsPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const Json prefsJson = Json::parse(file.readAll().toStdString());
    return Json::parse(prefsJson.at(AppRepository::kDocumentKey.toStdString()).get<std::string>())["accountName"];
  };
  EXPECT_EQ(storedName(), "newest");
  const auto content = AppRepository::readMessagesFile(repository.messagesFilePath());
  ASSERT_TRUE(content.messages);
  EXPECT_EQ(content.messages->size(), 2);

  // The encode that was on its way ends later and stores nothing older.
  runTask(std::move(a));
  runTask(std::move(b));
  writer.flushAll();
  EXPECT_EQ(storedName(), "newest");
}

TEST_F(AppRepositoryTest, SaveAndLoadRoundTripKeepsSecretsOutOfTheDocument) {
  AppRepository repository = makeRepository();
  AppData state = dataWith({message("1", "c1", 1), message("local-5-ab", "c1", 2).copyWith({.localSendStatus = LocalSendStatus::sending})});
  state.pushToken = "push-1";
  state.socketIoSubscriptionToken = "sock-1";
  runTask(repository.saveCache(state));
  EXPECT_FALSE(document().contains("messages"));
  EXPECT_FALSE(document().contains("pushToken"));
  EXPECT_EQ(secrets.values[AppRepository::kPushTokenKey], "push-1");
  EXPECT_EQ(secrets.values.count(AppRepository::kVoipTokenKey), 0u);

  AppRepository next = makeRepository();
  const AppData loaded = runTask(next.loadCache());
  EXPECT_EQ(loaded.accountName, "Ann");
  EXPECT_EQ(loaded.pushToken, "push-1");
  EXPECT_EQ(loaded.socketIoSubscriptionToken, "sock-1");
  EXPECT_EQ(idsOf(loaded.messages), QStringList({"1", "local-5-ab"}));
  EXPECT_EQ(loaded.messages.chat("c1").at(1)->localSendStatus, LocalSendStatus::failed);
}

TEST_F(AppRepositoryTest, OneBadEntryDropsOnlyThatEntry) {
  const QByteArray good = AppRepository::encodeMessages(MessageCache::fromFlat(
      {message("1", "c1", 1), message("local-9-ff", "c1", 2)}));
  QByteArray bytes = good;
  bytes.insert(1, R"({"id":"broken","chatId":"c1","sentAt":"not a date"},7,)");
  writeFile(bytes);
  const AppData loaded = runTask(makeRepository().loadCache());
  EXPECT_EQ(idsOf(loaded.messages), QStringList({"1", "local-9-ff"}));
}

// The file is read element by element; a JSON syntax error anywhere still
// makes the whole file unreadable, and brackets or commas inside texts never
// split an element.
TEST(MessagesFileDecode, WholeFileSyntaxAndElementBoundaries) {
  const QByteArray one = R"({"id":"1","chatId":"c1","sentAt":"2026-01-01T00:00:00","text":"a \"],[{\" b"})";
  struct Case {
    QByteArray text;
    bool unreadable;
    qsizetype messages;
    int dropped;
  };
  const Case cases[] = {
      {" [ ] ", false, 0, 0},
      {"[" + one + " , " + one + "]\n", false, 2, 0},
      {"[" + one + ",[1,{\"a\":2}],\"x\"]", false, 1, 2},
      {"", true, 0, 0},
      {"{}", true, 0, 0},
      {"[" + one + ",]", true, 0, 0},
      {"[," + one + "]", true, 0, 0},
      {"[" + one + "}", true, 0, 0},
      {"[" + one, true, 0, 0},
      {"[" + one + "] x", true, 0, 0},
      {R"([{"id":"1","chatId":"c1","sentAt":"2026-01-01T00:00:00","text":"open])", true, 0, 0},
      {R"([{"id":"1","chatId":"c1","sentAt":"2026-01-01T00:00:00" "text":"a"}])", true, 0, 0},
      {R"([{"id":"1","chatId":"c1","sentAt":"2026-01-01T00:00:00","x":[1,}])", true, 0, 0},
  };
  for (const Case& c : cases) {
    const MessagesFileContent content = AppRepository::decodeMessages(c.text);
    EXPECT_EQ(content.unreadable, c.unreadable) << c.text.toStdString();
    ASSERT_TRUE(content.messages) << c.text.toStdString();
    EXPECT_EQ(content.messages->size(), c.messages) << c.text.toStdString();
    EXPECT_EQ(content.droppedEntries, c.dropped) << c.text.toStdString();
  }
}

// The reader matches a message's members to its keys in one pass: a message
// whose keys come in another order than the writer's, with absent ones and
// a reaction, reads the same as in the writer's order.
TEST(MessagesFileDecode, KeysInAnyOrderReadTheSame) {
  const QByteArray written = R"([{"id":"1","chatId":"c1","userId":"u1","type":null,"meta":"{\"k\":1}",)"
                             R"("senderName":"Ann","text":"hi","sentAt":"2026-01-01T00:00:00Z",)"
                             R"("updatedAt":"2026-01-02T00:00:00Z","isMe":true,"state":"Read","status":"Undefined",)"
                             R"("reactions":[{"symbol":"+","name":"like","userId":"u2"}],"starred":true}])";
  const QByteArray shuffled = R"([{"starred":true,"reactions":[{"userId":"u2","name":"like","symbol":"+"}],)"
                              R"("status":"Undefined","state":"Read","isMe":true,"updatedAt":"2026-01-02T00:00:00Z",)"
                              R"("sentAt":"2026-01-01T00:00:00Z","text":"hi","senderName":"Ann","meta":"{\"k\":1}",)"
                              R"("type":null,"userId":"u1","chatId":"c1","id":"1"}])";
  const MessagesFileContent a = AppRepository::decodeMessages(written);
  const MessagesFileContent b = AppRepository::decodeMessages(shuffled);
  ASSERT_TRUE(a.messages && b.messages);
  ASSERT_EQ(a.messages->size(), 1);
  ASSERT_EQ(b.messages->size(), 1);
  EXPECT_EQ(a.droppedEntries + b.droppedEntries, 0);
  EXPECT_EQ(b.messages->front().toJson(), a.messages->front().toJson());
  const ChatMessage& m = b.messages->front();
  EXPECT_EQ(m->userId, u"u1");
  EXPECT_EQ(m->meta, QStringLiteral("{\"k\":1}"));
  EXPECT_EQ(m->senderName, u"Ann");
  EXPECT_TRUE(m->isMe && m->starred);
  EXPECT_EQ(m->state, ChatMessageState::read);
  ASSERT_EQ(m->reactions.size(), 1);
  EXPECT_EQ(m->reactions.front().name, u"like");
  EXPECT_NE(m->updatedAt, m->sentAt);
}

// A file of many messages is read in pieces cut where a message starts as
// the writer starts one. Texts that hold that start (escaped), backslashes
// and brackets, forwarded messages and reactions (whose objects also start
// with an id) read back as written; a file whose cuts fall inside a value
// (objects like messages inside an unknown key) still reads element by
// element, and a syntax error in its middle still makes it unreadable.
// A cached message is checked whole when the file is read but holds only
// its id, chat and sent time until another field is asked for: it must then
// read as the reader reads it, and be dropped at once whenever the reader
// would fail on it.
TEST(MessagesFileDecode, StoredMessagesAreCheckedAsTheReaderReadsThem) {
  const std::string head = R"("id":"1","chatId":"c1","sentAt":"2026-01-01T00:00:00Z")";
  const std::string cases[] = {
      head,
      head + R"(,"userId":"u1","type":"reply","meta":"{\"k\":1}","statusCode":"Updated",)"
             R"("statusDescription":"d","senderName":"Ann","text":"h\u00e9 \ud83d\ude00","localSendError":"e")",
      head + R"(,"userId":null,"type":null,"meta":null,"senderName":null,"text":null,"isMe":null,"state":null)",
      head + R"(,"updatedAt":"2026-01-01T00:00:00Z","isMe":true,"state":"Read","status":"Deleted","starred":true)",
      head + R"(,"updatedAt":"2026-02-01T10:00:00+02:00","localSendStatus":"sending")",
      head + R"(,"isMe":true,"localSendStatus":"failed","localSendStatus":"none")",
      head + R"(,"updatedAt":null,"forwardedMessage":{"id":"f","chatId":"c2","sentAt":"2025-01-01T00:00:00Z"})",
      head + R"(,"forwardedMessage":7,"reactions":[{"symbol":"+","name":"like","userId":"u2"},3,{"x":1}],"other":[1])",
      head + R"(,"text":"first","text":5,"isMe":false,"isMe":"no")",
      R"("sentAt":"2026-01-01T00:00:00Z","chatId":"c1","text":"any order","id":"1")",
      // Each of these fails the reader.
      R"("chatId":"c1","sentAt":"2026-01-01T00:00:00Z")",
      R"("id":1,"chatId":"c1","sentAt":"2026-01-01T00:00:00Z")",
      R"("id":"1","sentAt":"2026-01-01T00:00:00Z")",
      R"("id":"1","chatId":"c1")",
      R"("id":"1","chatId":"c1","sentAt":"yesterday")",
      head + R"(,"updatedAt":"later")",
      head + R"(,"updatedAt":5)",
      head + R"(,"userId":5)",
      head + R"(,"meta":{"k":1})",
      head + R"(,"text":["a"])",
      head + R"(,"senderName":true)",
      head + R"(,"localSendError":1)",
      head + R"(,"isMe":"yes")",
      head + R"(,"starred":1)",
      head + R"(,"state":2)",
      head + R"(,"localSendStatus":false)",
      head + R"(,"text":5,"text":"second")",
      head + R"(,"forwardedMessage":{"id":"f","chatId":"c2"})",
  };
  for (const std::string& members : cases) {
    const std::string text = "{" + members + "}";
    // As the file's reader read every message whole (the first of a key
    // written twice counts).
    std::optional<ChatMessage> expected;
    simdjson::dom::parser parser;
    try {
      expected = readChatMessage(SimdJsonNode(parser.parse(text).value()));
    } catch (const JsonReadError&) {
    }
    const MessagesFileContent content = AppRepository::decodeMessages(QByteArray::fromStdString("[" + text + "]"));
    ASSERT_TRUE(content.messages) << text;
    EXPECT_FALSE(content.unreadable) << text;
    ASSERT_EQ(content.messages->size(), expected ? 1 : 0) << text;
    EXPECT_EQ(content.droppedEntries, expected ? 0 : 1) << text;
    if (!expected) continue;
    const ChatMessage& stored = content.messages->front();
    EXPECT_TRUE(stored.isStored()) << text;
    EXPECT_EQ(stored.id(), (*expected)->id);
    EXPECT_EQ(stored.chatId(), (*expected)->chatId);
    EXPECT_EQ(stored.sentAt(), (*expected)->sentAt);
    EXPECT_EQ(stored.isMe(), (*expected)->isMe) << text;
    EXPECT_EQ(stored.localSendStatus(), (*expected)->localSendStatus) << text;
    EXPECT_TRUE(stored.isStored()) << text;
    EXPECT_EQ(stored.toJson(), expected->toJson()) << text;
    EXPECT_FALSE(stored.isStored()) << text;
    // Saved again as it was stored.
    EXPECT_EQ(AppRepository::encodeMessages(MessageCache::fromFlat(*content.messages)).toStdString(), "[" + text + "]");
  }
}

// Grouping by chat, the timeline and the pruning of a save read only what a
// stored message holds; its other fields are read once, by whichever thread
// asks first, and every thread sees them whole.
TEST(MessagesFileDecode, StoredMessagesAreReadOnceFromAnyThread) {
  QList<ChatMessage> messages;
  for (int i = 0; i < 900; ++i) {
    ChatMessageFields f = *message(QString::number(i), QStringLiteral("c%1").arg(i % 2), i);
    f.text = QStringLiteral("text %1 ").arg(i).repeated(1 + i % 9);
    f.senderName = QStringLiteral("sender %1").arg(i % 4);
    messages.append(ChatMessage(f));
  }
  messages = MessageCache::fromFlat(messages).toFlat();  // the file's order
  const MessagesFileContent read = AppRepository::decodeMessages(AppRepository::encodeMessages(MessageCache::fromFlat(messages)));
  ASSERT_TRUE(read.messages);
  ASSERT_EQ(read.messages->size(), messages.size());
  const MessageCache cache = MessageCache::fromFlat(*read.messages);
  const MessageCache pruned = AppRepository::pruneMessagesForCache(cache);
  EXPECT_EQ(pruned.chat("c0").size(), AppRepository::kMaxServerMessagesPerChat);
  EXPECT_EQ(cache.chat("c1").newest()->id(), u"899");
  EXPECT_EQ(cache.chat("c1").lastInTimeline()->id(), u"899");
  for (const ChatMessage& m : *read.messages) ASSERT_TRUE(m.isStored()) << m.id().toStdString();

  std::vector<std::future<int>> readers;
  for (int t = 0; t < 8; ++t) {
    readers.push_back(std::async(std::launch::async, [&, t] {
      int wrong = 0;
      for (qsizetype k = 0; k < messages.size(); ++k) {
        const qsizetype i = (k * 7 + t * 113) % messages.size();
        const ChatMessage& m = read.messages->at(i);
        if (m->text != messages[i]->text || m->senderName != messages[i]->senderName) ++wrong;
      }
      return wrong;
    }));
  }
  for (std::future<int>& reader : readers) EXPECT_EQ(reader.get(), 0);
  for (const ChatMessage& m : *read.messages) ASSERT_FALSE(m.isStored());
}

TEST(MessagesFileDecode, LargeFilesReadBackInPiecesOrElementByElement) {
  QList<ChatMessage> messages;
  for (int i = 0; i < 600; ++i) {
    ChatMessageFields f = *message(QString::number(1000 + i), QStringLiteral("c%1").arg(i % 3), i);
    f.text = QStringLiteral("t%1 },{\"id\":\"x\",\"chatId\":\"c1\" \\ [%2] \\\\\"").arg(i).arg(QString(i % 70, u'\\'));
    if (i % 5 == 0) f.forwardedMessage = std::make_shared<const ChatMessage>(message("f" + QString::number(i), "c9", i));
    if (i % 7 == 0) {
      for (const char* id : {"r1", "r2"}) {
        f.reactions.append(*MessageReaction::fromParts(QString(id), QStringLiteral("m"), "+", "like", "u2",
                                                       DateTime::utc(0), DateTime::utc(0)));
      }
    }
    messages.append(ChatMessage(f));
  }
  const QByteArray written = AppRepository::encodeMessages(MessageCache::fromFlat(messages));
  ASSERT_GT(written.size(), 200 * 1024);
  const MessagesFileContent read = AppRepository::decodeMessages(written);
  ASSERT_TRUE(read.messages);
  EXPECT_FALSE(read.unreadable);
  EXPECT_EQ(read.droppedEntries, 0);
  ASSERT_EQ(read.messages->size(), messages.size());
  const QList<ChatMessage> inFileOrder = MessageCache::fromFlat(messages).toFlat();
  for (qsizetype i = 0; i < messages.size(); ++i) ASSERT_EQ(read.messages->at(i).toJson(), inFileOrder[i].toJson()) << i;
  EXPECT_EQ(AppRepository::encodeMessages(MessageCache::fromFlat(*read.messages)), written);

  QByteArray lookalikes = R"({"id":"odd","chatId":"c1","sentAt":"2026-01-01T00:00:00","extra":[{"a":0)";
  for (int i = 0; i < 4000; ++i) lookalikes += R"(},{"id":"n","chatId":"c1")";
  lookalikes += "}]}";
  QByteArray otherwise = written;
  otherwise.insert(1 + written.indexOf(R"(},{"id":"1003")"), "," + lookalikes);
  const MessagesFileContent other = AppRepository::decodeMessages(otherwise);
  ASSERT_TRUE(other.messages);
  EXPECT_FALSE(other.unreadable);
  ASSERT_EQ(other.messages->size(), messages.size() + 1);
  QList<ChatMessage> withoutOdd = *other.messages;
  EXPECT_EQ(withoutOdd.removeIf([](const ChatMessage& m) { return m->id == u"odd"; }), 1);
  EXPECT_EQ(AppRepository::encodeMessages(MessageCache::fromFlat(withoutOdd)), written);

  QByteArray broken = written;
  broken.remove(written.indexOf(R"(},{"id":"1300")"), 1);
  EXPECT_TRUE(AppRepository::decodeMessages(broken).unreadable);
}

TEST_F(AppRepositoryTest, UnreadableFileIsKeptAsideAndDocumentStillLoads) {
  runTask(prefs.setString(AppRepository::kDocumentKey, R"({"accountName":"Bo","isLoggedIn":true})"));
  writeFile(R"([{"id":"1","chatId":"c1","sentAt":"2026-01-01T00:00:00"}, trailing garbage)");
  const AppData loaded = runTask(makeRepository().loadCache());
  EXPECT_EQ(loaded.accountName, "Bo");
  EXPECT_TRUE(loaded.messages.isEmpty());
  const QString path = QDir(dir.path()).filePath(AppRepository::kMessagesFileName);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(QFile::exists(path + ".corrupt"));
}

TEST_F(AppRepositoryTest, DocumentThatIsNotJsonGivesEmptyStateWithTheFilesMessages) {
  runTask(prefs.setString(AppRepository::kDocumentKey, "{not json"));
  writeFile(AppRepository::encodeMessages(MessageCache::fromFlat({message("1", "c1", 1)})));
  const AppData loaded = runTask(makeRepository().loadCache());
  EXPECT_FALSE(loaded.isLoggedIn);
  EXPECT_EQ(loaded.messages.size(), 1);
  EXPECT_EQ(prefs.getString("app_cache_v2.unreadable"), QString("{not json"));
}

// A pinned message whose forwarded copies nest 100,000 deep is unreadable
// like any other bad document: kept aside, never a crash at every start. In
// the message file a chain beyond the limit drops its message alone.
TEST_F(AppRepositoryTest, DeeplyNestedDocumentIsKeptAsideAndADeepMessageDropped) {
  const QString deep = QString::fromStdString(
      R"({"isLoggedIn":true,"chats":[{"id":"c","title":"t","lastMessageAt":"2026-01-01T00:00:00Z","pinnedMessages":[)" +
      test::forwardChain(100'000) + "]}]}");
  runTask(prefs.setString(AppRepository::kDocumentKey, deep));
  writeFile(QByteArray("[") + test::forwardChain(kMaxJsonDepth + 1).c_str() + "," +
            R"({"id":"1","chatId":"c1","sentAt":"2026-01-01T00:00:00"}])");
  const AppData loaded = runTask(makeRepository().loadCache());
  EXPECT_FALSE(loaded.isLoggedIn);
  EXPECT_TRUE(loaded.chats.isEmpty());
  EXPECT_EQ(prefs.getString("app_cache_v2.unreadable"), deep);
  EXPECT_EQ(idsOf(loaded.messages), QStringList{"1"});
}

TEST_F(AppRepositoryTest, MigratesLegacyMessagesOutOfTheDocument) {
  Json doc = Json::object();
  doc["accountName"] = "Cy";
  doc["messages"] = Json::array({message("1", "c1", 1).toJson(), message("2", "c2", 2).toJson()});
  runTask(prefs.setString(AppRepository::kDocumentKey, QString::fromStdString(doc.dump())));
  const AppData first = runTask(makeRepository().loadCache());
  EXPECT_EQ(first.messages.size(), 2);
  EXPECT_FALSE(document().contains("messages"));
  EXPECT_EQ(AppRepository::readMessagesFile(QDir(dir.path()).filePath(AppRepository::kMessagesFileName)).messages->size(), 2);
  EXPECT_EQ(runTask(makeRepository().loadCache()).messages.size(), 2);
}

TEST_F(AppRepositoryTest, HomeTabMigrationRunsOnce) {
  runTask(prefs.setString(AppRepository::kDocumentKey, R"({"homeTabIndex":2,"homeTabsOrder":["chats","contacts"]})"));
  const AppData loaded = runTask(makeRepository().loadCache());
  EXPECT_EQ(loaded.homeActiveTab, HomeTabId::contacts);
  EXPECT_EQ(document()["homeActiveTab"], "contacts");
  EXPECT_FALSE(document().contains("homeTabIndex"));
  EXPECT_EQ(prefs.getBool(AppRepository::kHomeTabMigrationKey), true);

  const QString later = R"({"homeTabIndex":0})";
  runTask(prefs.setString(AppRepository::kDocumentKey, later));
  runTask(makeRepository().loadCache());
  EXPECT_EQ(prefs.getString(AppRepository::kDocumentKey), later);
}

TEST_F(AppRepositoryTest, DraftsMigrateOnceAndAnEmptyTextGivesNone) {
  runTask(prefs.setString(AppRepository::kDocumentKey, R"({"drafts":{"c1":"hello","c2":""}})"));
  const AppData loaded = runTask(makeRepository().loadCache());
  EXPECT_EQ(loaded.drafts.keys(), QList<QString>{"c1"});
  EXPECT_EQ(Json::parse(prefs.getString(AppRepository::kDraftsKey)->toStdString()), Json::parse(R"({"c1":{"text":"hello"}})"));

  runTask(prefs.setString(AppRepository::kDraftsKey, ""));
  EXPECT_TRUE(runTask(makeRepository().loadCache()).drafts.isEmpty());
}

TEST_F(AppRepositoryTest, LegacyTokensMoveToSecureStorage) {
  runTask(prefs.setString(AppRepository::kDocumentKey, R"({"pushToken":"p","voipToken":"v","accountName":"D"})"));
  const AppData loaded = runTask(makeRepository().loadCache());
  EXPECT_EQ(loaded.pushToken, "p");
  EXPECT_EQ(loaded.voipToken, "v");
  EXPECT_EQ(secrets.values[AppRepository::kPushTokenKey], "p");
  EXPECT_FALSE(document().contains("pushToken"));
  EXPECT_EQ(document()["accountName"], "D");
}

TEST_F(AppRepositoryTest, HistoryCache) {
  AppRepository repository = makeRepository();
  HistoryItem item;
  item.id = "call-1";
  item.date = DateTime::local(1'700'000'000'000'000);
  runTask(repository.saveHistoryCache({item}));
  ASSERT_EQ(repository.loadHistoryCache().size(), 1);
  EXPECT_EQ(repository.loadHistoryCache()[0].date, item.date);
  runTask(prefs.setString(AppRepository::kHistoryKey, R"([{"date":"bad"}])"));
  EXPECT_TRUE(repository.loadHistoryCache().isEmpty());
  runTask(prefs.setString(AppRepository::kHistoryKey, R"({"a":1})"));
  EXPECT_TRUE(repository.loadHistoryCache().isEmpty());
}

namespace {

// A message file text whose making fails (not a file-system failure).
class FailingText : public FileText {
 public:
  std::optional<std::string_view> next() override { throw std::runtime_error("encoding failed"); }
};

// The file text of the messages in one piece.
class EncodedText : public FileText {
 public:
  explicit EncodedText(const MessageCache& messages) : _bytes(AppRepository::encodeMessages(messages)) {}
  std::optional<std::string_view> next() override {
    if (std::exchange(_done, true)) return std::nullopt;
    return std::string_view(_bytes.constData(), size_t(_bytes.size()));
  }

 private:
  QByteArray _bytes;
  bool _done = false;
};

QCoro::Task<> saveAndNote(AppRepository& repository, AppData state, QString& outcome) {
  try {
    co_await repository.saveCache(state);
    outcome = "saved";
  } catch (const std::runtime_error& e) {
    outcome = QString("failed: ") + e.what();
  }
}

bool processEventsUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return done();
}

}  // namespace

// A write that fails for a reason other than the file system fails the saves
// it covered; the saves that queued meanwhile still complete, and the newest
// list is written.
TEST_F(AppRepositoryTest, AFailedMessageWriteStrandsNoQueuedSave) {
  AppRepository repository = makeRepository();
  bool failNext = true;
  repository.setMessagesTextForTests([&failNext](const MessageCache& messages) -> std::shared_ptr<FileText> {
    if (std::exchange(failNext, false)) return std::make_shared<FailingText>();
    return std::make_shared<EncodedText>(messages);
  });
  QString outcomes[3];
  std::vector<QCoro::Task<>> saves;
  for (int n = 1; n <= 3; ++n) {
    QList<ChatMessage> list;
    for (int i = 0; i < n; ++i) list.append(message(QString::number(i), "c1", i));
    saves.push_back(saveAndNote(repository, dataWith(list), outcomes[n - 1]));
  }
  ASSERT_TRUE(processEventsUntil([&] { return !outcomes[0].isEmpty() && !outcomes[1].isEmpty() && !outcomes[2].isEmpty(); }))
      << outcomes[0].toStdString() << " / " << outcomes[1].toStdString() << " / " << outcomes[2].toStdString();
  EXPECT_EQ(outcomes[0], "failed: encoding failed");
  EXPECT_EQ(outcomes[1], "saved");
  EXPECT_EQ(outcomes[2], "saved");
  const auto content = AppRepository::readMessagesFile(repository.messagesFilePath());
  ASSERT_TRUE(content.messages);
  EXPECT_EQ(content.messages->size(), 3);
}

// A token whose read failed is unknown, not empty: saves remove nothing for
// it, also once the key store answers again, and a new value is still written.
TEST_F(AppRepositoryTest, AFailedTokenReadRemovesNothingAtTheNextSaves) {
  secrets.values = {{AppRepository::kPushTokenKey, "push-1"},
                    {AppRepository::kVoipTokenKey, "voip-1"},
                    {AppRepository::kSocketIoTokenKey, "sock-1"}};
  secrets.lockedReads = {AppRepository::kPushTokenKey, AppRepository::kSocketIoTokenKey};
  AppRepository repository = makeRepository();
  AppData loaded = runTask(repository.loadCache());
  EXPECT_EQ(loaded.voipToken, "voip-1");
  runTask(repository.saveCache(loaded));
  secrets.lockedReads.clear();
  runTask(repository.saveCache(loaded));
  EXPECT_EQ(secrets.values[AppRepository::kPushTokenKey], "push-1");
  EXPECT_EQ(secrets.values[AppRepository::kSocketIoTokenKey], "sock-1");

  loaded.pushToken = "push-2";
  loaded.voipToken.clear();  // cleared by the application: removed
  runTask(repository.saveCache(loaded));
  EXPECT_EQ(secrets.values[AppRepository::kPushTokenKey], "push-2");
  EXPECT_EQ(secrets.values.count(AppRepository::kVoipTokenKey), 0u);
  EXPECT_EQ(secrets.values[AppRepository::kSocketIoTokenKey], "sock-1");
}

// One token moves out of an old document while the other's read fails: the
// document keeps the unread one (through later saves too) until secure
// storage holds it.
TEST_F(AppRepositoryTest, ALegacyTokenStaysInTheDocumentUntilSecureStorageHoldsIt) {
  runTask(prefs.setString(AppRepository::kDocumentKey, R"({"pushToken":"p","voipToken":"v","accountName":"D"})"));
  secrets.lockedReads = {AppRepository::kPushTokenKey};
  AppRepository repository = makeRepository();
  AppData loaded = runTask(repository.loadCache());
  EXPECT_EQ(loaded.pushToken, "p");
  EXPECT_EQ(secrets.values[AppRepository::kVoipTokenKey], "v");
  EXPECT_EQ(document().value("pushToken", ""), "p");
  EXPECT_FALSE(document().contains("voipToken"));
  runTask(repository.saveCache(loaded));
  EXPECT_EQ(document().value("pushToken", ""), "p");

  secrets.lockedReads.clear();
  runTask(repository.saveCache(loaded));
  EXPECT_EQ(secrets.values[AppRepository::kPushTokenKey], "p");
  EXPECT_FALSE(document().contains("pushToken"));
  EXPECT_EQ(runTask(makeRepository().loadCache()).pushToken, "p");
}

// Old-format messages stay in the document while the message file cannot be
// written, through later saves and starts, and leave it once the file holds
// them.
TEST_F(AppRepositoryTest, OldMessagesStayInTheDocumentUntilTheFileHoldsThem) {
  Json doc = Json::object();
  doc["accountName"] = "Cy";
  doc["messages"] = Json::array({message("1", "c1", 1).toJson(), message("local-2-ab", "c2", 2).toJson()});
  runTask(prefs.setString(AppRepository::kDocumentKey, QString::fromStdString(doc.dump())));
  // The support folder cannot be made: a file stands in its place.
  const QString support = QDir(dir.path()).filePath("support");
  {
    QFile blocker(support);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  const auto repositoryIn = [&] { return AppRepository(prefs, &secrets, support, writer); };
  AppRepository repository = repositoryIn();
  const AppData loaded = runTask(repository.loadCache());
  EXPECT_EQ(loaded.messages.size(), 2);
  EXPECT_EQ(document()["messages"].size(), 2u);
  runTask(repository.saveCache(loaded));
  EXPECT_EQ(document()["messages"].size(), 2u);
  EXPECT_EQ(runTask(repositoryIn().loadCache()).messages.size(), 2);

  ASSERT_TRUE(QFile::remove(support));
  runTask(repository.saveCache(loaded));
  EXPECT_FALSE(document().contains("messages"));
  EXPECT_EQ(document()["accountName"], "Cy");
  EXPECT_EQ(idsOf(runTask(repositoryIn().loadCache()).messages), QStringList({"1", "local-2-ab"}));
}

// The ids and names that many messages repeat are read once: the messages
// of a chat share their chat's id and their sender's.
TEST_F(AppRepositoryTest, LoadedMessagesShareTheirRepeatedTexts) {
  ChatMessageFields f = *message("1", "c1", 1);
  f.userId = QStringLiteral("u1");
  f.senderName = QStringLiteral("Ann");
  ChatMessageFields g = f;
  g.id = QStringLiteral("2");
  g.text = QStringLiteral("other");
  writeFile(AppRepository::encodeMessages(MessageCache::fromFlat({ChatMessage(f), ChatMessage(g)})));
  const MessageList& chat = runTask(makeRepository().loadCache()).messages.chat("c1");
  ASSERT_EQ(chat.size(), 2);
  EXPECT_EQ(chat.at(1)->text, QStringLiteral("other"));
  EXPECT_EQ(chat.at(0)->chatId.constData(), chat.at(1)->chatId.constData());
  EXPECT_EQ(chat.at(0)->userId->constData(), chat.at(1)->userId->constData());
  EXPECT_EQ(chat.at(0)->senderName.constData(), chat.at(1)->senderName.constData());
}
