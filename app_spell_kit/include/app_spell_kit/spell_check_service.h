#pragma once
// The client of the spell-check channel ("app_spell_kit/spell_check"): the
// misspelled ranges of a text ("check") and the suggestions for one range
// ("suggest"). Identical consecutive check requests share one call; words of
// the user's own dictionary are never reported; suggestions are cached per
// language and word in a 128-entry least-recently-used cache.
//
// Offsets are UTF-16 code units; a range runs from start (included) to end
// (excluded).

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>
#include <stdexcept>
#include <string>

#include "engine/encodable_value.h"

namespace engine {
class BinaryMessenger;
}

namespace app {

inline constexpr char kSpellCheckChannelName[] = "app_spell_kit/spell_check";

struct SpellSpan {
  int start = 0;
  int end = 0;
  QStringList suggestions;
  friend bool operator==(const SpellSpan&, const SpellSpan&) = default;
};
using SpellSpans = QList<SpellSpan>;

// An error answer of the channel (the plug-in's code and message).
class SpellChannelPlatformError : public std::runtime_error {
 public:
  SpellChannelPlatformError(std::string code, std::string message)
      : std::runtime_error(message), code(std::move(code)), message(std::move(message)) {}
  std::string code;
  std::string message;
};

// The channel seam: one method call with a map of arguments; the answer, or a
// SpellChannelPlatformError, or any other exception for a channel failure.
class SpellCheckChannel {
 public:
  virtual ~SpellCheckChannel() = default;
  virtual QCoro::Task<engine::EncodableValue> invoke(std::string method, engine::EncodableMap arguments) = 0;
};

// The channel over the host's messenger.
std::shared_ptr<SpellCheckChannel> makeMessengerSpellCheckChannel(engine::BinaryMessenger& messenger);

// The language tag of a locale as the channel takes it ("en-US").
QString spellLanguageTag(const QLocale& locale);
// Key of a word: language tag, NUL, word.
QString spellWordKey(const QLocale& locale, const QString& word);

class AppSpellCheckService {
 public:
  static constexpr int kSuggestionCacheSize = 128;
  using Console = std::function<void(const QString&)>;

  // isCustomWord: the user's dictionary test. console: where the diagnostics
  // go (the debug console when empty).
  AppSpellCheckService(std::shared_ptr<SpellCheckChannel> channel, std::function<bool(const QString&)> isCustomWord,
                       Console console = {});
  ~AppSpellCheckService();

  // The spans of the text, or none when the channel failed.
  QCoro::Task<std::optional<SpellSpans>> fetchSpellCheckSuggestions(QLocale locale, QString text);
  // The suggestions for one range (possibly empty).
  QCoro::Task<QStringList> suggestionsFor(QLocale locale, QString text, int start, int end);

 struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace app
