// The recipient picker's lists (recent, chats, chatless contacts) for a query
// and the picked chats, the contact-card picker's list, and what a share
// becomes: its existing files and its text.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ui/people/recipient_picker_rules.h"

namespace app::people {
namespace {

// The tests depend on the order of the times and not on the dates: at 99 is the newest chat of the
// sample and at 10 the oldest.
Chat chat(const QString& id, const QString& title, ChatType type, QList<QString> users, qint64 at, bool readonly = false) {
  ChatFields f;
  f.id = id;
  f.title = title;
  f.type = type;
  f.participantIds = std::move(users);
  f.lastMessageAt = DateTime::utc(at * 1'000'000);
  f.readonly = readonly;
  return Chat(f);
}

PelorinContact person(const QString& id, const QString& name) {
  PelorinContact c;
  c.id = id;
  c.name = name;
  return c;
}

// Both overloads keep the order of their input, so a comparison checks the sorting as well as the
// members.
QStringList ids(const QList<Chat>& chats) {
  QStringList out;
  for (const Chat& c : chats) out << c->id;
  return out;
}

QStringList ids(const QList<PelorinContact>& contacts) {
  QStringList out;
  for (const PelorinContact& c : contacts) out << c.id;
  return out;
}

// One data set for all cases. The account id has spaces around it while the participants hold
// plain "me", so it must be trimmed to recognise the user. Untrimmed, p-anna would seem to have
// two others, me and anna, and anna would be offered as a contact. The empty participant in p-anna
// must not count as a second peer either, and p-dan lists the peer first to show that the position
// does not matter.
AppData sample() {
  AppData d;
  d.accountQrId = QStringLiteral(" me ");
  d.chats = {
      chat("crew", "Lighthouse crew", ChatType::privateGroup, {"me", "anna", "bob"}, 50),
      chat("old", "Old friends", ChatType::privateGroup, {"me", "anna"}, 10),
      chat("new", "News desk", ChatType::privateGroup, {"me", "bob"}, 90),
      chat("board", "Board (read only)", ChatType::publicChannel, {"me"}, 99, true),
      chat("p-anna", "Anna", ChatType::personal, {"me", "anna", ""}, 70),
      chat("p-dan", "Dan", ChatType::p2P, {"dan", "me"}, 60),
      chat("p-two", "Two others", ChatType::p2P, {"me", "gus", "hal"}, 20),
  };
  // Deliberately not in time order: old is at 10 and crew at 50, yet old stays first. The id gone
  // has no chat, and board is read-only.
  d.recentForwardChatIds = {"old", "gone", "board", "crew"};
  // The lower-case bob checks that sorting by name ignores case, as he must come before Carl.
  d.pelorinContacts = {person("anna", "Anna"), person("bob", "bob"), person("", "No id"), person("dan", "Dan"),
                       person("carl", "Carl"), person("gus", "Gus"), person("eve", "Eve")};
  return d;
}

TEST(RecipientLists, SectionsExclusionsPicksAndQueries) {
  // One row of the table: the filter, query and picks go in, and the last three lists are the
  // expected ids in their exact order.
  struct Case {
    const char* name;
    RecipientFilter filter;
    QString query;
    QStringList picked;
    QStringList recent, chats, contacts;
  };
  // Excludes two chats by chat id and one contact by user id; the two lists work on different ids.
  RecipientFilter forward{.excludeChatIds = {"p-dan", "new"}, .excludeContactUserIds = {"eve"}, .chatFilter = {}};
  // Lets one-to-one chats through. In its case the recent list is empty, because old and crew are
  // groups, while the contacts are the same as without a filter.
  RecipientFilter oneToOne{.excludeChatIds = {}, .excludeContactUserIds = {},
                           .chatFilter = [](const Chat& c) { return c->type == ChatType::personal || c->type == ChatType::p2P; }};
  // For the query "o", Old friends, Lighthouse crew, Two others and bob match; "No id" matches too
  // but has no id. For "AN", the contacts anna and dan match but already have chats, so that list
  // is empty.
  const QList<Case> cases = {
      // Recent in its own order, without the missing and the read-only id; the rest newest first;
      // anna and dan have a one-to-one chat, the empty id never shows, a chat of two others counts for nobody.
      {"all", {}, "", {}, {"old", "crew"}, {"new", "p-anna", "p-dan", "p-two"}, {"bob", "carl", "eve", "gus"}},
      // An excluded one-to-one chat still counts as the peer's chat: dan is not offered.
      {"excluded", forward, "", {}, {"old", "crew"}, {"p-anna", "p-two"}, {"bob", "carl", "gus"}},
      {"picked leave every list", {}, "", {"crew", "new"}, {"old"}, {"p-anna", "p-dan", "p-two"}, {"bob", "carl", "eve", "gus"}},
      {"query trimmed, any case", {}, "  AN ", {}, {}, {"p-anna", "p-dan"}, {}},
      {"query in recent and contacts", {}, "o", {}, {"old", "crew"}, {"p-two"}, {"bob"}},
      {"chat filter", oneToOne, "", {}, {}, {"p-anna", "p-dan", "p-two"}, {"bob", "carl", "eve", "gus"}},
      {"nothing matches", {}, "zzz", {}, {}, {}, {}},
  };
  const AppData d = sample();
  for (const Case& c : cases) {
    // Names the case in a failure message, since all cases share the checks below.
    SCOPED_TRACE(c.name);
    const RecipientLists lists = recipientLists(d, c.filter, c.query, c.picked);
    EXPECT_EQ(ids(lists.recent), c.recent);
    EXPECT_EQ(ids(lists.chats), c.chats);
    EXPECT_EQ(ids(lists.contacts), c.contacts);
    EXPECT_EQ(lists.isEmpty(), c.recent.isEmpty() && c.chats.isEmpty() && c.contacts.isEmpty());
  }
  // No data at all, and so no account id, must give empty lists.
  EXPECT_TRUE(recipientLists(AppData{}, {}, "", {}).isEmpty());
  // Picked chats in picking order; an id whose chat went is skipped.
  EXPECT_EQ(ids(pickedChatsInOrder(d, {"p-dan", "gone", "crew"})), (QStringList{"p-dan", "crew"}));
}

TEST(PickableContacts, AnIdIsNeededAndTheNameOrders) {
  const QList<PelorinContact> contacts = {person("z", "zoe"), person("", "Adam"), person("b", "Bea"), person("a", "adele")};
  // Ordering by character code would put the capital Bea before adele; the expected order ignores
  // case.
  EXPECT_EQ(ids(pickableContacts(contacts, "")), (QStringList{"a", "b", "z"}));
  // Trimmed to "E", the query is found in adele, Bea and zoe, so it matches inside a name and not
  // just at its start.
  EXPECT_EQ(ids(pickableContacts(contacts, " E ")), (QStringList{"a", "b", "z"}));
  // Adam matches as well but has no id.
  EXPECT_EQ(ids(pickableContacts(contacts, "ad")), (QStringList{"a"}));
  EXPECT_TRUE(pickableContacts(contacts, "xyz").isEmpty());
}

TEST(SharedContent, ExistingFilesAndTheJoinedText) {
  QTemporaryDir dir;
  const QString present = dir.filePath("photo.jpg");
  QFile f(present);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("jpg");
  f.close();
  // Each item that is no file fails for its own reason: the pdf does not exist, the folder is not
  // a file, and the video has an empty path.
  const QList<SharedItem> items = {
      {present, "image", QStringLiteral("image/jpeg"), std::nullopt},
      {dir.filePath("deleted.pdf"), "file", std::nullopt, std::nullopt},
      {dir.path(), "file", std::nullopt, std::nullopt},  // a folder is no file
      {"", "video", std::nullopt, std::nullopt},
      {"https://example.org/a", "url", std::nullopt, QStringLiteral("look at this")},
      {"", "text", std::nullopt, QStringLiteral("")},
      {"hello there", "text", std::nullopt, std::nullopt},
  };
  const QList<SharedItem> files = existingSharedFiles(items);
  ASSERT_EQ(files.size(), 1);
  EXPECT_EQ(files[0].path, present);
  // The link comes first and its message on the next line. The item with both texts empty leaves
  // no blank line between "look at this" and "hello there".
  EXPECT_EQ(sharedText(items), QStringLiteral("https://example.org/a\nlook at this\nhello there"));
  EXPECT_EQ(sharedText({{"https://example.org/a", "url", std::nullopt, std::nullopt}, {"note", "text", std::nullopt, std::nullopt}}),
            QStringLiteral("https://example.org/a\nnote"));
  // A caption on a file is not taken as text, and the result is no value rather than an empty
  // string.
  EXPECT_EQ(sharedText({{present, "image", std::nullopt, QStringLiteral("caption of a file")}}), std::nullopt);
}

}  // namespace
}  // namespace app::people
