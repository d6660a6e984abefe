#pragma once
// Spell checking of the composer: made with the input's text holder, its
// focus handle, the autocorrect switch, a custom-word test, the locale and
// an add-custom-word action; tells its listeners (changed) when its results
// change. Until the spell-check service is wired the engine checks nothing:
// no misspelled spans, no suggestion, no autocorrection, no key handled.

#include <QKeyEvent>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

namespace app {

class MentionEditingController;

struct SpellSpan {
  int start = 0;
  int end = 0;
  QStringList suggestions;
};

struct SpellComposerEngineDeps {
  MentionEditingController* input = nullptr;
  QObject* focusNode = nullptr;
  std::function<bool()> autocorrectEnabled;
  std::function<bool(const QString&)> isCustomWord;
  std::function<QLocale()> locale;
  std::function<void(const QString&)> addCustomWord;
};

class SpellComposerEngine : public QObject {
  Q_OBJECT
 public:
  explicit SpellComposerEngine(SpellComposerEngineDeps deps, QObject* parent = nullptr);
  ~SpellComposerEngine() override;

  QList<SpellSpan> spans() const { return {}; }
  std::optional<SpellSpan> suggestionAtCursor() const { return std::nullopt; }
  std::optional<QString> autocorrectOriginal() const { return std::nullopt; }
  std::optional<std::pair<int, int>> autocorrectRange() const { return std::nullopt; }
  bool handleComposerKey(const QKeyEvent&) { return false; }
  QCoro::Task<> primeSpellCheck();
  // Stops listening to the text and the focus; the engine stays inert after.
  void dispose();
  bool disposed() const { return _disposed; }
  const SpellComposerEngineDeps& deps() const { return _deps; }

 signals:
  void changed();

 private:
  SpellComposerEngineDeps _deps;
  bool _disposed = false;
};

// The custom-word test of the composer: the word trimmed and lower-cased;
// false when empty; true when an entry of the list, lower-cased, equals it.
bool spellIsCustomWord(const QStringList& customWords, const QString& word);

}  // namespace app
