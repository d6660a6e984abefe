// The embedded browser against the devserver's sign-in page: the test CA is
// trusted through an NSS database under this test's HOME (certificate errors
// are never overridden). Through the screen and its helper program: the
// page's 302 to the "pelorin" callback is caught and delivered once, and the
// helper ends when the screen goes. The browser's own rules, on the view in
// this process: a script redirect is delivered, the callback scheme's
// sub-resources and frames deliver nothing, and other custom schemes and
// other origins go nowhere (the refusal logged).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <optional>

#include "ui/sign_in/sign_in_browser.h"
#include "ui/sign_in/sign_in_browser_process.h"
#include "ui/sign_in/web_auth_screen.h"

namespace {

// The sign-in view in this process, in a window of its own, with what it delivers and logs.
struct InProcessBrowser {
  explicit InProcessBrowser(const QUrl& url) {
    app::SignInBrowserSpec spec;
    spec.signInUrl = url;
    spec.callbackScheme = QStringLiteral("pelorin");
    spec.onCallback = [this](QString text) { delivered << text; };
    spec.log = [this](QString line) { logged << line; };
    view = static_cast<QWebEngineView*>(app::createSignInBrowser(spec, nullptr));
    view->resize(480, 640);
  }
  ~InProcessBrowser() { delete view; }
  QWebEnginePage* page() const { return view->page(); }
  QWebEngineView* view = nullptr;
  QStringList delivered;
  QStringList logged;
};

// A process that is gone (or only waits to be reaped).
bool processGone(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close >= 0 && text.mid(close + 2, 1) == "Z";
}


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
    app::prepareSignInBrowser(QStringLiteral("pelorin"));
    static int argc = 1;
    static char name[] = "web_auth_devserver_test";
    static char* argv[] = {name};
    if (!qApp) new QApplication(argc, argv);
  }
  static inline QTemporaryDir* home = nullptr;

  QString base() { return QStringLiteral("https://127.0.0.1:%1").arg(devserverPort()); }
  QUrl emptyPage() { return QUrl(base() + QStringLiteral("/__nothing_here")); }
  // Shows the view; true once its page has loaded.
  static bool showLoaded(InProcessBrowser& browser) {
    browser.view->show();
    bool loaded = false;
    const QMetaObject::Connection watch = QObject::connect(browser.page(), &QWebEnginePage::loadFinished,
                                                           [&loaded](bool) { loaded = true; });
    const bool done = waitForPage([&] { return loaded; });
    QObject::disconnect(watch);
    return done;
  }
};

TEST_F(WebAuthDevserverTest, RedirectToTheCallbackIsCaughtOnceAndTheHelperEndsWithTheScreen) {
  if (devserverPort().isEmpty()) GTEST_SKIP() << "no devserver fixture";
  ASSERT_FALSE(app::SignInBrowserProcess::helperPath().isEmpty());
  // An unknown session: the page answers 302 to the error callback.
  const QUrl url(base() + QStringLiteral("/sso/signin?session=nope&app=pelorin&provider=pelorin-id"));
  QStringList delivered;
  auto* screen = new app::WebAuthScreen(url, QStringLiteral("pelorin"));
  screen->onComplete = [&delivered](QString text) { delivered << text; };
  screen->resize(480, 640);
  screen->show();
  const qint64 helper = screen->browserProcess()->processId();
  ASSERT_GT(helper, 0);
  ASSERT_TRUE(waitForPage([&] { return !delivered.isEmpty(); })) << "no callback";
  QApplication::processEvents();
  waitForPage([] { return false; }, 300);
  ASSERT_EQ(delivered.size(), 1);
  EXPECT_TRUE(delivered[0].startsWith(u"pelorin://sso?"_qs)) << delivered[0].toStdString();
  EXPECT_TRUE(delivered[0].contains(u"action=error"_qs));
  EXPECT_FALSE(processGone(helper));
  delete screen;
  EXPECT_TRUE(waitForPage([&] { return processGone(helper); }, 10000)) << "the sign-in browser outlived its screen";
}

TEST_F(WebAuthDevserverTest, ScriptRedirectOtherSchemesAndOtherOrigins) {
  if (devserverPort().isEmpty()) GTEST_SKIP() << "no devserver fixture";
  InProcessBrowser browser(emptyPage());
  QStringList& delivered = browser.delivered;
  ASSERT_TRUE(showLoaded(browser));
  QWebEnginePage* page = browser.page();
  const QUrl before = page->url();
  // Another custom scheme: neither delivered nor handed to the system.
  page->runJavaScript(QStringLiteral("location.href = 'othersso://x?token=1';"));
  waitForPage([] { return false; }, 500);
  EXPECT_TRUE(delivered.isEmpty());
  // Another origin: refused, the page stays.
  page->runJavaScript(QStringLiteral("location.href = 'https://localhost:1/elsewhere';"));
  waitForPage([] { return false; }, 500);
  EXPECT_EQ(page->url(), before);
  // Geolocation answers "denied" with code 1.
  QVariant code;
  page->runJavaScript(
      QStringLiteral("new Promise(r => navigator.geolocation.getCurrentPosition(() => r(-1), e => r(e.code)))"),
      [&code](const QVariant& v) { code = v; });
  waitForPage([&] { return code.isValid(); }, 3000);
  // A promise result is not returned by runJavaScript; read it back through a global.
  page->runJavaScript(
      QStringLiteral("navigator.geolocation.getCurrentPosition(() => { window.__geo = -1; }, e => { window.__geo = e.code; }); 0"));
  QVariant geo;
  waitForPage([&] {
    page->runJavaScript(QStringLiteral("window.__geo === undefined ? null : window.__geo"),
                                         [&geo](const QVariant& v) { geo = v; });
    return geo.isValid() && !geo.isNull();
  }, 3000);
  EXPECT_EQ(geo.toInt(), 1);
  // A script redirect to the callback is delivered with its query.
  page->runJavaScript(QStringLiteral("location.href = 'pelorin://sso?action=signin&token=ABC';"));
  ASSERT_TRUE(waitForPage([&] { return !delivered.isEmpty(); }));
  EXPECT_EQ(delivered[0], QStringLiteral("pelorin://sso?action=signin&token=ABC"));
}

TEST_F(WebAuthDevserverTest, OnlyTheMainFrameDeliversTheCallbackAndRefusalsAreLogged) {
  if (devserverPort().isEmpty()) GTEST_SKIP() << "no devserver fixture";
  QStringList delivered;
  QStringList logged;
  {
    InProcessBrowser browser(emptyPage());
    ASSERT_TRUE(showLoaded(browser));
    QWebEnginePage* page = browser.page();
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
    // A refused navigation is logged (the application redacts the line).
    page->runJavaScript(QStringLiteral("location.href = 'https://localhost:1/elsewhere?code=C1#access_token=A1';"));
    ASSERT_TRUE(waitForPage([&] { return browser.logged.join('\n').contains(u"navigation refused"_qs); }));
    // The main frame's navigation is the first and only delivery.
    page->runJavaScript(QStringLiteral("location.href = 'pelorin://sso?action=signin&token=MAIN';"));
    ASSERT_TRUE(waitForPage([&] { return !browser.delivered.isEmpty(); }));
    delivered = browser.delivered;
    logged = browser.logged;
  }
  EXPECT_EQ(delivered.join(' ').toStdString(), "pelorin://sso?action=signin&token=MAIN");
  const QString log = logged.join('\n');
  EXPECT_TRUE(log.contains(u"navigation refused: https://localhost:1/elsewhere?code=C1#access_token=A1"_qs))
      << log.toStdString();
}

}  // namespace
