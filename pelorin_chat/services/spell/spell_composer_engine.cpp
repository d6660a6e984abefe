/*
 * Holds the composer's inert spell engine, whose priming finishes at once, and its custom-word
 * test.
 */
#include "services/spell/spell_composer_engine.h"

namespace app {

SpellComposerEngine::SpellComposerEngine(SpellComposerEngineDeps deps, QObject* parent)
    : QObject(parent), _deps(std::move(deps)) {}

SpellComposerEngine::~SpellComposerEngine() = default;

QCoro::Task<> SpellComposerEngine::primeSpellCheck() { co_return; }

void SpellComposerEngine::dispose() {
  _disposed = true;
  // Also frees whatever the callbacks captured; deps() returns empty ones from here on.
  _deps = {};
}

bool spellIsCustomWord(const QStringList& customWords, const QString& word) {
  // " Qt " becomes "qt" and matches an entry "QT".
  const QString w = word.trimmed().toLower();
  if (w.isEmpty()) return false;
  for (const QString& entry : customWords) {
    if (entry.toLower() == w) return true;
  }
  return false;
}

}  // namespace app
