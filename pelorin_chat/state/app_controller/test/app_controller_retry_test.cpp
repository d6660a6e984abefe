// Retries, the auto-retry when the network comes back, drafts and edits of
// AppController.

#include "app_controller_fixture.h"
#include "errors/api_error.h"
#include "models/message_meta.h"

using namespace app;
using namespace app::test;
using testing_support::runTask;

namespace {

using std::chrono::minutes;

// Runs AppController against scripted API answers and a fake clock, starting from a signed-in
// account with the single chat "c1". A test gets a failed message either by letting a real send be
// refused or by writing one into the saved data and starting again. It then triggers the retry
// directly or by switching `online` off and on, and reads the outcome from the timeline, the
// recorded API calls and the shared `events` list. The last tests use the same setup for drafts
// and edits. `online` has to be in `deps` before the controller is started.
class RetryTest : public AppControllerTest {
 protected:
  void SetUp() override {
    deps.online = &online;
    start(signedIn());
    loadChats({chatInfo("c1", ChatType::p2P, {"me", "u1"})});
    api.GetChatItem.answer = [](const QString& id) {
      return vcapp::GetChatItemResponse{.info = chatInfo(id, ChatType::p2P, {"me", "u1"}, 0)};
    };
  }
  // The handler is a static member, and a test stores a lambda there that captures the fixture.
  // Left in place, it would outlive this object and be called by a later test.
  void TearDown() override {
    AppController::staleFailedMessagesHandler = nullptr;
    controller.reset();  // it listens to `online`, which goes first
  }
  void failSends() {
    api.SendChatMessage.answer = [](const QString&, const QString&, const QString&) -> vcapp::SendChatMessageResponse {
      throw BusinessApiError(12, QStringLiteral("Server says no"));
    };
  }
  // Replaces whatever answer was set before, so a test can fail its sends first and let the
  // retries through afterwards. The text goes into `events`, which makes the order of sends
  // visible next to other events. The counter gives the server ids s1, s2 and so on.
  void answerSends() {
    api.SendChatMessage.answer = [this](const QString&, const QString& text, const QString&) {
      events << "send:" + text;
      ++serverIds;
      return vcapp::SendChatMessageResponse{
          .message = apiMessage(QStringLiteral("s%1").arg(serverIds), text, "me", clock->nowMicros())};
    };
  }
  // Sends a text that fails; its local id.
  QString failedText(const QString& text) {
    // The refusal may reach the message after sendMessage() has returned, hence the wait. The
    // message is found again by its text, so a test needs a different text for each failure it
    // wants to tell apart.
    failSends();
    runTask(controller->sendMessage("c1", text));
    settleUntil([&] { return failedWithText(text).has_value(); });
    return failedWithText(text).value();
  }
  std::optional<QString> failedWithText(const QString& text) const {
    for (const ChatMessage& m : controller->chatMessagesInTimeline("c1")) {
      if (m->text == text && m->localSendStatus == LocalSendStatus::failed) return m->id;
    }
    return std::nullopt;
  }
  // A sent message of the account in the cache.
  void put(const QString& id) {
    // Takes the same way as a message from the server: converted by messageFromApi(), then merged.
    // The text "original" is what the edit test expects to find after a refused edit.
    const ChatMessage m = controller->messageFromApi(apiMessage(id, "original", "me", kT0, ChatMessageState::read), "c1");
    runTask(controller->mergeChatMessages("c1", {m}));
  }
  // Puts a local failed message straight into the saved cache.
  void seedFailed(const QString& id, const QString& text, const std::optional<QString>& type = {},
                  const std::optional<QString>& meta = {}) {
    // `type` and `meta` decide which way a retry takes, so both can be set freely, even to values
    // that a normal send would not produce.
    ChatMessageFields f;
    f.id = id;
    f.chatId = "c1";
    f.userId = "me";
    f.isMe = true;
    f.text = text;
    f.type = type;
    f.meta = meta;
    f.sentAt = f.updatedAt = DateTime::utc(clock->nowMicros());
    f.localSendStatus = LocalSendStatus::failed;
    AppData d = data();
    d.messages = d.messages.withChat("c1", MessageList({ChatMessage(std::move(f))}));
    // Starting again makes the controller take the message from its data, as after a restart. The
    // chat gets a list with just this message, so call this before adding others.
    start(d);
  }

  // Starts as true, so a test has to set false first: setting true again is no change and starts
  // no retry.
  Observable<bool> online{true};
  // Read when the contact answer runs, so flipping it changes the outcome without replacing the
  // answer.
  bool contactFails = true;
  QStringList events;
  int serverIds = 0;
};

// The clock moves 2, 49 and 10 minutes between the steps. At the end the three failures are 61, 59
// and 10 minutes old, which puts the first one just outside the hour and the second just inside.
TEST_F(RetryTest, BackOnlineRetriesTheLastHourInOrderAndPromptsForOlderOnes) {
  const QString old = failedText("61 minutes");
  clock->advance(minutes(2));
  const QString a = failedText("59 minutes");
  clock->advance(minutes(49));
  const QString b = failedText("10 minutes");
  clock->advance(minutes(10));
  AppController::staleFailedMessagesHandler = [this] { events << "prompt"; };
  answerSends();
  online.set(true);  // no change
  online.set(false);
  settle();
  // Neither the repeated true nor the drop to false may send or prompt.
  EXPECT_TRUE(events.isEmpty());
  online.set(true);
  // One prompt for the old message plus two sends makes three events.
  settleUntil([&] { return events.size() == 3; });
  EXPECT_EQ(events, (QStringList{"prompt", "send:59 minutes", "send:10 minutes"}));
  // The three refused sends are in `calls` as well, so the retries are counted from the end.
  // Element 2 of a call is the uid; keeping it ties the retry to the message that failed.
  EXPECT_EQ(std::get<2>(api.SendChatMessage.calls.at(api.SendChatMessage.calls.size() - 2)), a);  // the same uid
  EXPECT_EQ(std::get<2>(api.SendChatMessage.calls.back()), b);
  // The old message is left failed for the user to decide about; it was not sent along with the
  // others.
  EXPECT_EQ(controller->staleFailedMessages().size(), 1);
  EXPECT_EQ(controller->staleFailedMessages().at(0)->id, old);
}

TEST_F(RetryTest, ARunStopsWhenTheNetworkDropsAgain) {
  failedText("first");
  failedText("second");
  answerSends();
  // Holding the answer keeps the first retry in flight, which gives the test a moment to drop the
  // network in the middle of the run.
  api.SendChatMessage.hold();
  online.set(false);
  online.set(true);
  settleUntil([&] { return api.SendChatMessage.waiting() == 1; });
  // The held call is already counted here: two refused sends and the first retry. Any growth after
  // the release would be the second message.
  const size_t before = api.SendChatMessage.calls.size();
  // The drop does not cancel the send in flight, which still completes; it keeps the run from
  // going on to the next message.
  online.set(false);
  api.SendChatMessage.release();
  settle();
  EXPECT_EQ(api.SendChatMessage.calls.size(), before);  // the second was not sent
  EXPECT_EQ(events, QStringList{"send:first"});
  // The next change to online retries what is left.
  online.set(true);
  // "first" is not sent twice, because its retry succeeded and it is no longer a failed message.
  settleUntil([&] { return events.size() == 2; });
  EXPECT_EQ(events, (QStringList{"send:first", "send:second"}));
}

TEST_F(RetryTest, AnOverLongFailedTextIsSentAgainAsNewSplitMessages) {
  // 6000 + 2 + 5998 makes 12000 characters, with the blank line as the natural place to cut. The
  // result is two parts.
  const QString longText = QString(6000, QLatin1Char('a')) + "\n\n" + QString(5998, QLatin1Char('b'));
  seedFailed("local-old", longText);
  answerSends();
  EXPECT_TRUE(runTask(controller->retrySendMessage("c1", "local-old")));
  settleUntil([&] { return api.SendChatMessage.calls.size() == 2; });
  ASSERT_EQ(api.SendChatMessage.calls.size(), 2u);
  for (const auto& [chat, text, uid] : api.SendChatMessage.calls) {
    // One uid cannot stand for two messages, so the parts get new ones instead of the old local
    // id.
    EXPECT_NE(uid, QStringLiteral("local-old"));
    EXPECT_LE(text.size(), AppController::kMaxPartLength);
  }
  // The parts replace the old message; if it stayed, the text would be shown twice and could be
  // retried again.
  EXPECT_FALSE(cached("c1", "local-old").has_value());
}

// A plain text goes out through SendChatMessage and a reply through ReplyChatMessage with the id
// from its meta. A reply whose meta cannot be parsed is not sent at all, not even as plain text.
TEST_F(RetryTest, RetryPathsByKind) {
  struct Case {
    std::optional<QString> type;
    std::optional<QString> meta;
    bool sent;
    QString replyTo;
  } cases[] = {
      {std::nullopt, std::nullopt, true, {}},
      {QStringLiteral("reply"), ReplyMessageMeta::buildMetaJson(std::nullopt, "m9"), true, "m9"},
      {QStringLiteral("reply"), QStringLiteral("not json"), false, {}},
  };
  api.ReplyChatMessage.answer = [this](const QString&, const QString&, const QString& text, const QString&) {
    return vcapp::ReplyChatMessageResponse{.message = apiMessage("r1", text, "me", clock->nowMicros())};
  };
  answerSends();
  for (const Case& c : cases) {
    seedFailed("local-x", "text", c.type, c.meta);
    const bool ok = runTask(controller->retrySendMessage("c1", "local-x"));
    EXPECT_EQ(ok, c.sent) << c.meta.value_or("").toStdString();
    if (!c.sent) {
      const ChatMessage m = cached("c1", "local-x").value();
      EXPECT_EQ(m->localSendStatus, LocalSendStatus::failed);
      // The fallback "x" tells a missing error from an empty one: the error must be set and be the
      // empty string.
      EXPECT_EQ(m->localSendError.value_or("x"), QString());
    }
  }
  // One call for three cases: the plain text used the other request and the broken reply reached
  // no request.
  ASSERT_EQ(api.ReplyChatMessage.calls.size(), 1u);
  EXPECT_EQ(std::get<1>(api.ReplyChatMessage.calls.front()), QStringLiteral("m9"));
  EXPECT_EQ(std::get<3>(api.ReplyChatMessage.calls.front()), QStringLiteral("local-x"));
}

TEST_F(RetryTest, RetriesKeepTheMessagesTextOutOfTheConsole) {
  // 23 characters long. The log may give that length but no part of the words.
  const QString secret = QStringLiteral("meet me at the old mill");
  const QString forward = QStringLiteral(R"({"type":"forward","data":{"message_id":"m5","source_chat_id":"c1"}})");
  struct Case {
    const char* type;
    QString meta;
  } cases[] = {
      {"forward", forward},
      {"location", LocationMessageMeta::buildMetaJson(5, 52.5, 13.4, QString())},
  };
  // Result 7 is a refusal, so the lines logged on failure are captured too, not just those for the
  // start of the retry.
  api.ForwardChatMessage.answer = [](const QString&, const QString&, const QString&, const std::optional<QString>&,
                                     const QString&) { return vcapp::ForwardChatMessageResponse{.result = 7}; };
  api.SendChatLocationInfo.answer = [](const QString&, const std::optional<QString>&, const vcapp::LocationInfo&,
                                       const QString&) { return vcapp::SendChatLocationInfoResponse{.result = 7}; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meta.toStdString());
    seedFailed("local-x", secret, QString::fromLatin1(c.type), c.meta);
    ::testing::internal::CaptureStderr();
    runTask(controller->retrySendMessage("c1", "local-x"));
    // Still inside the capture, so that lines printed by work finishing late are checked as well.
    settle();
    const QString printed = QString::fromStdString(::testing::internal::GetCapturedStderr());
    // Shows that the retry did log something; without it the check for the missing text would also
    // pass on empty output.
    EXPECT_TRUE(printed.contains(QStringLiteral("[AppCtl/Send] retry")));
    EXPECT_FALSE(printed.contains(QStringLiteral("old mill"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Len=%1").arg(secret.size()))) << printed.toStdString();
  }
  EXPECT_EQ(api.ForwardChatMessage.calls.size(), 1u);
  EXPECT_EQ(api.SendChatLocationInfo.calls.size(), 1u);
}

TEST_F(RetryTest, OnlyLocalMessagesAreDeletedLocally) {
  // Seeding comes before put(), since it starts the controller again with a new list for the chat.
  seedFailed("local-f", "gone soon");
  put("s5");
  // "s5" is a server message, so the call leaves it alone instead of removing it from the cache.
  runTask(controller->deleteLocalFailedMessage("c1", "s5"));
  EXPECT_TRUE(cached("c1", "s5").has_value());
  runTask(controller->deleteLocalFailedMessage("c1", "local-f"));
  EXPECT_FALSE(cached("c1", "local-f").has_value());
}

TEST_F(RetryTest, AFailedContactKeepsItsUserIdAndIsSentAgainUnderItsId) {
  api.SendChatContact.answer = [this](const QString&, const std::optional<QString>&, const QString& user,
                                      const QString&) -> vcapp::SendChatContactResponse {
    if (contactFails) throw BusinessApiError(12, QStringLiteral("Server says no"));
    return {.message = apiMessage("s-contact", "", "me", clock->nowMicros())};
  };
  EXPECT_EQ(runTask(controller->sendChatContact("c1", " Bob ", "  ", "")), std::nullopt);  // no user id: nothing
  EXPECT_TRUE(data().messages.chat("c1").isEmpty());
  // No error is returned although the server refuses: the failure is recorded on the message,
  // which is why the test waits for it below.
  EXPECT_EQ(runTask(controller->sendChatContact("c1", " Bob ", "  ", "u7")), std::nullopt);
  const auto failedContact = [&]() -> std::optional<ChatMessage> {
    for (const ChatMessage& m : controller->chatMessagesInTimeline("c1")) {
      if (m->localSendStatus == LocalSendStatus::failed) return m;
    }
    return std::nullopt;
  };
  settleUntil([&] { return failedContact().has_value(); });
  ASSERT_TRUE(failedContact());
  // A copy, because the controller it came from is replaced by the start() further down while the
  // id is still needed.
  const ChatMessage failed = *failedContact();
  EXPECT_EQ(failed->localSendStatus, LocalSendStatus::failed);  // not left "sending"
  EXPECT_EQ(failed->localSendError, QStringLiteral("Server says no"));
  EXPECT_EQ(failed->type, QStringLiteral("contact"));
  EXPECT_EQ(ContactMessageMeta::tryParse(failed->meta).value().userName, QStringLiteral("Bob"));
  EXPECT_EQ(std::get<1>(api.SendChatContact.calls.front()), std::nullopt);  // an empty caption is left out
  start();  // the user id survives a restart
  contactFails = false;
  EXPECT_TRUE(runTask(controller->retrySendMessage("c1", failed->id)));
  ASSERT_EQ(api.SendChatContact.calls.size(), 2u);
  EXPECT_EQ(std::get<2>(api.SendChatContact.calls.back()), QStringLiteral("u7"));
  EXPECT_EQ(std::get<3>(api.SendChatContact.calls.back()), failed->id);  // the same uid
  // The server's copy has taken the place of the local message, so the contact is not listed
  // twice.
  EXPECT_EQ(messageIds("c1"), QStringList{"s-contact"});
}

// ---- drafts ----------------------------------------------------------------------------

TEST_F(RetryTest, ADraftIsSavedOnlyWhenItChanged) {
  const QString key = AppRepository::kDraftsKey;
  runTask(controller->setDraft("c1", ChatDraft{}));
  EXPECT_FALSE(prefs->value(key).has_value());  // empty, none stored: nothing saved
  ChatDraft draft;
  draft.text = "half a thought";
  runTask(controller->setDraft("c1", draft));
  ASSERT_TRUE(prefs->value(key).has_value());
  // Removing the stored value by hand makes a second write visible: if the key came back, the
  // unchanged draft would have been saved again.
  runTask(prefs->remove(key));
  runTask(controller->setDraft("c1", draft));
  EXPECT_FALSE(prefs->value(key).has_value());  // the same draft: not saved again
  EXPECT_EQ(controller->draftFor("c1").text, QStringLiteral("half a thought"));
  runTask(controller->clearDraft("c1"));
  // The key was removed above, so its presence shows that clearing a draft counts as a change and
  // is written.
  EXPECT_TRUE(prefs->value(key).has_value());
  EXPECT_FALSE(data().drafts.contains("c1"));
  EXPECT_TRUE(controller->draftFor("c1").isEmpty());
}

// ---- edits -------------------------------------------------------------------------------

TEST_F(RetryTest, AnEditChangesTheTextOnlyThroughTheServersCopy) {
  put("s5");
  api.UpdateChatMessage.answer = [this](const QString&, const QString& id, const QString& text) {
    // A refusal carries a result code and no message, so there is no server copy to take a new
    // text from.
    if (text == "refused") return vcapp::UpdateChatMessageResponse{.result = 7};
    vcapp::ChatMessage m = apiMessage(id, text, "me", kT0);
    m.updated = ApiDateTime::utc(clock->nowMicros());
    return vcapp::UpdateChatMessageResponse{.message = m};
  };
  // A blank text gives no error and no request; the edit is simply not made.
  EXPECT_EQ(runTask(controller->updateMessage("c1", "s5", "   ")), std::nullopt);
  EXPECT_TRUE(api.UpdateChatMessage.calls.empty());
  // The refusal comes back as the return value, and the cached text stays as it was.
  EXPECT_EQ(runTask(controller->updateMessage("c1", "s5", "refused")), QStringLiteral("API error [code=7]"));
  EXPECT_EQ(cached("c1", "s5").value()->text, QStringLiteral("original"));
  EXPECT_EQ(runTask(controller->updateMessage("c1", "s5", "  better  ")), std::nullopt);
  EXPECT_EQ(std::get<2>(api.UpdateChatMessage.calls.back()), QStringLiteral("better"));
  EXPECT_EQ(cached("c1", "s5").value()->text, QStringLiteral("better"));
  // The last argument allows an empty result: " " is trimmed to "" and sent, where the same text
  // without the flag stops before the request.
  EXPECT_EQ(runTask(controller->updateMessage("c1", "s5", " ", true)), std::nullopt);  // a caption may be emptied
  EXPECT_EQ(std::get<2>(api.UpdateChatMessage.calls.back()), QString());
}

}  // namespace
