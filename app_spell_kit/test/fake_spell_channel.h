/*
 * Records each invoke() before doing anything else with it, then throws failWith, replies from the
 * misspelled map, or, with hold set, suspends until answer() supplies the reply. Call objects are
 * shared between the list and the suspended coroutine, so tests can look at arguments and finish
 * calls in whatever order they choose.
 */
#pragma once
// A spell-check channel for tests: a small dictionary of misspelled words with
// their suggestions. Answers at once, or, while held, only when the test says.

#include <QRegularExpression>
#include <map>
#include <memory>
#include <vector>

#include "app_spell_kit/spell_check_service.h"
#include "../src/shared_outcome.h"

namespace app::spell_test {

class FakeSpellChannel : public SpellCheckChannel {
 public:
  struct Call {
    std::string method;
    engine::EncodableMap args;
    spell_detail::SharedOutcome<bool> done;
    engine::EncodableValue reply;
    std::exception_ptr error;
    QString text() const { return QString::fromStdString(std::get<std::string>(args.at(engine::EncodableValue("text")))); }
  };

  // Misspelled word -> its suggestions.
  std::map<QString, QStringList> misspelled;
  // Read once per invoke(): clearing it doesn't release calls already waiting.
  bool hold = false;
  std::exception_ptr failWith;
  std::vector<std::shared_ptr<Call>> calls;

  int count(const std::string& method) const {
    int n = 0;
    for (const auto& c : calls) n += c->method == method;
    return n;
  }

  // For "check" it returns the ranges of listed words, in UTF-16 units and matched by exact case:
  // "say helo" with "helo" listed gives start 4, end 8. For another method it cuts the word out of
  // the text by start and end and returns its suggestions, or an empty list.
  engine::EncodableValue dictionaryAnswer(const Call& call) const {
    const QString text = call.text();
    engine::EncodableList out;
    if (call.method == "check") {
      static const QRegularExpression word(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
      for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (misspelled.count(m.captured()))
          out.push_back(engine::EncodableMap{{"start", int32_t(m.capturedStart())}, {"end", int32_t(m.capturedEnd())}});
      }
      return out;
    }
    const int start = std::get<int32_t>(call.args.at(engine::EncodableValue("start")));
    const int end = std::get<int32_t>(call.args.at(engine::EncodableValue("end")));
    auto found = misspelled.find(text.mid(start, end - start));
    if (found != misspelled.end())
      for (const QString& s : found->second) out.push_back(s.toStdString());
    return out;
  }

  // Answers a held call (the dictionary's answer unless one is given).
  void answer(size_t index, std::optional<engine::EncodableValue> reply = std::nullopt) {
    Call& call = *calls.at(index);
    call.reply = reply ? *reply : dictionaryAnswer(call);
    // The reply must be stored first, as this can resume the waiting invoke(), which reads it.
    call.done.set(true);
  }

  // Answers every held call still open (a test's end: no coroutine stays suspended).
  void answerAll() {
    // Indexed, with the size read anew, since a resumed caller may issue further calls and grow
    // the vector.
    for (size_t i = 0; i < calls.size(); ++i)
      if (!calls[i]->done.ready()) answer(i);
  }

  QCoro::Task<engine::EncodableValue> invoke(std::string method, engine::EncodableMap arguments) override {
    auto call = std::make_shared<Call>();
    call->method = std::move(method);
    call->args = std::move(arguments);
    calls.push_back(call);
    // Comes after the call is recorded, so count() includes failed calls, and before hold, so a
    // failing call never waits.
    if (failWith) std::rethrow_exception(failWith);
    if (!hold) {
      engine::EncodableValue now = dictionaryAnswer(*call);
      co_return now;
    }
    auto waiting = call->done.wait();
    co_await waiting;
    if (call->error) std::rethrow_exception(call->error);
    engine::EncodableValue later = call->reply;
    co_return later;
  }
};

}  // namespace app::spell_test
