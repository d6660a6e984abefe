// Secret mode in a shown chat screen with the companion link fake: the
// partner address, the keep-mode switch-on, switching on through the launch
// offer, the PIN and the owner's confirmation, the launch failure and the
// rejected token, the "Apps linked!" offer, Esc, and the encryption failure;
// armoured messages in the chat's bubbles as the mode and the link change.
#include <gtest/gtest.h>

#include <QTest>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/sheet_parts.h"
#include "chat_screen_harness.h"
#include "domain/hv/hv_service.h"
#include "models/app_data.h"
#include "ui/chat_detail_screen/bubbles/message_bubble_row.h"
#include "ui/chat_detail_screen/parts/chat_secret_mode.h"
#include "ui/chat_detail_screen/parts/chat_timeline.h"
#include "ui/chat_detail_screen/timeline/timeline_viewport.h"

namespace app::test {
namespace {

// Starts a coroutine without awaiting it, as a test body is not itself a coroutine. Whatever the
// task does after suspending shows only once settle() has run, so expectations come after that.
inline void launch(QCoro::Task<> task) { fireAndForget(std::move(task), QStringLiteral("test")); }

// Each chat stands for one partner case: p has a contact with an address, q a contact whose
// address is empty, r a participant (u3) who is no contact, g is a group. Chat s shares p's
// partner and alone holds messages, both armoured.
constexpr char kDocument[] = R"({
  "isLoggedIn": true, "accountId": "acc-1", "accountQrId": "me", "accountName": "Me", "accountHvAddress": "hv-me",
  "pelorinContacts": [{"id": "u1", "name": "Uma", "hvAddress": "hv-u1"}, {"id": "u2", "name": "Ugo", "hvAddress": ""}],
  "phoneContacts": [],
  "chats": [
    {"id": "p", "title": "Uma", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T10:00:00.000Z"},
    {"id": "q", "title": "Ugo", "type": "P2P", "participantIds": ["me", "u2"], "lastMessageAt": "2026-01-15T10:00:00.000Z"},
    {"id": "r", "title": "Rita", "type": "P2P", "participantIds": ["me", "u3"], "lastMessageAt": "2026-01-15T10:00:00.000Z"},
    {"id": "g", "title": "Team", "type": "PrivateGroup", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T10:00:00.000Z"},
    {"id": "s", "title": "Uma", "type": "P2P", "participantIds": ["me", "u1"], "lastMessageAt": "2026-01-15T10:00:00.000Z"}
  ],
  "messages": [
    {"id": "m1", "chatId": "s", "userId": "u1", "text": "-----BEGIN SECRET MESSAGE V1-----\nAAAA", "sentAt": "2026-01-15T09:00:00.000Z", "state": "Read"},
    {"id": "m2", "chatId": "s", "userId": "u1", "text": "-----BEGIN SECRET MESSAGE V1-----\nBBBB", "sentAt": "2026-01-15T09:01:00.000Z", "state": "Read"}
  ]
})";

// The prompts that would need a user are replaced by ports that log to calls and answer from the
// two flags below, so a test can check both which prompts were reached and what followed.
class ChatSecretModeTest : public ChatScreenTest {
 protected:
  ChatSecretModeTest() {
    startFromJson(kDocument);
    logApiCalls();
    hv.isLinked = true;
    hv.running = true;
    // The port is a plain lambda that returns answer()'s task, so the log entry is made and the
    // flag read at the moment of the call. A test may therefore change pinAnswer between two taps.
    appBarPorts.ensurePinConfigured = [this](QWidget*) -> QCoro::Task<bool> {
      calls << "pin.ensure";
      return answer(pinAnswer);
    };
    appBarPorts.confirmOwner = [this](QWidget*, QString reason) -> QCoro::Task<bool> {
      calls << "pin.confirmOwner " + reason;
      return answer(ownerAnswer);
    };
    appBarPorts.showHvLinkWizard = [this](QWidget*, QString chatId) -> QCoro::Task<> {
      calls << "hv.wizard " + chatId;
      return nothingToDo();
    };
    appBarPorts.showNotice = [this](QWidget*, QString text) { calls << "notice " + text; };
  }
  static QCoro::Task<bool> answer(bool value) { co_return value; }
  ChatDetailScreen* openChat(const char* id) {
    ChatDetailScreen* s = open(id);
    window->resize(900, 800);
    pumpFrame();
    pumpFrame();
    return s;
  }
  // Reads the controller's data, not the screen; secretModeShown() is the screen's own view of the
  // mode.
  bool on(const char* chatId) const { return controller->data().hvEncryptedChatIds.contains(chatId); }
  // Goes straight to the controller, past the PIN and the owner's confirmation, for tests that
  // need the mode on as a starting state.
  void switchOn(const char* chatId) {
    launch(controller->setChatHvEncryption(chatId, true));
    settle();
  }
  // Closes the sheet on top with the given result, which resumes the flow waiting for it. More
  // than two routes must be open, so that a missing sheet fails here instead of the chat screen
  // being popped. ASSERT_GT leaves only this helper; the calling test goes on.
  void answerTop(const QVariant& value) {
    ASSERT_GT(navigator->routes().size(), 2);
    navigator->pop(value);
    settle();
  }
  bool pinAnswer = true;
  bool ownerAnswer = true;
};

TEST_F(ChatSecretModeTest, PartnerAddressCases) {
  const AppData& d = controller->data();
  auto chat = [&](const char* id) { return findChatById(d, id); };
  // The cache also knows u2, so the empty result for q can only come from the contact's empty
  // address; had the search gone on, it would give "hv-cached-u2".
  auto cache = [](const QString& id) { return id == "u2" || id == "u3" ? QStringLiteral("hv-cached-") + id : QString(); };
  EXPECT_EQ(hvPartnerAddress(chat("p"), d, &hv, cache), "hv-u1");
  // A contact with an empty address ends the search, whatever the member cache knows.
  EXPECT_EQ(hvPartnerAddress(chat("q"), d, &hv, cache), "");
  // No contact: the member cache.
  EXPECT_EQ(hvPartnerAddress(chat("r"), d, &hv, cache), "hv-cached-u3");
  // The group's other participant is u1, who has an address, yet a group gets none.
  EXPECT_EQ(hvPartnerAddress(chat("g"), d, &hv, cache), "");
  // A personal chat whose only named participant is the user resolves to the user's own address.
  ChatFields self;
  self.id = "self";
  self.type = ChatType::personal;
  self.participantIds = {"me", ""};
  EXPECT_EQ(hvPartnerAddress(Chat(self), d, &hv, cache), "hv-me");
  // No own address, or the token read and empty: no chat has a partner.
  AppData noOwn = d;
  // A lone space counts as no address.
  noOwn.accountHvAddress = " ";
  EXPECT_EQ(hvPartnerAddress(chat("p"), noOwn, &hv, cache), "");
  hv.isLinked = false;
  EXPECT_EQ(hvPartnerAddress(chat("p"), d, &hv, cache), "");
  // isLinked is still false, so the change from "" to "hv-u1" is due to this flag alone.
  hv.tokenWasRead = false;  // not read yet: the token does not decide
  EXPECT_EQ(hvPartnerAddress(chat("p"), d, &hv, cache), "hv-u1");
}

TEST_F(ChatSecretModeTest, KeepModeSwitchesAnotherChatOnWithoutASheet) {
  openChat("p");
  EXPECT_FALSE(on("p")) << "no chat in secret mode: nothing happens";
  closeTop();
  switchOn("r");
  // Counted with no chat open, so one more route below means the chat screen alone, without a
  // sheet over it.
  const qsizetype routes = navigator->routes().size();
  ChatDetailScreen* s = openChat("p");
  EXPECT_TRUE(on("p"));
  EXPECT_EQ(navigator->routes().size(), routes + 1);
  EXPECT_FALSE(calls.contains("pin.ensure"));
  EXPECT_TRUE(s->secretModeShown());
  closeTop();
  // Chat r was never switched off, so the condition for carrying the mode over still holds and
  // only this setting keeps p off.
  keepHvMode = false;
  launch(controller->setChatHvEncryption("p", false));
  settle();
  openChat("p");
  EXPECT_FALSE(on("p"));
}

TEST_F(ChatSecretModeTest, SwitchingOnNeedsAPinAndTheOwnersConfirmation) {
  ChatDetailScreen* s = openChat("p");
  ownerAnswer = false;
  calls.clear();
  launch(s->secretMode()._onHvLockTap(false));
  settle();
  EXPECT_TRUE(calls.contains("pin.ensure"));
  EXPECT_TRUE(calls.contains("pin.confirmOwner Secret chat mode"));
  EXPECT_FALSE(on("p"));
  pinAnswer = false;
  ownerAnswer = true;
  // Without clearing, the confirmation logged by the first tap would still be in calls and fail
  // the check that a refused PIN ends the flow before the owner is asked.
  calls.clear();
  launch(s->secretMode()._onHvLockTap(false));
  settle();
  EXPECT_FALSE(calls.contains("pin.confirmOwner Secret chat mode"));
  EXPECT_FALSE(on("p"));
  pinAnswer = true;
  launch(s->secretMode()._onHvLockTap(false));
  settle();
  EXPECT_TRUE(on("p"));
  // The lock again switches it off; so does Esc.
  launch(s->secretMode()._onHvLockTap(true));
  settle();
  EXPECT_FALSE(on("p"));
  switchOn("p");
  EXPECT_TRUE(s->_handleGlobalEsc());
  settle();
  EXPECT_FALSE(on("p"));
  // Esc was used up by leaving the mode; the screen itself stays open.
  EXPECT_TRUE(s->isVisible());
}

TEST_F(ChatSecretModeTest, LaunchFailureAndARejectedToken) {
  hv.running = false;
  ChatDetailScreen* s = openChat("p");
  calls.clear();
  launch(s->secretMode()._enableHvMode());
  settle();
  answerTop(true);  // "Launch"
  EXPECT_TRUE(calls.contains("hv.launchApp"));
  EXPECT_TRUE(calls.contains("notice Hushvane is not running. Start it and try again.")) << calls.join('\n').toStdString();
  // A failed launch ends the flow before the PIN step.
  EXPECT_FALSE(calls.contains("pin.ensure"));
  // Now the launch succeeds but the link is not confirmed, so the flow ends in the link wizard for
  // this chat and the mode stays off.
  hv.launchAnswer = true;
  hv.confirmLinkAnswer = false;
  calls.clear();
  launch(s->secretMode()._enableHvMode());
  settle();
  answerTop(true);
  EXPECT_TRUE(calls.contains("hv.wizard p")) << calls.join('\n').toStdString();
  EXPECT_FALSE(on("p"));
}

TEST_F(ChatSecretModeTest, AppsLinkedIsOfferedOnceInItsChat) {
  ChatDetailScreen* s = openChat("q");
  (void)s;
  const qsizetype routes = navigator->routes().size();
  hvTryOffer.set(QString("p"));
  settle();
  EXPECT_EQ(navigator->routes().size(), routes) << "another chat ignores it";
  EXPECT_EQ(hvTryOffer.value(), QString("p"));
  closeTop();
  openChat("p");
  EXPECT_FALSE(hvTryOffer.value().has_value());
  // The count was taken with q's screen open; p's screen takes its place, so the extra route is
  // the offer.
  EXPECT_EQ(navigator->routes().size(), routes + 1);
  answerTop(false);
  hvTryOffer.set(QString("q"));
  settle();
  EXPECT_EQ(navigator->routes().size(), routes);
}

TEST_F(ChatSecretModeTest, AnEncryptionFailureShowsWhyAndALockedCompanionShowsItsWindow) {
  ChatDetailScreen* s = openChat("p");
  switchOn("p");
  EXPECT_EQ(s->secretMode()._hvActiveEncryptAddress(), "hv-u1");
  hv.failWith = QStringLiteral("locked");
  calls.clear();
  // Starts with a value, so an empty result below proves that the coroutine ran to its end and
  // stored the failure.
  std::optional<QString> armored = QStringLiteral("unset");
  // The screen and the result pointer are parameters, not captures: parameters are copied into the
  // coroutine's frame, while the temporary closure is gone after this statement, even if the task
  // is still suspended.
  launch([](ChatDetailScreen* s, std::optional<QString>* out) -> QCoro::Task<> {
    auto encrypting = s->secretMode()._hvEncryptOutgoing("hello", "hv-u1");
    *out = co_await encrypting;
  }(s, &armored));
  settle();
  EXPECT_FALSE(armored.has_value());
  EXPECT_TRUE(calls.contains("notice Hushvane is locked — unlock it and try again.")) << calls.join('\n').toStdString();
  EXPECT_TRUE(calls.contains("hv.showWindow"));
}

TEST_F(ChatSecretModeTest, ArmouredBubblesHideOutsideSecretModeAndDecryptOnceEachInIt) {
  const QString first = "-----BEGIN SECRET MESSAGE V1-----\nAAAA";
  ChatDetailScreen* s = openChat("s");
  // Looked up afresh at each use, since a rebuild may replace the row and leave an old pointer
  // dangling.
  const auto bubbleOf = [s](const QString& id) -> const MessageBubbleRow* {
    const std::optional<QString> key = s->timeline().bubbleKeyOf(id);
    return key ? dynamic_cast<const MessageBubbleRow*>(s->viewport()->builtRow(*key).first) : nullptr;
  };
  ASSERT_TRUE(bubbleOf("m1") && bubbleOf("m2"));
  EXPECT_EQ(bubbleOf("m1")->secretLook().body, ArmoredBody::placeholder);
  EXPECT_EQ(calls.count("hv.decrypt"), 0);

  // In secret mode each bubble asks once (the fake does not know the texts yet).
  calls.clear();
  switchOn("s");
  pumpFrame();
  EXPECT_EQ(bubbleOf("m1")->secretLook().body, ArmoredBody::text);
  EXPECT_TRUE(bubbleOf("m1")->secretLook().readPill);
  EXPECT_EQ(calls.count("hv.decrypt"), 2) << calls.join('\n').toStdString();
  // A notification without an answer rebuilds nothing into a new request: the count stays at two,
  // one for each message, because the timeline remembers the ids it has asked for while their
  // bubbles stay built.
  hv.notify();
  settle();
  pumpFrame();
  EXPECT_EQ(calls.count("hv.decrypt"), 2);

  // The companion answers: the lock mark and the plaintext, no pill.
  hv.decrypted.insert(first, HvDecryptResult{"meet at six", "hv-u1", std::nullopt, std::nullopt});
  // Only m1's text has an answer, stored under the whole armoured text, so m2 keeps its pill at
  // the end.
  hv.notify();
  settle();
  pumpFrame();
  const MessageBubbleRow* decrypted = bubbleOf("m1");
  ASSERT_TRUE(decrypted);
  EXPECT_EQ(decrypted->secretLook().body, ArmoredBody::plaintext);
  EXPECT_FALSE(decrypted->secretLook().readPill);
  const std::optional<QString> key = s->timeline().bubbleKeyOf("m1");
  const TimelineRowLayout* layout = s->viewport()->builtRow(*key).second;
  ASSERT_TRUE(layout);
  EXPECT_EQ(decrypted->bodyTextBetween(0, 1000, *layout), "meet at six");
  EXPECT_TRUE(bubbleOf("m2")->secretLook().readPill);
}

TEST_F(ChatSecretModeTest, TheReadPillWakesTheCompanionAndItsFailureOpensTheHushvaneSheet) {
  switchOn("s");
  ChatDetailScreen* s = openChat("s");
  const std::optional<QString> key = s->timeline().bubbleKeyOf("m2");
  ASSERT_TRUE(key);
  const auto [row, layout] = s->viewport()->builtRow(*key);
  ASSERT_TRUE(row && layout);
  const QRectF pill = bubbleGeometry(*layout).hvPill;
  ASSERT_FALSE(pill.isEmpty());
  // Opening the chat in secret mode already asked for both messages; clearing here leaves the
  // click's request as the only one counted. The failure is set afterwards too, so that it meets
  // that request.
  calls.clear();
  hv.failNext = {QStringLiteral("denied")};
  // The pill's rectangle is relative to its row, so the row's top left corner is added to reach
  // viewport coordinates.
  QTest::mouseClick(s->viewport(), Qt::LeftButton, {}, (s->viewport()->rowRect(*key)->topLeft() + pill.center()).toPoint());
  settle();
  pumpFrame();
  EXPECT_EQ(calls.count("hv.decrypt"), 1) << calls.join('\n').toStdString();
  const AppLocalizations en = lookupAppLocalizations(AppLocale::fromName(u"en"));
  QStringList shown;
  for (auto* label : window->findChildren<kit::StyledLabel*>()) shown << label->text();
  EXPECT_TRUE(shown.contains(en.hvErrorDenied())) << shown.join('|').toStdString();
}

}  // namespace
}  // namespace app::test
