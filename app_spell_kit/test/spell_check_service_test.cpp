/*
 * Drives AppSpellCheckService over the fake channel and checks what it asks, what it filters out
 * of replies and what it remembers. Tests start a task without waiting: with immediate answers it
 * has ended when start() returns, while with hold set it stays open until the test answers.
 * Counting the channel's calls is how the tests tell a stored result from a new request.
 */
#include "app_spell_kit/spell_check_service.h"

#include <gtest/gtest.h>

#include "app_core_kit/fire_and_forget.h"
#include "fake_spell_channel.h"

namespace app {
namespace {

using spell_test::FakeSpellChannel;

// Starts a task and keeps its result once it ends (fake answers resume it inline).
template <typename T>
struct Started {
  std::optional<T> value;
  bool done = false;
};
template <typename T>
QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<Started<T>> into) {
  T value = co_await std::move(task);
  into->value = std::move(value);
  into->done = true;
}
template <typename T>
std::shared_ptr<Started<T>> start(QCoro::Task<T> task) {
  // Shared between the test and the coroutine, so a task that ends only in TearDown() still has
  // somewhere to put its result.
  auto into = std::make_shared<Started<T>>();
  fireAndForget(keep(std::move(task), into), QStringLiteral("test"));
  return into;
}

class SpellServiceTest : public ::testing::Test {
 protected:
  // Runs while the service and the lists its callbacks use are still alive, so that resumed tasks
  // don't reach destroyed members.
  void TearDown() override { channel->answerAll(); }
  std::shared_ptr<FakeSpellChannel> channel = std::make_shared<FakeSpellChannel>();
  QStringList dictionary;
  QStringList console;
  // Declared after the channel and the lists, hence destroyed before them; its callbacks refer to
  // both lists through this.
  AppSpellCheckService service{channel,
                               [this](const QString& w) {
                                 const QString t = w.trimmed().toLower();
                                 for (const QString& d : dictionary)
                                   if (!t.isEmpty() && d.toLower() == t) return true;
                                 return false;
                               },
                               [this](const QString& line) { console << line; }};
  const QLocale en{QLocale::English, QLocale::UnitedStates};

  std::optional<SpellSpans> check(const QString& text) {
    auto r = start(service.fetchSpellCheckSuggestions(en, text));
    EXPECT_TRUE(r->done);
    // The outer optional says whether the task ended, the inner one whether the check succeeded.
    // Both come back as nullopt, and the expectation above tells them apart.
    return r->value ? *r->value : std::nullopt;
  }
  QStringList suggest(const QString& text, int s, int e) {
    auto r = start(service.suggestionsFor(en, text, s, e));
    EXPECT_TRUE(r->done);
    // A value no test expects, so an unfinished request can't pass as an empty answer.
    return r->value.value_or(QStringList{QStringLiteral("<pending>")});
  }
};

TEST_F(SpellServiceTest, EmptyTextNeedsNoCallAndIdenticalRequestsShareOne) {
  EXPECT_EQ(check(QString()), SpellSpans{});
  EXPECT_TRUE(channel->calls.empty());

  channel->hold = true;
  channel->misspelled[QStringLiteral("helo")] = {};
  auto first = start(service.fetchSpellCheckSuggestions(en, QStringLiteral("say helo")));
  auto second = start(service.fetchSpellCheckSuggestions(en, QStringLiteral("say helo")));
  ASSERT_EQ(channel->calls.size(), 1u);
  EXPECT_EQ(channel->calls[0]->args.at(engine::EncodableValue("language")), engine::EncodableValue("en-US"));
  channel->answer(0);
  ASSERT_TRUE(first->done && second->done);
  EXPECT_EQ(*first->value, (SpellSpans{{4, 8, {}}}));
  EXPECT_EQ(*second->value, *first->value);
  // A finished result is shared too; another language or text asks again.
  check(QStringLiteral("say helo"));
  // hold is still on, so the check() above could finish only from the stored result.
  EXPECT_EQ(channel->calls.size(), 1u);
  start(service.fetchSpellCheckSuggestions(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("say helo")));
  EXPECT_EQ(channel->calls.size(), 2u);
  EXPECT_EQ(channel->calls[1]->args.at(engine::EncodableValue("language")), engine::EncodableValue("ru-RU"));
}

TEST_F(SpellServiceTest, ReplyEntriesAreKeptOnlyWhenTheyAreRangesInTheText) {
  channel->hold = true;
  auto r = start(service.fetchSpellCheckSuggestions(en, QStringLiteral("abcdef")));  // 6 units
  engine::EncodableList reply{
      engine::EncodableMap{{"start", int32_t(0)}, {"end", int32_t(2)}},
      engine::EncodableMap{{"start", int64_t(2)}, {"end", 4.0}},           // other number kinds
      engine::EncodableMap{{"start", int32_t(3)}, {"end", int32_t(3)}},    // empty
      engine::EncodableMap{{"start", int32_t(4)}, {"end", int32_t(7)}},    // beyond the text
      engine::EncodableMap{{"start", "4"}, {"end", int32_t(6)}},           // not a number
      engine::EncodableMap{{"end", int32_t(6)}},                           // no start
      engine::EncodableValue("x"),                                         // not a map
      engine::EncodableMap{{"start", int32_t(4)}, {"end", int32_t(6)}},
  };
  // A valid entry follows the bad ones, so a bad entry must be skipped without ending the scan or
  // spoiling the reply.
  channel->answer(0, reply);
  EXPECT_EQ(*r->value, (SpellSpans{{0, 2, {}}, {2, 4, {}}, {4, 6, {}}}));

  auto none = start(service.fetchSpellCheckSuggestions(en, QStringLiteral("other")));
  // A null reply counts as no misspellings, not as a failure, which would be nullopt.
  channel->answer(1, engine::EncodableValue());
  EXPECT_EQ(*none->value, SpellSpans{});
}

TEST_F(SpellServiceTest, WordsOfTheDictionaryInAnyCaseAreNotReported) {
  // Both spellings are listed because the fake matches exact case; it reports 0..7, 8..15 and
  // 16..19, and the service has to drop the first two.
  channel->misspelled = {{QStringLiteral("Pelorin"), {}}, {QStringLiteral("PELORIN"), {}}, {QStringLiteral("teh"), {}}};
  dictionary = {QStringLiteral("pElOrIn")};
  EXPECT_EQ(check(QStringLiteral("Pelorin PELORIN teh")), (SpellSpans{{16, 19, {}}}));
}

TEST_F(SpellServiceTest, FailuresWriteTheirLineAndStayTheAnswerForTheSameText) {
  channel->failWith = std::make_exception_ptr(SpellChannelPlatformError("E_FAIL", "checker gone"));
  EXPECT_EQ(check(QStringLiteral("one")), std::nullopt);
  // The second request is answered from the stored failure: no new call and no second console
  // line.
  EXPECT_EQ(check(QStringLiteral("one")), std::nullopt);
  EXPECT_EQ(channel->count("check"), 1);
  channel->failWith = std::make_exception_ptr(std::runtime_error("broken pipe"));
  EXPECT_EQ(check(QStringLiteral("two")), std::nullopt);
  // A failed check gives nullopt, but failed suggestions give an empty list.
  EXPECT_EQ(suggest(QStringLiteral("three"), 0, 5), QStringList{});
  EXPECT_EQ(console, (QStringList{QStringLiteral("[AppSpellCheck] native PlatformException: E_FAIL checker gone"),
                                  QStringLiteral("[AppSpellCheck] native channel error: broken pipe"),
                                  QStringLiteral("[AppSpellCheck] native suggest error: broken pipe")}));
  // The failed suggestion is cached like any answer.
  channel->failWith = nullptr;
  suggest(QStringLiteral("three"), 0, 5);
  EXPECT_EQ(channel->count("suggest"), 1);
}

TEST_F(SpellServiceTest, SuggestionsAreCachedPerWordAndThe129thEvictsTheLeastRecentlyUsed) {
  for (int i = 0; i < 200; ++i) channel->misspelled[QStringLiteral("w%1").arg(i)] = {QStringLiteral("s%1").arg(i), QString()};
  EXPECT_EQ(suggest(QStringLiteral("w5"), 0, 2), QStringList{QStringLiteral("s5")});  // the empty one is dropped
  // Negative start, end before start, empty range, and end past the two units of "w5": each
  // returns nothing without a call.
  for (const auto& [s, e] : std::vector<std::pair<int, int>>{{-1, 2}, {0, -1}, {1, 1}, {0, 3}})
    EXPECT_EQ(suggest(QStringLiteral("w5"), s, e), QStringList{}) << s << "," << e;
  EXPECT_EQ(channel->count("suggest"), 1);

  // Entries w0..w127 (w5 is entry 6); touching w0 makes w1 the oldest.
  for (int i = 0; i < 128; ++i) suggest(QStringLiteral("x w%1").arg(i), 2, 2 + int(QString::number(i).size()) + 1);
  const int asked = channel->count("suggest");
  // 128 and not 129: "w5" was fetched earlier from another text at other offsets, so an entry
  // depends on the word and not on where it stood. The loop's range for "x w12" is 2..5.
  EXPECT_EQ(asked, 128);
  suggest(QStringLiteral("w0"), 0, 2);
  suggest(QStringLiteral("w128"), 0, 4);  // the 129th
  EXPECT_EQ(channel->count("suggest"), asked + 1);
  suggest(QStringLiteral("w0"), 0, 2);
  // w2 was next in line after w1, so a hit here shows that just one entry was dropped.
  suggest(QStringLiteral("w2"), 0, 2);
  EXPECT_EQ(channel->count("suggest"), asked + 1);
  suggest(QStringLiteral("w1"), 0, 2);  // evicted
  EXPECT_EQ(channel->count("suggest"), asked + 2);
}

}  // namespace
}  // namespace app
