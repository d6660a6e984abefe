// Sending over the real AppController with the in-memory VcAppApi fake. Most
// tests record the file, forward, secret-mode and recent-target calls in the
// store below; the last ones go through the controller's own store.

#include <gtest/gtest.h>

#include <QPromise>
#include <qcorofuture.h>

#include "app_controller_fixture.h"
#include "models/message_meta.h"
#include "ui/chat_detail_screen/composer/composer_sender.h"

namespace app::composer {
namespace {

using test::apiMessage;
using test::chatInfo;
using testing_support::runTask;

// Drives ComposerSender through whole sends and checks what left the composer, what the user was
// shown and what stayed behind. The fixture owns the targets and the composer text; its hooks read
// and change them and log to one event list. The recording store turns files, forwards and
// armoured messages into strings without reaching the controller, while texts, edits, replies and
// contacts pass through the inherited store to the API fake. A test sets targets and text, calls
// send(), then compares the recorded calls, the events and the remaining state. The controller
// must be started before the store and sender are built on it.
class RecordingStore : public AppControllerComposerStore {
 public:
  // Keeps a reference to the caller's flag, not a copy, so each recorded call shows the overlay
  // state at that moment. The flag must outlive the store.
  RecordingStore(AppController& app, const bool& overlayShown) : AppControllerComposerStore(app), _overlay(overlayShown) {}
  QCoro::Task<SendError> sendChatFile(QString chatId, QString path, std::optional<QString> caption) override {
    // Recorded before the wait, so a test can see a call that is still held. A missing caption is
    // written as "-", which keeps it apart from an empty one: "file c2 /a.png -".
    calls << QStringLiteral("file %1 %2 %3%4").arg(chatId, path, caption.value_or("-"), overlayMark());
    co_await waitWhileHeld();
    // File failures come back as a returned error, while a refused forward below throws; between
    // them the fake covers both ways a store call can fail.
    co_return failFor.contains(chatId) ? SendError(QStringLiteral("upload failed")) : std::nullopt;
  }
  QCoro::Task<SendError> forwardChatMessage(QString sourceChatId, ChatMessage, QString messageId,
                                            QString recipient, std::optional<QString> text) override {
    calls << QStringLiteral("forward %1/%2 to %3 %4%5")
                 .arg(sourceChatId, messageId, recipient, text.value_or("-"), overlayMark());
    co_await waitWhileHeld();
    // Matched against the recipient, not the source chat, so one forward can fail for one chat and
    // succeed for the others.
    if (failFor.contains(recipient)) throw std::runtime_error("forward refused");
    co_return std::nullopt;
  }
  QCoro::Task<SendError> sendHvArmoredMessage(QString chatId, QString armored, QString plaintext,
                                              QString address) override {
    calls << QStringLiteral("armored %1 for %2 to %3 in %4").arg(armored, plaintext, address, chatId);
    co_return std::nullopt;
  }
  QCoro::Task<> markChatsForwardedTo(QStringList ids) override {
    // Appends one list per call, so the tests can tell a single call with two chats from two calls
    // with one each.
    forwardedTo << ids;
    co_return;
  }
  QString overlayMark() const { return _overlay ? " [overlay]" : ""; }
  // While a hold is set, every file send and forward waits for it to finish.
  QCoro::Task<> waitWhileHeld() {
    if (!hold) co_return;
    // The future lives in the coroutine's own frame, so the wait no longer depends on the hold
    // member once it has begun.
    QFuture<void> released = hold->future();
    co_await released;
  }

  QStringList calls;
  QList<QStringList> forwardedTo;
  QSet<QString> failFor;
  // Null means nothing waits. A test has to start() the promise before the send and finish() it to
  // let the held calls go on.
  std::shared_ptr<QPromise<void>> hold;

 private:
  const bool& _overlay;
};

// Takes its argument by value because a coroutine parameter held by reference could dangle after a
// suspension. An empty optional stands for an encryption that was refused.
QCoro::Task<std::optional<QString>> encryptAs(std::optional<QString> armored) { co_return armored; }

// The sender under test belongs to chat c1, so c2 and c3 serve as other recipients. It works on
// the fixture's targets directly, which is why tests can read afterwards what was cleared and what
// was kept.
class ComposerSendTest : public test::AppControllerTest {
 protected:
  ComposerSendTest() {
    start(signedIn());
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"}), chatInfo("c2", ChatType::p2P, {"me", "u2"}),
               chatInfo("c3", ChatType::p2P, {"me", "u3"})});
    // Logs "chat:text" per API call and derives the server id from the request's uid, so the reply
    // can be tied to the message that was sent.
    api.SendChatMessage.answer = [this](const QString& chatId, const QString& text, const QString& uid) {
      sentTexts << chatId + ":" + text;
      return vcapp::SendChatMessageResponse{.message = apiMessage("s-" + uid, text, "me", clock->nowMicros())};
    };
    store = std::make_unique<RecordingStore>(*controller, overlay);
    sender = std::make_unique<ComposerSender>("c1", *store, targets, hooks());
  }
  // Drops the sender first, while the store, the targets and the controller it works with still
  // exist.
  ~ComposerSendTest() override { sender.reset(); }

  // Builds a new set on each call, with callbacks that capture the fixture. The secret-mode hooks
  // are left unset; tests that need them assign them through sender->hooks(), and a rebuilt sender
  // starts without them.
  ComposerSendHooks hooks() {
    ComposerSendHooks h;
    h.apiText = [this] { return composerText; };
    h.showMessageTooLong = [this] { events << "too-long sheet"; };
    h.showError = [this](const QString& e) { events << "error sheet: " + e; };
    h.ensureFileFitsLimit = [this](QString path) { return fits(path); };
    // The overlay is not logged as an event. It becomes visible as the " [overlay]" mark on store
    // calls made while the flag is set.
    h.showLoadingOverlay = [this] { overlay = true; };
    h.hideLoadingOverlay = [this] { overlay = false; };
    h.presentForwardResult = [this](int failed, const QStringList& sent) {
      events << QStringLiteral("forward result: %1 failed, sent %2").arg(failed).arg(sent.join(','));
    };
    h.clearComposerText = [this] { composerText.clear(); };
    h.onOwnMessageAddedToCurrentChat = [this] { events << "scrolled to the newest"; };
    return h;
  }
  QCoro::Task<bool> fits(QString path) {
    // Logged before the answer, so the event list also shows the order in which files were checked
    // and where checking ended.
    events << "size check " + path;
    co_return !tooLarge.contains(path);
  }
  void send() {
    runTask(sender->sendMessage());
    settle();
  }
  static ChatMessage message(const QString& id, const QString& chatId) {
    return ChatMessage(ChatMessageFields{.id = id, .chatId = chatId, .text = "t " + id});
  }

  bool overlay = false;
  QString composerText;
  ComposerTargets targets;
  QSet<QString> tooLarge;
  QStringList events;
  QStringList sentTexts;
  std::unique_ptr<RecordingStore> store;
  std::unique_ptr<ComposerSender> sender;
};

TEST_F(ComposerSendTest, TheLimitAppliesOnlyWithATarget) {
  composerText = QString(10001, u'x');
  send();
  // The store sends the parts one after another.
  ASSERT_TRUE(settleUntil([&] { return sentTexts.size() >= 2; })) << "split by the store";
  // Each part is logged with the three characters of "c1:". Two parts would give 2 * 3 + 10001 =
  // 10007, so the sum proves no character was lost without fixing where the text is split.
  EXPECT_EQ(sentTexts.join("").size(), QString("c1:").size() * sentTexts.size() + 10001);
  EXPECT_TRUE(composerText.isEmpty());
  EXPECT_EQ(events, QStringList{"scrolled to the newest"});

  events.clear();
  sentTexts.clear();
  // The same 10001 characters again, now with a file: a caption can't be split, so the send is
  // refused before the store is reached.
  composerText = QString(10001, u'x');
  targets.attachFile = "/tmp/doc.pdf";
  send();
  EXPECT_EQ(events, QStringList{"too-long sheet"});
  EXPECT_TRUE(store->calls.isEmpty());
  EXPECT_EQ(composerText.size(), 10001) << "the composer stays";
  EXPECT_EQ(targets.attachFile, "/tmp/doc.pdf");
  EXPECT_FALSE(targets.sending);
  // Exactly 10000 characters pass, which makes the limit inclusive.
  composerText = QString(10000, u'x');
  send();
  EXPECT_EQ(store->calls, QStringList{"file c1 /tmp/doc.pdf " + QString(10000, u'x')});
}

TEST_F(ComposerSendTest, AnEditedCaptionMayBeEmptyButAPlainEditToEmptySendsNothing) {
  vcapp::ChatMessage fileMessage = apiMessage("m-file", "caption", "me", test::kT0);
  // Type and meta together turn this into a file message, whose text is a caption and may
  // therefore be emptied.
  fileMessage.type = "file";
  fileMessage.meta = FileMessageMeta::buildOptimisticMetaJson("image/png", 0, "a.png", 10, 4, "/a.png", 4);
  seed("c1", {apiMessage("m-text", "plain", "me", test::kT0 - 1000), fileMessage});
  QStringList updates;
  api.UpdateChatMessage.answer = [&](const QString&, const QString& id, const QString& text) {
    updates << id + ":" + text;
    return vcapp::UpdateChatMessageResponse{};
  };
  targets.editingMessageId = "m-text";
  // Three spaces count as empty after trimming. The text stays in place for the second edit, where
  // it arrives at the API as "m-file:" with nothing after the colon.
  composerText = "   ";
  send();
  EXPECT_TRUE(updates.isEmpty());
  EXPECT_EQ(targets.editingMessageId, "m-text") << "still editing";

  targets.editingMessageId = "m-file";
  send();
  EXPECT_EQ(updates, QStringList{"m-file:"});
  EXPECT_FALSE(targets.editingMessageId);
  EXPECT_TRUE(events.isEmpty()) << "an edit does not scroll";
}

TEST_F(ComposerSendTest, AFailedEditShowsTheErrorAndKeepsTheComposer) {
  seed("c1", {apiMessage("m-text", "plain", "me", test::kT0)});
  api.UpdateChatMessage.answer = [](const QString&, const QString&, const QString&) {
    // A non-zero result is an API failure even though a response arrived, and its code ends up in
    // the error text.
    return vcapp::UpdateChatMessageResponse{.result = 7};
  };
  targets.editingMessageId = "m-text";
  composerText = "better";
  send();
  EXPECT_EQ(events, QStringList{"error sheet: API error [code=7]"});
  EXPECT_EQ(composerText, "better");
  EXPECT_EQ(targets.editingMessageId, "m-text");
  EXPECT_FALSE(targets.sending);
}

TEST_F(ComposerSendTest, ForwardsCarryTheCommentOnTheFirstMessageAndUseTheOverlayForMore) {
  // No recipients are given, so the forward goes to the sender's own chat, c1.
  targets.forwardSource = ForwardSource{.messages = {message("a", "c9"), message("b", "c9")}};
  composerText = "look";
  send();
  // The comment goes with message a only; the "-" on b shows that it is not repeated.
  EXPECT_EQ(store->calls,
            (QStringList{"forward c9/a to c1 look [overlay]", "forward c9/b to c1 - [overlay]"}));
  EXPECT_FALSE(overlay);
  EXPECT_EQ(store->forwardedTo, QList<QStringList>{{"c1"}});
  EXPECT_FALSE(targets.forwardSource);
  EXPECT_TRUE(composerText.isEmpty());
  EXPECT_EQ(events, QStringList{"scrolled to the newest"});

  store->calls.clear();
  // The first send emptied the composer, so this forward has no comment.
  targets.forwardSource = ForwardSource{.messages = {message("a", "c9")}};
  send();
  EXPECT_EQ(store->calls, QStringList{"forward c9/a to c1 -"}) << "one message to one chat: no overlay";
}

TEST_F(ComposerSendTest, AForwardToThreeChatsCountsEachRecipient) {
  // The failing chat comes first in the list, which proves that a refusal does not stop the
  // recipients after it.
  store->failFor = {"c2"};
  targets.forwardSource = ForwardSource{.messages = {message("a", "c9")}, .recipientChatIds = QStringList{"c2", "c3", "c1"}};
  composerText = "fyi";
  send();
  EXPECT_EQ(store->calls.size(), 3);
  // The exception counts as one failed recipient and is not shown as an error sheet. The
  // successful chats keep the order in which they were given.
  EXPECT_EQ(events, (QStringList{"forward result: 1 failed, sent c3,c1", "scrolled to the newest"}));
  // Only chats that were reached are marked as forwarded to, in a single call; c2 is left out.
  EXPECT_EQ(store->forwardedTo, QList<QStringList>{(QStringList{"c3", "c1"})});
  EXPECT_FALSE(targets.forwardSource) << "cleared: the result notice reported the failure";
  EXPECT_TRUE(composerText.isEmpty());
}

TEST_F(ComposerSendTest, AShareScrollsThisChatOnlyWhenItIsARecipient) {
  const struct {
    QStringList recipients;
    QStringList expectedCalls;
    QStringList expectedEvents;
  } cases[] = {
      {{"c2", "c3"},
       {"file c2 /p.png hello [overlay]", "file c3 /p.png hello [overlay]"},
       {"size check /p.png", "forward result: 0 failed, sent c2,c3"}},
      {{"c2", "c1"},
       {"file c2 /p.png hello [overlay]", "file c1 /p.png hello [overlay]"},
       {"size check /p.png", "forward result: 0 failed, sent c2,c1", "scrolled to the newest"}},
  };
  for (const auto& c : cases) {
    events.clear();
    store->calls.clear();
    targets.shareSource = ShareSource{.files = {"/p.png"}, .recipientChatIds = c.recipients};
    // The surrounding spaces are trimmed off before the caption goes out.
    composerText = " hello ";
    send();
    EXPECT_EQ(store->calls, c.expectedCalls);
    EXPECT_EQ(events, c.expectedEvents);
    EXPECT_FALSE(targets.shareSource);
  }
}

TEST_F(ComposerSendTest, ASendOutlivedByItsScreenStopsAtItsNextWait) {
  const struct {
    std::optional<ShareSource> share;
    std::optional<ForwardSource> forward;
    QString firstCall;
  } cases[] = {
      {ShareSource{.files = {"/a.png", "/b.png"}, .recipientChatIds = QStringList{"c2"}}, std::nullopt,
       "file c2 /a.png -"},
      {std::nullopt, ForwardSource{.messages = {message("m1", "c3"), message("m2", "c3")}, .recipientChatIds = QStringList{"c2"}},
       "forward c3/m1 to c2 - [overlay]"},
  };
  for (const auto& c : cases) {
    store->calls.clear();
    // A finished promise can't hold anything again, so each case gets its own.
    store->hold = std::make_shared<QPromise<void>>();
    store->hold->start();
    // Starts from default targets, as the interrupted send of the case before may have left some
    // of its state there.
    targets = ComposerTargets{};
    targets.shareSource = c.share;
    targets.forwardSource = c.forward;
    // The task is kept and not run to its end here, because it can't finish until the hold is
    // released.
    QCoro::Task<> sending = sender->sendMessage();
    settle();
    ASSERT_EQ(store->calls, QStringList{c.firstCall});
    // The screen closes while the first one is on its way.
    sender.reset();
    store->hold->finish();
    settle();
    // The coroutine outlives its sender and must still complete. It has to notice after the wait
    // that the sender is gone and touch none of its members.
    EXPECT_TRUE(sending.isReady());
    EXPECT_EQ(store->calls, QStringList{c.firstCall}) << "nothing more is sent";
    store->hold.reset();
    // Later cases and the fixture's destructor expect a sender again, so it is rebuilt on the same
    // store and targets.
    sender = std::make_unique<ComposerSender>("c1", *store, targets, hooks());
  }
}

TEST_F(ComposerSendTest, AShareOfTextOnlySendsTheCaptionToEachRecipient) {
  // With no files there is nothing to size check, and the caption goes out as an ordinary text
  // message per chat through the inherited store.
  targets.shareSource = ShareSource{.recipientChatIds = QStringList{"c2", "c3"}};
  composerText = "news";
  send();
  EXPECT_EQ(sentTexts, (QStringList{"c2:news", "c3:news"}));
  EXPECT_EQ(store->forwardedTo, QList<QStringList>{(QStringList{"c2", "c3"})});
  // Neither a result notice nor a scroll: both sends succeeded and c1 is not among the recipients.
  EXPECT_TRUE(events.isEmpty());
}

TEST_F(ComposerSendTest, AShareWithAFileOverTheLimitSendsNothingAndKeepsTheComposer) {
  tooLarge = {"/big.mov"};
  // The file that fits comes first. That it isn't sent either shows that all files are checked
  // before the first one leaves.
  targets.shareSource = ShareSource{.files = {"/p.png", "/big.mov"}, .recipientChatIds = QStringList{"c2", "c3"}};
  composerText = "both";
  send();
  EXPECT_TRUE(store->calls.isEmpty());
  EXPECT_EQ(events, (QStringList{"size check /p.png", "size check /big.mov"})) << "the size sheet was the report";
  ASSERT_TRUE(targets.shareSource);
  EXPECT_EQ(targets.shareSource->files.size(), 2);
  EXPECT_EQ(composerText, "both");
  EXPECT_FALSE(targets.sending);
  EXPECT_TRUE(store->forwardedTo.isEmpty());
}

TEST_F(ComposerSendTest, AnAttachedFileOverTheLimitIsDroppedAndTheTextStays) {
  tooLarge = {"/big.mov"};
  targets.attachFile = "/big.mov";
  targets.replyTo = message("r", "c1");
  composerText = "caption";
  send();
  // Unlike a share, which stays whole when a file is too large, a single attachment is removed, so
  // the next send goes out without it.
  EXPECT_FALSE(targets.attachFile);
  EXPECT_TRUE(targets.replyTo) << "other targets stay";
  EXPECT_EQ(composerText, "caption");
  EXPECT_TRUE(store->calls.isEmpty());
}

TEST_F(ComposerSendTest, EnterTwiceWhileTheFirstSendRunsSendsOnce) {
  api.UpdateChatMessage.answer = [](const QString&, const QString&, const QString&) {
    return vcapp::UpdateChatMessageResponse{};
  };
  seed("c1", {apiMessage("m-text", "plain", "me", test::kT0)});
  // Holding the API answer keeps the first send suspended in the middle of its edit, with the
  // sending flag set.
  api.UpdateChatMessage.hold();
  targets.editingMessageId = "m-text";
  composerText = "again";
  QCoro::Task<> first = sender->sendMessage();
  settle();
  EXPECT_TRUE(targets.sending);
  // Running this to completion while the answer is still held proves that the second call returns
  // without waiting for the first.
  runTask(sender->sendMessage());  // returns at once
  api.UpdateChatMessage.release();
  runTask(std::move(first));
  // The count is taken after the release, so a second edit that was merely queued would show up as
  // well.
  EXPECT_EQ(api.UpdateChatMessage.calls.size(), 1u);
  EXPECT_FALSE(targets.sending);
}

TEST_F(ComposerSendTest, AReplyAndAContactGoThroughTheController) {
  seed("c1", {apiMessage("m-in", "question", "u1", test::kT0)});
  QStringList replies;
  api.ReplyChatMessage.answer = [&](const QString&, const QString& to, const QString& text, const QString& uid) {
    replies << to + ":" + text;
    return vcapp::ReplyChatMessageResponse{.message = apiMessage("s-" + uid, text, "me", test::kT0 + 1)};
  };
  // Uses the controller's cached copy, so the reply refers to a message that really is in the
  // chat.
  targets.replyTo = *cached("c1", "m-in");
  composerText = "answer";
  send();
  EXPECT_EQ(replies, QStringList{"m-in:answer"});
  EXPECT_FALSE(targets.replyTo);

  QStringList cards;
  api.SendChatContact.answer = [&](const QString&, const std::optional<QString>& text, const QString& user,
                                   const QString& uid) {
    cards << user + ":" + text.value_or("-");
    return vcapp::SendChatContactResponse{.message = apiMessage("s-" + uid, "", "me", test::kT0 + 2)};
  };
  targets.shareContact = PelorinContact{.id = "u7", .name = "Seven"};
  composerText.clear();
  send();
  EXPECT_EQ(cards.size(), 1);
  // Just the user id is pinned; whether the absent text arrives as no value or as an empty string
  // is left open.
  EXPECT_TRUE(cards.first().startsWith("u7:"));
  EXPECT_FALSE(targets.shareContact);
}

TEST_F(ComposerSendTest, AForwardAndALocationGoThroughTheController) {
  seed("c2", {apiMessage("src", "hello", "u2", test::kT0)});
  // A plain store instead of the recording one, so forwards reach the API fake. It is declared
  // before its sender and therefore destroyed after it.
  AppControllerComposerStore appStore(*controller);
  ComposerSender appSender("c1", appStore, targets, hooks());
  api.ForwardChatMessage.answer = [this](const QString&, const QString&, const QString&,
                                         const std::optional<QString>& text, const QString& uid) {
    // Server times come from the test clock, so the message order in the chat doesn't depend on
    // real time.
    return vcapp::ForwardChatMessageResponse{.message = apiMessage("s-" + uid, text.value_or(""), "me", clock->nowMicros())};
  };
  api.SendChatLocationInfo.answer = [this](const QString&, const std::optional<QString>& text,
                                           const vcapp::LocationInfo&, const QString& uid) {
    return vcapp::SendChatLocationInfoResponse{.message = apiMessage("s-" + uid, text.value_or(""), "me", clock->nowMicros())};
  };

  targets.forwardSource = ForwardSource{.messages = {*cached("c2", "src")}};
  composerText = "look";
  runTask(appSender.sendMessage());
  // Waits for the API call and the chat's single entry together, as the request and the update of
  // the message list need not finish in the same step.
  ASSERT_TRUE(settleUntil([&] { return api.ForwardChatMessage.calls.size() == 1 && messageIds("c1").size() == 1; }));
  const auto& [sourceChat, sourceId, target, text, uid] = api.ForwardChatMessage.calls.front();
  EXPECT_EQ(sourceChat + "/" + sourceId + " to " + target, "c2/src to c1");
  EXPECT_EQ(text, QStringLiteral("look"));
  EXPECT_EQ(messageIds("c1"), QStringList{"s-" + uid}) << "the server's copy replaced the optimistic one";
  EXPECT_EQ(data().recentForwardChatIds, QList<QString>{"c1"});
  EXPECT_FALSE(targets.forwardSource);

  targets.attachLocation = PickedLocation{.latitude = 55.75, .longitude = 37.61, .accuracy = 12.6, .label = "Cafe"};
  composerText = "here";
  runTask(appSender.sendMessage());
  // Two entries are expected now, the forward from above and the location, so the newest is read
  // with last().
  ASSERT_TRUE(settleUntil([&] { return api.SendChatLocationInfo.calls.size() == 1 && messageIds("c1").size() == 2; }));
  const auto& [chat, caption, info, locationUid] = api.SendChatLocationInfo.calls.front();
  EXPECT_EQ(chat, QStringLiteral("c1"));
  EXPECT_EQ(caption, QStringLiteral("here"));
  EXPECT_EQ(info.name, QStringLiteral("Cafe"));
  EXPECT_EQ(info.latitude, 55.75);
  EXPECT_EQ(info.longitude, 37.61);
  EXPECT_EQ(info.accuracy, 12.6) << "accuracy and coordinates are not swapped on the way";
  EXPECT_EQ(messageIds("c1").last(), "s-" + locationUid);
  EXPECT_FALSE(targets.attachLocation);
  EXPECT_TRUE(events.filter("error sheet").isEmpty()) << events.join('\n').toStdString();
}

TEST_F(ComposerSendTest, InSecretModeTheTextIsEncryptedFirstAndTheReplyIsNotPassed) {
  QStringList asked;
  std::optional<QString> armored = QStringLiteral("-----BEGIN SECRET MESSAGE V1-----abc");
  sender->hooks().hvActiveEncryptAddress = [] { return QStringLiteral("hv:peer"); };
  // Captures the answer by reference, which lets the test change the outcome between sends without
  // setting the hook again.
  sender->hooks().hvEncryptOutgoing = [&](QString text, QString address) {
    asked << text + "@" + address;
    return encryptAs(armored);
  };
  targets.replyTo = message("r", "c1");
  composerText = "secret";
  send();
  EXPECT_EQ(asked, QStringList{"secret@hv:peer"});
  EXPECT_TRUE(sentTexts.isEmpty()) << "no plain send";
  // The store gets the armoured text together with the clear text and the address, and no reply id
  // is among its arguments.
  EXPECT_EQ(store->calls, QStringList{"armored -----BEGIN SECRET MESSAGE V1-----abc for secret to hv:peer in c1"});
  EXPECT_FALSE(targets.replyTo) << "cleared after the send";

  targets.replyTo = message("r", "c1");
  composerText = "secret";
  events.clear();
  // "secret" has six characters, but its armoured form has 10001. The limit therefore also applies
  // to the result of the encryption, not just to what was typed.
  armored = QString(10001, u'x');
  send();
  EXPECT_EQ(events, QStringList{"too-long sheet"});
  events.clear();
  armored.reset();  // refused: the composer keeps its content, nothing is shown here
  send();
  EXPECT_EQ(composerText, "secret");
  EXPECT_TRUE(events.isEmpty());
  EXPECT_FALSE(targets.sending);
}

TEST_F(ComposerSendTest, InSecretModeCaptionsCommentsAndEditsLeaveOnlyEncrypted) {
  const QString armored = QStringLiteral("-----BEGIN SECRET MESSAGE V1-----zz");
  QStringList asked;
  sender->hooks().hvActiveEncryptAddress = [] { return QStringLiteral("hv:peer"); };
  sender->hooks().hvSecretModeMarked = [] { return true; };
  std::optional<QString> answer = armored;
  sender->hooks().hvEncryptOutgoing = [&](QString text, QString) {
    asked << text;
    return encryptAs(answer);
  };
  // A file caption.
  targets.attachFile = "/tmp/a.pdf";
  composerText = "caption in clear";
  send();
  EXPECT_EQ(store->calls, QStringList{"file c1 /tmp/a.pdf " + armored});
  // A forward comment to this chat.
  store->calls.clear();
  // The forwarded message comes from c2 but goes to c1, the secret chat, so its comment has to be
  // encrypted like the caption was.
  targets.forwardSource = ForwardSource{.messages = {message("f1", "c2")}};
  composerText = "comment in clear";
  send();
  ASSERT_EQ(store->calls.size(), 1);
  EXPECT_TRUE(store->calls.first().contains(armored)) << store->calls.first().toStdString();
  // Clear text is seen by the encryption hook alone, once per send, in the order of the sends.
  EXPECT_EQ(asked, (QStringList{"caption in clear", "comment in clear"}));
  // The encryption fails: nothing is sent, the caption and the file stay.
  store->calls.clear();
  // From here the hook yields no value. A file whose caption can't be encrypted must stay back as
  // a whole, not go out without the caption.
  answer.reset();
  targets.attachFile = "/tmp/b.pdf";
  composerText = "kept";
  send();
  EXPECT_TRUE(store->calls.isEmpty());
  EXPECT_EQ(composerText, "kept");
  EXPECT_EQ(targets.attachFile, "/tmp/b.pdf");
  EXPECT_FALSE(targets.sending);
  // Covers all three sends: at no point did a caption or comment leave as a plain text message.
  EXPECT_TRUE(sentTexts.isEmpty()) << sentTexts.join('|').toStdString();
}

TEST_F(ComposerSendTest, AChatMarkedSecretWithoutAPartnerAddressSendsNothingAndSaysWhy) {
  QStringList notices;
  sender->hooks().hvActiveEncryptAddress = [] { return QString(); };
  sender->hooks().hvSecretModeMarked = [] { return true; };
  // This hook would succeed if asked, so an armoured "never" among the store calls would reveal
  // that the missing address was ignored.
  sender->hooks().hvEncryptOutgoing = [](QString, QString) { return encryptAs(QStringLiteral("never")); };
  sender->hooks().showSecretModeNotice = [&](SecretSendRefusal why) {
    notices << (why == SecretSendRefusal::noPartnerAddress ? "no partner" : "several");
  };
  composerText = "would go in clear";
  send();
  EXPECT_TRUE(sentTexts.isEmpty());
  EXPECT_TRUE(store->calls.isEmpty());
  // The refusal reaches the user through its own notice and carries the reason; the text stays in
  // the composer.
  EXPECT_EQ(notices, QStringList{"no partner"});
  EXPECT_EQ(composerText, "would go in clear");
  EXPECT_FALSE(targets.sending);
}

TEST_F(ComposerSendTest, TheArmouredTextGoesIntoTheScreensChatAndARefusalIsAnError) {
  AppControllerComposerStore real(*controller);
  // Text without the armour header is refused with an error, so clear text handed in by mistake
  // never becomes a message.
  EXPECT_TRUE(runTask(real.sendHvArmoredMessage("c1", "not armoured", "p", "hv:peer")).has_value());
  // A proper header is not enough: an empty partner address is an error too.
  EXPECT_TRUE(runTask(real.sendHvArmoredMessage("c1", "-----BEGIN SECRET MESSAGE V1-----q", "p", "")).has_value());
  EXPECT_TRUE(sentTexts.isEmpty());
  // The fixture's sender belongs to c1, so using c2 here shows that the chat id passed in decides
  // where the text goes. An empty optional means success.
  EXPECT_EQ(runTask(real.sendHvArmoredMessage("c2", "-----BEGIN SECRET MESSAGE V1-----q", "p", "hv:peer")), std::nullopt);
  settle();
  EXPECT_EQ(sentTexts, QStringList{"c2:-----BEGIN SECRET MESSAGE V1-----q"});
}

}  // namespace
}  // namespace app::composer
