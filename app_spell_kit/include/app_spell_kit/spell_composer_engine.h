#pragma once
// The spell checking of a chat composer: re-checks the text 350 ms after the
// last change, keeps the misspelled spans of the current text, offers the
// suggestions of the span under the caret (a toolbar of chips worked from
// the keyboard), corrects a word on its own when the user types one delimiter
// after it and the checker has exactly one suggestion, reverts that with
// Ctrl/Meta+Z, and adds words to the user's dictionary.
//
// The engine works over the composer's text holder (SpellTextController) and
// focus (SpellFocusHandle). Late answers are dropped by a generation number,
// text comparisons and the disposed flag.

#include <QKeyEvent>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "app_spell_kit/spell_check_service.h"

namespace app {

struct SpellTextValue {
  QString text;
  int selectionStart = -1;  // the base offset
  int selectionEnd = -1;
  bool collapsed() const { return selectionStart == selectionEnd; }
  bool valid() const {
    return selectionStart >= 0 && selectionEnd >= 0 && selectionStart <= text.size() && selectionEnd <= text.size();
  }
  friend bool operator==(const SpellTextValue&, const SpellTextValue&) = default;
};

// The composer's text holder as the engine sees it.
class SpellTextController {
 public:
  virtual ~SpellTextController() = default;
  virtual SpellTextValue value() const = 0;
  virtual void setValue(const SpellTextValue& value) = 0;
  // The editor's replace-text action: replaces [start, end) of current.text by
  // the replacement, moving the caret with the edit. False when the editor
  // offers no such action (the engine then edits the text itself).
  virtual bool replaceText(const SpellTextValue& current, int start, int end, const QString& replacement) {
    return false;
  }
  // Change listeners (text or selection); the id removes one.
  virtual int addListener(std::function<void()> listener) = 0;
  virtual void removeListener(int id) = 0;
  // The editor, when one is attached: it takes spell-check results to
  // underline at once (primeSpellCheck).
  virtual bool hasEditor() const { return true; }
  virtual void setEditorSpellResults(const QString& text, const SpellSpans& spans) {}
};

// A text holder with the replace-text action; the base of the adapters.
class BasicSpellTextController : public SpellTextController {
 public:
  SpellTextValue value() const override { return _value; }
  void setValue(const SpellTextValue& value) override;
  bool replaceText(const SpellTextValue& current, int start, int end, const QString& replacement) override;
  int addListener(std::function<void()> listener) override;
  void removeListener(int id) override;

 protected:
  void notifyListeners();
  SpellTextValue _value{QString(), 0, 0};

 private:
  std::vector<std::pair<int, std::function<void()>>> _listeners;
  int _nextListener = 1;
};

// Where the caret lands when [start, end) becomes replacement: a caret at or
// after end keeps its place after the new text; inside the range, it goes
// after the replacement.
int caretAfterReplace(int caret, int start, int end, int replacementLength);

class SpellFocusHandle {
 public:
  virtual ~SpellFocusHandle() = default;
  virtual bool hasFocus() const = 0;
  virtual bool canRequestFocus() const { return true; }
  virtual void requestFocus() = 0;
};

struct SpellComposerEngineDeps {
  std::function<bool()> autocorrectEnabled;
  SpellTextController* text = nullptr;
  SpellFocusHandle* focus = nullptr;
  std::function<bool(const QString&)> isCustomWord;
  std::function<QLocale()> locale;
  std::function<QCoro::Task<>(QString)> addToDictionary;
  std::shared_ptr<SpellCheckChannel> channel;
  Clock* clock = nullptr;
  AppSpellCheckService::Console console;
};

// The toolbar's focus handles, filled by the toolbar widget it shows.
struct SpellToolbarFocus {
  QPointer<QWidget> group;
  QList<QPointer<QWidget>> controls;  // in traversal order; the close chip last
  QPointer<QWidget> firstChip;        // "spell-first-chip"
  QPointer<QWidget> lastChip;         // "spell-last-chip"
  QPointer<QWidget> close;            // "spell-close"
};

class SpellComposerEngine : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDebounce{350};

  explicit SpellComposerEngine(SpellComposerEngineDeps deps, QObject* parent = nullptr);
  ~SpellComposerEngine() override;

  SpellSpans spans() const;
  std::optional<SpellSpan> suggestionAtCursor();
  std::optional<QString> autocorrectOriginal() const;
  std::optional<std::pair<int, int>> autocorrectRange() const;
  const QSet<QString>& revertedWords() const { return _reverted; }

  // Key-down events of the composer, before its own keys; true = used.
  bool handleComposerKey(const QKeyEvent& event);
  // Keys of the toolbar group with the focused control.
  bool handleGroupKey(QWidget* focused, const QKeyEvent& event);

  void dismissToolbar();
  void revertAutocorrect();
  void applySuggestion(const SpellSpan& span, const QString& word);
  QCoro::Task<> addWordToDictionary(SpellSpan span);
  QCoro::Task<> primeSpellCheck();
  void dispose();
  bool disposed() const { return _disposed; }

  // The toolbar registers its chips here (and clears them when it goes).
  void setToolbarFocus(SpellToolbarFocus focus);
  const SpellToolbarFocus& toolbarFocus() const { return _toolbar; }
  bool groupHasFocus() const;
  // The toolbar group's focus changed.
  void groupFocusChanged();

 signals:
  void changed();

 private:
  struct Autocorrection {
    QString original;
    int start = 0;
    int end = 0;
    QString textAfter;
  };
  struct Dismissed {
    int start = 0;
    int end = 0;
    QString text;
  };

  void onInputChanged();
  void runSpellCheck();
  QCoro::Task<> checkGeneration(int generation, QString text);
  std::optional<SpellSpan> rawSpanAtCursor() const;
  void ensureSuggestionsAtCursor();
  QCoro::Task<> fetchSuggestions(SpellSpan span, QString text, QString key);
  void replaceRange(int start, int end, const QString& replacement, int caret);
  void maybeAutocorrectOnDelimiter(const QString& oldText, const QString& newText);
  QCoro::Task<> maybeAutocorrectWord(QString text, int wordEnd);
  QString suggestKey(const QString& word) const;
  QString currentText() const;
  QLocale locale() const;

  SpellComposerEngineDeps _deps;
  std::unique_ptr<AppSpellCheckService> _service;
  int _listener = 0;

  SpellSpans _spans;
  QString _checkedText;
  bool _hasSpans = false;
  ScopedTimer _debounce;
  int _generation = 0;

  int _lastCaret = -1;
  QString _lastText;

  QHash<QString, QStringList> _suggestions;
  QSet<QString> _fetching;
  SpellToolbarFocus _toolbar;
  std::optional<Dismissed> _dismissed;
  std::optional<Autocorrection> _autocorrection;
  QSet<QString> _reverted;
  bool _disposed = false;
};

// A delimiter ends a word for the autocorrection.
bool isSpellDelimiter(QChar c);

}  // namespace app
