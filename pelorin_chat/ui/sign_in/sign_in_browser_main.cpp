// data/sign_in_browser: the web sign-in's page in a process of its own, so
// that Qt WebEngine (its libraries, threads and helper processes) goes away
// with the sign-in. The application writes one start line on the standard
// input and closes it to end the page; this program answers on its standard
// output (sign_in_browser_protocol.h): the page's native window to embed, the
// callback, a close by hand, log lines. Anything else that would print on the
// standard output goes to the standard error instead.

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>
#if defined(__linux__)
#include <csignal>
#include <sys/prctl.h>
#endif

#include "ui/sign_in/sign_in_browser.h"
#include "ui/sign_in/sign_in_browser_protocol.h"

namespace {

int gReplies = -1;

void reply(const QByteArray& line) {
  for (qsizetype done = 0; done < line.size();) {
    const ssize_t n = ::write(gReplies, line.constData() + done, size_t(line.size() - done));
    if (n <= 0) return;
    done += n;
  }
}

// The start line, read a byte at a time so nothing after it is taken from the pipe.
QByteArray readStartLine() {
  QByteArray line;
  char c = 0;
  while (line.size() <= app::web_auth::kMaxBrowserLine && ::read(STDIN_FILENO, &c, 1) == 1) {
    line.append(c);
    if (c == '\n') break;
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__linux__)
  // Ends with the application, even when it is killed.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() == 1) return 1;
#endif
  gReplies = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  const std::optional<app::web_auth::BrowserStart> start = app::web_auth::parseStartLine(readStartLine());
  if (!start) {
    std::fputs("sign_in_browser: no valid start line on the standard input\n", stderr);
    return 2;
  }
  app::prepareSignInBrowser(start->callbackScheme);
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  // The application closes the input when the sign-in ends.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
    }
  });

  QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  window.setObjectName(QStringLiteral("SignInBrowserWindow"));
  auto* fill = new QVBoxLayout(&window);
  fill->setContentsMargins(0, 0, 0, 0);
  app::SignInBrowserSpec spec;
  spec.signInUrl = start->signInUrl;
  spec.callbackScheme = start->callbackScheme;
  spec.onCallback = [](QString url) { reply(app::web_auth::callbackLine(url)); };
  spec.log = [](QString line) { reply(app::web_auth::logLine(line)); };
  QWidget* browser = app::createSignInBrowser(spec, &window);
  fill->addWidget(browser);
  // Escape closes the page, as the screen's close button does.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, [] { reply(app::web_auth::closeLine()); });
  // Off the display until the application has embedded it.
  window.setGeometry(-32000, -32000, 640, 480);
  window.show();
  browser->setFocus(Qt::OtherFocusReason);
  reply(app::web_auth::windowLine(quint64(window.winId())));
  const int code = QApplication::exec();
  // The page and its profile go before the application object.
  delete browser;
  return code;
}
