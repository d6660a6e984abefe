// The people screens' decisions without widgets: look-ups of typed and
// scanned ids, the contacts list's sections, the contact search, the
// invitation's texts and address, the report's e-mail, the last-seen line
// across a daylight-saving change, and the caches emptied at sign-out.
#include <gtest/gtest.h>

#include <ctime>

#include "pelorin_chat/l10n/app_localizations.h"
#include "state/realtime/last_activity.h"
#include "state/realtime/people_caches.h"
#include "testing/fake_clock.h"
#include "ui/people/people_rules.h"
#include "app_ui_kit/time_labels.h"
#include "ui/people/call_history.h"

namespace app::people {
namespace {

// The zone of the daylight-saving cases, set before anything reads the local zone.
const bool kZoneSet = [] {
  qputenv("TZ", "Europe/Berlin");
  tzset();
  return true;
}();

TEST(UserLookup, IntegersGoByInternalIdAndEverythingElseIncludingOverflowIsASearch) {
  struct Case {
    QString text;
    std::optional<qint64> internalId;
    QString search;
  } cases[] = {
      {"12345", 12345, ""},
      {"  12345 ", 12345, ""},
      {"0x10", 16, ""},
      {"-7", -7, ""},
      {"abc", std::nullopt, "abc"},
      {"9223372036854775807", std::numeric_limits<qint64>::max(), ""},
      // Too large for 64 bits: a text search with the text as given, not a wrapped number.
      {"9223372036854775808", std::nullopt, "9223372036854775808"},
      {" 99999999999999999999999 ", std::nullopt, " 99999999999999999999999 "},
      {"0x1FFFFFFFFFFFFFFFF", std::nullopt, "0x1FFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    const UserLookup l = userLookupFor(c.text);
    EXPECT_EQ(l.internalId, c.internalId) << c.text.toStdString();
    EXPECT_EQ(l.search, c.search) << c.text.toStdString();
  }
}

PelorinContact contact(const QString& id, const QString& name, bool favorite = false) {
  PelorinContact c;
  c.id = id;
  c.name = name;
  c.isFavorite = favorite;
  return c;
}

TEST(ContactSections, FavouritesByTheirOrderThenLettersOfLowerCasedNames) {
  const QList<PelorinContact> contacts = {contact("1", "bob"),        contact("2", "Anna", true), contact("3", "alex"),
                                          contact("4", "Zed", true),  contact("5", ""),           contact("6", "  "),
                                          contact("7", "Émile"),      contact("8", "Yara", true)};
  const QList<ContactSection> s = contactSections(contacts, {"4", "2"}, QStringLiteral("No name"));
  ASSERT_GE(s.size(), 1);
  EXPECT_TRUE(s[0].letter.isEmpty());
  QStringList favourites;
  for (const PelorinContact& c : s[0].contacts) favourites << c.id;
  // Listed ones in their order, then the unlisted by name.
  EXPECT_EQ(favourites, QStringList({"4", "2", "8"}));
  QStringList letters;
  for (int i = 1; i < s.size(); ++i) letters << s[i].letter + ":" + QString::number(s[i].contacts.size());
  // "" (No name) and "  " (#) sort first by their lower-cased names; alex, bob, Émile.
  EXPECT_EQ(letters, QStringList({"N:1", "#:1", "A:1", "B:1", "É:1"}));
}

TEST(ContactSearch, FavouritesFirstThenMatchPositionThenName) {
  ContactSearchIndex index(QList<ContactSearchItem>{
      {"1", "Jan", "", false}, {"2", "Dan", "", false}, {"3", "Anna", "", false}, {"4", "Zoe", "", true}, {"5", "Bob", "", false}});
  auto names = [&](const QString& q) {
    QStringList out;
    for (int i : index.results(q)) out << index.items()[i].name;
    return out;
  };
  EXPECT_EQ(names("an"), QStringList({"Anna", "Dan", "Jan"}));
  EXPECT_EQ(names("   "), QStringList({"Zoe", "Anna", "Bob", "Dan", "Jan"}));
  EXPECT_EQ(names(" O "), QStringList({"Zoe", "Bob"}));
  EXPECT_TRUE(names("xyz").isEmpty());
  EXPECT_EQ(movedSearchIndex(0, 3, false), 2);
  EXPECT_EQ(movedSearchIndex(2, 3, true), 0);
  EXPECT_EQ(movedSearchIndex(0, 0, true), 0);
}

TEST(ContactSearch, TypingAndErasingGiveWhatAFreshSearchGives) {
  const QList<ContactSearchItem> items{{"1", "Jan", "", false},    {"2", "Dan", "", false},       {"3", "Anna", "", false},
                                       {"4", "Zoe", "", true},     {"5", "Joanna", "", true},     {"6", "Hannah", "", false},
                                       {"7", "", "", false},       {"8", "ANNE-MARIE", "", false}};
  // One index through the whole sequence (a grown query may narrow the last
  // matches), each result against an index that never saw a query before.
  ContactSearchIndex typed(items);
  for (const QString q : {"a", "an", "ann", "anna", " ANNA ", "ann", "nn", "jan", "an", "", "n", "anne-", "xyz", "a"}) {
    EXPECT_EQ(typed.results(q), ContactSearchIndex(items).results(q)) << q.toStdString();
  }
  EXPECT_EQ(ContactSearchIndex(items).results("an"), QList<int>({4, 2, 7, 1, 5, 0}));
}

vcapp::LinkReply linkReply(std::optional<QString> link, std::optional<QString> subj, std::optional<QString> body) {
  vcapp::LinkReply r;
  r.link = std::move(link);
  r.subj = std::move(subj);
  r.body = std::move(body);
  return r;
}

TEST(Invitation, ABlankServerBodyStillCarriesTheLink) {
  const QString subject = "Invitation to Pelorin Chat";
  const QString body = "Hi! Join me in Pelorin Chat.";
  const QString link = "https://invite.example/r/42";
  InviteTexts t = invitationTexts(linkReply(link, QString("  "), QString(" \n ")), subject, body);
  EXPECT_EQ(t.subject, subject);
  EXPECT_TRUE(t.body.startsWith(body));
  EXPECT_TRUE(t.body.contains(link)) << t.body.toStdString();
  t = invitationTexts(linkReply(link, std::nullopt, std::nullopt), subject, body);
  EXPECT_TRUE(t.body.contains(link));
  t = invitationTexts(linkReply(link, QString("Join"), QString("Come: ") + link), subject, body);
  EXPECT_EQ(t.subject, "Join");
  EXPECT_EQ(t.body, "Come: " + link);
  EXPECT_EQ(invitationTexts(linkReply(std::nullopt, {}, {}), subject, body).body, body);
}

TEST(Invitation, TheAddressToOpen) {
  const InviteTexts t{"Hi there", "Body & more"};
  EXPECT_EQ(invitationUri(InviteChannelKind::sms, "+1 (555) 010-20 30", t), "sms:+15550102030?body=Body%20%26%20more");
  EXPECT_EQ(invitationUri(InviteChannelKind::email, "a+b@x.org", t),
            "mailto:a%2Bb%40x.org?subject=Hi%20there&body=Body%20%26%20more");
  EXPECT_EQ(invitationUri(InviteChannelKind::email, "a@x.org", InviteTexts{"", "B"}), "mailto:a%40x.org?body=B");
}

TEST(TopContacts, SlotsOfFiftySixPixelsLessOneForTheButtonWithEqualGaps) {
  struct Case {
    qreal width;
    int contacts;
    int shown;
    bool more;
    qreal gap;
  };
  const Case cases[] = {
      {400, 10, 6, true, 8},        // 7 slots: 6 avatars and "All"
      {400, 6, 6, false, 8},        // all fit: "Add contact"
      {400, 2, 2, false, (400 - 144) / 4.0},
      {100, 3, 0, true, (100 - 48) / 2.0},  // only the button, "All"
      {100, 0, 0, false, (100 - 48) / 2.0},
      {60, 5, 0, true, 6},          // no slot at all: still the button
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " px, " << c.contacts << " contacts");
    const TopContactsLayout l = topContactsLayout(c.width, c.contacts);
    EXPECT_EQ(l.shown, c.shown);
    EXPECT_EQ(l.more, c.more);
    EXPECT_DOUBLE_EQ(l.gap, c.gap);
  }
  EXPECT_EQ(firstWord(QStringLiteral("   Anna \t Maria  Petrova")), "Anna");
  EXPECT_EQ(firstWord(QStringLiteral("  ")), "");
  EXPECT_EQ(firstWord(QStringLiteral("Bob")), "Bob");
}

TEST(Forms, ReportEmailAndNameValidation) {
  for (const char* ok : {"a@b.c", "user.name@mail.example.org"}) EXPECT_TRUE(isValidReportEmail(ok)) << ok;
  for (const char* bad : {"", "ab.c", "a@@b.c", "a@b@c.d", "a@bc", "a b@c.d", "@b.c"}) EXPECT_FALSE(isValidReportEmail(bad)) << bad;
  EXPECT_EQ(nameProblem("   ", std::nullopt), NameProblem::required);
  EXPECT_EQ(nameProblem(" x ", 2), NameProblem::tooShort);
  EXPECT_EQ(nameProblem(" xy ", 2), NameProblem::none);
}

TEST(LastActivityLine, YesterdayIsThePreviousCalendarDayAlsoAcrossADaylightSavingChange) {
  ASSERT_TRUE(kZoneSet);
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  // The clocks went forward on 29 March 2026 (a 23-hour day) and back on 25 October (25 hours).
  testing_support::FakeClock clock(QDateTime(QDate(2026, 3, 30), QTime(0, 30)));
  struct Case {
    QDateTime now;
    QDateTime seen;
    QString expected;
  } cases[] = {
      // Just after midnight following the short day: its first minutes are yesterday.
      {QDateTime(QDate(2026, 3, 30), QTime(0, 30)), QDateTime(QDate(2026, 3, 29), QTime(0, 10)), en.lastActivityYesterday("00:10")},
      {QDateTime(QDate(2026, 3, 30), QTime(0, 30)), QDateTime(QDate(2026, 3, 28), QTime(23, 30)), en.lastActivityOnDate("28.03", "23:30")},
      // After the long day: its last minutes are yesterday, the day before is a date.
      {QDateTime(QDate(2026, 10, 26), QTime(9, 0)), QDateTime(QDate(2026, 10, 25), QTime(23, 59)), en.lastActivityYesterday("23:59")},
      {QDateTime(QDate(2026, 10, 26), QTime(9, 0)), QDateTime(QDate(2026, 10, 25), QTime(0, 5)), en.lastActivityYesterday("00:05")},
      {QDateTime(QDate(2026, 10, 26), QTime(9, 0)), QDateTime(QDate(2026, 10, 24), QTime(23, 0)), en.lastActivityOnDate("24.10", "23:00")},
      {QDateTime(QDate(2026, 5, 10), QTime(14, 0)), QDateTime(QDate(2026, 5, 10), QTime(9, 5)), en.lastActivityToday("09:05")},
      {QDateTime(QDate(2026, 5, 10), QTime(14, 0)), QDateTime(QDate(2025, 12, 31), QTime(8, 0)), en.lastActivityOnDate("31.12.2025", "08:00")},
      // A date in the future is a date.
      {QDateTime(QDate(2026, 5, 10), QTime(14, 0)), QDateTime(QDate(2026, 5, 11), QTime(8, 0)), en.lastActivityOnDate("11.05", "08:00")},
  };
  for (const Case& c : cases) {
    clock.setNow(c.now);
    // The seen moment as the server sends it (UTC), shown in local time.
    const QDateTime seenLocal = c.seen.toUTC().toLocalTime();
    EXPECT_EQ(formatLastActivity(en, seenLocal, clock.now().toLocalTime()), c.expected)
        << c.seen.toString(Qt::ISODate).toStdString() << " now " << c.now.toString(Qt::ISODate).toStdString();
  }
}

TEST(PeopleCaches, SigningOutEmptiesTheLastSeenDatesTheMembersAndTheRefreshOnceSet) {
  Observable<bool> signedIn(true);
  const int listener = clearPeopleCachesAtSignOut(signedIn);
  lastActivityCache().insert("bob", std::nullopt);
  resolvedMemberCache().insert("bob", ResolvedMember{"Bob", "", false, ""});
  contactRefreshedOnce().insert("bob");
  signedIn.set(true);
  EXPECT_EQ(lastActivityCache().size(), 1);
  signedIn.set(false);
  EXPECT_TRUE(lastActivityCache().isEmpty());
  EXPECT_TRUE(resolvedMemberCache().isEmpty());
  EXPECT_TRUE(contactRefreshedOnce().isEmpty());
  signedIn.unlisten(listener);
}

}  // namespace
}  // namespace app::people

namespace app::people {
namespace {

TEST(HistorySections, NewestFirstByLocalCalendarDayWithTheirHeaders) {
  const QDateTime now(QDate(2026, 3, 30), QTime(0, 30));
  auto item = [](const QString& id, const QDateTime& at) {
    HistoryItem i;
    i.id = id;
    i.date = DateTime::fromQDateTime(at);
    return i;
  };
  // The day before was 23 hours long (the clocks went forward).
  const QList<HistorySection> s = historySections({item("old", now.addDays(-3)), item("today", now.addSecs(-600)),
                                                   item("yesterday-late", QDateTime(QDate(2026, 3, 29), QTime(23, 50))),
                                                   item("yesterday-early", QDateTime(QDate(2026, 3, 29), QTime(0, 10)))});
  ASSERT_EQ(s.size(), 3);
  QStringList labels;
  for (const HistorySection& section : s) labels << kit::sectionDateLabel(section.day, now.date(), "Today", "Yesterday");
  EXPECT_EQ(labels, QStringList({"Today", "Yesterday", "27.03.2026"}));
  EXPECT_EQ(s[1].items.size(), 2);
  EXPECT_EQ(s[1].items[0].id, "yesterday-late");
}

}  // namespace
}  // namespace app::people
