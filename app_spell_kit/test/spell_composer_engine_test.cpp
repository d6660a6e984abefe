/*
 * Runs SpellComposerEngine over a plain text holder, a fake focus, the fake channel and a clock
 * the tests move by hand. Text changes reach the engine through setValue(); autocorrection acts
 * during that call, while underlines and suggestions need the clock to pass the 350 ms wait. Keys
 * are passed straight to the engine's handlers, whose result says whether the key was consumed.
 * Only the toolbar focus test needs real widgets.
 */
#include "app_spell_kit/spell_composer_engine.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <gtest/gtest.h>

#include "app_core_kit/fire_and_forget.h"
#include "fake_spell_channel.h"
#include "testing/fake_clock.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using spell_test::FakeSpellChannel;

// QApplication keeps references to argc and argv, so both are static to outlive it. It is created
// on first use and kept for the whole run, as a process may hold only one.
QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "app_spell_kit_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The plain text holder the engine works over in these tests.
class PlainText : public BasicSpellTextController {
 public:
  bool withReplaceAction = true;
  int editorResults = 0;
  // False means the editor didn't take the edit and the text is unchanged, which leaves the engine
  // to write the text itself.
  bool replaceText(const SpellTextValue& current, int start, int end, const QString& replacement) override {
    return withReplaceAction && BasicSpellTextController::replaceText(current, start, end, replacement);
  }
  void setEditorSpellResults(const QString&, const SpellSpans&) override { ++editorResults; }
  // Typing one character at the caret.
  void type(const QString& s) {
    for (QChar c : s) {
      // Read again for each character: the engine may rewrite the text while setValue() reports
      // the change, as when a space turns "teh" into "the ".
      const SpellTextValue v = value();
      QString t = v.text;
      t.insert(v.selectionStart, c);
      setValue({t, v.selectionStart + 1, v.selectionStart + 1});
    }
  }
  // One change for the whole string, which is how the engine can tell a paste from typing.
  void paste(const QString& s) {
    const SpellTextValue v = value();
    QString t = v.text;
    t.insert(v.selectionStart, s);
    setValue({t, v.selectionStart + int(s.size()), v.selectionStart + int(s.size())});
  }
  void caretTo(int at) { setValue({value().text, at, at}); }
};

class FakeFocus : public SpellFocusHandle {
 public:
  bool focused = true;
  int requests = 0;
  bool hasFocus() const override { return focused; }
  void requestFocus() override { ++requests, focused = true; }
};

QKeyEvent key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { return QKeyEvent(QEvent::KeyPress, k, mods); }

class SpellEngineTest : public ::testing::Test {
 protected:
  SpellEngineTest() {
    qtApp();
    channel->misspelled = {{QStringLiteral("teh"), {QStringLiteral("the")}},
                           {QStringLiteral("helo"), {QStringLiteral("hello"), QStringLiteral("help")}},
                           {QStringLiteral("nite"), {QStringLiteral("nite")}}};
  }
  // Wires an engine to the fixture's members by pointer and through this, so it must not outlive
  // the fixture. Tests hold it in a local, gone before TearDown() answers the open calls.
  std::unique_ptr<SpellComposerEngine> make() {
    SpellComposerEngineDeps deps;
    deps.autocorrectEnabled = [this] { return autocorrect; };
    deps.text = &text;
    deps.focus = &focus;
    deps.isCustomWord = [this](const QString& w) { return custom.contains(w.trimmed().toLower()); };
    deps.locale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
    // Not a coroutine itself: the word is inserted during the call, and addDone() only supplies a
    // finished task.
    deps.addToDictionary = [this](QString w) -> QCoro::Task<> {
      custom.insert(w.toLower());
      return addDone();
    };
    deps.channel = channel;
    deps.clock = &clock;
    deps.console = [](const QString&) {};
    auto e = std::make_unique<SpellComposerEngine>(std::move(deps));
    QObject::connect(e.get(), &SpellComposerEngine::changed, [this] { ++changes; });
    return e;
  }
  static QCoro::Task<> addDone() { co_return; }
  void TearDown() override { channel->answerAll(); }

  std::shared_ptr<FakeSpellChannel> channel = std::make_shared<FakeSpellChannel>();
  testing_support::FakeClock clock;
  PlainText text;
  FakeFocus focus;
  QSet<QString> custom;
  bool autocorrect = true;
  int changes = 0;
};

TEST_F(SpellEngineTest, ChecksOnly350msAfterTheLastChangeAndDropsALateAnswer) {
  auto engine = make();
  channel->hold = true;
  text.type(QStringLiteral("hel"));
  clock.advance(349ms);
  EXPECT_EQ(channel->count("check"), 0);
  text.type(QStringLiteral("o"));
  // The "o" restarted the wait: 698 ms have now passed in all, yet only 349 since the last change.
  clock.advance(349ms);
  EXPECT_EQ(channel->count("check"), 0);
  clock.advance(1ms);
  ASSERT_EQ(channel->count("check"), 1);
  EXPECT_EQ(channel->calls[0]->text(), QStringLiteral("helo"));

  // Another text, checked while the first answer is still out.
  text.setValue({QStringLiteral("helo teh"), 8, 8});
  clock.advance(350ms);
  const size_t second = channel->calls.size() - 1;
  channel->answer(second);
  // If this late answer were used, the spans would become 0..2, a range that fits neither word.
  channel->answer(0, engine::EncodableList{engine::EncodableMap{{"start", int32_t(0)}, {"end", int32_t(2)}}});
  EXPECT_EQ(engine->spans(), (SpellSpans{{0, 4, {}}, {5, 8, {}}}));

  // An empty composer makes no call and shows no spans.
  text.setValue({QString(), 0, 0});
  const size_t calls = channel->calls.size();
  clock.advance(350ms);
  EXPECT_EQ(channel->calls.size(), calls);
  EXPECT_TRUE(engine->spans().isEmpty());
}

struct AutocorrectCase {
  const char* name;
  const char* before;  // text before, the caret at its end
  const char* typed;   // typed one unit at a time, or pasted at once
  bool paste;
  bool enabled;
  const char* after;
  int caret;
};

TEST_F(SpellEngineTest, AutocorrectsOnlyOneTypedDelimiterAfterAWordWithExactlyOneSuggestion) {
  // Carets are in UTF-16 units: the emoji takes two, so the caret after it, "the" and the space is
  // 6.
  const AutocorrectCase cases[] = {
      {"space after the word", "teh", " ", false, true, "the ", 4},
      {"comma after the word", "say teh", ",", false, true, "say the,", 8},
      {"after an emoji (UTF-16 offsets)", "😀teh", " ", false, true, "😀the ", 6},
      {"two suggestions", "helo", " ", false, true, "helo ", 5},
      {"the one suggestion is the word", "nite", " ", false, true, "nite ", 5},
      {"a delimiter after a delimiter", "teh,", " ", false, true, "teh, ", 5},
      {"pasted word and space", "", "teh ", true, true, "teh ", 4},
      {"autocorrection off", "teh", " ", false, false, "teh ", 4},
      {"a letter is no delimiter", "teh", "x", false, true, "tehx", 4},
  };
  for (const AutocorrectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before this pass's engine exists, so the word is its starting text and what is typed
    // next is the only change it sees.
    text.setValue({QString::fromUtf8(c.before), int(QString::fromUtf8(c.before).size()),
                   int(QString::fromUtf8(c.before).size())});
    autocorrect = c.enabled;
    auto engine = make();
    if (c.paste)
      text.paste(QString::fromUtf8(c.typed));
    else
      text.type(QString::fromUtf8(c.typed));
    EXPECT_EQ(text.value().text, QString::fromUtf8(c.after));
    EXPECT_EQ(text.value().selectionStart, c.caret);
    // An original is kept exactly when the text differs from before plus typed, so the rows need
    // no flag of their own.
    EXPECT_EQ(engine->autocorrectOriginal().has_value(), text.value().text != QString::fromUtf8(c.before) + c.typed);
  }
}

TEST_F(SpellEngineTest, ASpaceTypedInsideTheTextKeepsTheCaretAfterItThroughTheEditorsAction) {
  // Without the editor's replace action the caret goes right after the replacement.
  for (bool action : {true, false}) {
    SCOPED_TRACE(action);
    text.withReplaceAction = action;
    text.setValue({QStringLiteral("tehworld"), 3, 3});
    auto engine = make();
    text.type(QStringLiteral(" "));
    // The typed space puts the caret at 4. The editor's action keeps it there, while the engine's
    // own edit leaves it at 3, the end of "the".
    EXPECT_EQ(text.value(), (SpellTextValue{QStringLiteral("the world"), action ? 4 : 3, action ? 4 : 3}));
    EXPECT_EQ(engine->autocorrectRange(), std::make_pair(0, 3));
  }
}

TEST_F(SpellEngineTest, CtrlZRevertsAndTheWordIsNeverCorrectedAgain) {
  for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::MetaModifier}) {
    text.setValue({QString(), 0, 0});
    // Reverted words belong to one engine, so the second pass needs a fresh one to have "teh"
    // corrected again.
    auto engine = make();
    text.type(QStringLiteral("teh "));
    ASSERT_EQ(engine->autocorrectOriginal(), QStringLiteral("teh"));
    EXPECT_FALSE(engine->handleComposerKey(key(Qt::Key_Z, mod | Qt::ShiftModifier)));
    EXPECT_TRUE(engine->handleComposerKey(key(Qt::Key_Z, mod)));
    EXPECT_EQ(text.value(), (SpellTextValue{QStringLiteral("teh "), 4, 4}));
    EXPECT_FALSE(engine->autocorrectOriginal());
    EXPECT_FALSE(engine->handleComposerKey(key(Qt::Key_Z, mod)));  // nothing left to revert

    text.type(QStringLiteral("and Teh "));
    EXPECT_EQ(text.value().text, QStringLiteral("teh and Teh "));
    EXPECT_TRUE(engine->revertedWords().contains(QStringLiteral("teh")));
  }
  // A fresh autocorrection lasts only until the text changes.
  text.setValue({QString(), 0, 0});
  auto engine = make();
  text.type(QStringLiteral("teh x"));
  // The space corrected "teh", then the "x" changed the text and ended the chance to revert.
  EXPECT_FALSE(engine->autocorrectOriginal());
  EXPECT_FALSE(engine->handleComposerKey(key(Qt::Key_Z, Qt::ControlModifier)));
}

TEST_F(SpellEngineTest, SuggestionsAtTheCaretAndEscOnTheLastWordAppendsOneSpace) {
  auto engine = make();
  text.type(QStringLiteral("say helo"));
  EXPECT_FALSE(engine->suggestionAtCursor());
  clock.advance(350ms);
  auto at = engine->suggestionAtCursor();
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, (SpellSpan{4, 8, {QStringLiteral("hello"), QStringLiteral("help")}}));
  EXPECT_EQ(channel->count("suggest"), 1);  // fetched once per word

  EXPECT_TRUE(engine->handleComposerKey(key(Qt::Key_Escape)));
  EXPECT_EQ(text.value(), (SpellTextValue{QStringLiteral("say helo "), 9, 9}));
  EXPECT_FALSE(engine->suggestionAtCursor());
  EXPECT_FALSE(engine->handleComposerKey(key(Qt::Key_Escape)));
  // The word stays underlined once the spaced text is checked; moving the
  // caret back into it brings the toolbar back.
  clock.advance(350ms);
  EXPECT_EQ(engine->spans(), (SpellSpans{{4, 8, {}}}));
  text.caretTo(6);
  EXPECT_TRUE(engine->suggestionAtCursor());

  // Esc on a word inside the text moves the caret to its end, adds nothing.
  EXPECT_TRUE(engine->handleComposerKey(key(Qt::Key_Escape)));
  EXPECT_EQ(text.value(), (SpellTextValue{QStringLiteral("say helo "), 8, 8}));
  // The caret at 8 touches the word, as it did at the first lookup, so the dismissal is what hides
  // the suggestion; moving to 7 lifts that.
  EXPECT_FALSE(engine->suggestionAtCursor());
  text.caretTo(7);
  EXPECT_TRUE(engine->suggestionAtCursor());

  // Applying a chip: the caret lands after the word.
  engine->applySuggestion(*engine->suggestionAtCursor(), QStringLiteral("hello"));
  // Replacing 4..8 by five units ends the word at 9, in front of the space already there.
  EXPECT_EQ(text.value(), (SpellTextValue{QStringLiteral("say hello "), 9, 9}));
  EXPECT_TRUE(engine->spans().isEmpty());
}

TEST_F(SpellEngineTest, DictionaryWordsAreNeverUnderlinedAndAnAddedWordDropsOut) {
  custom = {QStringLiteral("helo")};
  auto engine = make();
  text.type(QStringLiteral("HELO Helo teh"));
  clock.advance(350ms);
  EXPECT_EQ(engine->spans(), (SpellSpans{{10, 13, {}}}));

  fireAndForget(engine->addWordToDictionary(engine->spans().front()), QStringLiteral("test"));
  EXPECT_EQ(custom, (QSet<QString>{QStringLiteral("helo"), QStringLiteral("teh")}));
  // No clock step in between: the span goes as soon as the add task ends, without waiting for
  // another check.
  EXPECT_TRUE(engine->spans().isEmpty());
  EXPECT_EQ(text.editorResults, 1);  // primed: the editor's underlines at once
}

TEST_F(SpellEngineTest, TabRightAndLeftWrapTheFocusInTheToolbar) {
  auto engine = make();
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  QList<QPointer<QWidget>> chips;
  for (const char* label : {"hello", "help", "Add to dictionary", "x"}) {
    auto* b = new QPushButton(QString::fromUtf8(label), &window);
    b->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(b);
    chips << b;
  }
  window.show();
  window.activateWindow();
  // focusWidget() is null while no window of the application is active, so the focus checks below
  // depend on this.
  QApplication::setActiveWindow(&window);
  // The fields are group, all controls, first chip, last suggestion and close. chips[2], the
  // dictionary button, is known to the engine only through the control list.
  engine->setToolbarFocus({&window, chips, chips[0], chips[1], chips[3]});
  auto focused = [] { return QApplication::focusWidget(); };

  text.type(QStringLiteral("helo"));
  EXPECT_FALSE(engine->handleComposerKey(key(Qt::Key_Tab)));  // nothing under the caret yet
  clock.advance(350ms);
  ASSERT_TRUE(engine->suggestionAtCursor());
  EXPECT_FALSE(engine->handleComposerKey(key(Qt::Key_Tab, Qt::ControlModifier)));
  ASSERT_TRUE(engine->handleComposerKey(key(Qt::Key_Tab)));
  EXPECT_EQ(focused(), chips[0]);
  EXPECT_TRUE(engine->handleComposerKey(key(Qt::Key_Backtab, Qt::ShiftModifier)));
  EXPECT_EQ(focused(), chips[1]);  // the last chip

  // The controls form a ring in list order: forward from 3 is 0, back from 0 is 3. Right, Down and
  // Tab go forward; Left, Up, Backtab and Shift+Tab go back.
  struct Step {
    int key;
    Qt::KeyboardModifiers mods;
    int from;
    int to;
  } steps[] = {
      {Qt::Key_Right, {}, 3, 0},  {Qt::Key_Left, {}, 0, 3},   {Qt::Key_Tab, {}, 2, 3},
      {Qt::Key_Down, {}, 3, 0},   {Qt::Key_Up, {}, 2, 1},     {Qt::Key_Backtab, Qt::ShiftModifier, 1, 0},
      {Qt::Key_Tab, Qt::ShiftModifier, 0, 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.key << " from " << s.from);
    chips[s.from]->setFocus();
    EXPECT_TRUE(engine->handleGroupKey(chips[s.from], key(s.key, s.mods)));
    EXPECT_EQ(focused(), chips[s.to]);
  }
  // A null control and a plain letter are not consumed; Escape is, and it closes the suggestion.
  EXPECT_FALSE(engine->handleGroupKey(nullptr, key(Qt::Key_Right)));
  EXPECT_FALSE(engine->handleGroupKey(chips[0], key(Qt::Key_A)));
  EXPECT_TRUE(engine->handleGroupKey(chips[0], key(Qt::Key_Escape)));
  EXPECT_FALSE(engine->suggestionAtCursor());
}

TEST_F(SpellEngineTest, DisposedEngineDropsPendingAnswers) {
  auto engine = make();
  channel->hold = true;
  text.type(QStringLiteral("teh"));
  clock.advance(350ms);
  engine->dispose();
  // Taken after dispose(), so a signal sent by dispose() itself wouldn't count.
  const int before = changes;
  channel->answer(0);
  EXPECT_EQ(changes, before);
  EXPECT_TRUE(engine->spans().isEmpty());
  text.type(QStringLiteral(" "));
  clock.advance(350ms);
  // The space ends a word with one suggestion, which a live engine would look up at once; still
  // only the first check was sent.
  EXPECT_EQ(channel->calls.size(), 1u);
}

}  // namespace
}  // namespace app
