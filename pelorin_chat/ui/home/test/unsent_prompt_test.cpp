// The unsent-message prompt over the FakeClock: one run at a time, each stale
// message asked about once, a dismissal goes on to the next, retry and
// delete, no navigator within 10 s ends quietly; the sheet's texts; the sync
// report's rows, titles and bar.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/navigator.h"
#include "testing/fake_clock.h"
#include "ui/home/unsent_prompt.h"

using namespace app;
using namespace app::home;
using namespace std::chrono_literals;

namespace {

// Builds an own message in the failed state; sentAt keeps its default, since the tests here do not
// depend on it.
ChatMessage failed(const QString& id, const QString& chatId, const QString& text, std::optional<QString> meta = std::nullopt) {
  ChatMessageFields f;
  f.id = id;
  f.chatId = chatId;
  f.text = text;
  f.meta = std::move(meta);
  f.isMe = true;
  f.localSendStatus = LocalSendStatus::failed;
  return ChatMessage(f);
}

class UnsentPromptTest : public ::testing::Test {
 protected:
  // The fixture holds a QWidget, which needs a QApplication first, and this runs before the
  // fixture is constructed. argc and argv are static because QApplication keeps referring to them
  // for its whole life.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "unsent_prompt_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }

  // The fakes capture the fixture, so a prompt built from them must not outlive the test. The data
  // and waitUntilUnlocked hooks stay unset, which makes run() pass an empty AppData and skip the
  // unlock wait.
  UnsentPromptDeps deps() {
    UnsentPromptDeps d;
    d.clock = &clock;
    d.navigatorContext = [this] { return hasNavigator ? &context : nullptr; };
    d.staleFailedMessages = [this] { return stale; };
    d.ask = [this](QWidget*, ChatMessage m, AppData) { return ask(m); };
    d.retry = [this](QString chat, QString id) { events << "retry " + chat + "/" + id; };
    d.deleteLocal = [this](QString chat, QString id) { return deleteLocal(chat, id); };
    return d;
  }
  // Each question stays open 1 s of the clock, then gives the scripted answer.
  QCoro::Task<std::optional<QString>> ask(ChatMessage m) {
    events << "ask " + m->id;
    ++open;
    maxOpen = std::max(maxOpen, open);
    co_await clock.sleep(1000ms);
    --open;
    const std::optional<QString> answer = answers.value(m->id);
    co_return answer;
  }
  // The event is logged after 200 ms, so its place in the list shows whether the prompt waited for
  // the deletion before going on.
  QCoro::Task<> deleteLocal(QString chat, QString id) {
    co_await clock.sleep(200ms);
    events << "deleted " + chat + "/" + id;
    stale.removeIf([&](const ChatMessage& m) { return m->id == id; });
  }

  testing_support::FakeClock clock;
  QWidget context;
  bool hasNavigator = true;
  QList<ChatMessage> stale;
  QHash<QString, std::optional<QString>> answers;
  QStringList events;
  int open = 0;
  int maxOpen = 0;
};

}  // namespace

TEST_F(UnsentPromptTest, TwoQuickCallsAskOncePerMessageOneSheetAtATime) {
  stale = {failed("l1", "c1", "one"), failed("l2", "c1", "two"), failed("l3", "c2", "three")};
  answers = {{"l1", std::nullopt}, {"l2", QStringLiteral("retry")}, {"l3", QStringLiteral("delete")}};
  UnsentMessagePrompt prompt(deps());
  // The first call runs as far as the first question's sleep and leaves the running flag set,
  // which is what the second call meets.
  fireAndForget(prompt.maybePromptUnsentMessages(), "t");
  fireAndForget(prompt.maybePromptUnsentMessages(), "t");  // during the run: returns at once
  // Three questions of 1 s and one deletion of 200 ms take 3.2 s on the fake clock, so 10 s covers
  // the whole run.
  clock.advance(10s);
  EXPECT_FALSE(prompt.running());
  // The dismissed one stays failed (still listed) and is not asked again; the loop went on.
  EXPECT_EQ(events, (QStringList{"ask l1", "ask l2", "retry c1/l2", "ask l3", "deleted c2/l3"}));
  // Had the second call started its own loop, two questions would have been open together.
  EXPECT_EQ(maxOpen, 1);

  // A later call, with a new stale message beside the ones asked about: only the new one.
  stale.append(failed("l4", "c1", "four"));
  events.clear();
  // The list now holds l1, l2 and l4. The same prompt object remembers the first two ids, so it
  // passes over them.
  fireAndForget(prompt.maybePromptUnsentMessages(), "t");
  clock.advance(5s);
  EXPECT_EQ(events, QStringList{"ask l4"});
}

TEST_F(UnsentPromptTest, NoNavigatorWithinTenSecondsEndsQuietlyALaterCallTriesAgain) {
  stale = {failed("l1", "c1", "one")};
  hasNavigator = false;
  UnsentMessagePrompt prompt(deps());
  fireAndForget(prompt.maybePromptUnsentMessages(), "t");
  // The looks fall at 0, 100 and so on up to 9900 ms, and the last one is still followed by a 100
  // ms sleep. The run is therefore active at 9.9 s and over by 10.1 s.
  clock.advance(9900ms);
  EXPECT_TRUE(prompt.running());
  clock.advance(200ms);
  EXPECT_FALSE(prompt.running());
  EXPECT_TRUE(events.isEmpty());
  hasNavigator = true;
  // The failed wait ended before a message was picked, so l1 was not marked as asked and this call
  // can still ask about it.
  fireAndForget(prompt.maybePromptUnsentMessages(), "t");
  clock.advance(2s);
  EXPECT_EQ(events, QStringList{"ask l1"});
}

TEST_F(UnsentPromptTest, TheSheetsChatTitleAndDetailLine) {
  AppData data;
  ChatFields c;
  c.id = "c1";
  c.title = "Dana";
  data.chats = {Chat(c)};
  const QString pdf = R"({"type":"file","data":{"upload_id":0,"content_type":"application/pdf","filename":"offer-v3.pdf","local_path":"/tmp/o.pdf"}})";
  EXPECT_EQ(unsentMessageChatTitle(data, failed("l1", "c1", "x")), "Dana");
  EXPECT_EQ(unsentMessageChatTitle(data, failed("l1", "gone", "x")), "");
  EXPECT_EQ(unsentMessageDetailLine(failed("l1", "c1", "  hello \n")), "hello");
  // Text made only of spaces counts as empty after trimming, so the line falls back to the file
  // name in the metadata.
  EXPECT_EQ(unsentMessageDetailLine(failed("l1", "c1", " ", pdf)), "offer-v3.pdf");
  EXPECT_EQ(unsentMessageDetailLine(failed("l1", "c1", "")), "");
  const AppLocalizations t = lookupAppLocalizations(AppLocale::fromName(u"en"));
  EXPECT_EQ(t.unsentMessagePrompt("12:00", ""), "The message from 12:00 to \"\" was not sent");
}

TEST(SyncReport, RowsTitlesNotesAndTheBar) {
  const AppLocalizations t = lookupAppLocalizations(AppLocale::fromName(u"en"));
  // A missing status is read as a default one, which is neither running, failed nor interrupted
  // and so lands on the completed title.
  const SyncReportView none = syncReportView(t, std::nullopt);
  EXPECT_EQ(none.title, "Sync complete");
  EXPECT_EQ(none.rows.size(), 6);
  // Row 0 shows a dash because the chat total is 0. Row 3 shows a bare 0, not a phrase about
  // removals in 0 chats.
  EXPECT_EQ(none.rows.at(0).second, "—");
  EXPECT_EQ(none.rows.at(3).second, "0");
  EXPECT_FALSE(none.running);

  HistorySyncStatus running;
  running.running = true;
  SyncReportView v = syncReportView(t, running);
  EXPECT_EQ(v.title, "Syncing…");
  EXPECT_EQ(v.rows.at(0).second, "—");
  EXPECT_FALSE(v.progress);  // indeterminate while the total is 0

  running.chatsDone = 3;
  running.chatsTotal = 12;
  running.messagesChecked = 1500;
  running.messagesRemoved = 5;
  running.chatsWithRemovals = 2;
  v = syncReportView(t, running);
  EXPECT_EQ(v.rows.at(0).second, "3 of 12");
  EXPECT_EQ(v.rows.at(1).second, "1500");
  EXPECT_EQ(v.rows.at(3).second, "5 in 2 chats");
  // 3 of 12 chats gives 0.25, which also guards against integer division, where the result would
  // be 0.
  EXPECT_DOUBLE_EQ(*v.progress, 0.25);
  running.chatsWithRemovals = 1;
  EXPECT_EQ(syncReportView(t, running).rows.at(3).second, "5 in 1 chat");

  HistorySyncStatus failedRun;
  failedRun.failed = true;
  failedRun.interrupted = true;
  failedRun.error = "timeout";
  v = syncReportView(t, failedRun);
  EXPECT_EQ(v.title, "Sync failed");  // failed before interrupted
  EXPECT_EQ(v.note, "timeout");
  EXPECT_FALSE(v.running);
  // The interrupted flag was set all along; clearing failed lets it decide the title, and the
  // resume note replaces the error text.
  failedRun.failed = false;
  v = syncReportView(t, failedRun);
  EXPECT_EQ(v.title, "Sync not finished");
  EXPECT_EQ(v.note, "The rest will continue on its own.");
}

TEST_F(UnsentPromptTest, TheSheetsButtonsAnswerRetryAndDelete) {
  for (const char* button : {"UnsentRetry", "UnsentDelete"}) {
    QWidget window;
    window.resize(800, 600);
    auto* nav = new kit::Navigator(&window);
    nav->resize(window.size());
    nav->push(new kit::PageRoute([](QWidget* c) { return new QWidget(c); }));
    window.show();
    std::optional<QString> answer;
    bool done = false;
    // The lambda captures nothing and takes pointers as parameters, because parameters are copied
    // into the coroutine frame while captures would stay in the lambda object. The answer and done
    // variables must outlive the coroutine.
    auto asking = [](QWidget* at, std::optional<QString>* out, bool* finished) -> QCoro::Task<> {
      auto sheet = showUnsentMessageSheet(at, failed("l1", "c1", "hello"), AppData{});
      *out = co_await std::move(sheet);
      *finished = true;
    };
    fireAndForget(asking(nav->current()->view(), &answer, &done), "t");
    // Lets pending events run so that the sheet is built before the button is looked up by its
    // object name.
    QApplication::processEvents();
    auto* b = window.findChild<QAbstractButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(b) << button;
    EXPECT_TRUE(b->isEnabled());
    b->click();
    // Closing the sheet needs the event loop. The bound of 50 rounds makes a sheet that never
    // answers fail the test instead of hanging it.
    for (int i = 0; i < 50 && !done; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(done);
    EXPECT_EQ(answer, QString::fromLatin1(button) == "UnsentRetry" ? "retry" : "delete");
  }
}
