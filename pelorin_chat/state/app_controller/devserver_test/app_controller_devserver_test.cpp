// Two accounts' controllers against the devserver: A sends to B, B's merge
// marks the message delivered and then read, and A sees it read; a message
// sent while the server drops connections is failed, survives a new
// controller over the same files and is sent by one retry.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include "app_core_kit/atomic_file_writer.h"
#include "app_core_kit/clock.h"
#include "auth/auth_repository.h"
#include "auth/sign_in_api.h"
#include "auth/test/devserver_sign_in_registry.h"
#include "config/protected_config.h"
#include "data/app_repository/app_repository.h"
#include "data/file_transfer/file_downloader_service.h"
#include "data/file_transfer/file_uploader_service.h"
#include "data/file_transfer/transfer_support.h"
#include "domain/hv/hv_helpers.h"
#include "domain/hv/hv_link_service.h"
#include "hv_link_test_setup.h"
#include "memory_secrets.h"
#include "peer_process.h"
#include "testing/fake_clock.h"
#include "models/message_meta.h"
#include "registry_access.h"
#include "server_client_registration.h"
#include "soap/soap_client.h"
#include "state/app_controller/devserver_test/devserver_session.h"
#include "state/app_controller/test/app_controller_fixture.h"
#include "test/devserver_test_support.h"
#include "vc_app_api/soap_vc_app_api.h"
#include "server_settings.h"

namespace app {
namespace {

using devtest::await;

// The messenger service for one account: every call runs under that
// account's session (the process has one session holder, so it is set just
// before the call reads it).
class AccountApi : public vcapp::test::UnscriptedVcAppApi {
 public:
  // The session holder is shared by the accounts and held by reference, so it must outlive this
  // object. The session text is this account's own.
  AccountApi(SessionProvider& sessions, QString session) : _sessions(sessions), _session(std::move(session)) {}

// Makes one override that sets the session and forwards the call. The override is a plain
// function, not a coroutine, so the session is set as soon as it is called. The parameter list is
// passed in its own parentheses because its commas would otherwise split the macro arguments.
#define ACCOUNT_CALL(Op, method, params, ...)                               \
  QCoro::Task<vcapp::Op##Response> method params override {                 \
    _sessions.setCurrentSessionId(_session);                               \
    return _api.method(__VA_ARGS__);                                        \
  }
  ACCOUNT_CALL(GetChatList, getChatList, ())
  ACCOUNT_CALL(GetChatItem, getChatItem, (QString chatId), chatId)
  ACCOUNT_CALL(GetOrAddChat, getOrAddChat, (QString userId), userId)
  ACCOUNT_CALL(SetChatMessagesState, setChatMessagesState, (QStringList ids, ChatMessageState state), ids, state)
  ACCOUNT_CALL(GetLastChatMessages, getLastChatMessages, (QString chatId), chatId)
  ACCOUNT_CALL(GetChatMessagesAfterDate, getChatMessagesAfterDate, (QString chatId, ApiDateTime date), chatId, date)
  ACCOUNT_CALL(GetAccountInfo, getAccountInfo, ())
  ACCOUNT_CALL(SetAccountMeta, setAccountMeta, (QString value), value)
  ACCOUNT_CALL(GetChatUpdatesAfterDate, getChatUpdatesAfterDate, (ApiDateTime date), date)
  ACCOUNT_CALL(UpdateChatMessage, updateChatMessage, (QString chatId, QString messageId, QString text), chatId,
               messageId, text)
  ACCOUNT_CALL(DeleteChatMessage, deleteChatMessage, (QString chatId, QString messageId), chatId, messageId)
  ACCOUNT_CALL(GetChatMessagesBeforeDate, getChatMessagesBeforeDate, (QString chatId, ApiDateTime date), chatId, date)
  ACCOUNT_CALL(GetChatMessages, getChatMessages, (QString chatId, QStringList ids), chatId, ids)
  ACCOUNT_CALL(GetChatMessagesInfo, getChatMessagesInfo, (QString chatId, QStringList ids), chatId, ids)
  ACCOUNT_CALL(CreateUploadTicket, createUploadTicket,
               (QString fileName, QString contentType, qint64 byteSize, std::optional<QString> chatId), fileName,
               contentType, byteSize, chatId)
  ACCOUNT_CALL(CreateDownloadTicket, createDownloadTicket, (qint64 uploadId), uploadId)
  ACCOUNT_CALL(SendChatFile, sendChatFile,
               (QString chatId, std::optional<QString> text, vcapp::UploadInfo upload, QString uid), chatId, text,
               upload, uid)
#undef ACCOUNT_CALL

  // The sends tell `beforeSend` their uid just before the request leaves.
  std::function<void(const QString& uid)> beforeSend = [](const QString&) {};
  QCoro::Task<vcapp::SendChatMessageResponse> sendChatMessage(QString chatId, QString text, QString uid) override {
    // The hook comes before the forward. A test that looks at the saved file inside the hook
    // therefore sees it as it was before the request left.
    beforeSend(uid);
    _sessions.setCurrentSessionId(_session);
    return _api.sendChatMessage(chatId, text, uid);
  }
  QCoro::Task<vcapp::ReplyChatMessageResponse> replyChatMessage(QString chatId, QString messageId, QString text,
                                                                QString uid) override {
    beforeSend(uid);
    _sessions.setCurrentSessionId(_session);
    return _api.replyChatMessage(chatId, messageId, text, uid);
  }
  QCoro::Task<vcapp::ForwardChatMessageResponse> forwardChatMessage(QString chatId, QString messageId,
                                                                    QString targetChatId, std::optional<QString> text,
                                                                    QString uid) override {
    beforeSend(uid);
    _sessions.setCurrentSessionId(_session);
    return _api.forwardChatMessage(chatId, messageId, targetChatId, text, uid);
  }

 private:
  SessionProvider& _sessions;
  QString _session;
  vcapp::SoapVcAppApi _api;
};

// One account's controller with its own saved files.
struct Account {
  // Leaves the controller empty. The dependencies are read when start() builds one, so a test may
  // change them and call start() again to apply them.
  Account(SessionProvider& sessions, const QString& session, Clock& clock)
      : api(sessions, session),
        repository(prefs, nullptr, dir.path(), AtomicFileWriter::shared()),
        uploader(api, clock, sslTrusting(qEnvironmentVariable("PELORIN_CA_FILE"))) {
    deps.api = &api;
    deps.uploader = &uploader;
    deps.repository = &repository;
    deps.auth = &auth;
    deps.clock = &clock;
    deps.preferences = &prefs;
    deps.errorTextForCode = test::codeText;
  }
  // A controller over the saved files, started.
  AppController& start() {
    // The old controller goes before the new one is built, so two of them do not work on the same
    // files. References to the old controller are dead after this call.
    controller.reset();
    controller = std::make_unique<AppController>(deps);
    // Waiting for the account info as well means that the account's own id is in the document when
    // start() returns.
    await(controller->init());
    await(controller->accountInfoSynced());
    return *controller;
  }
  // Members are declared in the order they are needed: the repository uses the folder and the
  // preferences, and the uploader uses the api.
  QTemporaryDir dir;
  testing_support::InMemoryPreferenceStore prefs;
  AccountApi api;
  AppRepository repository;
  test::FakeAuth auth;  // the activation itself is the test's
  FileUploaderService uploader;
  AppControllerDeps deps;
  // Declared last, so it is destroyed first, while the objects its dependencies point to still
  // exist.
  std::unique_ptr<AppController> controller;
};

// Gives each test up to two accounts that share one clock, one session holder and one network
// manager, all taken from the installation. Requests to the devserver's control address carry this
// test's scope, so scripted rules and recorded calls are asked for by scope.
class AppControllerDevserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureCoreApp();
    settings = installation.registerServices(QStringLiteral("controller"));
    ASSERT_TRUE(settings) << "devserver port file";
    // The api host has the scope name inside it: host/__scope/s7 splits into the host and s7, and
    // the control address is built from both.
    const QStringList hostAndScope = settings->apiHost.split(QStringLiteral("/__scope/"));
    controlBase = QStringLiteral("https://%1/__control/script?scope=%2").arg(hostAndScope.value(0), hostAndScope.value(1));
  }
  void TearDown() override {
    // The work the last steps started (a page's message info, delivered
    // marks) gets its answers while the controllers still live.
    if (auto* soap = registry::find<SoapClient>()) devtest::settleRequests(*soap);
    // Controllers are destroyed before the registry is reset, because they may still use the
    // services it holds.
    a.reset();
    b.reset();
    registry::reset();
  }

  QString sessionOf(const QString& login) { return installation.signIn(login); }

  std::unique_ptr<Account> signedIn(const QString& login) {
    // The session comes from a sign-in made by the installation, so the controller takes no part
    // in the sign-in itself.
    auto account = std::make_unique<Account>(*sessions, sessionOf(login), *clock);
    AppData saved;
    // The saved document says signed in before the first controller exists, so start() comes up as
    // it would for an account that was signed in earlier.
    saved.isLoggedIn = true;
    await(account->repository.saveCache(saved));
    account->start();
    // The id arrives with the account info from the server. An empty one means that start() came
    // up without it, and the tests need it to open a chat.
    EXPECT_FALSE(account->controller->data().accountQrId.isEmpty());
    return account;
  }

  // The devserver's record of the calls in this test's scope.
  QJsonArray calls() {
    // A copy, because replace() changes the string in place and script() still needs the original
    // address.
    QString url = controlBase;
    QNetworkRequest request{QUrl(url.replace(QStringLiteral("/__control/script?"), QStringLiteral("/__control/calls?")))};
    request.setSslConfiguration(ssl());
    // The caller owns a reply of the network manager, so it is held here and deleted on return.
    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    devtest::spinUntil([&reply] { return reply->isFinished(); });
    return QJsonDocument::fromJson(reply->readAll()).array();
  }

  // Returns after the server has answered, so the rule is in force for the next request. The
  // assertion leaves only this helper: the test is marked failed but runs on.
  void script(const QJsonObject& rule) {
    QNetworkRequest request{QUrl(controlBase)};
    request.setSslConfiguration(ssl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(nam.post(request, QJsonDocument(rule).toJson()));
    devtest::spinUntil([&reply] { return reply->isFinished(); });
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  }

  // The stored bytes of an upload id, fetched through the download service.
  QByteArray fetched(vcapp::VcAppApi& api, qint64 uploadId) {
    // The downloader works through the api it is given, so the file is asked for under that
    // account's session and not the sender's.
    FileDownloaderService downloader(api, *clock, ssl());
    // The folder and the file in it are removed on return, which is why the bytes are read out and
    // returned by value.
    QTemporaryDir into;
    const DownloadedFile file = await(downloader.downloadByUploadId(uploadId, into.filePath("file"), {}));
    QFile got(file.file);
    got.open(QIODevice::ReadOnly);
    return got.readAll();
  }

  static QSslConfiguration ssl() { return devtest::testCaSsl(); }

  // Runs the event loop until the condition holds (background sends and marks).
  template <class Done>
  void waitFor(Done done) {
    devtest::spinUntil(done);
  }

  // Finds the first message with exactly this text, so each test gives its messages different
  // texts.
  static std::optional<ChatMessage> messageIn(AppController& c, const QString& chatId, const QString& text) {
    for (const ChatMessage& m : c.chatMessagesInTimeline(chatId)) {
      if (m->text == text) return m;
    }
    return std::nullopt;
  }

  // Declared before the four members below that are initialised from it; moving it under them
  // would read it before it is built.
  devtest::SignInInstallation installation;
  std::shared_ptr<ServerSettings> settings;
  std::shared_ptr<RealClock> clock = installation.clock;
  std::shared_ptr<SessionProviderImpl> sessions = installation.sessions;
  QString controlBase;
  QNetworkAccessManager& nam = installation.nam;
  std::unique_ptr<Account> a;
  std::unique_ptr<Account> b;
};

// Follows one text through sent, delivered and read, each time seen from both sides. Then a second
// text goes through a dropped send, a restart and a retry, and the same local id must last until
// the retry.
TEST_F(AppControllerDevserverTest, ATextIsDeliveredAndReadAndAFailedOneIsRetriedAfterARestart) {
  a = signedIn(QStringLiteral("fx-alice"));
  b = signedIn(QStringLiteral("fx-bob"));
  AppController& alice = *a->controller;
  const QString bobId = b->controller->data().accountQrId;

  const ChatIdOrError chat = await(alice.getOrAddChat(bobId));
  ASSERT_TRUE(chat.chatId) << chat.error.value_or(QString()).toStdString();
  const QString chatId = *chat.chatId;
  await(alice.sendMessage(chatId, QStringLiteral("Hello Bob")));
  // sendMessage returns before the server has answered. The message stops being local once the
  // server's copy has taken its place.
  waitFor([&] {
    auto m = messageIn(alice, chatId, QStringLiteral("Hello Bob"));
    return m && !m->isLocal();
  });
  const ChatMessage sent = *messageIn(alice, chatId, QStringLiteral("Hello Bob"));
  // The token still holds the local id, which starts with the six characters "local-", so the
  // server's copy can be matched to the message that was written here.
  EXPECT_EQ(sent->clientToken.value_or(QString()).left(6), QStringLiteral("local-"));
  EXPECT_EQ(sent->localSendStatus, LocalSendStatus::none);

  // B's list load and tail merge mark the incoming message delivered.
  AppController& bob = *b->controller;
  ASSERT_EQ(await(bob.loadChatList()), std::nullopt);
  EXPECT_GE(bob.chatUnread(chatId), 1);
  // This load does the marking: the message counts as delivered on B's side and on the server when
  // it returns.
  ASSERT_EQ(await(bob.loadChatTail(chatId)), std::nullopt);
  auto atBob = messageIn(bob, chatId, QStringLiteral("Hello Bob"));
  ASSERT_TRUE(atBob);
  EXPECT_EQ((*atBob)->state, ChatMessageState::delivered);
  // These accounts are given no realtime dependency, so A learns of the new state by loading its
  // tail again.
  ASSERT_EQ(await(alice.loadChatTail(chatId)), std::nullopt);
  EXPECT_EQ((*messageIn(alice, chatId, QStringLiteral("Hello Bob")))->state, ChatMessageState::delivered);

  // B reads it; A's next page shows it read.
  await(bob.markMessageRead(chatId, (*atBob)->id));
  // B's own copy shows the read state at once, without another load.
  EXPECT_EQ((*messageIn(bob, chatId, QStringLiteral("Hello Bob")))->state, ChatMessageState::read);
  ASSERT_EQ(await(alice.loadChatTail(chatId)), std::nullopt);
  EXPECT_EQ((*messageIn(alice, chatId, QStringLiteral("Hello Bob")))->state, ChatMessageState::read);

  // The server drops the send: the message is failed.
  script(QJsonObject{{"operation", "SendChatMessage"}, {"times", 1}, {"drop", true}});
  // The rule counts one request, so it is used up by this send and the retry below reaches the
  // server.
  await(alice.sendMessage(chatId, QStringLiteral("Are you there?")));
  waitFor([&] {
    auto m = messageIn(alice, chatId, QStringLiteral("Are you there?"));
    return m && (*m)->localSendStatus == LocalSendStatus::failed;
  });
  // Kept for the comparison after the restart, when the controller that made it no longer exists.
  const QString localId = (*messageIn(alice, chatId, QStringLiteral("Are you there?")))->id;

  // A new controller over the same files still has it failed; one retry sends it.
  AppController& restarted = a->start();
  auto kept = messageIn(restarted, chatId, QStringLiteral("Are you there?"));
  ASSERT_TRUE(kept);
  // The same id shows that the message was read back from the saved file and not written anew.
  EXPECT_EQ((*kept)->id, localId);
  EXPECT_EQ((*kept)->localSendStatus, LocalSendStatus::failed);
  // The retry is checked right after its await: true means that the server's copy is already in
  // place, so no wait follows as after sendMessage.
  EXPECT_TRUE(await(restarted.retrySendMessage(chatId, localId)));
  auto retried = messageIn(restarted, chatId, QStringLiteral("Are you there?"));
  ASSERT_TRUE(retried);
  EXPECT_FALSE(retried->isLocal());
  EXPECT_EQ((*retried)->localSendStatus, LocalSendStatus::none);
  ASSERT_EQ(await(bob.loadChatTail(chatId)), std::nullopt);
  EXPECT_TRUE(messageIn(bob, chatId, QStringLiteral("Are you there?")));
}

// Checks two things: changes made while A was away reach it through one delta sync, and a send
// repeated under an id the server already has adds no second message.
TEST_F(AppControllerDevserverTest, EditsAndDeletionsWhileOfflineArriveByDeltaSyncAndARepeatedUidOnce) {
  a = signedIn(QStringLiteral("fx-alice"));
  b = signedIn(QStringLiteral("fx-bob"));
  AppController& alice = *a->controller;
  AppController& bob = *b->controller;
  const ChatIdOrError chat = await(bob.getOrAddChat(alice.data().accountQrId));
  ASSERT_TRUE(chat.chatId) << chat.error.value_or(QString()).toStdString();
  const QString chatId = *chat.chatId;
  await(bob.sendMessage(chatId, QStringLiteral("Meet at six")));
  await(bob.sendMessage(chatId, QStringLiteral("Bring the map")));
  // Both messages need their server ids before they are changed, since the ids taken below must
  // name the same messages at A.
  waitFor([&] {
    auto first = messageIn(bob, chatId, QStringLiteral("Meet at six"));
    auto second = messageIn(bob, chatId, QStringLiteral("Bring the map"));
    return first && !first->isLocal() && second && !second->isLocal();
  });
  // A's full load seeds the cursor; A has both messages.
  ASSERT_EQ(await(alice.loadChatList()), std::nullopt);
  // The delta sync asks for changes after this cursor. Without it the sync below would have no
  // starting point, so the test stops here.
  ASSERT_TRUE(alice.storedChatUpdatesCursor());
  ASSERT_EQ(await(alice.loadChatTail(chatId)), std::nullopt);
  ASSERT_TRUE(messageIn(alice, chatId, QStringLiteral("Bring the map")));
  // Taken from B and later compared at A, which works because a sent message has the same id for
  // both accounts.
  const QString editedId = (*messageIn(bob, chatId, QStringLiteral("Meet at six")))->id;
  const QString deletedId = (*messageIn(bob, chatId, QStringLiteral("Bring the map")))->id;

  // While A is away, B edits one and deletes the other.
  ASSERT_EQ(await(bob.updateMessage(chatId, editedId, QStringLiteral("Meet at seven"))), std::nullopt);
  ASSERT_EQ(await(bob.deleteMessage(chatId, deletedId)), std::nullopt);
  // An edit keeps the id and replaces the text, so the message is found under the new text with
  // the old id.
  EXPECT_EQ((*messageIn(bob, chatId, QStringLiteral("Meet at seven")))->id, editedId);

  // The single call has to bring both changes; A loads neither its list nor the tail again before
  // the checks.
  EXPECT_TRUE(await(alice.syncChatUpdates(QStringLiteral("wake"))));
  auto edited = messageIn(alice, chatId, QStringLiteral("Meet at seven"));
  ASSERT_TRUE(edited);
  EXPECT_EQ((*edited)->id, editedId);
  EXPECT_FALSE(messageIn(alice, chatId, QStringLiteral("Meet at six")));
  EXPECT_FALSE(messageIn(alice, chatId, QStringLiteral("Bring the map")));  // a placeholder or gone
  // Passes when the deleted id is missing from the timeline. If it is still there, its status must
  // say deleted.
  for (const ChatMessage& m : alice.chatMessagesInTimeline(chatId)) {
    if (m->id == deletedId) {
      EXPECT_EQ(m->status, ChatMessageStatus::deleted);
    }
  }

  // A send dropped by the server, retried, then repeated under the same uid: B has it once.
  script(QJsonObject{{"operation", "SendChatMessage"}, {"times", 1}, {"drop", true}});
  // The send is dropped once, so the message fails with its local id kept, and the retry then
  // delivers it under that id.
  await(alice.sendMessage(chatId, QStringLiteral("Seven is fine")));
  waitFor([&] {
    auto m = messageIn(alice, chatId, QStringLiteral("Seven is fine"));
    return m && (*m)->localSendStatus == LocalSendStatus::failed;
  });
  const QString localId = (*messageIn(alice, chatId, QStringLiteral("Seven is fine")))->id;
  EXPECT_TRUE(await(alice.retrySendMessage(chatId, localId)));
  // Goes straight to the api, past the controller, because the controller has no reason to send a
  // finished message again. The local id is the uid of the first send.
  const vcapp::SendChatMessageResponse again =
      await(a->api.sendChatMessage(chatId, QStringLiteral("Seven is fine"), localId));
  ASSERT_TRUE(again.message);
  // The server answers the repeat with the message it already has, shown by the equal ids.
  EXPECT_EQ(again.message->id, (*messageIn(alice, chatId, QStringLiteral("Seven is fine")))->id);
  ASSERT_EQ(await(bob.loadChatTail(chatId)), std::nullopt);
  int copies = 0;
  // Each comparison adds one for a match and zero otherwise, so the sum is the number of copies in
  // B's timeline.
  for (const ChatMessage& m : bob.chatMessagesInTimeline(chatId)) copies += m->text == QStringLiteral("Seven is fine");
  EXPECT_EQ(copies, 1);
}

// The file road without screens: A sends a file message through the store's
// uploader, B finds it in the chat and fetches the stored bytes by the
// message's upload id with the download service.
TEST_F(AppControllerDevserverTest, AFileSentByOneAccountIsFetchedByTheOtherWithTheSameBytes) {
  a = signedIn(QStringLiteral("fx-alice"));
  b = signedIn(QStringLiteral("fx-bob"));
  AppController& alice = *a->controller;
  AppController& bob = *b->controller;
  const ChatIdOrError chat = await(alice.getOrAddChat(bob.data().accountQrId));
  ASSERT_TRUE(chat.chatId) << chat.error.value_or(QString()).toStdString();
  const QString chatId = *chat.chatId;
  QByteArray content;
  // A pattern that repeats after 251 bytes: i = 36 gives 252 % 251 = 1. Since 251 is prime it does
  // not line up with block sizes that are powers of two: blocks 4096 bytes apart start 80 steps
  // apart in the cycle, so swapped blocks would show in the comparison.
  for (int i = 0; i < 300000; ++i) content.append(char(i * 7 % 251));
  const QString path = a->dir.filePath(QStringLiteral("report.pdf"));
  {
    // The inner block closes the file, which writes out its buffered bytes before the upload reads
    // it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  ASSERT_EQ(await(alice.sendChatFile(chatId, path, QStringLiteral("The report"))), std::nullopt);
  // The call returns while the upload is still going on. The wait ends when the server's copy has
  // replaced the local one and the status has left sending; the next assertion checks that it
  // ended well.
  waitFor([&] {
    auto m = messageIn(alice, chatId, QStringLiteral("The report"));
    return m && !m->isLocal() && (*m)->localSendStatus != LocalSendStatus::sending;
  });
  ASSERT_EQ((*messageIn(alice, chatId, QStringLiteral("The report")))->localSendStatus, LocalSendStatus::none);

  ASSERT_EQ(await(bob.loadChatTail(chatId)), std::nullopt);
  const auto received = messageIn(bob, chatId, QStringLiteral("The report"));
  ASSERT_TRUE(received);
  // A meta that is not a file's gives an empty result. The id must be above zero because the
  // download below is asked for by it.
  const std::optional<FileMessageMeta> meta = FileMessageMeta::tryParse((*received)->meta);
  ASSERT_TRUE(meta && meta->uploadId > 0);
  EXPECT_EQ(meta->filename, QStringLiteral("report.pdf"));
  EXPECT_EQ(meta->filesize, content.size());
  // Fetched through B's api, so this also shows that the receiver of a file may download it.
  EXPECT_EQ(fetched(b->api, meta->uploadId), content);
}

// The outbox's promise: a message the controller accepted is in the saved
// message file, under the local id it sends as uid, before its request
// leaves (checked at that moment), and while the server holds the reply the
// request it recorded carries that id.
TEST_F(AppControllerDevserverTest, TheOwnCompanionAddressIsStoredOnTheServerAndReadBackAfterARestart) {
  // The two accounts here are one login with separate folders. The second starts without the
  // address in its files, so a value it reports must have come from the server.
  a = signedIn(QStringLiteral("fx-alice"));
  EXPECT_EQ(await(a->controller->setAccountHvAddress(QStringLiteral("hv-alice-1"))), std::nullopt);
  EXPECT_EQ(a->controller->data().accountHvAddress, QStringLiteral("hv-alice-1"));
  b = signedIn(QStringLiteral("fx-alice"));  // another installation of the same account
  // The fetch returns the address and also stores it in the document, which the next check reads.
  EXPECT_EQ(await(b->controller->fetchAccountHvAddress()), QStringLiteral("hv-alice-1"));
  EXPECT_EQ(b->controller->data().accountHvAddress, QStringLiteral("hv-alice-1"));
  // Unlinking clears it on the server too.
  EXPECT_EQ(await(a->controller->setAccountHvAddress(QString())), std::nullopt);
  EXPECT_EQ(await(a->controller->fetchAccountHvAddress()), QString());
}

// Runs the same checks for a plain text, a reply and a forward. For each one it looks into the
// saved file at the moment of the request, then again while the reply is held back, and at last
// waits for the server's copy.
TEST_F(AppControllerDevserverTest, AnAcceptedMessageIsSavedUnderItsUidBeforeItsRequestLeaves) {
  a = signedIn(QStringLiteral("fx-alice"));
  b = signedIn(QStringLiteral("fx-bob"));
  AppController& alice = *a->controller;
  const ChatIdOrError chat = await(alice.getOrAddChat(b->controller->data().accountQrId));
  ASSERT_TRUE(chat.chatId) << chat.error.value_or(QString()).toStdString();
  const QString chatId = *chat.chatId;
  await(alice.sendMessage(chatId, QStringLiteral("The source")));
  // The reply and the forward refer to this message by its server id, so it must have stopped
  // being local first.
  waitFor([&] {
    auto m = messageIn(alice, chatId, QStringLiteral("The source"));
    return m && !m->isLocal();
  });
  const ChatMessage source = *messageIn(alice, chatId, QStringLiteral("The source"));

  const QString file = a->repository.messagesFilePath();
  // Reads the file anew at each call instead of asking the controller, so it tells what is stored
  // and not what is in memory. A file without messages gives an empty list and so no match.
  auto savedLocal = [&](const QString& uid) -> std::optional<ChatMessage> {
    const MessagesFileContent content = AppRepository::readMessagesFile(file);
    for (const ChatMessage& m : content.messages.value_or(QList<ChatMessage>())) {
      if (m->id == uid && m.isLocal() && m->chatId == chatId) return m;
    }
    return std::nullopt;
  };
  // One way of sending: the operation name under which the server records it, the text to look for
  // and the call itself. The calls hold references to the test's locals and are run inside the
  // test only.
  struct Case {
    const char* operation;
    QString text;
    std::function<QCoro::Task<ErrorText>()> send;
  };
  // The forward goes back into the chat it came from, so all three messages are looked for under
  // one chat id.
  const std::vector<Case> cases{
      {"SendChatMessage", QStringLiteral("A plain text"),
       [&] { return alice.sendMessage(chatId, QStringLiteral("A plain text")); }},
      {"ReplyChatMessage", QStringLiteral("A reply"),
       [&] { return alice.sendMessage(chatId, QStringLiteral("A reply"), source->id); }},
      {"ForwardChatMessage", QStringLiteral("A forward"),
       [&] { return alice.forwardChatMessage(chatId, source, source->id, chatId, QStringLiteral("A forward")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    QString sentUid;
    std::optional<ChatMessage> savedAtRequest;
    // The lookup has to happen inside the hook: a later one would find the message saved but could
    // not tell whether that was before the request. It writes to variables of this round, and the
    // next round sets a new hook.
    a->api.beforeSend = [&](const QString& uid) {
      sentUid = uid;
      savedAtRequest = savedLocal(uid);
    };
    // The reply is held for 1500 ms. That leaves time for the checks that the message is still
    // local and still saved while its request is on the way.
    script(QJsonObject{{"operation", c.operation}, {"times", 1}, {"delayMs", 1500}});
    ASSERT_EQ(await(c.send()), std::nullopt);
    // The send call may return before its request starts, so the test waits until the hook has
    // been given a uid.
    waitFor([&] { return !sentUid.isEmpty(); });
    ASSERT_TRUE(savedAtRequest) << "not saved when the request left: " << sentUid.toStdString();
    EXPECT_EQ((*savedAtRequest)->text, c.text);

    // The server holds the reply: its record of the request names the saved id.
    waitFor([&] {
      // Each poll is a request of its own to the control address, and the lambda keeps returning
      // false until the record of this send appears.
      for (const QJsonValue& call : calls()) {
        const QJsonObject record = call.toObject();
        // Both the operation and the uid must match, since the record also holds the requests of
        // the earlier rounds.
        if (record.value("operation").toString() == QLatin1String(c.operation) &&
            record.value("body").toString().contains(QStringLiteral("<uid>%1</uid>").arg(sentUid))) {
          return true;
        }
      }
      return false;
    });
    // Not answered yet, so the message must still be in the file under its uid.
    EXPECT_TRUE(savedLocal(sentUid));
    auto local = messageIn(alice, chatId, c.text);
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->isLocal());
    // Ends the round only after the answer has come, so no send is left running when the next
    // round replaces the hook.
    waitFor([&] {
      auto m = messageIn(alice, chatId, c.text);
      return m && !m->isLocal();
    });
  }
  // The last hook refers to variables that are gone after the loop, so it is replaced before
  // anything else can be sent.
  a->api.beforeSend = [](const QString&) {};
}

// One account's companion: the test companion in a folder of its own and
// the real link service paired with it.
struct Companion {
  Companion() {
    // The companion process has to be running before the service is built and paired with it.
    start();
    HvLinkSetup setup = hvTestLinkSetup(folder.path(), secrets, fakeClock);
    setup.exchangeDir = folder.path() + QStringLiteral("/.hv_ipc/ipc_exchange");
    setup.tempDir = folder.path() + QStringLiteral("/temp");
    setup.connectLimit = std::chrono::milliseconds(300);
    service = std::make_unique<HvLinkService>(setup);
    // Pairing waits until the service has finished reading its stored token, so the two do not
    // overlap.
    devtest::spinUntil([&] { return service->tokenRead(); });
    devtest::await(service->pair(QStringLiteral("1234")));
  }
  // Started again, it still knows the pairing.
  void start() {
    PeerProcess::Start how;
    how.sharedFolder = folder.path();
    // There is no token before the first pairing, so the first start passes no flag. After it, the
    // token the service has stored is handed to the new process.
    if (const std::optional<QString> token = secrets.value(HvLinkService::kTokenKey)) {
      how.flags = {QStringLiteral("--issued"), *token};
    }
    peer = std::make_unique<PeerProcess>(how);
  }
  // Folder, clock and secrets come first because the process and the service are built on them;
  // the service is destroyed first and the process after it.
  QTemporaryDir folder;
  testing_support::FakeClock fakeClock;
  MemorySecrets secrets;
  std::unique_ptr<PeerProcess> peer;
  std::unique_ptr<HvLinkService> service;
};

// Follows one secret text and one secret file from A's companion over the server to B's, then
// stops and restarts B's companion to see how the shown text changes.
TEST_F(AppControllerDevserverTest, ASecretTextAndFileReachTheOtherAccountsCompanion) {
  a = signedIn(QStringLiteral("fx-alice"));
  b = signedIn(QStringLiteral("fx-bob"));
  Companion aliceHv, bobHv;
  const QString bobId = b->controller->data().accountQrId;
  MemberDirectory aliceMembers;
  // A directory that knows only Bob, with the companion address hv-bob. Other ids give no member.
  aliceMembers.find = [bobId](const QString& id) -> std::optional<MemberDirectory::Member> {
    if (id != bobId) return std::nullopt;
    return MemberDirectory::Member{bobId, QStringLiteral("Bob"), QString(), QStringLiteral("hv-bob")};
  };
  // signedIn has already started controllers without a companion. The dependencies are changed
  // here and start() builds new controllers that have them.
  a->deps.hv = aliceHv.service.get();
  a->deps.members = [&aliceMembers] { return &aliceMembers; };
  b->deps.hv = bobHv.service.get();
  AppController& alice = a->start();
  AppController& bob = b->start();
  // As the program's factory does: the store's side of the link.
  alice.wireHvOutgoingMessages();
  bob.wireHvOutgoingMessages();
  ASSERT_EQ(await(alice.setAccountHvAddress(QStringLiteral("hv-alice"))), std::nullopt);
  const ChatIdOrError chat = await(alice.getOrAddChat(bobId));
  ASSERT_TRUE(chat.chatId);
  const QString chatId = *chat.chatId;
  await(alice.setChatHvEncryption(chatId, true));

  // Alice writes in secret mode: the server sees only the armoured text and the container.
  const QString armored = await(aliceHv.service->encrypt(QStringLiteral("meet at noon"), QStringLiteral("hv-bob")));
  // The controller is given text that is already encrypted, and sends and stores it like an
  // ordinary message.
  ASSERT_EQ(await(alice.sendMessage(chatId, armored)), std::nullopt);
  // The sender's side shows the plaintext although this test has not asked its companion to
  // decrypt.
  EXPECT_EQ(hvTextAsShown(aliceHv.service.get(), armored, hvSecretModeOn(alice.data(), chatId)), "meet at noon");
  const QByteArray plan("the plan, in full");
  const QString path = a->dir.filePath(QStringLiteral("plan.txt"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(plan);
  }
  // The plain file is handed over; it is during the send that it becomes the container B finds. It
  // carries no text, so the wait below looks for the file's meta instead.
  ASSERT_EQ(await(alice.sendChatFile(chatId, path, std::nullopt)), std::nullopt);
  waitFor([&] {
    for (const ChatMessage& m : alice.chatMessagesInTimeline(chatId)) {
      const auto meta = FileMessageMeta::tryParse(m->meta);
      if (meta && meta->uploadId > 0 && !m.isLocal()) return true;
    }
    return false;
  });
  // Goes through the request bodies recorded for this scope, from both accounts, and none may hold
  // the plaintext of the message.
  for (const QJsonValue& call : calls()) {
    EXPECT_FALSE(call.toObject().value(QStringLiteral("body")).toString().contains(QStringLiteral("meet at noon")));
  }

  // Bob's store has the armoured text; his companion shows its plaintext.
  ASSERT_EQ(await(bob.loadChatTail(chatId)), std::nullopt);
  await(bob.setChatHvEncryption(chatId, true));
  ASSERT_TRUE(messageIn(bob, chatId, armored));
  // Secret mode is on but nothing has been decrypted yet, so the armoured text is shown. The
  // decrypt that follows fills the service's cache, and the same call then gives the plaintext.
  EXPECT_EQ(hvTextAsShown(bobHv.service.get(), armored, hvSecretModeOn(bob.data(), chatId)), armored);
  EXPECT_EQ(await(bobHv.service->decrypt(armored)).plaintext, "meet at noon");
  EXPECT_EQ(hvTextAsShown(bobHv.service.get(), armored, hvSecretModeOn(bob.data(), chatId)), "meet at noon");
  std::optional<FileMessageMeta> received;
  for (const ChatMessage& m : bob.chatMessagesInTimeline(chatId)) {
    const auto meta = FileMessageMeta::tryParse(m->meta);
    if (meta && meta->uploadId > 0) received = meta;
  }
  ASSERT_TRUE(received);
  EXPECT_TRUE(hvLooksHvfFilename(received->filename));
  // The upload id serves as the key: the file is decrypted under it and the kept copy is asked for
  // with the same text.
  const QString downloaded = b->dir.filePath(QStringLiteral("m-%1.hvf").arg(received->uploadId));
  {
    QFile file(downloaded);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes are still the encrypted container; they are written to a file because the
    // companion decrypts by path.
    file.write(fetched(b->api, received->uploadId));
  }
  const HvDecryptedFile copy = await(bobHv.service->decryptFile(downloaded, QString::number(received->uploadId)));
  // The copy the bubble shows in secret mode is the one the service keeps for the upload.
  const std::optional<HvDecryptedFile> kept = bobHv.service->cachedFileDecrypt(QString::number(received->uploadId));
  ASSERT_TRUE(kept);
  // The original name comes back with the decryption, while the name in the message was that of a
  // container.
  EXPECT_EQ(kept->name, "plan.txt");
  EXPECT_EQ(kept->path, copy.path);
  QFile opened(kept->path);
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
  EXPECT_EQ(opened.readAll(), plan);

  // Bob's companion stops: the armoured text shows (and secret mode ends);
  // it starts again: the plaintext comes back without any request of his.
  bobHv.peer->kill();
  // The service notices the stopped process only after some time, so the test waits for it to
  // report itself offline.
  waitFor([&] { return bobHv.service->offline(); });
  // Secret mode is passed as true here, so the armoured text can only be due to the companion
  // being away and not to the mode having ended.
  EXPECT_EQ(hvTextAsShown(bobHv.service.get(), armored, true), armored);
  // The mode ends as a later effect of the companion going offline, hence a wait and not a direct
  // check.
  waitFor([&] { return !hvSecretModeOn(bob.data(), chatId); });
  EXPECT_FALSE(hvSecretModeOn(bob.data(), chatId));
  bobHv.start();
  // Only the cache is asked, and the test does not call decrypt again, so a value found there was
  // fetched by the service itself.
  waitFor([&] { return bobHv.service->cachedDecrypt(armored).has_value(); });
  // The mode ended when the companion stopped, so it is switched on again before the shown text is
  // compared.
  await(bob.setChatHvEncryption(chatId, true));
  EXPECT_EQ(hvTextAsShown(bobHv.service.get(), armored, hvSecretModeOn(bob.data(), chatId)), "meet at noon");
  // The controllers point to services owned by the two local companions, which are destroyed at
  // the end of this body. TearDown would come too late, so the accounts go first here.
  a.reset();
  b.reset();
}

}  // namespace
}  // namespace app
