// The chat store's side of secret mode: the address a chat is encrypted to,
// switching secret mode off everywhere (also when the link goes away), the
// account's own address on the server, the way from an address back to a
// user and a chat, the plaintext of own armoured texts, who an address is
// for the companion, and the hooks the link calls.

#include "domain/hv/hv_helpers.h"
#include "app_controller_fixture.h"
#include "hv_link_fake.h"

namespace app {
void PrintTo(const HvPeerInfo& info, std::ostream* os) {
  *os << "{avatar=" << info.avatarBase64.value_or("(none)").toStdString()
      << " name=" << info.name.value_or("(none)").toStdString() << "}";
}
}  // namespace app

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

// The member look-ups' cache: members in insertion order; a look-up adds
// the member the "server" knows.
class FakeMembers {
 public:
  QList<MemberDirectory::Member> cached;
  QHash<QString, MemberDirectory::Member> server;
  QStringList lookUps;
  MemberDirectory directory() {
    MemberDirectory d;
    d.all = [this] { return cached; };
    d.find = [this](const QString& id) -> std::optional<MemberDirectory::Member> {
      for (const MemberDirectory::Member& m : cached) {
        if (m.userId == id) return m;
      }
      return std::nullopt;
    };
    d.resolve = [this](QString id) -> QCoro::Task<bool> {
      lookUps << id;
      if (!server.contains(id)) co_return false;
      cached << server.value(id);
      co_return true;
    };
    return d;
  }
};

vcapp::NameAndValueList hvMeta(const QString& address) {
  return {vcapp::NameAndValue{.name = QStringLiteral("hv.address"), .value = address, .tag = 0}};
}

const QString kArmored = QString::fromLatin1(kHvArmorHeader) + "\nabc\n";

class HvBridgeTest : public AppControllerTest {
 protected:
  void SetUp() override {
    deps.hv = &hv;
    deps.members = [this] { return &directory; };
    deps.imageBytesForUrl = [this](QString url) -> QCoro::Task<QByteArray> {
      fetchedUrls << url;
      if (avatarFetchFails) throw std::runtime_error("offline");
      co_return QByteArray("png-bytes");
    };
    AppData saved = signedIn();
    saved.accountHvAddress = QStringLiteral("addr-me");
    saved.accountAvatarUrl = QStringLiteral("https://cdn/me.png");
    PelorinContact blank;  // an app contact without an address comes first
    blank.id = QStringLiteral("u1");
    blank.name = QStringLiteral(" Una ");
    PelorinContact withAddress;
    withAddress.id = QStringLiteral("u1");
    withAddress.name = QStringLiteral(" Una ");
    withAddress.hvAddress = QStringLiteral(" addr-1 ");
    PelorinContact unnamed;
    unnamed.id = QStringLiteral("u3");
    unnamed.hvAddress = QStringLiteral("addr-3");
    saved.pelorinContacts = {blank, withAddress, unnamed};
    start(saved);
    members.cached = {{"u2", "Bo", "", " addr-2 "}, {"u3", "Cy", "https://cdn/cy.png", ""}};
    directory = members.directory();
    loadChats({chatInfo("self", ChatType::personal, {"me"}), chatInfo("c1", ChatType::p2P, {"me", "u1"}),
               chatInfo("c2", ChatType::p2P, {"me", "u2"}), chatInfo("c4", ChatType::p2P, {"me", "u4"}),
               chatInfo("c5", ChatType::p2P, {"me", "u5"}),
               chatInfo("g1", ChatType::privateGroup, {"me", "u1", "u2"})});
    api.SendChatMessage.answer = [this](const QString&, const QString& text, const QString&) {
      return vcapp::SendChatMessageResponse{.message = apiMessage("s1", text, "me", clock->nowMicros())};
    };
  }
  void TearDown() override {
    settle();
    controller.reset();  // before the link it uses
  }
  void secretModeOn(const QStringList& chats) {
    for (const QString& id : chats) runTask(controller->setChatHvEncryption(id, true));
  }
  FakeHvLink hv;
  FakeMembers members;
  MemberDirectory directory;
  QStringList fetchedUrls;
  bool avatarFetchFails = false;
};

TEST_F(HvBridgeTest, AChatIsEncryptedToItsPeersAddressOrInTheSelfChatToTheOwnOne) {
  secretModeOn({"self", "c1", "c2", "c5", "g1"});
  struct Case {
    const char* name;
    QString chatId;
    QString recipient;
  };
  const Case cases[] = {
      {"self chat: the own address", "self", "addr-me"},
      {"the first contact with an address, trimmed", "c1", "addr-1"},
      {"a member known only to the look-ups, trimmed", "c2", "addr-2"},
      {"a peer without an address anywhere", "c5", ""},
      {"a group", "g1", ""},
      {"a chat not in secret mode", "c4", ""},
      {"an unknown chat", "nope", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(controller->hvEncryptRecipientForChat(c.chatId), c.recipient) << c.name;

  AppData noOwn = data();
  noOwn.accountHvAddress = QStringLiteral("  ");
  start(noOwn);  // a fresh start: secret mode is off everywhere
  EXPECT_TRUE(data().hvEncryptedChatIds.isEmpty());
  loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
  secretModeOn({"c1"});
  EXPECT_EQ(controller->hvEncryptRecipientForChat("c1"), QString());  // no own address: nothing to encrypt to
}

TEST_F(HvBridgeTest, TheResetSwitchesEveryChatOffOnceAndTheLinkGoingAwayResetsOnItsChange) {
  runTask(controller->resetHvEncryptionToggles("app lock"));  // nothing on: no drop
  EXPECT_TRUE(hv.drops.isEmpty());
  secretModeOn({"c1", "c2"});
  runTask(controller->resetHvEncryptionToggles("settings tab"));
  EXPECT_TRUE(data().hvEncryptedChatIds.isEmpty());
  EXPECT_EQ(hv.drops, QStringList{"settings tab"});

  hv.drops.clear();
  hv.isTokenRead = false;
  hv.isLinked = false;
  controller->wireHvOutgoingMessages();
  settle();
  EXPECT_EQ(hv.pushConnections, 1);
  secretModeOn({"c1"});
  hv.set(false, false);  // the token is not read yet: no token does not mean unlinked
  settle();
  EXPECT_EQ(data().hvEncryptedChatIds, QSet<QString>{"c1"});
  hv.isTokenRead = true;
  hv.set(true, true);  // offline
  settle();
  EXPECT_TRUE(data().hvEncryptedChatIds.isEmpty());
  secretModeOn({"c2"});
  hv.set(true, true);  // offline again: the same value, no second reset
  settle();
  EXPECT_EQ(data().hvEncryptedChatIds, QSet<QString>{"c2"});
  hv.set(true, false);
  hv.set(false, false);  // back online, then unlinked: a change into the state again
  settle();
  EXPECT_TRUE(data().hvEncryptedChatIds.isEmpty());
  EXPECT_EQ(hv.drops, (QStringList{"HV offline/unlinked", "HV offline/unlinked"}));
  hv.set(true, false);

  // Disposed: the hooks are gone and the link's changes are not heard.
  EXPECT_TRUE(bool(hv.hooks().outgoingMessage) && bool(hv.hooks().outgoingFile) && bool(hv.hooks().peerInfo));
  controller->disposeHvOutgoingMessages();
  EXPECT_FALSE(hv.hooks().outgoingMessage || hv.hooks().outgoingFile || hv.hooks().peerInfo);
  secretModeOn({"c1"});
  hv.set(true, true);
  settle();
  EXPECT_EQ(data().hvEncryptedChatIds, QSet<QString>{"c1"});
}

TEST_F(HvBridgeTest, TheOwnAddressIsTheOneTheServerKept) {
  struct Case {
    const char* name;
    vcapp::SetAccountMetaResponse reply;
    QString asked;
    ErrorText result;
    QString stored;
    int pushes;
  };
  const Case cases[] = {
      {"refused: the server's text, nothing stored", {.result = 5, .info = std::nullopt}, "addr-new",
       QStringLiteral("API error [code=5]"), "addr-me", 0},
      {"kept as asked: stored and told to the companion",
       {.result = 0, .info = vcapp::UserInfo{.meta = hvMeta("addr-new")}}, "addr-new", std::nullopt, "addr-new", 1},
      {"the server kept none", {.result = 0, .info = vcapp::UserInfo{}}, "addr-x",
       QStringLiteral("hv.address not applied (server: \"\")"), "", 0},
      {"no user info: the asked value", {.result = 0, .info = std::nullopt}, "addr-y", std::nullopt, "addr-y", 1},
      {"unlinking clears it without a push", {.result = 0, .info = vcapp::UserInfo{}}, "", std::nullopt, "", 0},
  };
  for (const Case& c : cases) {
    api.SetAccountMeta.answer = [&c](const QString&) { return c.reply; };
    hv.pushes.clear();
    EXPECT_EQ(runTask(controller->setAccountHvAddress(c.asked)), c.result) << c.name;
    settle();
    EXPECT_EQ(data().accountHvAddress, c.stored) << c.name;
    EXPECT_EQ(savedDocument().accountHvAddress, c.stored) << c.name;
    EXPECT_EQ(hv.pushes.size(), c.pushes) << c.name;
  }
  api.SetAccountMeta.answer = [](const QString&) -> vcapp::SetAccountMetaResponse {
    throw std::runtime_error("network down");
  };
  EXPECT_EQ(runTask(controller->setAccountHvAddress("addr-z")), QStringLiteral("network down"));

  api.GetAccountInfo.answer = [] {
    return vcapp::GetAccountInfoResponse{.info = vcapp::UserInfo{.meta = hvMeta("addr-server")}};
  };
  EXPECT_EQ(runTask(controller->fetchAccountHvAddress()), QStringLiteral("addr-server"));
  EXPECT_EQ(data().accountHvAddress, QStringLiteral("addr-server"));
  api.GetAccountInfo.answer = [] { return vcapp::GetAccountInfoResponse{.result = 3}; };
  EXPECT_EQ(runTask(controller->fetchAccountHvAddress()), std::nullopt);
  EXPECT_EQ(data().accountHvAddress, QStringLiteral("addr-server"));
}

TEST_F(HvBridgeTest, AnAddressLeadsToItsUserThroughTheContactsTheMembersOrALookUp) {
  members.server.insert("u4", {"u4", "Di", "", "addr-4"});
  // Without server calls.
  EXPECT_EQ(controller->userIdForHvRecipient(" addr-me"), QStringLiteral("me"));
  EXPECT_EQ(controller->userIdForHvRecipient("addr-1"), QStringLiteral("u1"));
  EXPECT_EQ(controller->userIdForHvRecipient("addr-2"), QStringLiteral("u2"));  // a member, its address trimmed
  EXPECT_EQ(controller->userIdForHvRecipient("addr-4"), std::nullopt);
  EXPECT_TRUE(members.lookUps.isEmpty());
  struct Case {
    const char* name;
    QString address;
    std::optional<QString> user;
  };
  const Case cases[] = {
      {"the own address", " addr-me", "me"},
      {"a contact", "addr-1", "u1"},
      {"a member, its address trimmed", "addr-2", "u2"},
      {"a peer found by a look-up", "addr-4", "u4"},
      {"nobody", "addr-9", std::nullopt},
      {"empty", "  ", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runTask(controller->resolveUserIdForHvRecipientAsync(c.address)), c.user) << c.name;
  }
  // Only peers missing from the member cache are looked up; a found one is cached.
  EXPECT_EQ(members.lookUps.count("u4"), 1);
  EXPECT_FALSE(members.lookUps.contains("u2") || members.lookUps.contains("u3"));
  EXPECT_EQ(controller->userIdForHvRecipient("addr-4"), QStringLiteral("u4"));

  EXPECT_EQ(runTask(controller->hvPushChatId("addr-4", "outgoing_message")).chatId, QStringLiteral("c4"));
  EXPECT_EQ(runTask(controller->hvPushChatId("addr-me", "outgoing_message")).chatId, QStringLiteral("self"));
  EXPECT_EQ(runTask(controller->hvPushChatId("addr-3", "outgoing_message")).reason, QStringLiteral("no_chat"));
  EXPECT_EQ(runTask(controller->hvPushChatId("addr-9", "outgoing_message")).reason, QStringLiteral("no_peer"));
}

TEST_F(HvBridgeTest, OwnArmouredTextsKeepTheirPlaintextForTheSender) {
  // From the chat screen, with the plaintext: remembered, sent in the recipient's chat.
  EXPECT_EQ(runTask(controller->sendHvArmoredMessage(kArmored, "  hello  ", "addr-1")), std::nullopt);
  ASSERT_EQ(hv.remembered.size(), 1);
  EXPECT_EQ(hv.remembered.front(), qMakePair(kArmored.trimmed(), QStringLiteral("hello")));
  ASSERT_EQ(api.SendChatMessage.calls.size(), 1u);
  EXPECT_EQ(std::get<0>(api.SendChatMessage.calls.front()), QStringLiteral("c1"));
  // Not armoured, or no chat for the recipient: nothing sent, nothing remembered.
  EXPECT_EQ(runTask(controller->sendHvArmoredMessage("plain", "hello", "addr-1")), std::nullopt);
  EXPECT_EQ(runTask(controller->sendHvArmoredMessage(kArmored, "hello", "addr-3")), std::nullopt);
  EXPECT_EQ(api.SendChatMessage.calls.size(), 1u);
  EXPECT_EQ(hv.remembered.size(), 1);

  // From the companion, without plaintext: decrypted once into the link's cache.
  const QString other = kArmored + "more";
  EXPECT_EQ(runTask(controller->acceptHvOutgoingMessage(other, "addr-2")), std::nullopt);
  settle();
  EXPECT_EQ(hv.decrypts, QStringList{other.trimmed()});
  runTask(controller->cacheHvOutgoingPlaintextIfPossible(other.trimmed()));  // cached: no second decrypt
  EXPECT_EQ(hv.decrypts.size(), 1);
  // The companion's no-chat case sends nothing.
  const size_t sends = api.SendChatMessage.calls.size();
  EXPECT_EQ(runTask(controller->acceptHvOutgoingMessage(kArmored, "addr-3")), QStringLiteral("no_chat"));
  settle();
  EXPECT_EQ(api.SendChatMessage.calls.size(), sends);
}

TEST_F(HvBridgeTest, TheCompanionLearnsWhoAnAddressIs) {
  struct Case {
    const char* name;
    QString address;
    std::optional<HvPeerInfo> info;
  };
  const Case cases[] = {
      {"the account", "addr-me", HvPeerInfo{.avatarBase64 = "QUJD", .name = "Me"}},
      {"a contact with a name, no avatar", "addr-1", HvPeerInfo{.avatarBase64 = std::nullopt, .name = "Una"}},
      {"a contact without name or avatar falls back to the member", "addr-3",
       HvPeerInfo{.avatarBase64 = "QUJD", .name = "Cy"}},
      {"nobody", "addr-9", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(runTask(controller->peerInfoForHvAddress(c.address)), c.info) << c.name;
  EXPECT_EQ(fetchedUrls, (QStringList{"https://cdn/me.png", "https://cdn/cy.png"}));

  // The link's "who" hook answers the same; a failed avatar fetch leaves only the name.
  controller->wireHvOutgoingMessages();
  avatarFetchFails = true;
  EXPECT_EQ(runTask(hv.hooks().peerInfo("addr-me")), (HvPeerInfo{.avatarBase64 = std::nullopt, .name = "Me"}));
  EXPECT_EQ(runTask(controller->hvAvatarBase64FromUrl("")), std::nullopt);

  // A renamed contact's new name goes to the companion only while linked.
  controller->pushHvPeerNameFor("u1", "Una B");
  hv.isLinked = false;
  controller->pushHvPeerNameFor("u1", "Una C");
  settle();
  EXPECT_EQ(hv.pushes, QStringList{"addr-1|Una B|(none)"});
}

}  // namespace
