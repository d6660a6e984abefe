// Chat rows without painting: the subtitle priority, prefixes, marks and
// badges, the row modes; the list model's row diff; initials and the
// contact lookup.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QCoreApplication>

#include "ui/home/chat_list_model.h"
#include "ui/home/chat_row_texts.h"
#include "ui/home/home_menus.h"
#include "ui/home/name_initials.h"

using namespace app;
using namespace app::home;

namespace {
// The language is fixed, because the tests compare whole English strings.
AppLocalizations en() { return lookupAppLocalizations(AppLocale::fromName(u"en")); }

// Fills in a title only when the caller gave none, so chat("g") is called "Chat g".
Chat chat(const QString& id, ChatFields extra = {}) {
  extra.id = id;
  if (extra.title.isEmpty()) extra.title = QStringLiteral("Chat ") + id;
  return Chat(extra);
}

// A chat whose last message came at 09:05 on the day that context() uses as today. The message
// state is left at its default.
ChatFields lastText(const QString& text, bool mine, ChatType type = ChatType::p2P) {
  ChatFields f;
  f.lastMessage = text;
  f.lastMessageId = QStringLiteral("m1");
  f.lastMessageIsMe = mine;
  f.type = type;
  f.lastMessageAt = DateTime::fromQDateTime(QDateTime(QDate(2026, 12, 27), QTime(9, 5)));
  return f;
}

// A fixed clock and fixed names make the labels repeatable. Two name sources are kept apart:
// nameOf takes user ids such as "u1", while the typing names go by numeric internal ids such as
// 11.
ChatRowContext context() {
  ChatRowContext c{en(), QDateTime(QDate(2026, 12, 27), QTime(12, 0)), QStringLiteral("en"), {}};
  c.nameOf = [](const QString& id) -> std::optional<QString> {
    static const QHash<QString, QString> names{{"u1", "Ann"}, {"u2", "Bob"}, {"u3", "Cy"}};
    if (names.contains(id)) return names.value(id);
    return std::nullopt;
  };
  c.typingNames.nameOfInternalId = [](qint64 id) {
    static const QHash<qint64, QString> names{{11, "Ann"}, {12, "Bob"}, {13, "Cy"}};
    // An unknown id gives an empty string here, whereas nameOf above answers with no value.
    return names.value(id);
  };
  return c;
}

ChatRowTexts texts(ChatRowInput input) { return chatRowTexts(input, context()); }
}  // namespace

TEST(ChatRowTexts, SubtitlePriorityAndPrefixes) {
  // Own message in a group: "Me: " prefix; in a one-to-one chat the text alone.
  ChatRowTexts t = texts({chat("g", lastText("hello", true, ChatType::privateGroup))});
  // The group type brings the prefix; the same own message in the default one-to-one type below is
  // a plain preview.
  EXPECT_EQ(t.kind, SubtitleKind::ownPrefix);
  EXPECT_EQ(t.prefix, "Me: ");
  EXPECT_EQ(t.body, "hello");
  t = texts({chat("p", lastText("hello", true))});
  EXPECT_EQ(t.kind, SubtitleKind::preview);
  EXPECT_EQ(t.body, "hello");
  // lastText sets no message state, so an own message without one still shows the single mark.
  EXPECT_EQ(t.mark, DeliveryMark::single);
  // The message is from the same day as the context's clock, so the label is the time of day.
  EXPECT_EQ(t.time, "09:05");

  // A draft wins and hides the delivery mark; a draft with only a file shows the prefix alone.
  ChatDraft draft;
  draft.text = QStringLiteral("unsent words");
  // The draft is the second member of the row input, next to an unchanged chat, so the different
  // result comes from the draft alone.
  t = texts({chat("p", lastText("hello", true)), draft});
  EXPECT_EQ(t.kind, SubtitleKind::draft);
  EXPECT_EQ(t.prefix, "Draft: ");
  EXPECT_EQ(t.body, "unsent words");
  EXPECT_EQ(t.mark, DeliveryMark::none);
  ChatDraft fileOnly;
  fileOnly.attachFilePath = QStringLiteral("/tmp/a.pdf");
  t = texts({chat("p", lastText("hello", true)), fileOnly});
  // With no text to follow, the prefix loses its colon and space, and the subtitle takes one line.
  EXPECT_EQ(t.prefix, "Draft");
  EXPECT_TRUE(t.body.isEmpty());
  EXPECT_EQ(t.subtitleLines, 1);

  // No last message: "No messages yet", no time, no mark.
  t = texts({chat("e")});
  EXPECT_EQ(t.kind, SubtitleKind::noMessages);
  EXPECT_EQ(t.body, "No messages yet");
  EXPECT_TRUE(t.time.isEmpty());
  EXPECT_EQ(t.mark, DeliveryMark::none);
}

TEST(ChatRowTexts, TypingLabels) {
  // Typers are internal ids, sorted; one the home cannot name shows its "#" tail.
  ChatRowInput group{chat("g", lastText("x", false, ChatType::publicGroup))};
  group.typing = true;
  // Given out of order on purpose: sorted, 11 comes first, so Ann is named and the other two are
  // counted.
  group.typingUserIds = {"13", "11", "12"};
  EXPECT_EQ(texts(group).body, "Ann and 2 more are typing…");
  group.typingUserIds = {"12", "11"};
  EXPECT_EQ(texts(group).body, "Ann and Bob are typing…");
  // This id is not a number, so no name can be found and its last four characters stand in. It
  // sorts after "12", which puts Bob first.
  group.typingUserIds = {"12", "user-9abc"};
  EXPECT_EQ(texts(group).body, "Bob and #9abc are typing…");
  // A blank id names nobody and is not counted, which leaves the bare label.
  group.typingUserIds = {" "};
  EXPECT_EQ(texts(group).body, "typing…");
  ChatRowInput direct{chat("p", lastText("x", false))};
  direct.typing = true;
  // Id 11 is Ann, yet a one-to-one chat leaves the name out, since only the other side can be
  // typing.
  direct.typingUserIds = {"11"};
  EXPECT_EQ(texts(direct).body, "typing…");
  EXPECT_EQ(texts(direct).kind, SubtitleKind::typing);
}

TEST(ChatRowTexts, MarksBadgesAndModes) {
  struct Case {
    ChatMessageState state;
    DeliveryMark mark;
  } cases[] = {{ChatMessageState::undefined, DeliveryMark::single},
               {ChatMessageState::created, DeliveryMark::single},
               {ChatMessageState::delivered, DeliveryMark::doubleGrey},
               {ChatMessageState::read, DeliveryMark::doubleGreen}};
  // Both undefined and created give the single mark, so a state that is not known yet looks like a
  // message not yet delivered.
  for (const Case& c : cases) {
    ChatFields f = lastText("x", true);
    f.lastMessageState = c.state;
    EXPECT_EQ(texts({chat("p", f)}).mark, c.mark);
  }
  ChatFields f = lastText("x", false);
  f.unreadCount = 100;
  ChatRowInput in{chat("p", f)};
  // The row keeps the real number; shortening it to "99+" is left to the badge text. A message
  // from the other side has no delivery mark.
  EXPECT_EQ(texts(in).unreadCount, 100);
  EXPECT_EQ(texts(in).mark, DeliveryMark::none);
  // The mode name counts the title line too: two lines leave one for the subtitle. Four-line rows
  // get two subtitle lines and 72 px instead of 60.
  in.rowMode = QStringLiteral("twoLine");
  EXPECT_EQ(texts(in).subtitleLines, 1);
  EXPECT_EQ(texts(in).minHeight, 60);
  in.rowMode = QStringLiteral("fourLine");
  EXPECT_EQ(texts(in).subtitleLines, 2);
  EXPECT_EQ(texts(in).minHeight, 72);
  // A missing mode and an unknown one both fall back to three lines, and an unknown unread filter
  // mode reads as "Always".
  EXPECT_EQ(resolveChatListItemMode(std::nullopt), "threeLine");
  EXPECT_EQ(chatListItemModeLabel(resolveChatListItemMode(QStringLiteral("x")), en()), "Three-line");
  EXPECT_EQ(chatListItemModeLabel(QStringLiteral("twoLine"), en()), "Two-line");
  EXPECT_EQ(unreadFilterModeLabel(QStringLiteral("auto"), en()), "Automatically");
  EXPECT_EQ(unreadFilterModeLabel(QStringLiteral("bogus"), en()), "Always");
}

TEST(ChatRowTexts, TimeLabels) {
  // Saturday 26 Dec (same week) shows the weekday; an older day the short date.
  ChatFields f = lastText("x", false);
  // The context's today is Sunday 27 December 2026, so this is the day before, in the same week.
  f.lastMessageAt = DateTime::fromQDateTime(QDateTime(QDate(2026, 12, 26), QTime(23, 0)));
  EXPECT_EQ(texts({chat("p", f)}).time, "Sat");
  // Exactly seven days before today: a weekday label would read like today's, so the date is
  // shown.
  f.lastMessageAt = DateTime::fromQDateTime(QDateTime(QDate(2026, 12, 20), QTime(23, 0)));
  EXPECT_EQ(texts({chat("p", f)}).time, "20.12.26");
}

TEST(ChatRowTexts, SearchHighlightsOnTheOriginalText) {
  // Cuts the pieces out of the original text, so a wrong start or length shows up as wrong
  // letters.
  auto pieces = [](const QString& text, const QString& query) {
    QStringList out;
    for (const TextPiece& p : searchHighlights(text, query)) out.append(text.mid(p.start, p.length));
    return out;
  };
  EXPECT_EQ(pieces("Anna and Dan", "AN"), (QStringList{"An", "an", "an"}));
  // The match inside "Dan": D is at 9, so the piece starts at 10.
  EXPECT_EQ(searchHighlights("Anna and Dan", "AN").at(2).start, 10);
  // Lower-casing İ gives two code units and folding ß gives "ss", so positions found in a
  // converted copy would be shifted in the original. These three cases catch that.
  EXPECT_EQ(pieces(QString::fromUtf8("İstanbul"), "stan"), QStringList{"stan"});
  EXPECT_EQ(pieces(QString::fromUtf8("İbrahim"), QString::fromUtf8("İb")), QStringList{QString::fromUtf8("İb")});
  EXPECT_EQ(pieces(QString::fromUtf8("Straße"), QString::fromUtf8("ße")), QStringList{QString::fromUtf8("ße")});
  EXPECT_TRUE(searchHighlights("Anna", "  ").isEmpty());
  // The search-hit subtitle keeps the preview text that the pieces index.
  ChatRowInput in{chat("p", lastText("hello Anna", false))};
  in.searchQuery = QStringLiteral("ann");
  EXPECT_EQ(texts(in).kind, SubtitleKind::searchHit);
  EXPECT_EQ(texts(in).body, "hello Anna");
}

namespace {
// Sets only the chat of each row, so rows built this way differ in nothing but their chats.
QList<ChatRow> rowsOf(const QList<Chat>& chats) {
  QList<ChatRow> rows;
  for (const Chat& c : chats) rows.append(ChatRow{c});
  return rows;
}

// The ids are the starting positions, "0" to n - 1, which makes a moved row easy to trace.
QList<Chat> numberedChats(int n) {
  QList<Chat> chats;
  for (int i = 0; i < n; ++i) chats.append(chat(QString::number(i)));
  return chats;
}

// The row signals a model emits.
struct ModelSignals {
  // The spies count from construction on, so create this after the first set(), or the initial
  // fill is counted as well.
  explicit ModelSignals(QAbstractItemModel* m)
      : reset(m, &QAbstractItemModel::modelReset),
        moved(m, &QAbstractItemModel::rowsMoved),
        changed(m, &QAbstractItemModel::dataChanged),
        inserted(m, &QAbstractItemModel::rowsInserted),
        removed(m, &QAbstractItemModel::rowsRemoved) {}
  QSignalSpy reset, moved, changed, inserted, removed;
};

class ChatListModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static because QCoreApplication keeps a reference to argc for its whole life. The
    // application is not deleted, and one that already exists is reused.
    static int argc = 0;
    if (!QCoreApplication::instance()) new QCoreApplication(argc, nullptr);
  }
};
}  // namespace

TEST_F(ChatListModelTest, NewMessageIsOneMoveAndOneChange) {
  const QList<Chat> chats = numberedChats(50);
  ChatListModel model;
  model.set(rowsOf(chats));
  ModelSignals sig(&model);
  QSignalSpy& reset = sig.reset;
  QSignalSpy& moved = sig.moved;
  QSignalSpy& changed = sig.changed;
  QSignalSpy& inserted = sig.inserted;
  QSignalSpy& removed = sig.removed;

  // Chat 30 gets a message: it moves to the top with its new record.
  QList<Chat> next = chats;
  // Changes the record as well as the position, so the model must report both a move and a change.
  Chat updated = chats.at(30).copyWith({.lastMessage = QStringLiteral("new"), .unreadCount = 1});
  next.removeAt(30);
  next.prepend(updated);
  RowDiffStats s = model.set(rowsOf(next));
  EXPECT_EQ(s.moved, 1);
  EXPECT_EQ(s.changed, 1);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(moved.count(), 1);
  ASSERT_EQ(changed.count(), 1);
  // The change is reported at row 0, where the chat ends up, and not at its old row 30.
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
  EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 0);
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(removed.count(), 0);
  for (int i = 0; i < next.size(); ++i) EXPECT_TRUE(model.rowAt(i).chat == next.at(i)) << i;

  // A removal and an insertion somewhere else; the rows end equal to the slice.
  QList<Chat> third = next;
  // Row 10 now holds chat 9, because chat 30 sits on top. After the insertion at 5, old rows 5 to
  // 9 lie one lower; that shift must not count as a move.
  third.removeAt(10);
  third.insert(5, chat("new"));
  s = model.set(rowsOf(third));
  EXPECT_EQ(s.removed, 1);
  EXPECT_EQ(s.inserted, 1);
  EXPECT_EQ(s.moved, 0);
  ASSERT_EQ(model.rowCount(), third.size());
  for (int i = 0; i < third.size(); ++i) EXPECT_TRUE(model.rowAt(i).chat == third.at(i)) << i;

  // The same slice again emits nothing; a changed row fact (typing) is one change.
  changed.clear();
  EXPECT_EQ(model.set(rowsOf(third)).changed, 0);
  QList<ChatRow> typing = rowsOf(third);
  // The chat itself stays the same; the comparison has to cover the other facts of a row too.
  typing[7].typing = true;
  EXPECT_EQ(model.set(typing).changed, 1);
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(ChatListModelTest, OneChatMovingUpOrDownIsOneMove) {
  struct Case {
    const char* name;
    int from;
    int to;
  };
  // Both directions matter. Going from the top to the end could also be read as 19 chats each
  // moving up one place, but one move is expected.
  const Case cases[] = {{"last to top", 19, 0}, {"middle up", 12, 4}, {"top to last", 0, 19},
                        {"middle down", 3, 15}, {"neighbours swap", 8, 9}, {"first two swap", 1, 0}};
  for (const Case& c : cases) {
    const QList<Chat> chats = numberedChats(20);
    ChatListModel model;
    model.set(rowsOf(chats));
    ModelSignals sig(&model);
    QList<Chat> next = chats;
    next.move(c.from, c.to);
    // QList::move leaves the chat at index c.to, so this edits the chat that was moved.
    next[c.to] = next.at(c.to).copyWith({.lastMessage = QStringLiteral("moved")});
    const RowDiffStats s = model.set(rowsOf(next));
    EXPECT_EQ(s.moved, 1) << c.name;
    EXPECT_EQ(s.changed, 1) << c.name;
    EXPECT_EQ(sig.moved.count(), 1) << c.name;
    // Guards against a diff that reaches the right order by removing and inserting the row or by
    // resetting the model.
    EXPECT_EQ(sig.inserted.count() + sig.removed.count() + sig.reset.count(), 0) << c.name;
    ASSERT_EQ(model.rowCount(), next.size()) << c.name;
    for (int i = 0; i < next.size(); ++i) EXPECT_TRUE(model.rowAt(i).chat == next.at(i)) << c.name << " row " << i;
  }
}

TEST_F(ChatListModelTest, ShuffledOrderEndsEqual) {
  const QList<Chat> chats = numberedChats(40);
  ChatListModel model;
  model.set(rowsOf(chats));
  QList<Chat> next;
  // Takes the 20 odd chats in reverse, then every fourth from 0, ten more. The other ten are
  // dropped, and with the fresh one 31 rows remain.
  for (int i = 39; i >= 0; i -= 2) next.append(chats.at(i));
  for (int i = 0; i < 40; i += 4) next.append(chats.at(i));
  next.insert(3, chat("fresh"));
  model.set(rowsOf(next));
  // Only the final rows are checked, since a mix this large can be reached by different sets of
  // moves.
  ASSERT_EQ(model.rowCount(), next.size());
  for (int i = 0; i < next.size(); ++i) EXPECT_TRUE(model.rowAt(i).chat == next.at(i)) << i;
}

TEST(NameInitials, Rules) {
  struct Case {
    const char* name;
    const char* initials;
  } cases[] = {{"ivan petrov", "IP"}, {"  anna  ", "AN"}, {"x", "X"}, {"   ", "?"}, {"Anna Maria Lee", "AM"}};
  // One word gives its first two letters, several words give the first letter of the first two,
  // and a blank name gives "?".
  for (const Case& c : cases) EXPECT_EQ(nameInitials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials)) << c.name;
  // A flag (two regional indicators) stays whole.
  const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
  // The flag takes four UTF-16 units, so taking the first QChar would cut it apart.
  EXPECT_EQ(nameInitials(flag + QStringLiteral(" Berlin")), flag + QStringLiteral("B"));
  // Leading spaces are skipped and the letter is raised; an empty text below gives the caller's
  // fallback.
  EXPECT_EQ(firstGrapheme(QString::fromUtf8("  émile")), QString::fromUtf8("É"));
  EXPECT_EQ(firstGrapheme(QString(), QStringLiteral("#")), "#");
  // e + combining acute is one grapheme.
  EXPECT_EQ(firstGrapheme(QString::fromUtf8("e\u0301t\u00e9")), QString::fromUtf8("E\u0301"));
}

// Both contacts match when case is ignored. The first supplies the name, but it has no avatar, so
// the URL comes from the second.
TEST(PelorinContactLookup, FirstMatchRules) {
  PelorinContact a;
  a.id = QStringLiteral("User1");
  a.name = QStringLiteral("First");
  PelorinContact b;
  b.id = QStringLiteral("user1");
  b.name = QStringLiteral("Second");
  b.avatarUrl = QStringLiteral("https://a/b.png");
  PelorinContact empty;
  QList<PelorinContact> list{a, b, empty};
  PelorinContactLookup& lookup = PelorinContactLookup::instance();
  lookup.setContacts(list);
  list.clear();  // the lookup keeps its copy
  EXPECT_EQ(lookup.getName(QStringLiteral("USER1")), QStringLiteral("First"));
  EXPECT_EQ(lookup.getAvatarUrl(QStringLiteral("user1")), QStringLiteral("https://a/b.png"));
  EXPECT_FALSE(lookup.getName(QString()));
  // The lookup is shared by the whole process, so it is emptied for the tests that run after this
  // one.
  lookup.setContacts({});
}

// The preview text is derived from the message type and its meta when there is no text. For plain
// text, the markup goes, the double space shrinks to one, and the part after the line break is
// dropped.
TEST(ChatRowTexts, PreviewIsTheSummaryLine) {
  ChatFields photo = lastText("", true, ChatType::privateGroup);
  photo.lastMessageType = QStringLiteral("file");
  photo.lastMessageMeta = QStringLiteral(R"({"type":"file","data":{"upload_id":3,"content_type":"image/jpeg"}})");
  ChatRowTexts t = texts({chat("g", photo)});
  EXPECT_EQ(t.prefix, "Me: ");
  EXPECT_EQ(t.body, "📷 Photo");
  // An own call message reads as outgoing, and the reason in the meta supplies the word after the
  // dot.
  ChatFields call = lastText("", true);
  call.lastMessageType = QStringLiteral("system");
  call.lastMessageMeta = QStringLiteral(R"({"type":"missed_call","data":{"reason":"busy"}})");
  EXPECT_EQ(texts({chat("p", call)}).body, "📞 Outgoing call · Busy");
  // Markdown and further lines stay out of the row.
  EXPECT_EQ(texts({chat("p", lastText("**Hi**  there\nmore", false))}).body, "Hi there");
}
