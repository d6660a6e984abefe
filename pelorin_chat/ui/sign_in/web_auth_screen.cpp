#include "ui/sign_in/web_auth_screen.h"

#include <QDebug>
#include <QKeyEvent>
#include <QShortcut>
#include <QVBoxLayout>
#include <memory>

#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/sign_in/sign_in_browser_process.h"
#include "ui/sign_in/sign_in_redaction.h"

namespace app {

namespace {

// The window that holds the embedded page (the helper's window in a
// container), kept over the screen's page area, so the main window gets no
// native child of another process. Escape there closes the page, as the close
// button does (in the page itself the helper reports it); other keys that
// reach this window go on to the screen, as they would from a child.
class BrowserWindow : public QWidget {
 public:
  BrowserWindow(QWidget* screen, const std::function<void()>& close)
      : QWidget(screen, Qt::Tool | Qt::FramelessWindowHint), _screen(screen) {
    setObjectName(QStringLiteral("WebAuthBrowserWindow"));
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, close);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override { passOn(event); }
  void keyReleaseEvent(QKeyEvent* event) override { passOn(event); }

 private:
  void passOn(QKeyEvent* event) {
    std::unique_ptr<QKeyEvent> copy(event->clone());
    copy->ignore();
    QCoreApplication::sendEvent(_screen, copy.get());
    event->setAccepted(copy->isAccepted());
  }
  QWidget* _screen;
};

}  // namespace

WebAuthScreen::WebAuthScreen(QUrl signInUrl, QString callbackScheme, QWidget* parent)
    : QWidget(parent), _signInUrl(std::move(signInUrl)), _scheme(std::move(callbackScheme)) {
  setObjectName(QStringLiteral("WebAuthScreen"));
  auto* close = new kit::CompactIconButton(kit::Icon::close);
  close->setObjectName(QStringLiteral("WebAuthClose"));
  const auto closeByHand = [this] {
    if (auto* nav = kit::Navigator::maybeOf(this); nav && nav->canPop()) nav->maybePop();
  };
  connect(close, &QAbstractButton::clicked, this, closeByHand);
  auto* bar = new kit::CompactAppBar(textsFor(this).login(), close);

  _browserWindow = new BrowserWindow(this, closeByHand);
  _browserWindow->setWindowTitle(textsFor(this).login());
  // The page runs in a helper program, its window embedded here (see the header).
  _process = new SignInBrowserProcess(_signInUrl, _scheme, this);
  connect(_process, &SignInBrowserProcess::windowReady, this, &WebAuthScreen::embed);
  connect(_process, &SignInBrowserProcess::callback, this, &WebAuthScreen::complete);
  connect(_process, &SignInBrowserProcess::closeRequested, this, closeByHand);

  // The page area: the browser's window is kept over it.
  _pageArea = new QWidget;
  _pageArea->setObjectName(QStringLiteral("WebAuthPageArea"));
  _pageArea->installEventFilter(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar);
  column->addWidget(_pageArea, 1);
}

WebAuthScreen::~WebAuthScreen() {
  hideBrowserWindow();
  // The helper's window goes back to the display's root, unmapped, before
  // the container's window is destroyed (which would take it along); the
  // helper then ends with its page.
  if (_foreign) {
    _foreign->hide();
    _foreign->setParent(nullptr);
  }
  delete _browser;
  delete _process;
}

void WebAuthScreen::embed(quintptr window) {
  if (_browser) return;
  _foreign = QWindow::fromWinId(WId(window));
  if (!_foreign) {
    qWarning() << "[WebAuth] the sign-in page's window cannot be embedded on this platform";
    return;
  }
  _browser = QWidget::createWindowContainer(_foreign, _browserWindow);
  _browser->setObjectName(QStringLiteral("SignInBrowser"));
  _browserWindow->layout()->addWidget(_browser);
  if (isVisible()) showBrowserWindow();
}

void WebAuthScreen::showEvent(QShowEvent*) { showBrowserWindow(); }

void WebAuthScreen::showBrowserWindow() {
  if (!_browser || _browserWindow->isVisible()) return;
  // The page area moves on the display when any widget it sits in moves.
  for (QWidget* w = this; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (!_watched.contains(w)) {
      _watched.append(w);
      w->installEventFilter(this);
    }
  }
  placeBrowserWindow();
  // The page takes the keyboard from an active main window, as a browser
  // inside it would; an inactive one stays as it is.
  const bool takeKeyboard = isActiveWindow();
  _browserWindow->show();
  _browser->setFocus(Qt::OtherFocusReason);
  if (takeKeyboard) _browserWindow->activateWindow();
}

void WebAuthScreen::hideEvent(QHideEvent*) { hideBrowserWindow(); }

void WebAuthScreen::hideBrowserWindow() {
  if (!_browserWindow || !_browserWindow->isVisible()) return;
  _browserWindow->hide();
}

void WebAuthScreen::placeBrowserWindow() {
  if (!_browserWindow) return;
  _browserWindow->setGeometry(QRect(_pageArea->mapToGlobal(QPoint(0, 0)), _pageArea->size()));
}

bool WebAuthScreen::eventFilter(QObject* watched, QEvent* event) {
  const bool moved = event->type() == QEvent::Move || event->type() == QEvent::Resize;
  if (moved && (watched == _pageArea || _watched.contains(watched))) placeBrowserWindow();
  return QWidget::eventFilter(watched, event);
}

void WebAuthScreen::complete(const QString& url) {
  if (_completed) return;
  _completed = true;
  qInfo().noquote() << "[WebAuth] callback:" << redactSignInSecrets(url);
  if (onComplete) onComplete(url);
  if (auto* nav = kit::Navigator::maybeOf(this)) {
    if (kit::Route* route = kit::Route::of(this); route && route->isActive()) nav->removeRoute(route, url);
  }
}

QCoro::Task<std::optional<QString>> showWebAuthScreen(QWidget* context, QUrl signInUrl, QString callbackScheme,
                                                      std::function<void()> onCallback) {
  auto* navigator = kit::Navigator::maybeOf(context);
  if (!navigator) co_return std::nullopt;
  auto* route = new kit::PageRoute([signInUrl, callbackScheme, onCallback](QWidget* c) {
    auto* screen = new WebAuthScreen(signInUrl, callbackScheme, c);
    if (onCallback) screen->onComplete = [onCallback](const QString&) { onCallback(); };
    return screen;
  });
  route->name = QStringLiteral("WebAuthScreen");
  navigator->push(route);
  auto result = kit::awaitRouteAs<QString>(route);
  std::optional<QString> text = co_await std::move(result);
  co_return text;
}

}  // namespace app
