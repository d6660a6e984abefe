// NotificationAction and its direct path through the messenger service.
#include <gtest/gtest.h>

#include "domain/push/notification_action.h"
#include "errors/api_error.h"
#include "fake_vc_app_api.h"
#include "testing/fake_clock.h"
#include "testing/qt_test_support.h"

namespace {

using namespace app;
using testing_support::runTask;

TEST(NotificationAction, FromResponseMapAndText) {
  const QString message = R"({"type":"pel-message","chatId":"c1","messageId":"m1"})";
  EXPECT_EQ(NotificationAction::fromResponse("mark_read", message, std::nullopt),
            (NotificationAction{"mark_read", "c1", "m1", std::nullopt}));
  EXPECT_FALSE(NotificationAction::fromResponse("mark_read", R"({"type":"pel-reaction","chatId":"c1","messageId":"m1"})", {}))
      << "reaction banners yield no action";
  EXPECT_FALSE(NotificationAction::fromResponse("open", message, {}));
  EXPECT_FALSE(NotificationAction::fromResponse("reply", R"({"type":"pel-message","chatId":"c1"})", QString("x")));

  const NotificationAction reply{"reply", "c1", "m1", QString("secret words")};
  EXPECT_EQ(NotificationAction::fromMap(reply.toMap()), reply);
  EXPECT_EQ(reply.toString(), "NotificationAction(reply chatId=c1 msgId=m1 input=12 chars)");
  EXPECT_EQ((NotificationAction{"mark_read", "c", "m", {}}).toString(), "NotificationAction(mark_read chatId=c msgId=m input=null)");
  EXPECT_FALSE(NotificationAction::fromMap(QVariantMap{{"actionId", "reply"}, {"chatId", "c1"}}));
  EXPECT_FALSE(NotificationAction::fromMap(QVariant(QStringLiteral("reply"))));
}

class ScriptedApi : public vcapp::test::UnscriptedVcAppApi {
 public:
  QStringList calls;
  qint64 sendCode = 0;
  QCoro::Task<vcapp::SendChatMessageResponse> sendChatMessage(QString chatId, QString text, QString uid) override {
    calls << "send:" + chatId + ":" + text + ":" + uid;
    if (sendCode) throw BusinessApiError(int(sendCode), QStringLiteral("refused"));
    co_return vcapp::SendChatMessageResponse{};
  }
  QCoro::Task<vcapp::SetChatMessagesStateResponse> setChatMessagesState(QStringList ids, ChatMessageState state) override {
    calls << QStringLiteral("state:%1:%2").arg(ids.join(',')).arg(int(state));
    co_return vcapp::SetChatMessagesStateResponse{};
  }
};

// A coroutine is never a capturing lambda (g++ 12): the lambda calls this.
QCoro::Task<> recordFailure(QStringList* failures, QString chat, QString message) {
  *failures << chat + ":" + message;
  co_return;
}

TEST(NotificationAction, DirectPath) {
  testing_support::ensureCoreApp();
  testing_support::FakeClock clock;
  struct Case {
    const char* what;
    NotificationAction action;
    qint64 sendCode;
    bool signedIn;
    QStringList calls;
    QStringList failures;
  };
  const QString uid = QStringLiteral("local-%1-notif").arg(clock.nowMicros());
  const QString delivered = QStringLiteral("state:m1:%1").arg(int(ChatMessageState::delivered));
  const QString read = QStringLiteral("state:m1:%1").arg(int(ChatMessageState::read));
  const Case cases[] = {
      {"mark read: delivered, then read", {"mark_read", "c1", "m1", {}}, 0, true, {delivered, read}, {}},
      {"a reply is sent, then marked read", {"reply", "c1", "m1", QString(" ok ")}, 0, true, {"send:c1:ok:" + uid, delivered, read}, {}},
      {"a blank reply sends and marks nothing", {"reply", "c1", "m1", QString("   ")}, 0, true, {}, {}},
      {"a refused reply shows the failure banner and marks nothing", {"reply", "c1", "m1", QString("ok")}, 20, true,
       {"send:c1:ok:" + uid}, {"c1:m1-reply-failed"}},
      {"signed out: nothing", {"mark_read", "c1", "m1", {}}, 0, false, {}, {}},
  };
  for (const auto& c : cases) {
    ScriptedApi api;
    api.sendCode = c.sendCode;
    QStringList failures;
    NotificationActions::Deps d;
    d.api = &api;
    d.clock = &clock;
    d.signedIn = [&c] { return c.signedIn; };
    d.notifyReplyFailed = [&failures](QString chat, QString message) { return recordFailure(&failures, chat, message); };
    NotificationActions actions(d);
    runTask(actions.performNotificationActionDirect(c.action));
    EXPECT_EQ(api.calls, c.calls) << c.what;
    EXPECT_EQ(failures, c.failures) << c.what;
  }
}

}  // namespace
