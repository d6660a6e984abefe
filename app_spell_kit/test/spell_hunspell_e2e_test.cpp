// The engine through the spell-check plug-in on Hunspell with the system's
// English and Russian dictionaries, over a real engine messenger pair.
#include <gtest/gtest.h>

#include "app_core_kit/fire_and_forget.h"
#include "app_spell_kit/spell_composer_engine.h"
#include "channel_testing/channel_harness.h"
#include "spellwick/spellwick.h"
#include "testing/fake_clock.h"

namespace app {
namespace {

using namespace std::chrono_literals;

QCoro::Task<> askSuggestions(AppSpellCheckService& service, QString word, std::optional<QStringList>* out) {
  QCoro::Task<QStringList> asking =
      service.suggestionsFor(QLocale(QLocale::English, QLocale::UnitedStates), word, 0, int(word.size()));
  QStringList got = co_await std::move(asking);
  *out = std::move(got);
}

class HunspellEndToEnd : public ::testing::Test {
 protected:
  HunspellEndToEnd()
      : plugin(harness.engine.messenger(), app_spell_kit::CreatePlatformSpellBackend()),
        channel(makeMessengerSpellCheckChannel(harness.engine.applicationMessenger())) {}

  std::unique_ptr<SpellComposerEngine> make() {
    SpellComposerEngineDeps deps;
    deps.autocorrectEnabled = [] { return true; };
    deps.text = &text;
    deps.focus = nullptr;
    deps.locale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
    deps.channel = channel;
    deps.clock = &clock;
    return std::make_unique<SpellComposerEngine>(std::move(deps));
  }
  void pump(const std::function<bool()>& done) { harness.RunUntil(done, 10s); }
  void type(const QString& s) {
    for (QChar c : s) {
      const SpellTextValue v = text.value();
      QString t = v.text;
      t.insert(v.selectionStart, c);
      text.setValue({t, v.selectionStart + 1, v.selectionStart + 1});
    }
  }
  QStringList words(const SpellSpans& spans, const QString& of) {
    QStringList out;
    for (const SpellSpan& s : spans) out << of.mid(s.start, s.end - s.start);
    return out;
  }

  channel_testing::ChannelHarness harness;
  app_spell_kit::Spellwick plugin;
  std::shared_ptr<SpellCheckChannel> channel;
  testing_support::FakeClock clock;
  BasicSpellTextController text;
};

TEST_F(HunspellEndToEnd, EnglishAndRussianMisspellingsInOneTextAndOneAutocorrection) {
  auto engine = make();
  // An emoji first: every offset after it counts two UTF-16 units for it.
  const QString mixed = QStringLiteral("😀 I recieve the mesage. Превет, как дила? Всё хорошо.");
  text.setValue({mixed, int(mixed.size()), int(mixed.size())});
  clock.advance(350ms);
  pump([&] { return !engine->spans().isEmpty(); });
  EXPECT_EQ(words(engine->spans(), mixed),
            (QStringList{QStringLiteral("recieve"), QStringLiteral("mesage"), QStringLiteral("Превет"), QStringLiteral("дила")}));

  // The suggestions at the caret come from the Russian dictionary.
  const int inRussian = int(mixed.indexOf(QStringLiteral("Превет"))) + 2;
  text.setValue({mixed, inRussian, inRussian});
  std::optional<SpellSpan> at;
  pump([&] { return (at = engine->suggestionAtCursor()).has_value(); });
  ASSERT_TRUE(at);
  EXPECT_TRUE(at->suggestions.contains(QStringLiteral("Привет"))) << at->suggestions.join(',').toStdString();

  // Pick a misspelling for which Hunspell has exactly one suggestion.
  AppSpellCheckService probe(channel, nullptr);
  QString word;
  QString only;
  for (const char* candidate : {"accomodate", "wierd", "tommorow", "seperate", "goverment", "neccessary", "beleive",
                                "untill", "acheive", "becuase", "embarass", "millenium", "zuchini"}) {
    const QString w = QString::fromUtf8(candidate);
    std::optional<QStringList> got;
    fireAndForget(askSuggestions(probe, w, &got), QStringLiteral("probe"));
    pump([&] { return got.has_value(); });
    if (got && got->size() == 1) {
      word = w;
      only = got->front();
      break;
    }
  }
  ASSERT_FALSE(word.isEmpty()) << "no candidate with exactly one suggestion";

  text.setValue({QStringLiteral("Всё "), 4, 4});
  type(word + QLatin1Char(' '));
  pump([&] { return engine->autocorrectOriginal().has_value(); });
  EXPECT_EQ(text.value().text, QStringLiteral("Всё ") + only + QLatin1Char(' ')) << word.toStdString();
  EXPECT_EQ(text.value().selectionStart, int(text.value().text.size()));
  EXPECT_EQ(engine->autocorrectOriginal(), word);
}

}  // namespace
}  // namespace app
