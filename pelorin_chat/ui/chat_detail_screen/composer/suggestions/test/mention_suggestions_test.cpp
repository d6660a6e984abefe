// Mention suggestions: who is listed for a query (member order, local names,
// the layout variant), when the trigger opens, the wrapping selection, Enter
// and the picked row, the "@" chord, the highlight and the picker's rows.

#include <QApplication>
#include <QTest>
#include <qcorosignal.h>

#include "app_ui_kit/motion.h"
#include "suggestions_fixture.h"
#include "ui/chat_detail_screen/composer/suggestions/suggestion_views.h"

namespace app::composer::test {
namespace {

using MentionSuggestions = SuggestionsFixture;

// Each query goes through _collectMentionCandidates, which looks at the display name and the id.
// The group's creator, u1, is also a participant and must still come up once. "s" keeps all four
// in member order: two have it in the name and two only in the id. "me" fits the own id as well,
// yet only "nameless-0042ab" (na-me-less) comes back.
TEST_F(MentionSuggestions, QueriesKeepMembersInMemberOrderByNameOrIdInAnyCase) {
  struct Case {
    const char* query;
    QStringList ids;
    // The form of the query that hit, for the highlight: lower case, or the converted text when
    // only the other layout fits. An empty query matches everyone but has no hit to mark, so it
    // stays unset.
    std::optional<QString> matched;
  };
  const QList<Case> cases = {
      {"", {"u1", "u2", "user-7fa3c91d", "nameless-0042ab"}, std::nullopt},  // everyone but me; the creator once
      {"aLiCe", {"u1"}, "alice"},                                              // a contact's name
      {"stone", {"u2"}, "stone"},                                              // a one-to-one chat's title
      {"CAR", {"user-7fa3c91d"}, "car"},                                       // a resolved member's name
      {"7FA3", {"user-7fa3c91d"}, "7fa3"},                                     // the id alone
      {"s", {"u1", "u2", "user-7fa3c91d", "nameless-0042ab"}, "s"},
      {"фдш", {"u1"}, "ali"},  // typed on the wrong layout: the fake converter's variant matches
      {"me", {"nameless-0042ab"}, "me"},  // the own user never shows, even when the query fits
      {"zzz", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const QList<MentionCandidate> found = suggestions->_collectMentionCandidates(QString::fromUtf8(c.query));
    QStringList ids;
    for (const MentionCandidate& m : found) ids << m.userId;
    EXPECT_EQ(ids, c.ids) << c.query;
    // first() needs a non-empty list, so the "zzz" row is checked by its empty id list alone.
    if (!found.isEmpty()) {
      EXPECT_EQ(found.first().matchedQuery, c.matched) << c.query;
    }
  }
  const QList<MentionCandidate> all = suggestions->_collectMentionCandidates({});
  EXPECT_EQ(all[0].name, "Alice Smith");
  EXPECT_EQ(all[1].name, "Bob Stone");
  EXPECT_EQ(all[2].name, "Carol");
  EXPECT_EQ(all[3].name, "");
}

// Name and avatar are resolved separately, each taking the first source that has a non-empty
// value. For u2 the name comes from a chat and the avatar from the contact, so a source can't be
// taken or skipped as a whole.
TEST_F(MentionSuggestions, ANameComesFromTheContactThenTheOneToOneChatThenTheResolvedMember) {
  resolved.insert("u1", ResolvedMember{.name = "Resolved One", .avatarUrl = "r.png"});
  resolved.insert("u2", ResolvedMember{.name = "Resolved Two", .avatarUrl = "r2.png"});
  // The id carries spaces on purpose: "c2.png" below can only turn up if the contact is still
  // matched to u2.
  data.pelorinContacts.append(PelorinContact{.id = " u2 ", .name = "", .avatarUrl = "c2.png"});
  // A later one-to-one chat with the same peer wins.
  data.chats.append(makeChat("p2", ChatType::personal, {"u2", "me"}, "Bobby"));
  const QList<MentionCandidate> all = suggestions->_collectMentionCandidates({});
  EXPECT_EQ(all[0].name, "Alice Smith");
  EXPECT_EQ(all[0].avatarUrl, "r.png") << "the contact has no avatar: the resolved one";
  EXPECT_EQ(all[1].name, "Bobby") << "the contact's name is empty: the last one-to-one chat's title";
  EXPECT_EQ(all[1].avatarUrl, "c2.png");
}

// The result holds the trimmed, lower-case query and then the converted text if that adds
// something. "  Ab " gives "ab", and a converter that also answers "ab" adds no second entry. A
// converter that throws or answers blank must leave the typed query usable.
TEST_F(MentionSuggestions, TheLayoutVariantIsDroppedWhenItFailsOrMatchesTheQuery) {
  EXPECT_EQ(mentionMatchQueries("  Ab ", [](const QString&) { return std::optional<QString>("ab"); }), QStringList{"ab"});
  EXPECT_EQ(mentionMatchQueries("ab", [](const QString&) -> std::optional<QString> { throw std::runtime_error("x"); }),
            QStringList{"ab"});
  EXPECT_EQ(mentionMatchQueries("ab", [](const QString&) { return std::optional<QString>("  "); }), QStringList{"ab"});
  EXPECT_TRUE(mentionMatchQueries("   ", {}).isEmpty());
  // The standard converter reads "ghbdtn" as the Russian word typed on the English layout.
  const std::optional<QString> variant = autoConvertedLayout("ghbdtn", standardLayoutConversion());
  ASSERT_TRUE(variant);
  EXPECT_EQ(*variant, QString::fromUtf8("привет"));
}

TEST_F(MentionSuggestions, TheTriggerOpensOnlyForAFreeAtSignInAMultiUserChat) {
  struct Case {
    const char* text;
    bool opens;
  };
  // The sign has to stand at the start, after a space or after an opening bracket, which keeps
  // addresses such as "a@b" out. A space after the sign ends the query, so "@a b" is closed again.
  for (const Case& c : QList<Case>{{"@", true}, {"hi @al", true}, {"(@", true}, {"mail a@b", false}, {"a@", false}, {"@a b", false}}) {
    setText(QString::fromUtf8(c.text));
    EXPECT_EQ(suggestions->_mentionTrigger.has_value(), c.opens) << c.text;
  }
  setText("");
  // The port reads this member at each call, so the new chat counts from the next refresh. The
  // text typed next is the same "@" that opened the trigger in the group, which leaves the chat
  // type as the only difference.
  chat = makeChat("p1", ChatType::p2P, {"me", "u2"});
  type("@");
  EXPECT_FALSE(suggestions->_mentionTrigger) << "a one-to-one chat opens nothing";
  EXPECT_TRUE(suggestions->_collectMentionCandidates({}).isEmpty());
}

TEST_F(MentionSuggestions, UpAndDownWrapAndEachTypedCharacterSelectsTheFirstAgain) {
  type("@");
  ASSERT_EQ(candidateIds().size(), 4);
  suggestions->_moveMentionSelection(-1);
  EXPECT_EQ(suggestions->_mentionIndex, 3) << "Up on the first selects the last";
  suggestions->_moveMentionSelection(+1);
  EXPECT_EQ(suggestions->_mentionIndex, 0) << "Down on the last selects the first";
  suggestions->_moveMentionSelection(+1);
  suggestions->_moveMentionSelection(+1);
  EXPECT_EQ(suggestions->_mentionIndex, 2);
  // "s" still matches all four members, so index 2 would have stayed valid: the 0 comes from a
  // reset on the changed query and not from clamping to a shorter list.
  type("s");
  EXPECT_EQ(suggestions->_mentionIndex, 0);
  const int before = rebuilds;
  suggestions->refreshAfterChange();  // the same trigger: no rebuild
  EXPECT_EQ(rebuilds, before);
}

TEST_F(MentionSuggestions, EnterInsertsTheSelectedNameAndASpaceAndRecordsTheMention) {
  type("hi @s");
  ASSERT_EQ(candidateIds(), (QStringList{"u1", "u2", "user-7fa3c91d", "nameless-0042ab"}));
  suggestions->_moveMentionSelection(+1);
  suggestions->_commitSelectedMention();
  EXPECT_EQ(holder.text(), "hi @Bob Stone ");
  // 3 for "hi ", 10 for "@Bob Stone" and 1 for the added space put the caret at 14.
  EXPECT_EQ(holder.value().selectionStart, 14);
  EXPECT_EQ(holder.toApiText(), "hi @u2 ");
  EXPECT_FALSE(suggestions->_mentionTrigger);
  // A nameless member goes in under its id's tail.
  type("@nameless");
  // The visible text gets the short tail while the API text keeps the full id. The first mention
  // must also survive the typing in between, which sets the whole value anew with a longer text.
  suggestions->_commitSelectedMention();
  EXPECT_EQ(holder.text(), "hi @Bob Stone @0042ab ");
  EXPECT_EQ(holder.toApiText(), "hi @u2 @nameless-0042ab ");
}

TEST_F(MentionSuggestions, EnterWithNoMatchOnlyClosesTheTrigger) {
  type("@zzz");
  // Unlike an emoji query, a mention query without matches keeps its trigger, so Enter has
  // something to close.
  ASSERT_TRUE(suggestions->_mentionTrigger);
  suggestions->_commitSelectedMention();
  EXPECT_FALSE(suggestions->_mentionTrigger);
  EXPECT_EQ(holder.text(), "@zzz");
  suggestions->_commitMention("u1");  // no trigger: nothing
  EXPECT_EQ(holder.text(), "@zzz");
}

TEST_F(MentionSuggestions, TheChordTypesAnAtSignThatCanStartATrigger) {
  struct Case {
    const char* text;
    int from, to;
    const char* result;
    int caret;
  };
  const QList<Case> cases = {
      {"", 0, 0, "@", 1},        {"hi", 2, 2, "hi @", 4},   {"hi ", 3, 3, "hi @", 4},
      {"(", 1, 1, "(@", 2},      {"a{", 2, 2, "a{@", 3},    {"say word", 4, 8, "say @", 5},
      {"ab", -1, -1, "ab @", 4},  // no valid selection: at the end
  };
  for (const Case& c : cases) {
    // The value is set without a refresh: the chord works from the holder's text and selection
    // alone. It replaces a selection ("say word" with 4 to 8 selected becomes "say @") and puts a
    // space first where the sign would otherwise touch a letter and open nothing.
    holder.setValue(TextEditValue{QString::fromUtf8(c.text), c.from, c.to});
    suggestions->_insertMentionTriggerAtCaret();
    EXPECT_EQ(holder.text(), QString::fromUtf8(c.result)) << c.text;
    EXPECT_EQ(holder.value().selectionEnd, c.caret) << c.text;
  }
}

TEST(MentionText, HighlightMarksTheFirstOccurrenceInAnyCase) {
  using P = QList<HighlightPiece>;
  // The pieces joined together give back the name in its own case. Only the first hit is marked,
  // so the "Al" of "Alba" stays plain, and a hit at either end leaves no empty piece beside it.
  EXPECT_EQ(highlightMatch(QString("al"), "Alice Alba"), (P{{"Al", true}, {"ice Alba", false}}));
  EXPECT_EQ(highlightMatch(QString("SMI"), "Alice Smith"), (P{{"Alice ", false}, {"Smi", true}, {"th", false}}));
  EXPECT_EQ(highlightMatch(QString("ith"), "Smith"), (P{{"Sm", false}, {"ith", true}}));
  EXPECT_EQ(highlightMatch(QString("zz"), "Smith"), (P{{"Smith", false}}));
  EXPECT_EQ(highlightMatch(std::nullopt, "Smith"), (P{{"Smith", false}}));
  EXPECT_EQ(mentionFallbackTail("nameless-0042ab"), "0042ab");
  EXPECT_EQ(mentionFallbackTail("abcdef"), "abcdef");
  EXPECT_EQ(mentionFallbackTail("ab"), "ab");
}

// A look-up that answers when the test opens it.
class Gate : public QObject {
  Q_OBJECT
 signals:
  // Declaring a signal in a .cpp file takes the moc include at the end of this file.
  void opened();
};

// The id is taken by value because the coroutine resumes after its caller has returned. The gate
// is only pointed to and must outlive the wait; an emission before the wait starts would be
// missed.
QCoro::Task<std::optional<MentionUserInfo>> answerAfter(Gate* gate, QString id) {
  co_await qCoro(gate, &Gate::opened);
  // The spaces around the name are there to be trimmed: the row is expected to show "Dana".
  if (id == u"nameless-0042ab") co_return MentionUserInfo{" Dana ", ""};
  co_return std::nullopt;
}

TEST(MentionPicker, RowsAre49PxAndTheListIsCappedByTheWindowHeight) {
  kit::Motion::setReduced(true);
  QWidget window;
  auto* picker = new ComposerMentionPicker({}, &window);
  QList<MentionCandidate> many;
  for (int i = 0; i < 40; ++i) many.append({.userId = QStringLiteral("user%1").arg(i), .name = QStringLiteral("Person %1").arg(i)});
  struct Case {
    int windowHeight, rows, listHeight;
  };
  // 40 rows would need 40 * 49 = 1960 px, so the cap decides: 120 in a 200 px window, 280 at 700
  // and 360 at 2000. Two rows need 98 px and stay below it.
  for (const Case& c : QList<Case>{{700, 40, 280}, {200, 40, 120}, {2000, 40, 360}, {700, 2, 98}}) {
    window.resize(500, c.windowHeight);
    picker->setCandidates(many.mid(0, c.rows), 0);
    EXPECT_EQ(picker->listHeight(), c.listHeight) << c.windowHeight << " " << c.rows;
  }
  window.resize(500, 700);
  picker->setCandidates(many, 0);
  picker->resize(500, picker->sizeHint().height());
  window.show();
  // 280 / 49 is 5 whole rows; the 2 extra leave room for a row cut off at the top and one at the
  // bottom.
  EXPECT_LE(picker->visibleRows().size(), 280 / kMentionRowHeight + 2) << "only the visible rows exist";
  EXPECT_EQ(picker->visibleRows().first()->height(), kMentionRowHeight);
  // The selected row comes to the top as far as the list allows.
  picker->scrollToRow(10);
  EXPECT_EQ(picker->scrollOffset(), 10 * kMentionRowHeight);
  // Row 39 would start at 39 * 49 = 1911, past the largest offset of 1960 - 280 = 1680, so the
  // offset stops there.
  picker->scrollToRow(39);
  EXPECT_EQ(picker->scrollOffset(), picker->maxScrollOffset());
  EXPECT_EQ(picker->maxScrollOffset(), 40 * kMentionRowHeight - 280);
}

TEST(MentionPicker, ANamelessRowShowsTheIdTailUntilTheLookUpAnswers) {
  // Declared before the window, so the gate is destroyed after the picker whose look-up waits on
  // it.
  Gate gate;
  MentionUserLookup lookup;
  lookup.lookUp = [&gate](QString id) { return answerAfter(&gate, std::move(id)); };
  QWidget window;
  window.resize(500, 700);
  auto* picker = new ComposerMentionPicker(lookup, &window);
  QString tapped;
  QObject::connect(picker, &ComposerMentionPicker::picked, [&](const QString& id) { tapped = id; });
  picker->setCandidates({{.userId = "nameless-0042ab", .matchedQuery = "da"}, {.userId = "u1", .name = "Alice"}}, 1);
  picker->resize(500, picker->sizeHint().height());
  window.show();
  QList<MentionPickerItem*> rows = picker->visibleRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->shownName(), "0042ab");
  // The row has to exist and be waiting by now, hence the emission after show(). The events
  // processed next let the answer reach the row.
  emit gate.opened();
  QApplication::processEvents();
  EXPECT_EQ(rows[0]->shownName(), "Dana");
  // The highlight is worked out again for the looked-up name: "da" had nothing to mark in
  // "0042ab".
  EXPECT_EQ(rows[0]->shownPieces(), (QList<HighlightPiece>{{"Da", true}, {"na", false}}));
  QTest::mouseClick(rows[1], Qt::LeftButton);
  EXPECT_EQ(tapped, "u1");
}

}  // namespace
}  // namespace app::composer::test

#include "mention_suggestions_test.moc"
