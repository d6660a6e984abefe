// The update sheets with a fake installer on the fake clock: the offer's
// results, the install stages, the close question in each stage, the install
// failures and the progress line.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/update_sheet.h"
#include "kit_test_support.h"

using namespace kit;
using namespace kit_test;
using namespace std::chrono_literals;

namespace {

// The fake counts each call before its first wait, so a test can check the counters right after a
// click. Its results come only when the fake clock is advanced: a download takes 1000 ms, an
// install 100 ms. A new object is needed for a fresh run, because the counters and the cancelled
// flag are never reset.
struct FakeInstaller : UpdateInstaller {
  enum class Install { exits, declined, fails };
  std::optional<double> fraction;
  qint64 received = 0;
  std::optional<qint64> total;
  bool downloadSucceeds = true;
  Install installResult = Install::exits;
  int downloads = 0, cancels = 0, installs = 0;
  bool cancelled = false;

  std::optional<double> progress() const override { return fraction; }
  qint64 receivedBytes() const override { return received; }
  std::optional<qint64> totalBytes() const override { return total; }
  QCoro::Task<bool> download() override {
    ++downloads;
    auto wait = kitClock().sleep(1000ms);
    co_await wait;
    // The flag is read after the wait, so a cancel at any moment before the 1000 ms are over makes
    // the result false, even with downloadSucceeds set.
    co_return downloadSucceeds && !cancelled;
  }
  // Cancelling only sets the flag. The running wait goes on, and the download coroutine still ends
  // at its full time.
  void cancel() override {
    ++cancels;
    cancelled = true;
  }
  QCoro::Task<> installAndExit() override {
    ++installs;
    auto wait = kitClock().sleep(100ms);
    co_await wait;
    // Both failures are thrown after the wait, so they reach the awaiting sheet through the task
    // and not through the click that started the install. Install::exits simply returns.
    if (installResult == Install::declined) throw UpdateElevationDeclined();
    if (installResult == Install::fails) throw std::runtime_error("access denied");
  }
  void report(qint64 bytes, std::optional<qint64> of) {
    received = bytes;
    total = of;
    // A total that is missing or 0 gives no fraction, which also avoids dividing by zero; 512 KB
    // of 2048 KB gives 0.25. All three fields are set before the signal, so a directly connected
    // slot reads matching values.
    fraction = of && *of > 0 ? std::optional<double>(double(bytes) / double(*of)) : std::nullopt;
    emit progressChanged();
  }
};

UpdateInstallTexts installTexts() {
  return {"New version available", "Version 2.4.0", "Downloading the update…", "Preparing download…",
          "The update is downloaded and verified.", "The download failed.", "Cancel", "Close and install",
          "Open download page",
          {"Close this window? The update download will be cancelled.", "Close without installing the update?", "Close",
           "Stay"}};
}

// Whole kilobytes by integer division, so 2 * 1024 * 1024 becomes "2048 KB" and a remainder is
// dropped.
QString bytes(qint64 n) { return QStringLiteral("%1 KB").arg(n / 1024); }

// Finds by object name and ignores visibility; null when the route, its view or the button is
// missing.
QAbstractButton* buttonNamed(Route* r, const char* name) {
  return r && r->view() ? r->view()->findChild<QAbstractButton*>(name) : nullptr;
}
// Matches the exact text and skips hidden buttons, so a button that is built but not shown does
// not count.
QAbstractButton* buttonWithText(Route* r, const QString& text) {
  if (!r || !r->view()) return nullptr;
  for (auto* b : r->view()->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}
// Only a visible StyledLabel with exactly this text counts; text in another kind of widget is not
// found.
bool shows(Route* r, const QString& text) {
  if (!r || !r->view()) return false;
  for (auto* l : r->view()->findChildren<StyledLabel*>())
    if (l->text() == text && l->isVisible()) return true;
  return false;
}

class UpdateSheets : public ::testing::Test {
 protected:
  KitEnvironment env;
  TestWindow win{QSize(420, 700)};  // narrow: a bottom sheet with its drag lock
  // Shared with the sheet by open(). A test that wants other behaviour changes or replaces it
  // before calling open().
  std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
  int siteOpens = 0;
  std::shared_ptr<Outcome<bool>> sheet;
  Route* route = nullptr;

  // A static coroutine that takes the fixture as a parameter: the pointer is kept in the
  // coroutine's own frame, so the task does not depend on the lambda in open(), which may be gone
  // while the wait runs.
  static QCoro::Task<> openingSite(UpdateSheets* self) {
    ++self->siteOpens;
    auto wait = kitClock().sleep(50ms);
    co_await wait;
  }
  // Gives the sheet's valueless task a result, so that it can be watched through the same
  // Outcome<bool> as the offer. The value is true whenever the sheet ends without an exception.
  static QCoro::Task<bool> asBool(QCoro::Task<> t) {
    co_await std::move(t);
    co_return true;
  }
  void open() {
    auto openSite = [this](QWidget*) -> QCoro::Task<> { return openingSite(this); };
    sheet = watch(asBool(showAppUpdateInstallSheet(win.home, installer, openSite, installTexts(), bytes)));
    QApplication::processEvents();
    // Taken once the sheet is the navigator's current route; the tests later compare top() with it
    // to tell whether a question is open.
    route = win.nav->current();
  }
  // The topmost route, also one inside the sheet's card.
  Route* top() {
    Route* r = win.nav->current();
    // Goes down from the window's route into the sheet host of each view for as long as that host
    // has sheets open. With the close question open inside the card this ends at the question,
    // otherwise at the sheet's own route.
    while (r && r->view()) {
      auto* host = r->view()->findChild<CenteredSheetHost*>();
      if (!host || !host->hasSheets()) break;
      r = host->nestedNavigator()->current();
    }
    return r;
  }
  SheetDragLock* lock() { return SheetDragLockScope::maybeOf(route->view()->findChild<QWidget*>("updateInstallSheet")); }
  void settle() { QApplication::processEvents(); }
  void back() {
    win.nav->maybePop();
    settle();
  }
  // The assertions leave only this helper, not the calling test, which goes on after a failure
  // here.
  void answer(const char* label) {
    Route* question = top();
    ASSERT_NE(question, route);
    ASSERT_NE(buttonWithText(question, label), nullptr);
    buttonWithText(question, label)->click();
    settle();
  }
};

}  // namespace

// Both ways out complete the task; only the value tells the accept button (true) from the title
// bar's close button (false).
TEST_F(UpdateSheets, OfferReturnsTrueOnlyForItsButton) {
  const UpdateOfferTexts texts{"New version available", "Version 2.4.0", QString("Released on 3 May"), "What's new", "Update"};
  auto pressed = watch(showAppUpdateOfferSheet(win.home, {"Faster start", "Fixed sending"}, texts));
  settle();
  Route* offer = win.nav->current();
  EXPECT_TRUE(shows(offer, "Released on 3 May"));
  EXPECT_TRUE(shows(offer, "What's new"));
  buttonNamed(offer, "updateAccept")->click();
  settle();
  ASSERT_TRUE(pressed->done);
  EXPECT_EQ(pressed->value, true);

  auto closed = watch(showAppUpdateOfferSheet(win.home, {"Faster start"}, texts));
  settle();
  win.nav->current()->view()->findChild<SheetTitleBar*>()->closeButton()->click();
  settle();
  ASSERT_TRUE(closed->done);
  EXPECT_EQ(closed->value, false);
}

TEST_F(UpdateSheets, CancelDuringTheDownloadClosesWithoutAQuestionAndCancels) {
  open();
  EXPECT_EQ(installer->downloads, 1);
  ASSERT_NE(lock(), nullptr);
  EXPECT_FALSE(lock()->isFree());
  buttonNamed(route, "updateCancel")->click();
  settle();
  EXPECT_TRUE(sheet->done);
  EXPECT_EQ(win.nav->routes().size(), 1);
  EXPECT_EQ(installer->cancels, 1);
  // The wait outlives the closed sheet, so the coroutine resumes here with a false result and must
  // not cause a second cancel.
  env.clock.advance(1000ms);  // the cancelled download ends: nothing to update
  EXPECT_EQ(installer->cancels, 1);
}

TEST_F(UpdateSheets, ClosingWhileDownloadingOrReadyAsksFirst) {
  open();
  QAbstractButton* close = route->view()->findChild<SheetTitleBar*>()->closeButton();
  close->click();
  settle();
  Route* question = top();
  ASSERT_NE(question, route);
  EXPECT_TRUE(shows(question, "Close this window? The update download will be cancelled."));
  close->click();  // a second request while the question is open: ignored
  settle();
  EXPECT_EQ(top(), question);
  answer("Stay");
  EXPECT_EQ(top(), route);
  EXPECT_EQ(installer->cancels, 0);

  // The clock stood still while the question was open, so the full 1000 ms are still needed to end
  // the download.
  env.clock.advance(1000ms);  // downloaded and verified
  settle();
  EXPECT_TRUE(shows(route, "The update is downloaded and verified."));
  EXPECT_FALSE(lock()->isFree());
  back();
  EXPECT_TRUE(shows(top(), "Close without installing the update?"));
  answer("Close");
  EXPECT_TRUE(sheet->done);
  EXPECT_EQ(win.nav->routes().size(), 1);
  EXPECT_EQ(installer->cancels, 0);  // nothing was running any more
}

TEST_F(UpdateSheets, ConfirmedCloseByTheBarrierOrEscapeCancelsTheDownload) {
  for (bool barrier : {true, false}) {
    SCOPED_TRACE(barrier ? "barrier" : "escape");
    // A new installer for each round, so that the count of one cancel below belongs to this round
    // alone.
    installer = std::make_shared<FakeInstaller>();
    open();
    if (barrier) {
      // A point near the top left corner, outside the sheet at the bottom of the narrow window.
      click(route->view(), QPoint(5, 5));
    } else {
      QTest::keyClick(route->view(), Qt::Key_Escape);
      settle();
    }
    ASSERT_NE(top(), route);
    answer("Close");
    EXPECT_TRUE(sheet->done);
    EXPECT_EQ(installer->cancels, 1);
    // Ends this round's download wait before the next round opens another sheet.
    env.clock.advance(1000ms);
  }
}

TEST_F(UpdateSheets, AFailedDownloadOffersTheSiteAndClosesFreely) {
  installer->downloadSucceeds = false;
  open();
  env.clock.advance(1000ms);
  settle();
  EXPECT_TRUE(shows(route, "The download failed."));
  EXPECT_TRUE(lock()->isFree());
  buttonNamed(route, "updateOpenSite")->click();
  settle();
  EXPECT_EQ(siteOpens, 1);
  EXPECT_FALSE(sheet->done);  // the sheet waits for the page to open
  env.clock.advance(50ms);
  settle();
  EXPECT_TRUE(sheet->done);

  installer = std::make_shared<FakeInstaller>();
  installer->downloadSucceeds = false;
  open();
  env.clock.advance(1000ms);
  back();  // no question after a failure
  EXPECT_TRUE(sheet->done);
  EXPECT_EQ(win.nav->routes().size(), 1);
}

namespace {
// A Qt message handler is a plain function without captures, so the lines it collects need static
// storage.
QStringList& debugLines() {
  static QStringList lines;
  return lines;
}
void keepDebug(QtMsgType, const QMessageLogContext&, const QString& m) { debugLines() << m; }
}  // namespace

// A declined elevation leaves the sheet ready, locked and asking before it closes; another launch
// error moves it to the failed stage, which closes without a question.
TEST_F(UpdateSheets, InstallRunsOnceAndItsFailuresKeepOrFailTheStage) {
  struct Case {
    FakeInstaller::Install result;
    bool staysReady;
    const char* debug;
  };
  const Case cases[] = {{FakeInstaller::Install::declined, true, "[UpdateInstallSheet] elevation declined"},
                        {FakeInstaller::Install::fails, false, "[UpdateInstallSheet] launch failed: access denied"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    installer = std::make_shared<FakeInstaller>();
    installer->installResult = c.result;
    open();
    env.clock.advance(1000ms);
    settle();
    QAbstractButton* install = buttonNamed(route, "updateInstall");
    ASSERT_NE(install, nullptr);
    install->click();
    install->click();  // while the installer starts: nothing
    EXPECT_EQ(installer->installs, 1);
    debugLines().clear();
    // The failure is logged when the clock passes the installer's 100 ms, so the handler is in
    // place just for that step. It is put back before the checks, so their output is not
    // collected.
    QtMessageHandler before = qInstallMessageHandler(keepDebug);
    env.clock.advance(100ms);
    settle();
    qInstallMessageHandler(before);
    EXPECT_TRUE(debugLines().contains(c.debug)) << debugLines().join('\n').toStdString();
    EXPECT_EQ(shows(route, "The update is downloaded and verified."), c.staysReady);
    EXPECT_EQ(shows(route, "The download failed."), !c.staysReady);
    EXPECT_EQ(lock()->isFree(), !c.staysReady);
    if (c.staysReady) {
      buttonNamed(route, "updateInstall")->click();  // the user may try again
      EXPECT_EQ(installer->installs, 2);
      // The second attempt is declined too, so the sheet is ready again and closing it still asks.
      env.clock.advance(100ms);
      settle();
    }
    back();
    if (c.staysReady) answer("Close");
    EXPECT_TRUE(sheet->done);
  }

  // The installer starts and the application is asked to end: the sheet
  // closes by itself, without the close question, so that what awaits it
  // finishes before the event loop stops.
  installer = std::make_shared<FakeInstaller>();
  open();
  env.clock.advance(1000ms);
  settle();
  buttonNamed(route, "updateInstall")->click();
  env.clock.advance(100ms);
  settle();
  EXPECT_TRUE(sheet->done);
  EXPECT_NE(win.nav->current(), route);
  EXPECT_EQ(installer->cancels, 0);
}

TEST_F(UpdateSheets, ProgressLineAndBar) {
  struct Case {
    qint64 received;
    std::optional<qint64> total;
    QString line;
  };
  const Case cases[] = {
      {512 * 1024, 2 * 1024 * 1024, "512 KB / 2048 KB  \u00B7  25%"},
      {1024 * 1024, 3 * 1024 * 1024, "1024 KB / 3072 KB  \u00B7  33%"},
      {200 * 1024, std::nullopt, "200 KB"},
      {0, 2 * 1024 * 1024, "Preparing download…  \u00B7  2048 KB"},
      {0, 0, "Preparing download…"},
      {0, std::nullopt, "Preparing download…"},
  };
  // Covers the line's forms without a sheet: 1024 of 3072 KB is 33.3 percent and shows as 33%; a
  // total of 0 counts as unknown; a known total with nothing received follows the preparing text.
  for (const Case& c : cases) EXPECT_EQ(updateProgressLine(c.received, c.total, "Preparing download…", bytes), c.line);

  open();
  auto* line = route->view()->findChild<StyledLabel*>("updateProgressLine");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "Preparing download…");
  installer->report(512 * 1024, 2 * 1024 * 1024);
  // Read without processing events, so the label has to change within the progress signal itself.
  EXPECT_EQ(line->text(), "512 KB / 2048 KB  \u00B7  25%");
  installer->report(100 * 1024, std::nullopt);
  EXPECT_EQ(line->text(), "100 KB");
  buttonNamed(route, "updateCancel")->click();
  // Lets the cancelled download's wait run out before the fixture goes away.
  env.clock.advance(1000ms);
}
