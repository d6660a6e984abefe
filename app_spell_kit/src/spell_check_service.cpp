/*
 * Sends spell-check requests over a method channel and turns the loosely typed replies into spans
 * and word lists. A text check goes through a shared outcome: the first request for a key starts
 * the channel call, an identical request right after it waits on the same outcome, and the
 * dictionary filter then runs separately for each caller. Suggestion requests look in the cache
 * before they ask the channel. The coroutines hold the state through their own shared pointer, so
 * a call in flight can finish after the service object is gone. Channel failures are printed to
 * the console instead of being thrown to the caller.
 */
#include "app_spell_kit/spell_check_service.h"

#include <QDebug>
#include <list>
#include <unordered_map>

#include "app_core_kit/fire_and_forget.h"
#include "engine/awaitable_method_call.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "shared_outcome.h"

namespace app {

using spell_detail::SharedOutcome;
using CheckOutcome = SharedOutcome<std::optional<SpellSpans>>;

// QLocale::name() joins language and territory with an underscore, so "en_US" becomes "en-US".
QString spellLanguageTag(const QLocale& locale) { return locale.name().replace(QLatin1Char('_'), QLatin1Char('-')); }

// The NUL keeps the tag and the word apart, since a language tag contains none; the same word
// under two languages therefore gets two keys.
QString spellWordKey(const QLocale& locale, const QString& word) {
  return spellLanguageTag(locale) + QChar(u'\0') + word;
}

// Shared by the service and its running coroutines; whoever finishes last frees it.
struct AppSpellCheckService::State {
  std::shared_ptr<SpellCheckChannel> channel;
  std::function<bool(const QString&)> isCustomWord;
  Console console;

  // Key and outcome of the latest check only; a request with another key replaces both, so
  // alternating between two texts calls the channel each time.
  QString lastCheckKey;
  std::shared_ptr<CheckOutcome> lastCheck;

  // Least recently used first.
  std::list<std::pair<QString, QStringList>> order;
  // Points into the list above. List iterators stay valid when other entries are added, removed or
  // spliced, so reordering needs no update here.
  std::unordered_map<QString, std::list<std::pair<QString, QStringList>>::iterator> index;

  void print(const QString& line) const {
    if (console)
      console(line);
    else
      qDebug().noquote() << line;
  }
  // Inserts or refreshes an entry as the most recently used. The key can already be present,
  // because two requests for the same word may both miss the cache and be answered one after the
  // other.
  void store(const QString& key, QStringList suggestions) {
    auto found = index.find(key);
    if (found != index.end()) {
      found->second->second = std::move(suggestions);
      order.splice(order.end(), order, found->second);
      return;
    }
    order.emplace_back(key, std::move(suggestions));
    index.emplace(key, std::prev(order.end()));
    // With 128 entries held, storing a new word makes 129, and the front one is dropped.
    if (int(order.size()) > kSuggestionCacheSize) {
      // The index entry goes first, because its key is read from the list node that pop_front
      // destroys.
      index.erase(order.front().first);
      order.pop_front();
    }
  }
};

namespace {

// Accepts the number types a channel codec may deliver and clamps them to int; a missing entry or
// another type gives no value.
std::optional<int> integerOf(const engine::EncodableValue* v) {
  if (!v) return std::nullopt;
  if (auto* i = v->Get<int32_t>()) return *i;
  if (auto* l = v->Get<int64_t>()) return int(std::clamp<int64_t>(*l, INT32_MIN, INT32_MAX));
  if (auto* d = v->Get<double>()) {
    // NaN and infinity are refused before the cast, since converting NaN to int is undefined.
    if (!std::isfinite(*d)) return std::nullopt;
    return int(std::clamp(*d, double(INT32_MIN), double(INT32_MAX)));
  }
  return std::nullopt;
}

const engine::EncodableValue* entryOf(const engine::EncodableMap& map, const char* key) {
  auto it = map.find(engine::EncodableValue(key));
  return it == map.end() ? nullptr : &it->second;
}

// Reads the reply leniently: a reply that is not a list gives no spans, and a malformed entry is
// skipped without losing the others.
SpellSpans spansOfReply(const engine::EncodableValue& reply, int textLength) {
  SpellSpans spans;
  const auto* list = reply.Get<engine::EncodableList>();
  if (!list) return spans;
  for (const engine::EncodableValue& entry : *list) {
    const auto* map = entry.Get<engine::EncodableMap>();
    if (!map) continue;
    const std::optional<int> start = integerOf(entryOf(*map, "start"));
    const std::optional<int> end = integerOf(entryOf(*map, "end"));
    // Drops empty and reversed ranges and those that run past the text. For a text of length 5,
    // [2,5) stays while [3,3) and [2,6) go.
    if (!start || !end || *start >= *end || *end > textLength) continue;
    spans.append(SpellSpan{*start, *end, {}});
  }
  return spans;
}

// Runs the channel call and publishes its result. The parameters are taken by value because the
// coroutine outlives the call that started it.
QCoro::Task<> runCheck(std::shared_ptr<AppSpellCheckService::State> state, QString text, QString language,
                       std::shared_ptr<CheckOutcome> outcome) {
  std::optional<SpellSpans> result;
  try {
    engine::EncodableMap args{{"text", text.toStdString()}, {"language", language.toStdString()}};
    QCoro::Task<engine::EncodableValue> call = state->channel->invoke("check", std::move(args));
    const engine::EncodableValue reply = co_await std::move(call);
    result = spansOfReply(reply, int(text.size()));
  } catch (const SpellChannelPlatformError& e) {
    state->print(QStringLiteral("[AppSpellCheck] native PlatformException: ") + QString::fromStdString(e.code) +
                 QLatin1Char(' ') + QString::fromStdString(e.message));
  } catch (...) {
    state->print(QStringLiteral("[AppSpellCheck] native channel error: ") + describeException(std::current_exception()));
  }
  // Reached on success and on failure alike. Without it the coroutines waiting on this outcome
  // would never resume; an empty optional tells them that the channel failed.
  outcome->set(std::move(result));
}

// Maps the three kinds of method answer to the seam's contract: an error becomes
// SpellChannelPlatformError, a missing handler a runtime_error, and anything else is returned as
// the value.
class MessengerSpellCheckChannel : public SpellCheckChannel {
 public:
  explicit MessengerSpellCheckChannel(engine::BinaryMessenger& messenger) : _channel(messenger, kSpellCheckChannelName) {}

  QCoro::Task<engine::EncodableValue> invoke(std::string method, engine::EncodableMap arguments) override {
    engine::MethodCallAwaiter call(_channel, method, engine::EncodableValue(std::move(arguments)));
    engine::MethodAnswer answer = co_await call;
    if (answer.kind == engine::MethodAnswer::Kind::error) throw SpellChannelPlatformError(answer.code, answer.message);
    if (answer.kind == engine::MethodAnswer::Kind::notImplemented)
      throw std::runtime_error(engine::MissingPluginText(method));
    co_return answer.value;
  }

 private:
  engine::MethodChannel _channel;
};

}  // namespace

std::shared_ptr<SpellCheckChannel> makeMessengerSpellCheckChannel(engine::BinaryMessenger& messenger) {
  return std::make_shared<MessengerSpellCheckChannel>(messenger);
}

AppSpellCheckService::AppSpellCheckService(std::shared_ptr<SpellCheckChannel> channel,
                                           std::function<bool(const QString&)> isCustomWord, Console console)
    : _state(std::make_shared<State>()) {
  _state->channel = std::move(channel);
  _state->isCustomWord = std::move(isCustomWord);
  _state->console = std::move(console);
}

AppSpellCheckService::~AppSpellCheckService() = default;

QCoro::Task<std::optional<SpellSpans>> AppSpellCheckService::fetchSpellCheckSuggestions(QLocale locale, QString text) {
  std::optional<SpellSpans> empty = SpellSpans{};
  if (text.isEmpty()) co_return empty;
  std::shared_ptr<State> state = _state;
  const QString language = spellLanguageTag(locale);
  const QString key = language + QChar(u'\0') + text;
  // Key and outcome are put in place before the call starts, so a second request for the same text
  // joins the call while it is still running.
  if (!state->lastCheck || state->lastCheckKey != key) {
    state->lastCheckKey = key;
    state->lastCheck = std::make_shared<CheckOutcome>();
    if (!state->channel) {
      state->print(QStringLiteral("[AppSpellCheck] native channel error: no channel"));
      state->lastCheck->set(std::nullopt);
    } else {
      fireAndForget(runCheck(state, text, language, state->lastCheck), QStringLiteral("AppSpellCheck/check"));
    }
  }
  // A copy of its own keeps the outcome alive, since another request may replace lastCheck during
  // the wait and the awaiter only refers to the outcome.
  std::shared_ptr<CheckOutcome> outcome = state->lastCheck;
  auto waiting = outcome->wait();
  std::optional<SpellSpans> result = co_await waiting;
  // Words of the user's dictionary are not misspelled; the test runs on every
  // answer, so a word added meanwhile drops out of a shared result too.
  if (result && state->isCustomWord) {
    SpellSpans kept;
    for (const SpellSpan& span : *result) {
      const bool inText = span.end <= text.size();
      if (inText && state->isCustomWord(text.mid(span.start, span.end - span.start))) continue;
      kept.append(span);
    }
    result = std::move(kept);
  }
  co_return result;
}

// The cache key holds only language and word, so a word met again in another sentence is answered
// without a channel call. An invalid or empty range returns an empty list at once.
QCoro::Task<QStringList> AppSpellCheckService::suggestionsFor(QLocale locale, QString text, int start, int end) {
  QStringList none;
  if (start < 0 || end < 0 || start == end || end > text.size() || start > end) co_return none;
  std::shared_ptr<State> state = _state;
  const QString key = spellWordKey(locale, text.mid(start, end - start));
  auto cached = state->index.find(key);
  if (cached != state->index.end()) {
    // A hit moves to the back, which makes it the last to be evicted; the index entry still points
    // to the same node.
    state->order.splice(state->order.end(), state->order, cached->second);
    QStringList hit = cached->second->second;
    co_return hit;
  }
  QStringList suggestions;
  try {
    if (!state->channel) throw std::runtime_error("no channel");
    engine::EncodableMap args{{"text", text.toStdString()},
                              {"start", int32_t(start)},
                              {"end", int32_t(end)},
                              {"language", spellLanguageTag(locale).toStdString()}};
    QCoro::Task<engine::EncodableValue> call = state->channel->invoke("suggest", std::move(args));
    const engine::EncodableValue reply = co_await std::move(call);
    if (const auto* list = reply.Get<engine::EncodableList>()) {
      for (const engine::EncodableValue& entry : *list) {
        const auto* s = entry.Get<std::string>();
        // Entries that are not strings, and empty strings, are left out.
        if (s && !s->empty()) suggestions.append(QString::fromStdString(*s));
      }
    }
  } catch (...) {
    state->print(QStringLiteral("[AppSpellCheck] native suggest error: ") + describeException(std::current_exception()));
  }
  state->store(key, suggestions);
  co_return suggestions;
}

}  // namespace app
