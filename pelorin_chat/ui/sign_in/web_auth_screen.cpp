#include "ui/sign_in/web_auth_screen.h"

#include <QDebug>
#include <QVBoxLayout>

#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "ui/shell/texts.h"
#include "ui/sign_in/sign_in_browser.h"
#include "ui/sign_in/sign_in_redaction.h"

namespace app {



void prepareEmbeddedBrowser() { prepareSignInBrowser(); }

WebAuthScreen::WebAuthScreen(QUrl signInUrl, QString callbackScheme, QWidget* parent)
    : QWidget(parent), _signInUrl(std::move(signInUrl)), _scheme(std::move(callbackScheme)) {
  setObjectName(QStringLiteral("WebAuthScreen"));
  auto* close = new kit::CompactIconButton(kit::Icon::close);
  close->setObjectName(QStringLiteral("WebAuthClose"));
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (auto* nav = kit::Navigator::maybeOf(this); nav && nav->canPop()) nav->maybePop();
  });
  auto* bar = new kit::CompactAppBar(textsFor(this).login(), close);

  SignInBrowserSpec spec;
  spec.signInUrl = _signInUrl;
  spec.callbackScheme = _scheme;
  QPointer<WebAuthScreen> self(this);
  spec.onCallback = [self](QString url) {
    if (self) self->complete(url);
  };
  spec.log = [](QString line) { qInfo().noquote() << redactSignInSecrets(line); };
  _browser = createSignInBrowser(spec, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar);
  if (_browser) column->addWidget(_browser, 1);
  else column->addStretch(1);
}

WebAuthScreen::~WebAuthScreen() = default;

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
