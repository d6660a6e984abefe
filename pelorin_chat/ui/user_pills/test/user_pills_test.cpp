// Users inside message text: the order of the local sources before the
// server's user info, the id tail, watched pills that change when the name
// arrives, card links that never show the tail, secret-mode text that asks
// nobody, and the pill inside a paragraph (tap, selection).
#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>

#include "app_ui_kit/rich_text/rich_paragraph.h"
#include "testing/fake_clock.h"
#include "ui/user_pills/contact_message_tile.h"
#include "ui/user_pills/user_pill_boxes.h"
#include "ui/user_pills/user_pill_lookups.h"
#include "ui/user_pills/user_pills.h"
#include "utils/message_markdown.h"

using namespace app;

namespace {

QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "app_user_pills_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

// 22-character ids, as mention tokens carry them.
const QString kContact = "contactBxxxxxxxxxxx000";
const QString kBlankContact = "blankAxxxxxxxxxxxxx001";
const QString kInChats = "inChatsCxxxxxxxxxxx002";
const QString kMember = "memberDxxxxxxxxxxxx003";
const QString kServer = "serverExxxxxxxxxxxx004";
const QString kLoading = "loadingFxxxxxxxxxx0005";

vcapp::UserInfo info(const QString& id, const QString& name, const QString& avatar = {}) {
  vcapp::UserInfo u;
  u.id = id;
  u.name = name;
  u.avatar = avatar;
  return u;
}

Chat chat(const char* id, ChatType type, const char* title, QStringList participants, const char* icon = "") {
  ChatFields f;
  f.id = id;
  f.type = type;
  f.title = title;
  f.participantIds = std::move(participants);
  f.iconUrl = icon;
  return Chat(f);
}

// A state over fixed data and a scripted server: answers by id, ids asked.
struct Scripted {
  QHash<QString, vcapp::UserInfo> server;
  QStringList asked;
  QStringList opened;
  UserPillState state;
  Scripted() {
    state.data.pelorinContacts = {PelorinContact{kBlankContact, "   "},
                                  PelorinContact{kContact, "Contact B", "https://a.example/b.png"}};
    state.data.chats = {chat("g", ChatType::privateGroup, "A group", {kMember, kServer}),
                        chat("p1", ChatType::p2P, "First Chat", {"me", " " + kInChats + " ", kBlankContact},
                             "https://a.example/first.png"),
                        chat("p2", ChatType::personal, "Second Chat", {kInChats}),
                        chat("p3", ChatType::p2P, "   ", {kLoading})};
    state.member = [](const QString& id) -> std::optional<std::pair<QString, QString>> {
      if (id == kMember) return std::make_pair(QString(" Member D "), QString("https://a.example/d.png"));
      if (id == kLoading) return std::make_pair(QString("  "), QString());  // recorded without a name
      return std::nullopt;
    };
    state.userInfoByExternalId = [this](const QString& id, bool) -> std::optional<vcapp::UserInfo> {
      asked.append(id);
      if (server.contains(id)) return server.value(id);
      return std::nullopt;
    };
    state.openUserSheet = [this](const QString& id) { opened.append(id); };
    server.insert(kContact, info(kContact, "Server B"));
    server.insert(kServer, info(kServer, " Server E ", "https://a.example/e.png"));
  }
};

// The pills and texts of a span tree, in order: "[name]" for a pill, "<link>" for a link.
QString shape(const kit::TextSpan& span) {
  QString out;
  if (span.box) {
    if (const auto* pill = dynamic_cast<const SenderInlinePill*>(span.box.get())) out += "[" + pill->look().name + "]";
  } else if (span.link) {
    out += "<" + span.text + ">";
  } else {
    out += span.text;
  }
  for (const kit::TextSpan& c : span.children) out += shape(c);
  return out;
}

kit::TextSpan render(const QString& text, const UserPillState& state) {
  MessageSpanCallbacks callbacks;
  callbacks.mentionSpanBuilder = [&state](const QString& id, const kit::SpanStyle&) {
    return buildMentionInlineSpan(kMentionColor, state, id);
  };
  callbacks.cardLinkSpanBuilder = [&state](const QString& id, const kit::SpanStyle&) {
    return buildCardLinkInlineSpan(kMentionColor, state, id);
  };
  callbacks.onLinkTap = [](const kit::SpanLink&) {};
  kit::SpanStyle base;
  base.color = Qt::black;
  base.fontSize = 15;
  return MessageMarkdown::toTextSpan(text, base, Qt::gray, Qt::black, kMentionColor, Qt::magenta, Qt::gray, Qt::black,
                                     callbacks);
}

QString card(const QString& id) { return "https://pelorin.example/card?user-id=" + id; }

QCoro::Task<UserInfoSource::Answer> slowAnswer(testing_support::FakeClock* clock, QHash<QString, UserInfoSource::Answer>* known,
                                               QString id, UserInfoSource::Answer answer) {
  auto wait = clock->sleep(std::chrono::milliseconds(100));
  co_await wait;
  known->insert(id, answer);
  co_return answer;
}

}  // namespace

TEST(UserPills, LocalSourcesFirstThenTheServerThenTheIdTail) {
  Scripted s;
  struct Row {
    QString id;
    MentionUserDisplay mention;
    QString cardName;
    bool asksServer;
  } rows[] = {
      // A contact's name wins over the server's.
      {kContact, {"Contact B", "https://a.example/b.png"}, "Contact B", false},
      // A blank contact is passed over for the one-to-one chat that lists the id.
      {kBlankContact, {"First Chat", "https://a.example/first.png"}, "First Chat", false},
      // Of two one-to-one chats the first in the list wins; groups never name.
      {"  " + kInChats, {"First Chat", "https://a.example/first.png"}, "First Chat", false},
      {kMember, {"Member D", "https://a.example/d.png"}, "Member D", false},
      {kServer, {"Server E", "https://a.example/e.png"}, "Server E", true},
      // Unknown (a nameless member entry, a blank chat title): the last six characters; no card-link name.
      {kLoading, {"x0005", ""}, "", true},
      {"   ", {}, "", false},
  };
  rows[5].mention.name = kLoading.right(6);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id.toStdString());
    s.asked.clear();
    EXPECT_EQ(resolveMentionUserDisplay(s.state, r.id), r.mention);
    EXPECT_EQ(resolveMentionDisplayName(s.state, r.id), r.mention.name);
    EXPECT_EQ(resolveCardLinkDisplayName(s.state, r.id), r.cardName);
    EXPECT_EQ(!s.asked.isEmpty(), r.asksServer);
  }
  EXPECT_EQ(resolveMentionDisplayName(s.state, "abc"), "abc");  // shorter than six: the whole id
  // A user info is named from local sources by its id, else by the server's name.
  EXPECT_EQ(resolveDisplayForUserInfo(s.state, info(kContact, "Server B")).name, "Contact B");
  EXPECT_EQ(resolveDisplayForUserInfo(s.state, info("", " Nameless ")).name, "Nameless");
  EXPECT_EQ(resolveDisplayForUserInfo(s.state, std::nullopt), MentionUserDisplay{});
}

TEST(UserPills, SpanBuildersDrawPillsAndFallBackToTextOrLink) {
  Scripted s;
  EXPECT_EQ(shape(render("ask @" + kContact + " and @" + kLoading, s.state)),
            "ask [Contact B] and [" + kLoading.right(6) + "]");
  // A card link of an unknown user stays a link (never the tail); a known one is a pill.
  EXPECT_EQ(shape(render("see " + card(kLoading) + ", " + card(kServer), s.state)),
            "see <" + card(kLoading) + ">, [Server E]");
  // A bare id goes to the card-link builder; a hand-written link to a card is always a link.
  EXPECT_EQ(shape(render(kContact + " [card](" + card(kContact) + ")", s.state)), "[Contact B] <card>");
  // The internal user of a missed-call quote: none without a user info or its id.
  s.state.userInfoByInternalId = [](qint64 id, bool) -> std::optional<vcapp::UserInfo> {
    if (id == 7) return info(kContact, "Server B");
    if (id == 8) return info("  ", "No Id");
    return std::nullopt;
  };
  const auto internal = buildInternalUserInlineSpan(7, s.state);
  ASSERT_TRUE(internal);
  const auto* pill = dynamic_cast<const SenderInlinePill*>(internal->box.get());
  ASSERT_TRUE(pill);
  EXPECT_EQ(pill->look().name, "Contact B");
  EXPECT_EQ(pill->look().color, kMentionColor);
  EXPECT_FALSE(buildInternalUserInlineSpan(8, s.state));
  EXPECT_FALSE(buildInternalUserInlineSpan(9, s.state));
}

TEST(UserPills, SecretModeTextIsNamedOnlyFromLocalSources) {
  Scripted s;
  s.state.localOnly = true;
  EXPECT_EQ(shape(render("@" + kContact + " @" + kServer + " " + card(kServer), s.state)),
            "[Contact B] [" + kServer.right(6) + "] <" + card(kServer) + ">");
  EXPECT_TRUE(s.asked.isEmpty());
}

TEST(UserPills, AWatchedPillChangesWhenTheNameArrives) {
  qtApp();
  testing_support::FakeClock clock;
  QHash<QString, UserInfoSource::Answer> known;
  int lookUps = 0;
  UserInfoSource source;
  source.externalState = [&](const QString& id) {
    return known.contains(id) ? AsyncValue<UserInfoSource::Answer>::data(known.value(id))
                              : AsyncValue<UserInfoSource::Answer>::loading();
  };
  source.lookUpExternal = [&](QString id) {
    ++lookUps;
    return slowAnswer(&clock, &known, id, info(id, id == kServer ? "Greta Gardner" : "Carl Card"));
  };
  UserPillLookups lookups(std::move(source));
  int rebuilds = 0;
  lookups.onArrived = [&] { ++rebuilds; };
  Scripted s;
  s.state.userInfoByExternalId = [&](const QString& id, bool watch) { return lookups.external(id, watch); };

  const QString text = "ask @" + kServer + " or " + card(kLoading);
  EXPECT_EQ(shape(render(text, s.state)), "ask [" + kServer.right(6) + "] or <" + card(kLoading) + ">");
  render(text, s.state);  // built again while the look-ups run
  EXPECT_EQ(lookUps, 2);
  EXPECT_EQ(rebuilds, 0);
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(rebuilds, 0);  // on the next turn, once for both
  QCoreApplication::processEvents();
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(lookups.arrived(), 2);
  EXPECT_EQ(shape(render(text, s.state)), "ask [Greta Gardner] or [Carl Card]");
  EXPECT_EQ(lookUps, 2);
}

TEST(UserPills, APillInAParagraphOpensTheUserSheetAndReadsAsTextInASelection) {
  qtApp();
  Scripted s;
  QFont font;
  font.setPixelSize(15);
  kit::RichParagraph p(render("Ask @" + kContact + " about it", s.state), font);
  p.layOut(400);
  EXPECT_EQ(p.plainText(), "Ask @Contact B about it");
  // The pill is tappable over its whole chip: walk the line's middle.
  const qreal y = p.size().height() / 2;
  std::optional<kit::SpanLink> hit;
  qreal pillLeft = -1, pillRight = -1;
  for (qreal x = 0; x < p.naturalWidth(); x += 1)
    if (std::optional<kit::SpanLink> link = p.linkAt(QPointF(x, y))) {
      if (pillLeft < 0) pillLeft = x;
      pillRight = x;
      hit = link;
    }
  ASSERT_TRUE(hit);
  EXPECT_GT(pillRight - pillLeft, 40);  // avatar and name
  hit->tap();
  EXPECT_EQ(s.opened, QStringList{kContact});
  // A selection across the pill reads the pill as its mention.
  const int before = p.positionAt(QPointF(pillLeft - 0.5, y)), after = p.positionAt(QPointF(pillRight + 0.5, y));
  EXPECT_EQ(p.textBetween(before, after), "@Contact B");
  EXPECT_EQ(p.textBetween(p.positionAt(QPointF(0, y)), after), "Ask @Contact B");
  EXPECT_EQ(p.textBetween(after, p.positionAt(QPointF(0, y))), "Ask @Contact B");  // dragged backwards
  p.setSelection(0, p.textLength(), Qt::yellow);
  EXPECT_EQ(p.selectedText(), "Ask @Contact B about it");
  EXPECT_EQ(p.positionAt(QPointF(0, -5)), 0);
  EXPECT_EQ(p.positionAt(QPointF(0, p.size().height() + 5)), p.textLength());
}

TEST(UserPills, AContactPillTakesATapOnlyWithAnAction) {
  qtApp();
  int taps = 0;
  ContactPill tappable({"Dana Dunn", "", [&] { ++taps; }, Qt::black, Qt::white});
  ContactPill still({"Dana Dunn", "", {}, Qt::black, Qt::white});
  QFont font;
  const QSizeF size = tappable.layOut(300, font);
  still.layOut(300, font);
  EXPECT_GE(size.height(), 2 * ContactPill::kAvatarRadius);
  EXPECT_TRUE(tappable.tapAt(QPointF(size.width() / 2, size.height() / 2)));
  EXPECT_FALSE(tappable.tapAt(QPointF(size.width() + 2, 1)));
  EXPECT_FALSE(still.tapAt(QPointF(size.width() / 2, size.height() / 2)));
  EXPECT_EQ(taps, 1);
  // A long name is cut to the room.
  ContactPill narrow({QString(80, u'W'), "", {}, Qt::black, Qt::white});
  EXPECT_LE(narrow.layOut(120, font).width(), 120);
}

// The shared-contact tile: the title and avatar chains, the tap by public or
// internal id, the tint by the bubble's brightness.
TEST(ContactTile, TitleAvatarAndTapFollowTheContactTheRecordAndTheMeta) {
  qtApp();
  Scripted s;
  QHash<qint64, vcapp::UserInfo> records;
  records.insert(1, info(" " + kContact + " ", "Server B", "https://a.example/server-b.png"));
  records.insert(2, info(kServer, " Record E ", "https://a.example/e.png"));
  records.insert(3, info(kServer, "  "));
  records.insert(4, info("", "No Id"));
  QList<qint64> watched;
  s.state.userInfoByInternalId = [&](qint64 id, bool watch) -> std::optional<vcapp::UserInfo> {
    if (watch) watched.append(id);
    if (records.contains(id)) return records.value(id);
    return std::nullopt;  // still loading
  };
  QStringList taps;
  s.state.openContactSheet = [&](const QString& id, qint64 internalId, std::function<void()> withoutApp) {
    taps.append(QString("%1/%2").arg(id).arg(internalId));
    if (withoutApp) withoutApp();
  };
  struct Row {
    qint64 internalId;
    QString storedName;
    QString title, avatar, tap;  // tap: "" when the pill takes none
  };
  const QList<Row> rows = {
      {0, "", "#0", "", ""},                                                      // nothing known, no tap
      {0, " Stored ", "Stored", "", ""},                                         // a name, still no id to open
      {42, " Stored ", "Stored", "", "/42"},                                     // the record has not arrived
      {42, "", "#42", "", "/42"},
      {1, "Stored", "Contact B", "https://a.example/b.png", kContact + "/1"},    // the contact over the server
      {2, "Stored", "Record E", "https://a.example/e.png", kServer + "/2"},      // the record, trimmed
      {3, "Stored", "Stored", "", kServer + "/3"},                               // a blank record name
      {4, "Stored", "No Id", "", "/4"},                                          // a record without id
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(QString("%1 %2").arg(row.internalId).arg(row.storedName).toStdString());
    taps.clear();
    int withoutApp = 0;
    ContactMessageTile tile({{row.internalId, row.storedName}, [&] { ++withoutApp; }, Qt::black, Qt::white}, &s.state);
    EXPECT_EQ(tile.facts().title, row.title);
    EXPECT_EQ(tile.facts().avatarUrl, row.avatar);
    EXPECT_EQ(tile.pill().look().name, row.title);
    const QSizeF size = tile.layOut(300, QFont());
    std::function<void()> tap = tile.tapAt(QPointF(size.width() / 2, size.height() / 2));
    EXPECT_EQ(bool(tap), !row.tap.isEmpty());
    if (tap) tap();
    EXPECT_EQ(taps, row.tap.isEmpty() ? QStringList() : QStringList{row.tap});
    EXPECT_EQ(withoutApp, row.tap.isEmpty() ? 0 : 1);  // the caller's callback reaches the sheet
    EXPECT_FALSE(tile.tapAt(QPointF(size.width() + 3, 1)));
  }
  EXPECT_FALSE(watched.contains(0));
  EXPECT_TRUE(watched.contains(42));  // the tile is built again when the record arrives
  // Without sources the stored name shows and nothing opens.
  ContactMessageTile bare({{5, "Stored"}, {}, Qt::black, Qt::white}, nullptr);
  bare.layOut(300, QFont());
  EXPECT_EQ(bare.facts().title, "Stored");
  EXPECT_FALSE(bare.tapAt(QPointF(10, 10)));
  // The revision follows what is shown: the record arriving changes it.
  ContactMessageTile before({{42, "Stored"}, {}, Qt::black, Qt::white}, &s.state);
  records.insert(42, info(kContact, "Late"));
  ContactMessageTile after({{42, "Stored"}, {}, Qt::black, Qt::white}, &s.state);
  EXPECT_NE(revisionOf(before.facts()), revisionOf(after.facts()));
  EXPECT_EQ(after.facts().title, "Contact B");
}

TEST(ContactTile, TheTintIsFainterOnLightBubbles) {
  EXPECT_NEAR(contactTileTint(Qt::black, Qt::white).alphaF(), 0.05, 0.01);
  EXPECT_NEAR(contactTileTint(Qt::white, QColor(0x1F1F1F)).alphaF(), 0.14, 0.01);
  EXPECT_NEAR(contactTileTint(Qt::white, QColor(0x326AFB)).alphaF(), 0.14, 0.01);  // the own blue is dark
  EXPECT_NEAR(contactTileTint(Qt::black, QColor(0xBFBFBF)).alphaF(), 0.05, 0.01);  // luminance just above 0.5
  EXPECT_EQ(contactTileTint(Qt::white, Qt::black).rgb(), QColor(Qt::white).rgb());
}
