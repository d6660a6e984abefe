// The embedded browser against the devserver's sign-in page: the test CA is
// trusted through an NSS database under this test's HOME (certificate errors
// are never overridden), the page's 302 to the "pelorin" callback is caught
// and delivered once, a script redirect likewise, the callback scheme's
// sub-resources and frames deliver nothing, and other custom schemes and
// other origins go nowhere (the refusal logged without query values); the
// browser has a window of its own over the screen's page area, so the
// screen's window keeps drawing without OpenGL.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

#include "ui/sign_in/sign_in_browser.h"
#include "ui/sign_in/web_auth_screen.h"

namespace {

// The browser the module made is a QWebEngineView.
QWebEngineView* webView(const app::WebAuthScreen& screen) { return static_cast<QWebEngineView*>(screen.browser()); }


QString devserverPort() {
  QFile file(qEnvironmentVariable("PELORIN_DEVSERVER_PORT_FILE"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).trimmed();
}

bool waitForPage(const std::function<bool()>& done, int ms = 20000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class WebAuthDevserverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The browser reads its trusted authorities from $HOME/.pki/nssdb.
    home = new QTemporaryDir;
    const QString db = home->path() + QStringLiteral("/.pki/nssdb");
    QDir().mkpath(db);
    qputenv("HOME", home->path().toUtf8());
    QProcess::execute(QStringLiteral("certutil"), {"-N", "-d", "sql:" + db, "--empty-password"});
    QProcess::execute(QStringLiteral("certutil"), {"-A", "-d", "sql:" + db, "-n", "pelorin-test-ca", "-t", "C,,",
                                                   "-i", qEnvironmentVariable("PELORIN_CA_FILE")});
    ASSERT_TRUE(app::prepareSignInBrowser());
    static int argc = 1;
    static char name[] = "web_auth_devserver_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  static inline QTemporaryDir* home = nullptr;

  QString base() { return QStringLiteral("https://127.0.0.1:%1").arg(devserverPort()); }
  QUrl emptyPage() { return QUrl(base() + QStringLiteral("/__nothing_here")); }
  // Shows the screen with its deliveries gathered; true once its page has loaded.
  static bool showLoaded(app::WebAuthScreen& screen, QStringList& delivered) {
    screen.onComplete = [&delivered](QString text) { delivered << text; };
    screen.show();
    bool loaded = false;
    const QMetaObject::Connection watch = QObject::connect(webView(screen)->page(), &QWebEnginePage::loadFinished,
                                                           [&loaded](bool) { loaded = true; });
    const bool done = waitForPage([&] { return loaded; });
    QObject::disconnect(watch);
    return done;
  }
};

TEST_F(WebAuthDevserverTest, RedirectToTheCallbackIsCaughtOnce) {
  if (devserverPort().isEmpty()) GTEST_SKIP() << "no devserver fixture";
  // An unknown session: the page answers 302 to the error callback.
  const QUrl url(base() + QStringLiteral("/sso/signin?session=nope&app=pelorin&provider=pelorin-id"));
  QStringList delivered;
  app::WebAuthScreen screen(url, QStringLiteral("pelorin"));
  screen.onComplete = [&delivered](QString text) { delivered << text; };
  screen.resize(480, 640);
  screen.show();
  ASSERT_TRUE(waitForPage([&] { return !delivered.isEmpty(); })) << "no callback";
  QApplication::processEvents();
  waitForPage([] { return false; }, 300);
  ASSERT_EQ(delivered.size(), 1);
  EXPECT_TRUE(delivered[0].startsWith(u"pelorin://sso?"_qs)) << delivered[0].toStdString();
  EXPECT_TRUE(delivered[0].contains(u"action=error"_qs));
}

TEST_F(WebAuthDevserverTest, ScriptRedirectOtherSchemesAndOtherOrigins) {
  if (devserverPort().isEmpty()) GTEST_SKIP() << "no devserver fixture";
  QStringList delivered;
  app::WebAuthScreen screen(emptyPage(), QStringLiteral("pelorin"));
  ASSERT_TRUE(showLoaded(screen, delivered));
  const QUrl before = webView(screen)->page()->url();
  // Another custom scheme: neither delivered nor handed to the system.
  webView(screen)->page()->runJavaScript(QStringLiteral("location.href = 'othersso://x?token=1';"));
  waitForPage([] { return false; }, 500);
  EXPECT_TRUE(delivered.isEmpty());
  // Another origin: refused, the page stays.
  webView(screen)->page()->runJavaScript(QStringLiteral("location.href = 'https://localhost:1/elsewhere';"));
  waitForPage([] { return false; }, 500);
  EXPECT_EQ(webView(screen)->page()->url(), before);
  // Geolocation answers "denied" with code 1.
  QVariant code;
  webView(screen)->page()->runJavaScript(
      QStringLiteral("new Promise(r => navigator.geolocation.getCurrentPosition(() => r(-1), e => r(e.code)))"),
      [&code](const QVariant& v) { code = v; });
  waitForPage([&] { return code.isValid(); }, 3000);
  // A promise result is not returned by runJavaScript; read it back through a global.
  webView(screen)->page()->runJavaScript(
      QStringLiteral("navigator.geolocation.getCurrentPosition(() => { window.__geo = -1; }, e => { window.__geo = e.code; }); 0"));
  QVariant geo;
  waitForPage([&] {
    webView(screen)->page()->runJavaScript(QStringLiteral("window.__geo === undefined ? null : window.__geo"),
                                         [&geo](const QVariant& v) { geo = v; });
    return geo.isValid() && !geo.isNull();
  }, 3000);
  EXPECT_EQ(geo.toInt(), 1);
  // A script redirect to the callback is delivered with its query.
  webView(screen)->page()->runJavaScript(QStringLiteral("location.href = 'pelorin://sso?action=signin&token=ABC';"));
  ASSERT_TRUE(waitForPage([&] { return !delivered.isEmpty(); }));
  EXPECT_EQ(delivered[0], QStringLiteral("pelorin://sso?action=signin&token=ABC"));
}

// The screen's log lines, gathered while a test runs.
QStringList gLogged;
void gatherLog(QtMsgType, const QMessageLogContext&, const QString& text) { gLogged << text; }

TEST_F(WebAuthDevserverTest, OnlyTheMainFrameDeliversTheCallbackAndRefusalsAreLoggedRedacted) {
  if (devserverPort().isEmpty()) GTEST_SKIP() << "no devserver fixture";
  gLogged.clear();
  struct LogGathered {
    QtMessageHandler previous = qInstallMessageHandler(gatherLog);
    ~LogGathered() { qInstallMessageHandler(previous); }
  };
  auto gathering = std::make_optional<LogGathered>();
  QStringList delivered;
  {
    app::WebAuthScreen screen(emptyPage(), QStringLiteral("pelorin"));
    ASSERT_TRUE(showLoaded(screen, delivered));
    QWebEnginePage* page = webView(screen)->page();
    // A frame, an image and a script of the callback scheme: the frame's
    // navigation is refused (no event of its own), the image and the script
    // fail; none delivers anything.
    page->runJavaScript(QStringLiteral(R"(
      window.__settled = [];
      const settle = (e) => { window.__settled.push(e.target.tagName + ':' + e.type); };
      const frame = document.createElement('iframe');
      frame.src = 'pelorin://sso?action=signin&token=FRAME';
      document.body.append(frame);
      const img = document.createElement('img');
      img.onerror = settle; img.onload = settle; img.src = 'pelorin://sso?action=signin&token=IMG';
      const script = document.createElement('script');
      script.onerror = settle; script.onload = settle; script.src = 'pelorin://sso?action=signin&token=SCRIPT';
      document.body.append(img, script);
      0)"));
    QVariant settled;
    ASSERT_TRUE(waitForPage([&] {
      page->runJavaScript(QStringLiteral("window.__settled"), [&settled](const QVariant& v) { settled = v; });
      return settled.toStringList().size() == 2;
    })) << settled.toStringList().join(' ').toStdString();
    // A refused navigation is logged without its query and fragment values.
    page->runJavaScript(QStringLiteral("location.href = 'https://localhost:1/elsewhere?code=C1#access_token=A1';"));
    ASSERT_TRUE(waitForPage([] { return gLogged.join('\n').contains(u"navigation refused"_qs); }));
    // The main frame's navigation is the first and only delivery.
    page->runJavaScript(QStringLiteral("location.href = 'pelorin://sso?action=signin&token=MAIN';"));
    ASSERT_TRUE(waitForPage([&] { return !delivered.isEmpty(); }));
  }
  gathering.reset();
  EXPECT_EQ(delivered.join(' ').toStdString(), "pelorin://sso?action=signin&token=MAIN");
  const QString log = gLogged.join('\n');
  EXPECT_TRUE(log.contains(u"navigation refused: https://localhost:1/elsewhere?code=[redacted]#access_token=[redacted]"_qs))
      << log.toStdString();
  EXPECT_FALSE(log.contains(u"C1"_qs) || log.contains(u"A1"_qs) || log.contains(u"MAIN"_qs)) << log.toStdString();
}

TEST_F(WebAuthDevserverTest, TheBrowserHasAWindowOfItsOwnOverThePageArea) {
  if (devserverPort().isEmpty()) GTEST_SKIP() << "no devserver fixture";
  QWidget main;
  auto* screen = new app::WebAuthScreen(QUrl(base() + QStringLiteral("/__nothing_here")), QStringLiteral("pelorin"));
  (new QVBoxLayout(&main))->addWidget(screen);
  main.resize(480, 640);
  main.show();
  QWidget* own = screen->browserWindow();
  ASSERT_TRUE(own && screen->browser());
  ASSERT_TRUE(waitForPage([&] { return own->isVisible() && own->windowHandle() && own->windowHandle()->isExposed(); }));
  EXPECT_EQ(screen->browser()->window(), own);
  EXPECT_NE(own, screen->window());
  // Below the app bar, as wide as the screen, down to its bottom edge (the
  // offscreen platform shifts a window by its simulated frame, 2 px at most).
  const QRect screenOnDisplay(screen->mapToGlobal(QPoint(0, 0)), screen->size());
  EXPECT_EQ(own->width(), screen->width());
  EXPECT_GT(own->geometry().top(), screenOnDisplay.top() + 2);
  EXPECT_LE(std::abs(own->geometry().left() - screenOnDisplay.left()), 2);
  EXPECT_LE(std::abs(own->geometry().bottom() - screenOnDisplay.bottom()), 2);
  // The main window was not switched over to OpenGL for the browser.
  EXPECT_EQ(main.windowHandle()->surfaceType(), QSurface::RasterSurface);
  main.resize(600, 700);
  waitForPage([] { return false; }, 200);
  EXPECT_EQ(own->width(), screen->width());
  screen->hide();
  EXPECT_FALSE(own->isVisible());
}

}  // namespace
