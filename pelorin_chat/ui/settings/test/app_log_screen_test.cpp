// The application's log screen: the catalogue's texts and the call preset,
// the whole log sent to two chats (both files to each, in order, the first
// error named), and the share sheet getting both files as plain text.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_logger.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/motion.h"
#include "app_ui_kit/sheet_parts.h"
#include "log_test_support.h"
#include "ui/lock/test/lock_test_support.h"
#include "ui/settings/app_log_screen.h"
#include "ui/settings/settings_services.h"

namespace {

using app::test::waitFor;
using namespace app;

struct Sent {
  QStringList sends;  // chat id / file name
  QString failingChat;
};

QCoro::Task<std::optional<QString>> recordSend(std::shared_ptr<Sent> sent, QString chat, QString path) {
  sent->sends << chat + u'/' + QFileInfo(path).fileName();
  if (chat == sent->failingChat) co_return QStringLiteral("quota of ") + chat;
  co_return std::nullopt;
}

QCoro::Task<std::optional<QStringList>> pickTwo(QWidget*) { co_return QStringList{"c1", "c2"}; }

class AppLogPageTest : public test::LockScreensTest {
 protected:
  AppLogPageTest() {
    kit::Motion::setReduced(true);
    kit::setKitClock(clock.get());
    logger = log_test::makeTestLogger(*clock, dir.path(), prefs.get());
    logger->log("app", "started");
    logger->log("activation", "Settings._corruptSecret");
    logger->flushBlocking();
    settings::SettingsServices& s = settings::SettingsServices::installed();
    s.logger = logger.get();
    s.pickChats = pickTwo;
    auto record = sent;
    s.sendChatFile = [record](QString chat, QString path) { return recordSend(record, chat, path); };
    s.shareFiles = [this](QWidget*, QStringList paths, QString type) {
      shared = paths;
      sharedType = type;
    };
    navigator->push(new kit::PageRoute([this](QWidget* c) {
      page = new settings::AppLogScreen(c);
      return page;
    }));
    QApplication::processEvents();
  }
  ~AppLogPageTest() override {
    settings::SettingsServices::installed() = settings::SettingsServices{};
    kit::setKitClock(nullptr);
  }

  QTemporaryDir dir;
  std::unique_ptr<AppLogger> logger;
  std::shared_ptr<Sent> sent = std::make_shared<Sent>();
  QStringList shared;
  QString sharedType;
  settings::AppLogScreen* page = nullptr;
};

TEST_F(AppLogPageTest, CatalogueTextsKnownLabelsAndTheCallPreset) {
  const app::AppLogScreen* viewer = page->viewer();
  EXPECT_EQ(viewer->texts().title, "App log");
  EXPECT_EQ(viewer->texts().levelWarning, "Warnings");
  EXPECT_EQ(settings::knownLogLabels(),
            (QStringList{"app", "push", "webrtc", "audio-route", "signalr", "socketio", "activation", "media", "face",
                         "xiaomi"}));
  const QList<LogPickerOption> options = viewer->view().labelOptions();
  ASSERT_GE(options.size(), 3);
  EXPECT_EQ(options[0].title, "Calls only  (audio-route, push, webrtc)");
  EXPECT_EQ(options[1].title, "app  (1)");
  EXPECT_EQ(options[2].title, "activation  (1)");
}

TEST_F(AppLogPageTest, WholeLogGoesToEveryChosenChatInOrder) {
  struct Case {
    QString failingChat;
    QString toast;
  } cases[] = {{"", "Log sent"}, {"c1", "Failed to send: quota of c1"}};
  for (const Case& c : cases) {
    sent->sends.clear();
    sent->failingChat = c.failingChat;
    fireAndForget(page->viewer()->runAction(app::AppLogScreen::MenuAction::sendToChat), "test");
    ASSERT_TRUE(waitFor([&] { return toastShown(c.toast); })) << c.toast.toStdString();
    EXPECT_EQ(sent->sends, (QStringList{"c1/app_log.log", "c1/activation.log", "c2/app_log.log", "c2/activation.log"}));
    clock->advance(std::chrono::seconds(3));  // the toast goes
  }
}

TEST_F(AppLogPageTest, ShareToAppHandsOverBothFilesAsPlainText) {
  fireAndForget(page->viewer()->runAction(app::AppLogScreen::MenuAction::shareToApp), "test");
  ASSERT_TRUE(waitFor([&] { return !shared.isEmpty(); }));
  EXPECT_EQ(shared, (QStringList{dir.filePath("app_log.log"), dir.filePath("activation.log")}));
  EXPECT_EQ(sharedType, "text/plain");
}

}  // namespace
