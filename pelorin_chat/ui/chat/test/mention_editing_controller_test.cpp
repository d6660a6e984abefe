// The mention controller as edit tables (old value and entities, the field's
// new value -> text, selection, entities), its other operations, and a
// property run of random edits over texts with several mentions.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSignalSpy>

#include "ui/user_pills/user_pills.h"
#include "ui/chat/mention_editing_controller.h"

using app::MentionEditingController;
using app::MentionEntity;
using app::TextEditValue;

namespace {

// Checks that mentions stay tied to their text while a message is edited. A mention is an entity
// with a start, a length, a user id and a name, and its range in the text must read "@" and the
// name. The tests set a text with entities, pass in the value a text field would report after an
// edit, and compare text, selection and entities. The wire form, where ids stand in for names, is
// checked by writing it and by parsing it back.
const QString kAnnId = QStringLiteral("AAAAAAAAAAAAAAAAAAAAA1");
const QString kBobId = QStringLiteral("BBBBBBBBBBBBBBBBBBBBB2");

// The length counts the "@": 4 for "@Ann" here, 7 for "@Bob Li" below. The helpers suit just these
// names, so the text at the given place must match.
MentionEntity ann(int at) { return {at, 4, kAnnId, QStringLiteral("Ann")}; }
MentionEntity bob(int at) { return {at, 7, kBobId, QStringLiteral("Bob Li")}; }

TextEditValue sel(const QString& text, int base, int extent) { return {text, base, extent}; }
TextEditValue caret(const QString& text, int at) { return TextEditValue::caretAt(text, at); }

std::string show(const QList<MentionEntity>& list) {
  std::string s;
  for (const MentionEntity& e : list) s += "[" + std::to_string(e.start) + "+" + std::to_string(e.length) + " " + e.displayName.toStdString() + "]";
  return s;
}

}  // namespace

TEST(MentionEditingControllerEdits, Table) {
  struct Row {
    const char* what;
    QString text;
    QList<MentionEntity> entities;
    TextEditValue next;  // what the text field reports
    QString wantText;
    int wantBase;
    int wantExtent;
    QList<MentionEntity> wantEntities;
  };
  // "hi @Ann x" holds Ann at 3; "@Ann and @Bob Li!" holds Ann at 0 and Bob at 9.
  const QString one = QStringLiteral("hi @Ann x");
  const QString two = QStringLiteral("@Ann and @Bob Li!");
  // A pure deletion that cuts into a mention is widened to take it whole: "hi @An x" lost the
  // character at 6, inside Ann's 3 to 7, so all of 3 to 7 goes and the caret lands at 3. The cut
  // from 2 to 12 in the second text grows to 0 to 16 and leaves "!". An edit that puts text in is
  // never widened; it keeps what was typed and drops the mention it touches. Edits that end at a
  // mention's edge leave it alone, and later mentions move by the change in length.
  const Row rows[] = {
      {"backspace right after a mention takes it whole", one, {ann(3)}, caret("hi @An x", 6), "hi  x", 3, 3, {}},
      {"delete key inside a mention takes it whole", one, {ann(3)}, caret("hi @nn x", 4), "hi  x", 3, 3, {}},
      {"a selection from one mention into the next takes both whole", two, {ann(0), bob(9)}, caret("@Ab Li!", 2), "!", 0, 0, {}},
      {"deleting exactly one mention is not widened", one, {ann(3)}, caret("hi  x", 3), "hi  x", 3, 3, {}},
      {"a letter inside a mention keeps the text, drops the entity", one, {ann(3)}, caret("hi @Axnn x", 6), "hi @Axnn x", 6, 6, {}},
      {"typing right after a mention keeps it", one, {ann(3)}, caret("hi @Annz x", 8), "hi @Annz x", 8, 8, {ann(3)}},
      {"typing right before a mention moves it", one, {ann(3)}, caret("hi z@Ann x", 4), "hi z@Ann x", 4, 4, {ann(4)}},
      {"typing before both moves both", two, {ann(0), bob(9)}, caret("zz@Ann and @Bob Li!", 2), "zz@Ann and @Bob Li!", 2, 2, {ann(2), bob(11)}},
      {"deleting between two mentions moves the later", two, {ann(0), bob(9)}, caret("@Annand @Bob Li!", 4), "@Annand @Bob Li!", 4, 4, {ann(0), bob(8)}},
      {"a typed letter over part of a mention is not widened", one, {ann(3)}, caret("hi @Az x", 6), "hi @Az x", 6, 6, {}},
      {"a paste over a whole mention drops it", one, {ann(3)}, caret("hi you x", 6), "hi you x", 6, 6, {}},
      {"the end of the text after a mention", one, {ann(3)}, caret("hi @Ann ", 8), "hi @Ann ", 8, 8, {ann(3)}},
      {"a selection move keeps everything", one, {ann(3)}, sel(one, 2, 7), one, 2, 7, {ann(3)}},
      {"without entities an edit is only an edit", "hi @Ann x", {}, caret("hi @An x", 6), "hi @An x", 6, 6, {}},
      {"clearing the text", two, {ann(0), bob(9)}, caret("", 0), "", 0, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MentionEditingController c;
    c.setTextWithEntities(r.text, r.entities);
    // Guards the starting point: if the entities were refused here, the checks after the edit
    // would mean nothing.
    ASSERT_EQ(c.entities(), r.entities);
    c.setValue(r.next);
    EXPECT_EQ(c.text(), r.wantText);
    EXPECT_EQ(c.value().selectionStart, r.wantBase);
    EXPECT_EQ(c.value().selectionEnd, r.wantExtent);
    EXPECT_EQ(c.entities(), r.wantEntities) << show(c.entities());
  }
}

// Listeners must not see the new text with the old entities in between, so a widened deletion,
// which changes both, may notify just once.
TEST(MentionEditingControllerEdits, OneEditIsOneNotice) {
  MentionEditingController c;
  c.setTextWithEntities(QStringLiteral("hi @Ann x"), {ann(3)});
  QSignalSpy spy(&c, &MentionEditingController::changed);
  c.setValue(caret("hi @An x", 6));  // widened: value and entities change together
  EXPECT_EQ(spy.count(), 1);
  c.setValue(c.value());
  EXPECT_EQ(spy.count(), 1);  // no change, no notice
}

TEST(MentionEditingControllerTrigger, ReplacesTheQueryAndRecordsTheMention) {
  MentionEditingController c;
  c.setValue(caret("abcdef @An", 10));
  // Replaces "@An" at 7 to 10 with the full name and a blank, so the caret ends at 7 + 4 + 1 = 12.
  // The blank is not part of the mention, whose length stays 4.
  c.replaceMentionTrigger(7, 10, kAnnId, QStringLiteral("Ann"));
  EXPECT_EQ(c.text(), "abcdef @Ann ");
  EXPECT_EQ(c.value(), caret("abcdef @Ann ", 12));
  EXPECT_EQ(c.entities(), QList<MentionEntity>{ann(7)});

  // Mentions after the trigger move, one overlapping it goes, the list stays in order.
  c.setTextWithEntities(QStringLiteral("@Ann @B @Bob Li"), {ann(0), bob(8)});
  // "@B" is 2 characters and "@Bob Li " is 8, so the mention that stood at 8 moves by 6 to 14. The
  // blank already in the text stays, which gives two in a row.
  c.replaceMentionTrigger(5, 7, kBobId, QStringLiteral("Bob Li"));
  EXPECT_EQ(c.text(), "@Ann @Bob Li  @Bob Li");
  EXPECT_EQ(c.entities(), (QList<MentionEntity>{ann(0), bob(5), bob(14)}));

  // Out of range or empty: nothing.
  const TextEditValue before = c.value();
  c.replaceMentionTrigger(-1, 2, kAnnId, "Ann");
  c.replaceMentionTrigger(3, 3, kAnnId, "Ann");
  c.replaceMentionTrigger(3, 99, kAnnId, "Ann");
  EXPECT_EQ(c.value(), before);
}

// The ids are much longer than the names they replace, so writing the first one shifts the text
// after it; the second must still land in its right place.
TEST(MentionEditingControllerApiText, WritesTokensWhateverTheLengths) {
  MentionEditingController c;
  c.setTextWithEntities(QStringLiteral("@Ann and @Bob Li!"), {ann(0), bob(9)});
  EXPECT_EQ(c.toApiText(), "@" + kAnnId + " and @" + kBobId + "!");
  c.clear();
  EXPECT_EQ(c.toApiText(), "");
  EXPECT_TRUE(c.entities().isEmpty());
  c.setValue(caret("@Ann", 4));
  EXPECT_EQ(c.toApiText(), "@Ann");  // no entity: the name as typed
}

TEST(MentionEditingControllerSetText, KeepsOnlyEntitiesThatReadAsTheirNames) {
  MentionEditingController c;
  const QString text = QStringLiteral("@Ann and @Bob Li!");
  // Bob's range with the name "Rob Li" does not read as that name, ann(-1) starts before the text,
  // ann(15) would end at 19 in a text of 17, and the last entry lies inside Ann's range. Of the
  // two equal Bobs one is kept.
  c.setTextWithEntities(text, {ann(0), MentionEntity{9, 7, kBobId, QStringLiteral("Rob Li")}, ann(-1), ann(15),
                               bob(9), bob(9), MentionEntity{1, 3, kAnnId, QStringLiteral("nn")}});
  EXPECT_EQ(c.text(), text);
  EXPECT_EQ(c.value(), caret(text, int(text.size())));
  // The misnamed, out of range and repeated entries go; a nested one would garble the wire text.
  EXPECT_EQ(c.entities(), (QList<MentionEntity>{ann(0), bob(9)}));
  EXPECT_EQ(c.toApiText(), "@" + kAnnId + " and @" + kBobId + "!");
  EXPECT_EQ(c.draftMentions().size(), 2);
  EXPECT_EQ(c.draftMentions()[1].offset, 9);
}

TEST(MentionEditingControllerSpan, MentionRunsInTheMentionColour) {
  MentionEditingController c;
  // The entities are given out of order, yet the runs must follow the text: "hi ", "@Ann", " and
  // ", "@Bob Li". The text ends with a mention, so no empty fifth run may follow. The mention's
  // colour differs from the base style while the font size carries over.
  c.setTextWithEntities(QStringLiteral("hi @Ann and @Bob Li"), {bob(12), ann(3)});
  kit::SpanStyle base;
  base.fontSize = 14;
  const kit::TextSpan span = c.buildTextSpan(base);
  ASSERT_EQ(span.children.size(), 4u);
  EXPECT_EQ(span.plainText(), c.text());
  EXPECT_EQ(span.children[0].text, "hi ");
  EXPECT_EQ(span.children[0].style, base);
  EXPECT_EQ(span.children[1].text, "@Ann");
  EXPECT_EQ(span.children[1].style.color, QColor::fromRgba(0xFF326AFB));
  EXPECT_EQ(span.children[1].style.fontSize, 14);
  EXPECT_EQ(span.children[3].text, "@Bob Li");
  // No entities: one run of the whole text.
  c.setValue(caret("plain", 5));
  EXPECT_EQ(c.buildTextSpan(base).text, "plain");
  EXPECT_TRUE(c.buildTextSpan(base).children.empty());
}

TEST(MentionEditingControllerParse, WireTextToDisplayTextAndEntities) {
  // The name comes with blanks around it, which parsing must trim. For any other id the answer is
  // empty, and the id itself then becomes the display name: 22 characters and the "@" make the
  // length 23.
  const auto names = [](const QString& id) { return id == kAnnId ? QStringLiteral(" Ann ") : QString(); };
  const QString unknown = QStringLiteral("UUUUUUUUUUUUUUUUUUUUU9");
  const auto [entities, text] =
      MentionEditingController::parseTextToMentionEntities(names, "hi @" + kAnnId + ", @" + unknown + "!");
  EXPECT_EQ(text, "hi @Ann, @" + unknown + "!");
  EXPECT_EQ(entities, (QList<MentionEntity>{ann(3), MentionEntity{9, 23, unknown, unknown}}));
  EXPECT_TRUE(MentionEditingController::parseTextToMentionEntities(names, "").first.isEmpty());
}

namespace {

const QString kIds[] = {kAnnId, kBobId, QStringLiteral("CCCCCCCCCCCCCCCCCCCCC3"), QStringLiteral("DDDDDDDDDDDDDDDDDDDDD4")};
// Paired with kIds by index. The names differ in shape on purpose of the run below: plain, with a
// blank inside, Cyrillic, and a single letter.
const QString kNames[] = {QStringLiteral("Ann"), QStringLiteral("Bob Li"), QString::fromUtf8("\xD0\x81\xD0\xB6"), QStringLiteral("X")};

QString nameOf(const QString& id) {
  for (int i = 0; i < 4; ++i) {
    if (kIds[i] == id) return kNames[i];
  }
  return QString();
}

// Gives one to three pieces from the list. The emoji is two UTF-16 units, so the result can be
// longer than the number of pieces; callers must use its size.
QString randomTyping(QRandomGenerator& rng) {
  // No run of 22 id characters can come out of these, so no typed text reads as a token.
  static const QStringList alphabet = {"a", "b", " ", "@", ".", ",", "\n", QString::fromUtf8("\xD1\x8F"),
                                       QString::fromUtf8("\xF0\x9F\x98\x80")};
  QString s;
  for (int i = 0, n = 1 + rng.bounded(3); i < n; ++i) s += alphabet[rng.bounded(int(alphabet.size()))];
  return s;
}

// A text field never leaves half of a surrogate pair: offsets snap to the pair's start.
int snap(const QString& text, int at) { return at > 0 && at < text.size() && text[at].isLowSurrogate() ? at - 1 : at; }

}  // namespace

TEST(MentionEditingControllerProperty, RandomEditsKeepEveryMentionTrueToItsText) {
  // A fixed seed, so a failure comes back with the same round and step. Each round starts with an
  // empty controller and carries its text and mentions through 120 edits.
  QRandomGenerator rng(37);
  for (int round = 0; round < 200; ++round) {
    MentionEditingController c;
    for (int step = 0; step < 120; ++step) {
      const QString text = c.text();
      const int n = int(text.size());
      const int a = snap(text, rng.bounded(n + 1));
      const int b = snap(text, rng.bounded(n + 1));
      const int op = rng.bounded(10);
      if (op < 3) {  // typing over the selection
        const QString typed = randomTyping(rng);
        QString next = text;
        next.replace(std::min(a, b), std::abs(a - b), typed);
        c.setValue(caret(next, std::min(a, b) + int(typed.size())));
      } else if (op < 5 && a > 0) {  // backspace
        // Steps over a whole emoji: with a at 6 and a pair at 4 and 5, a - 1 is the low half, so
        // from becomes 4 and both units go.
        const int from = snap(text, a - 1);
        c.setValue(caret(QString(text).remove(from, a - from), from));
      } else if (op < 6) {  // a range deleted
        c.setValue(caret(QString(text).remove(std::min(a, b), std::abs(a - b)), std::min(a, b)));
      } else if (op < 7) {  // the selection moves
        // a may be greater than b, so selections made backwards are covered too.
        c.setValue(sel(text, a, b));
      } else {  // "@" and a query typed at the caret, then a user picked
        // The place may lie inside an existing mention; typing "@q" there must drop the old one
        // before the new one is recorded.
        const int who = rng.bounded(4);
        QString next = text;
        next.insert(a, QStringLiteral("@q"));
        c.setValue(caret(next, a + 2));
        c.replaceMentionTrigger(a, a + 2, kIds[who], kNames[who]);
      }
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " text " << c.text().toStdString());
      const QList<MentionEntity> entities = c.entities();
      // Holds the end of the mention before, so a start below it means a wrong order or an
      // overlap.
      int last = 0;
      for (const MentionEntity& e : entities) {
        ASSERT_GE(e.start, last) << "ordered, without overlaps";
        ASSERT_LE(e.end(), c.text().size());
        ASSERT_EQ(c.text().mid(e.start, e.length), "@" + e.displayName);
        last = e.end();
      }
      // Writing the wire text and reading it back must give the same text and the same mentions.
      // This needs nameOf to give the very names the mentions were made with.
      const auto [parsed, display] = MentionEditingController::parseTextToMentionEntities(nameOf, c.toApiText());
      ASSERT_EQ(display, c.text());
      ASSERT_EQ(parsed, entities);
    }
  }
}

// The contact's name is trimmed, and an id without a contact shows its last six characters. The
// entity still holds the full id, so text shown as "@BBBBB2" goes out again with the whole of it.
TEST(ComposerMentionNames, AContactsNameElseTheIdsTail) {
  app::AppData data;
  app::PelorinContact contact;
  contact.id = kAnnId;
  contact.name = QStringLiteral(" Ann ");
  data.pelorinContacts = {contact};
  const app::UserNameResolver names = app::userNameResolvers(data).mention;
  EXPECT_EQ(names(kAnnId), "Ann");
  EXPECT_EQ(names(kBobId), "BBBBB2");
  // A sent text edited again: the tokens read as names and are held as mentions.
  const auto [entities, text] = MentionEditingController::parseTextToMentionEntities(names, "@" + kAnnId + " and @" + kBobId);
  MentionEditingController c;
  c.setTextWithEntities(text, entities);
  EXPECT_EQ(c.text(), "@Ann and @BBBBB2");
  EXPECT_EQ(c.entities().size(), 2);
  EXPECT_EQ(c.toApiText(), "@" + kAnnId + " and @" + kBobId);
}
