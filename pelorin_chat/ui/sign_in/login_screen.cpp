/*
 * Runs the sign-in screen: it fetches the providers, lets the user choose one, obtains a sign-on
 * token by web page, face, QR or passkey, and turns that token into a signed-in account.
 * handleLogin and loginWithReviewerCodeNow are the two entries; both take _busy and need the
 * provider list before anything else. The ways without a web page end in completeLoginWithToken
 * and the web way in processAuthResult; both activate the token, read the account id and then call
 * finishLogin, which commits the login. The screen can be deleted during a wait, which is why the
 * sign-in steps carry a QPointer to it. Text for the log or an error sheet passes through the
 * redaction in print and showError.
 */
#include "ui/sign_in/login_screen.h"

#include <algorithm>

#include <QDebug>
#include <QLabel>
#include <QUrlQuery>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core_kit/clock.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_ui_kit/auth_frame.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "errors/api_error.h"
#include "models/name_and_value_meta_lookup.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/shell/product_logo.h"
#include "ui/sign_in/sign_in_redaction.h"
#include "ui/sign_in/sign_in_texts.h"
#include "utils/links/pelorin_links.h"
#include "utils/single_flight.h"
#include "utils/storage/keychain_locked_error.h"

namespace app {

namespace {

// Holds the screen that registered last, or null. It is handed out by reference so that the
// constructor and destructor can write it, and being a function-local static it exists from its
// first use.
LoginScreen*& currentSlot() {
  static LoginScreen* slot = nullptr;
  return slot;
}
// Keeps a reviewer code that came while no screen existed. There is room for one: a newer code
// replaces the one waiting.
std::optional<QString>& pendingCodeSlot() {
  static std::optional<QString> slot;
  return slot;
}

// True for exactly twelve digits: "123456789012" matches, while eleven digits or "12345678901a" do
// not. loginFactsFromAccountInfo uses it to keep such a value from being taken for a person's
// name.
bool looksLikePaymentId(const QString& name) {
  if (name.size() != 12) return false;
  for (QChar c : name) {
    if (!c.isDigit()) return false;
  }
  return true;
}

// The first item with the name decides and later duplicates are not looked at. The name must match
// in case, the value need not, so "TRUE" counts as "true"; an item without a value gives false.
bool metaSays(const QList<SignInNameAndValue>& meta, const QString& name, const QString& value) {
  for (const auto& item : meta) {
    if (item.name && *item.name == name) return item.value && item.value->compare(value, Qt::CaseInsensitive) == 0;
  }
  return false;
}

QString describe(std::exception_ptr error) { return describeException(error); }

}  // namespace

// ---- pure parts ----

SignInWay signInWayFor(const SsoProvider& provider) {
  // The key alone picks the way, except for "face", whose meta can send it to the web page
  // instead. A key not listed here also goes to the web, so a new server-side provider needs no
  // change as long as it signs in through a page.
  const QString key = provider.key();
  if (key == u"pelorin-qr") return SignInWay::qr;
  if (key == u"hv-qr") return SignInWay::hvQr;
  if (key == u"passkey") return SignInWay::passkey;
  if (key == u"face") {
    return metaSays(provider.meta, QStringLiteral("use-web-auth"), QStringLiteral("true")) ? SignInWay::web
                                                                                            : SignInWay::face;
  }
  return SignInWay::web;
}

// Titles for the keys the app has its own words for. None tells titleFor to fall back to the name
// the provider brought along.
std::optional<QString> knownProviderTitle(const QString& key, const AppLocalizations& texts) {
  if (key == u"face") return texts.loginProviderFace();
  if (key == u"pelorin-qr") return texts.loginProviderQr();
  if (key == u"passkey") return texts.loginProviderPasskey();
  return std::nullopt;
}

LoginFacts loginFactsFromAccountInfo(QString authId, const std::optional<vcapp::GetAccountInfoResponse>& reply,
                                     bool passwordResetOffer) {
  // The id and the offer flag are set before the early return because they don't depend on the
  // reply. A login whose account request failed therefore still gives usable facts, with the other
  // fields at their defaults.
  LoginFacts facts;
  facts.authId = std::move(authId);
  facts.passwordResetOffer = passwordResetOffer;
  if (!reply || !reply->info) return facts;  // name assigned, password unavailable
  const vcapp::UserInfo& info = *reply->info;
  facts.publicUserId = info.id;
  // Trimming comes before the test, so " 123456789012 " is recognised as twelve digits and
  // dropped. facts.name then stays unset rather than holding an empty or numeric name.
  const QString name = info.name.value_or(QString()).trimmed();
  if (!name.isEmpty() && !looksLikePaymentId(name)) facts.name = name;
  facts.avatarUrl = info.avatar;
  facts.roles = reply->roles.value_or(QStringList());
  facts.nameAssigned = name_and_value_meta_lookup::nameAssigned(info.meta);
  facts.passwordState = name_and_value_meta_lookup::passwordState(info.meta);
  return facts;
}

QList<AgreementPiece> agreementPieces(const QString& fullText, QList<AgreementPiece> links) {
  // A link whose text does not occur gets the full length as its position and so sorts behind
  // those that do.
  const auto firstAt = [&fullText](const AgreementPiece& link) {
    const qsizetype at = fullText.indexOf(link.text);
    return at < 0 ? fullText.size() : at;
  };
  // Translations may name the links in another order than agreementLinks lists them. The loop
  // below only searches forward from the cursor, so without this sort a link that stands earlier
  // in the sentence would be missed.
  std::stable_sort(links.begin(), links.end(),
                   [&](const AgreementPiece& a, const AgreementPiece& b) { return firstAt(a) < firstAt(b); });
  QList<AgreementPiece> pieces;
  qsizetype cursor = 0;
  for (const AgreementPiece& link : links) {
    // An empty text would be found at the cursor and add a link with nothing to click.
    if (link.text.isEmpty()) continue;
    const qsizetype at = fullText.indexOf(link.text, cursor);
    if (at < 0) continue;
    if (at > cursor) pieces.append({fullText.mid(cursor, at - cursor), {}});
    pieces.append(link);
    cursor = at + link.text.size();
  }
  if (cursor < fullText.size()) pieces.append({fullText.mid(cursor), {}});
  return pieces;
}

QList<AgreementPiece> agreementLinks(const AppLocalizations& texts, const QString& productWebHost) {
  const auto onSite = [&productWebHost](const QString& path) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(productWebHost);
    url.setPath(path);
    return url;
  };
  return {{texts.termsOfUse(), onSite(QStringLiteral("/term-of-use"))},
          {texts.privacyPolicy(), onSite(QStringLiteral("/privacy-policy"))}};
}

namespace {

// One centred text in the small body style; the links in the primary colour,
// underlined, opening in the system's browser.
QLabel* agreementLabel(const AppLocalizations& texts, const QWidget* themed,
                       std::function<bool(QUrl)> openExternally) {
  const kit::ThemeData theme = kit::ThemeData::of(themed);
  const QColor linkColor = kit::AppColors::primaryOf(themed);
  QString html;
  for (const AgreementPiece& piece :
       agreementPieces(texts.loginAgreementFull(texts.termsOfUse(), texts.privacyPolicy()),
                       agreementLinks(texts, LinkHosts::current().productWebHost))) {
    // A piece without an address is plain text. Both kinds are escaped, since translated words go
    // into rich text and a "<" or "&" in them would be read as markup.
    if (piece.url.isEmpty()) {
      html += piece.text.toHtmlEscaped();
    } else {
      // The three values go in through one arg call, which replaces the markers in a single pass.
      // With chained calls, a percent escape in the encoded address, such as %20, could be taken
      // for another marker.
      html += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
                  .arg(piece.url.toString(QUrl::FullyEncoded).toHtmlEscaped(), linkColor.name(),
                       piece.text.toHtmlEscaped());
    }
  }
  auto* label = new QLabel(html);
  label->setObjectName(QStringLiteral("LoginAgreement"));
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setContentsMargins(24, 8, 24, 8);
  label->setFont(theme.text.bodySmall.font());
  QPalette palette = label->palette();
  // Falls back to the normal text colour when the theme defines no variant colour.
  const QColor variant = theme.colors.onSurfaceVariant;
  palette.setColor(QPalette::WindowText, variant.isValid() ? variant : theme.colors.onSurface);
  label->setPalette(palette);
  // With external opening on, QLabel would open the address itself and not emit linkActivated, so
  // the openExternally service would be bypassed.
  label->setOpenExternalLinks(false);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  QObject::connect(label, &QLabel::linkActivated, label,
                   [open = std::move(openExternally)](const QString& link) { open(QUrl(link)); });
  return label;
}

}  // namespace

// ---- the screen ----

struct LoginScreen::Fetch {
  // The screen and a running ensureSsoProviders share this object through a shared_ptr, so a fetch
  // that finishes after the screen is gone still has a valid place to store its result.
  SingleFlight<SsoProviderList> flight;
  std::optional<SsoProviderList> done;  // a successful fetch stays for the screen's life
};

LoginScreen::LoginScreen(SignInServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _fetch(std::make_shared<Fetch>()) {
  setObjectName(QStringLiteral("LoginScreen"));
  _services.fillDefaultUi();
  // Registers the screen for loginWithReviewerCode. From here on a code is started directly
  // instead of being parked.
  currentSlot() = this;
  // A security key has no dialog of its own: while one waits for its touch,
  // Escape stops the wait (the shortcut is off at all other times, so that
  // sheets and the root still get the key).
  _stopPasskey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  _stopPasskey->setContext(Qt::WidgetWithChildrenShortcut);
  _stopPasskey->setEnabled(false);
  connect(_stopPasskey, &QShortcut::activated, this, [this] {
    // The flag is tested as well as the service, so the key has no effect unless a passkey request
    // is under way.
    if (_passkeyRunning && _services.cancelPasskey) _services.cancelPasskey();
  });
  const AppLocalizations texts = textsFor(this);

  kit::PrimaryButton::Options options;
  options.label = texts.login();
  options.icon = kit::Icon::person;
  _button = new kit::PrimaryButton(options);
  _button->setObjectName(QStringLiteral("LoginButton"));
  _button->setOnPressedAsync([this] { return handleLogin(); });
  auto* bottom = new QWidget;
  auto* column = new QVBoxLayout(bottom);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_button);
  column->addWidget(agreementLabel(texts, this, _services.openExternally));
  _body = new kit::AuthBrandBody(texts.appName(), paintProductLogo, bottom, this);

  // After the first frame: a waiting reviewer code, else the provider prefetch.
  QPointer<LoginScreen> self(this);
  // The timer has the screen as its context, so it does not fire once the screen is destroyed.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    // The exchange empties the slot as it takes the code, so a screen created later does not sign
    // in with the same code again. The prefetch is skipped here because the reviewer sign-in
    // fetches the providers itself.
    if (auto code = std::exchange(pendingCodeSlot(), std::nullopt)) {
      fireAndForget(self->loginWithReviewerCodeNow(*code), QStringLiteral("LoginScreen/reviewerCode"));
      return;
    }
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures live in the lambda object, which is gone after this statement though
    // the coroutine may still be waiting.
    fireAndForget(
        [](QPointer<LoginScreen> screen) -> QCoro::Task<> {
          // A failed prefetch stays silent. Nothing is stored for it, so the next press of the
          // button fetches again and reports the error then.
          try {
            auto fetch = screen->ensureSsoProviders();
            co_await std::move(fetch);
          } catch (...) {
          }
        }(self),
        QStringLiteral("LoginScreen/prefetch"));
  });
}

QString LoginScreen::language() const { return textsFor(this).localeName(); }

LoginScreen::~LoginScreen() {
  // Clears the slot only if it still points here. If a newer screen registered before this one was
  // destroyed, its entry must stay.
  if (currentSlot() == this) currentSlot() = nullptr;
  pendingBrowserCallback = nullptr;
  // A security key still waiting for its touch stops waiting.
  if (_passkeyRunning && _services.cancelPasskey) _services.cancelPasskey();
}

LoginScreen* LoginScreen::current() { return currentSlot(); }
std::optional<QString> LoginScreen::pendingReviewerCode() { return pendingCodeSlot(); }

// Starts at once when a screen exists; otherwise the code waits for the first timer tick of the
// next screen. A started code is dropped if a sign-in is already running, since
// loginWithReviewerCodeNow returns while _busy is set.
void LoginScreen::loginWithReviewerCode(QString code) {
  if (LoginScreen* screen = currentSlot()) {
    // An older parked code must not run later, after the one that starts now.
    pendingCodeSlot().reset();
    fireAndForget(screen->loginWithReviewerCodeNow(std::move(code)), QStringLiteral("LoginScreen/reviewerCode"));
    return;
  }
  pendingCodeSlot() = std::move(code);
}

// The body is not in a layout, so it is fitted to the screen by hand on each resize.
void LoginScreen::resizeEvent(QResizeEvent*) { _body->setGeometry(rect()); }
void LoginScreen::paintEvent(QPaintEvent*) {}

void LoginScreen::print(const QString& line) const {
  // Redacts once, ahead of both outputs, so the print service and the log receive the same text.
  const QString safe = redactSignInSecrets(line);
  if (_services.print) _services.print(safe);
  qInfo().noquote() << safe;
}

// Changes the flag and the Escape shortcut together. If the shortcut stayed enabled after the
// wait, this screen would keep taking Escape from the sheets and the root.
void LoginScreen::setPasskeyRunning(bool on) {
  _passkeyRunning = on;
  _stopPasskey->setEnabled(on);
}

// _busy is what keeps the two entry flows from overlapping; the disabled button and its changed
// label only show it to the user.
void LoginScreen::setBusy(bool on) {
  _busy = on;
  if (_button) {
    const AppLocalizations texts = textsFor(this);
    _button->setText(on ? texts.loggingIn() : texts.login());
    _button->setEnabled(!on);
  }
}

// Run at the end of a flow to release the button on paths that did not do so, such as a closed
// provider choice. After a successful login the button stays disabled, so that no second sign-in
// starts before the screen goes away. Without an isLoggedIn service the user counts as not signed
// in.
void LoginScreen::clearBusyUnlessSignedIn() {
  if (_busy && !(_services.isLoggedIn && _services.isLoggedIn())) setBusy(false);
}

void LoginScreen::showError(kit::ApiErrorSheetRequest request) {
  // Nothing shown carries a sign-in token or session id.
  request.message = redactSignInSecrets(request.message);
  // Matters most for the web way: processAuthResult puts the whole callback address into this
  // field, and that address can carry a token.
  request.stackTrace = redactSignInSecrets(request.stackTrace);
  request.source.textForm = redactSignInSecrets(request.source.textForm);
  request.source.message = redactSignInSecrets(request.source.message);
  // Must come before the next line, which moves the request away.
  print(QStringLiteral("[LoginScreen] error sheet: ") + kit::errorSheetText(request).text);
  if (_services.showError) fireAndForget(_services.showError(this, std::move(request)), QStringLiteral("LoginScreen/error"));
}

void LoginScreen::showMessage(const QString& message) {
  kit::ApiErrorSheetRequest request;
  request.message = message;
  showError(request);
}

QString LoginScreen::titleFor(const SsoProvider& provider) const {
  const AppLocalizations texts = textsFor(this);
  // Picks the app's own title first, then the provider's name if it is not empty, then the general
  // word for a provider.
  QString name = knownProviderTitle(provider.key(), texts)
                     .value_or(provider.name && !provider.name->isEmpty() ? *provider.name : texts.provider());
  return texts.logInWith() + u' ' + name;
}

QCoro::Task<SsoProviderList> LoginScreen::runProviderFetch() {
  auto fetch = _services.fetchProviders(language());
  SsoProviderList list = co_await std::move(fetch);
  co_return list;
}

QCoro::Task<LoginScreen::ProviderList> LoginScreen::ensureSsoProviders() {
  // Fast path for a usable answer: the host and at least one provider must be known. Neither the
  // fetch nor the local-auth setting is touched again then.
  if (_cachedHost && !_cachedHost->isEmpty() && _cachedProviders && !_cachedProviders->isEmpty()) {
    co_return ProviderList{_cachedHost, *_cachedProviders};
  }
  QPointer<LoginScreen> self(this);
  // Keeps the shared state alive through the wait below, because the screen and its own pointer to
  // it may be gone when the list arrives.
  std::shared_ptr<Fetch> fetch = _fetch;
  SsoProviderList list;
  if (fetch->done) {
    list = *fetch->done;
  } else {
    auto run = fetch->flight.run([self]() -> QCoro::Task<SsoProviderList> {
      if (!self) throw std::runtime_error("login screen closed");
      return self->runProviderFetch();
    });
    list = co_await std::move(run);
    // Reached only when the fetch did not throw. After a failure, done stays empty and the next
    // call starts a new fetch.
    fetch->done = list;
  }
  if (!self) co_return ProviderList{};
  // Applied before the list is returned, so the setting is in place before the user can choose a
  // provider.
  if (_services.setLocalAuthEnabled) {
    auto set = _services.setLocalAuthEnabled(list.localAuth);
    co_await std::move(set);
    if (!self) co_return ProviderList{};
  }
  // An incomplete answer is returned but not cached; the callers test for it and show the "no
  // providers" message. passwordlessWays and loginWithoutPassword read the cached list later.
  if (list.host && !list.host->isEmpty() && !list.providers.isEmpty()) {
    _cachedHost = list.host;
    _cachedProviders = list.providers;
  }
  co_return ProviderList{list.host, list.providers};
}

QCoro::Task<> LoginScreen::handleLogin() {
  if (_busy) co_return;
  QPointer<LoginScreen> self(this);
  // Runs before _busy is set, so the offline return has nothing to release.
  if (_services.offlineCheck) {
    auto check = _services.offlineCheck();
    std::optional<kit::OfflineDiagnostics> offline = co_await std::move(check);
    if (!self) co_return;
    if (offline) {
      if (_services.showOffline) fireAndForget(_services.showOffline(this, *offline), QStringLiteral("LoginScreen/offline"));
      co_return;
    }
  }
  setBusy(true);
  const AppLocalizations texts = textsFor(this);
  try {
    auto ensure = ensureSsoProviders();
    ProviderList list = co_await std::move(ensure);
    if (!self) co_return;
    if (!list.host || list.host->isEmpty() || list.providers.isEmpty()) {
      setBusy(false);
      showMessage(texts.noLoginProviders());
      co_return;
    }
    std::optional<SsoProvider> chosen;
    // A single provider is used without asking. With more, a closed choice or an index outside the
    // list leaves chosen empty, and the last line of the method releases the button without a
    // message.
    if (list.providers.size() == 1) {
      chosen = list.providers.first();
    } else {
      auto pick = _services.pickProvider(this, list.providers);
      std::optional<int> index = co_await std::move(pick);
      if (!self) co_return;
      if (index && *index >= 0 && *index < list.providers.size()) chosen = list.providers.at(*index);
    }
    if (chosen) {
      auto run = authenticateWithProvider(*chosen, *list.host);
      co_await std::move(run);
    }
  } catch (...) {
    const auto error = std::current_exception();
    print(QStringLiteral("Login error: ") + describe(error) + u' ' + currentStackTrace());
    if (!self) co_return;
    setBusy(false);
    showMessage(getApiErrorMessageFromException(error));
  }
  if (self) clearBusyUnlessSignedIn();
}

// Provider and host are taken by value because the coroutine uses them after its waits, when a
// caller's object behind a reference might no longer exist.
QCoro::Task<> LoginScreen::authenticateWithProvider(SsoProvider provider, QString host) {
  QPointer<LoginScreen> self(this);
  const QString key = provider.key();
  const QString title = titleFor(provider);
  const SignInWay way = signInWayFor(provider);
  if (way == SignInWay::qr || way == SignInWay::hvQr) {
    QList<SignInNameAndValue> meta = provider.meta;
    // Both QR ways open the face screen, so they run with the face provider's meta when the list
    // has one and with their own otherwise. The key stays that of the chosen provider.
    if (auto face = faceSsoProvider(_cachedProviders.value_or(QList<SsoProvider>{}))) meta = face->meta;
    auto run = authenticateWithFace(host, key, meta, title, way == SignInWay::qr ? FaceMode::qr : FaceMode::hv);
    co_await std::move(run);
    co_return;
  }
  if (way == SignInWay::passkey) {
    auto run = authenticateWithPasskey(host);
    co_await std::move(run);
    co_return;
  }
  if (way == SignInWay::face) {
    auto run = authenticateWithFace(host, key, provider.meta, title, FaceMode::face);
    co_await std::move(run);
    co_return;
  }
  // Single sign-on in the embedded browser (the external browser is never asked for here).
  const AppLocalizations texts = textsFor(this);
  try {
    // Has to come first: the page address and the callback scheme that openWebAuth needs are both
    // in this answer.
    auto prepare = _services.prepareSso(host, language(), key);
    SsoInitInfoModel info = co_await std::move(prepare);
    if (!self) co_return;
    auto open = _services.openWebAuth(this, QUrl(info.url), info.scheme);
    std::optional<QString> callback = co_await std::move(open);
    if (!self) co_return;
    // A page that ends without a callback address releases the button and shows nothing.
    if (callback && !callback->isEmpty()) {
      auto process = processAuthResult(*callback);
      co_await std::move(process);
    } else {
      setBusy(false);
    }
  } catch (const ActivationError&) {
    if (!self) co_return;
    setBusy(false);
    showMessage(texts.activationError());
  } catch (...) {
    const auto error = std::current_exception();
    const QString stack = currentStackTrace();
    print(QStringLiteral("Login error: ") + describe(error) + u'\n' + stack);
    if (!self) co_return;
    setBusy(false);
    kit::ApiErrorSheetRequest request;
    request.methodName = QStringLiteral("SSO Login");
    request.message = describe(error);
    request.stackTrace = stack;
    request.showShare = true;
    showError(request);
  }
  if (self) clearBusyUnlessSignedIn();
}

QCoro::Task<> LoginScreen::processAuthResult(QString uri) {
  QPointer<LoginScreen> self(this);
  setBusy(true);
  const AppLocalizations texts = textsFor(this);
  const SsoAuthResultModel result = _services.parseSsoResult(uri);
  // Both the type and a token that is not empty are needed; a sign-in result without a token is
  // handled as an error below. The signup type is passed on to activate as a new registration.
  if ((result.type == SsoResultType::signIn || result.type == SsoResultType::signup) && result.token &&
      !result.token->isEmpty()) {
    try {
      auto activate = activateSavingCredentials(*result.token, result.type == SsoResultType::signup);
      co_await std::move(activate);
      if (!self) co_return;
      auto read = _services.getAuthId();
      std::optional<QString> authId = co_await std::move(read);
      if (!self) co_return;
      if (authId && !authId->isEmpty()) {
        auto finish = finishLogin(*authId, QStringLiteral("web"));
        co_await std::move(finish);
      } else {
        setBusy(false);
        showMessage(texts.failedToGetId());
      }
    } catch (...) {
      const auto error = std::current_exception();
      const QString stack = currentStackTrace();
      if (!self) co_return;
      setBusy(false);
      // Activation and keychain failures have their own wording. Only what showLoginTailError
      // declines is logged and shown as a general message here.
      if (!showLoginTailError(error)) {
        print(QStringLiteral("Login error: ") + describe(error) + u'\n' + stack);
        showMessage(getApiErrorMessageFromException(error));
      }
    }
    if (self) clearBusyUnlessSignedIn();
    co_return;
  }
  setBusy(false);
  const QString code = QUrlQuery(QUrl(uri)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  // The user stopped the face check on the page, so the button is released and no error sheet
  // appears.
  if (code == u"user-cancel-face-detection") co_return;
  kit::ApiErrorSheetRequest request;
  request.title = texts.loginError();
  request.message = result.message && !result.message->isEmpty() ? *result.message : texts.loginError();
  request.methodName = QStringLiteral("SSO Login");
  request.stackTrace = (code.isEmpty() ? QString() : QStringLiteral("code: ") + code + u'\n') + uri + u'\n';
  showError(request);
}

// Activates the token in at most two tries. Only a locked keychain earns the second one, after 350
// ms; another error goes straight to the caller, as does a second keychain error, which
// showLoginTailError then reports.
QCoro::Task<> LoginScreen::activateSavingCredentials(QString token, bool newRegistration) {
  QPointer<LoginScreen> self(this);
  try {
    auto first = _services.activate(token, newRegistration);
    co_await std::move(first);
    co_return;
  } catch (const KeychainLockedError& error) {
    if (self) print(QStringLiteral("[LoginScreen] activate KeychainLocked, retry once: ") + error.toString());
  }
  // The retry stands after the handler because co_await is not allowed inside a catch block. If
  // the screen is gone, this returns normally without a retry, so a normal return proves
  // activation only while the screen still exists.
  if (!self) co_return;
  static RealClock realClock;
  Clock& clock = _services.clock ? *_services.clock : realClock;
  Clock::SleepAwaiter pause = clock.sleep(std::chrono::milliseconds(350));
  co_await pause;
  if (!self) co_return;
  auto again = _services.activate(token, newRegistration);
  co_await std::move(again);
}

// Common end of the face, QR, passkey and reviewer-code ways. It catches nothing: errors from
// activation or from the commit reach the calling way, which releases the button and chooses the
// message.
QCoro::Task<> LoginScreen::completeLoginWithToken(QString token) {
  QPointer<LoginScreen> self(this);
  setBusy(true);
  print(QStringLiteral("[LoginScreen] Activating with token..."));
  auto activate = activateSavingCredentials(token, false);
  co_await std::move(activate);
  print(QStringLiteral("[LoginScreen] Activation OK"));
  if (!self) co_return;
  auto read = _services.getAuthId();
  std::optional<QString> authId = co_await std::move(read);
  if (!self) co_return;
  if (authId && !authId->isEmpty()) {
    auto finish = finishLogin(*authId, QStringLiteral("face"));
    co_await std::move(finish);
    co_return;
  }
  setBusy(false);
  showMessage(textsFor(this).failedToGetId());
}

// Rethrows the error to sort it by type. True means it has been dealt with here; false means the
// caller still has to report it.
bool LoginScreen::showLoginTailError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ActivationError&) {
    showMessage(textsFor(this).activationError());
    return true;
  } catch (const KeychainLockedError&) {
    print(QStringLiteral("[LoginScreen] Keychain still locked after retry"));
    if (_services.showSnack) _services.showSnack(this, textsFor(this).loginKeychainBusy());
    return true;
  } catch (...) {
    return false;
  }
}

QCoro::Task<> LoginScreen::finishLogin(QString authId, QString way) {
  QPointer<LoginScreen> self(this);
  // Stays empty if the session or the account request fails. That is logged but does not stop the
  // login: the token is already activated, and the facts then hold just the id and the offer flag.
  std::optional<vcapp::GetAccountInfoResponse> reply;
  try {
    auto session = _services.retrieveSession();
    co_await std::move(session);
    if (!self) co_return;
    auto info = _services.getAccountInfo();
    reply = co_await std::move(info);
  } catch (...) {
    print(QStringLiteral("[LoginScreen] getAccountInfo error (") + way + QStringLiteral("): ") +
          describe(std::current_exception()));
  }
  if (!self) co_return;
  LoginFacts facts = loginFactsFromAccountInfo(authId, reply, _passwordResetOffer);
  print(QStringLiteral("login (") + way + QStringLiteral("): GetAccountInfo name=") + facts.name.value_or(QString()) +
        QStringLiteral(" nameAssigned=") + (facts.nameAssigned ? u"true"_qs : u"false"_qs) +
        QStringLiteral(" password=") + toName(facts.passwordState) + QStringLiteral(" roles=") +
        facts.roles.join(u','));
  // An error from the commit is deliberately outside the try above, so it reaches the caller and
  // the screens are not popped.
  auto commit = _services.loginWithAuth(facts);
  co_await std::move(commit);
  if (!self) co_return;
  if (auto* nav = kit::Navigator::maybeOf(this)) nav->popUntilFirst();
}

// ---- the ways without a web page ----

QCoro::Task<> LoginScreen::authenticateWithPasskey(QString host) {
  QPointer<LoginScreen> self(this);
  try {
    auto prepare = _services.prepareSso(host, language(), QStringLiteral("passkey"));
    co_await std::move(prepare);
    if (!self) co_return;
    if (!_services.passkeySignIn) throw std::runtime_error("no passkey client on this platform");
    // On only for the passkey request itself. It goes off again before activation starts, so
    // Escape and the destructor cannot cancel a request that has already given its token.
    setPasskeyRunning(true);
    auto ceremony = _services.passkeySignIn();
    QString token = co_await std::move(ceremony);
    if (!self) co_return;
    setPasskeyRunning(false);
    auto complete = completeLoginWithToken(token);
    co_await std::move(complete);
  } catch (...) {
    const auto error = std::current_exception();
    if (!self) co_return;
    // Also reached when prepareSso failed before the flag was set; switching it off twice does no
    // harm.
    setPasskeyRunning(false);
    setBusy(false);
    if (showLoginTailError(error)) co_return;
    print(QStringLiteral("passkey login failed: ") + describe(error));
    // A cancelled prompt shows nothing.
    auto message = passkeyFailureMessage(textsFor(this), error);
    if (message && _services.showPasskeyFailure) {
      fireAndForget(_services.showPasskeyFailure(this, *message), QStringLiteral("LoginScreen/passkey"));
    }
  }
}

// Serves three ways: face, qr and hv differ only in the mode handed to the face screen. The
// outcome is a token, a request for the account's password, or anything else, which ends the
// attempt quietly.
QCoro::Task<> LoginScreen::authenticateWithFace(QString host, QString key, QList<SignInNameAndValue> meta,
                                                QString title, FaceMode mode) {
  QPointer<LoginScreen> self(this);
  try {
    auto prepare = _services.prepareSso(host, language(), key);
    co_await std::move(prepare);
    if (!self) co_return;
    if (!_services.faceVerification) throw std::runtime_error("face verification is not available");
    auto screen = _services.faceVerification(this, mode, meta, title);
    FaceVerificationOutcome outcome = co_await std::move(screen);
    print(QStringLiteral("[LoginScreen] Face screen returned: mounted=") + (self ? u"true"_qs : u"false"_qs) +
          QStringLiteral(" result=") + QString::number(int(outcome.kind)));
    if (!self) co_return;
    std::optional<QString> token;
    if (outcome.kind == FaceVerificationOutcome::Kind::token) token = outcome.token;
    if (outcome.kind == FaceVerificationOutcome::Kind::needsPassword) {
      auto password = continueWithFacePassword(host);
      FacePasswordStep step = co_await std::move(password);
      // The other way has already run to its end inside continueWithFacePassword, so this attempt
      // must not activate anything or report a result of its own.
      if (!self || step.otherWayTaken) co_return;
      token = step.token;
    }
    if (!token || token->isEmpty()) {
      setBusy(false);
      co_return;
    }
    auto complete = completeLoginWithToken(*token);
    co_await std::move(complete);
  } catch (...) {
    const auto error = std::current_exception();
    const QString stack = currentStackTrace();
    print(QStringLiteral("[LoginScreen] Face auth error: ") + describe(error) + u'\n' + stack);
    if (!self) co_return;
    setBusy(false);
    if (showLoginTailError(error)) co_return;
    kit::ApiErrorSheetRequest request;
    request.methodName = QStringLiteral("Face Verification");
    request.message = describe(error);
    request.stackTrace = stack;
    request.showShare = true;
    showError(request);
  }
}

// Offers at most three ways, in a fixed order whatever the server's order, and only those whose
// key is in the cached list. The key is stored as the entry's value, by which loginWithoutPassword
// finds the provider again.
QList<FacePasswordLoginWay> LoginScreen::passwordlessWays() const {
  const AppLocalizations texts = textsFor(this);
  const QList<SsoProvider> providers = _cachedProviders.value_or(QList<SsoProvider>{});
  auto first = [&](const QString& key) -> std::optional<SsoProvider> {
    for (const auto& p : providers) {
      if (p.key() == key) return p;
    }
    return std::nullopt;
  };
  QList<FacePasswordLoginWay> ways;
  if (first(u"pelorin-qr"_qs)) {
    ways << FacePasswordLoginWay{u"pelorin-qr"_qs, kit::Icon::apps, texts.facePasswordWayQr(), texts.facePasswordWayQrHint()};
  }
  if (first(u"passkey"_qs)) {
    ways << FacePasswordLoginWay{u"passkey"_qs, kit::Icon::fingerprint, texts.passkeySectionTitle(),
                                 texts.facePasswordWayPasskeyHint()};
  }
  if (auto hv = first(u"hv-qr"_qs)) {
    ways << FacePasswordLoginWay{u"hv-qr"_qs, kit::Icon::lock,
                                 hv->name && !hv->name->isEmpty() ? *hv->name : u"Hushvane"_qs,
                                 texts.facePasswordWayHvHint()};
  }
  return ways;
}

QCoro::Task<LoginScreen::FacePasswordStep> LoginScreen::continueWithFacePassword(QString host) {
  QPointer<LoginScreen> self(this);
  // A way taken without the password can lead back here when its face screen also asks for one.
  // Clearing the flag means that a login which then does use the password carries no offer to
  // reset it.
  _passwordResetOffer = false;
  if (!_services.facePasswordLogin) co_return FacePasswordStep{};
  auto sheet = _services.facePasswordLogin(this, passwordlessWays());
  std::optional<FacePasswordLoginResult> result = co_await std::move(sheet);
  // A dismissed sheet gives an empty step: no token and no other way. authenticateWithFace then
  // releases the button and stops.
  if (!self || !result) co_return FacePasswordStep{};
  if (result->otherWay) {
    auto other = loginWithoutPassword(*result->otherWay, host);
    co_await std::move(other);
    co_return FacePasswordStep{std::nullopt, true};
  }
  co_return FacePasswordStep{result->token, false};
}

QCoro::Task<> LoginScreen::loginWithoutPassword(QString key, QString host) {
  std::optional<SsoProvider> provider;
  for (const auto& p : _cachedProviders.value_or(QList<SsoProvider>{})) {
    if (p.key() == key) provider = p;  // the last one that matches
  }
  if (!provider) {
    setBusy(false);
    co_return;
  }
  QPointer<LoginScreen> self(this);
  // Set for the length of this run only, because finishLogin reads it deep inside the run to fill
  // the login facts. It is cleared on both the normal and the error path, so a later ordinary
  // login does not inherit the offer.
  _passwordResetOffer = true;
  try {
    auto run = authenticateWithProvider(*provider, host);
    co_await std::move(run);
  } catch (...) {
    if (self) _passwordResetOffer = false;
    throw;
  }
  if (self) _passwordResetOffer = false;
}

QCoro::Task<> LoginScreen::loginWithReviewerCodeNow(QString code) {
  // Shares _busy with the button's flow: a code that arrives during another sign-in is dropped,
  // not queued.
  if (_busy) co_return;
  QPointer<LoginScreen> self(this);
  setBusy(true);
  const AppLocalizations texts = textsFor(this);
  try {
    auto ensure = ensureSsoProviders();
    ProviderList list = co_await std::move(ensure);
    if (!self) co_return;
    if (!list.host || list.host->isEmpty() || list.providers.isEmpty()) {
      showMessage(texts.noLoginProviders());
    } else {
      // The code check goes through the face provider's sign-in, so that one is prepared first,
      // whichever providers the list holds.
      auto prepare = _services.prepareSso(*list.host, language(), QStringLiteral("face"));
      co_await std::move(prepare);
      if (!self) co_return;
      auto check = _services.checkReviewerCode(code);
      CheckQrAuthCodeResponse reply = co_await std::move(check);
      // The reply's user id is the sign-in token: only whether there is one is printed.
      print(QStringLiteral("[LoginScreen] login-as checkQrAuthCode: result=") + QString::number(reply.result) +
            QStringLiteral(" userId=") + (reply.userId && !reply.userId->isEmpty() ? u"[redacted]"_qs : u"none"_qs));
      if (!self) co_return;
      // Both conditions are needed: a result of 0 with an empty id gives no token to activate and
      // is shown as an activation error.
      if (reply.result == 0 && reply.userId && !reply.userId->isEmpty()) {
        auto complete = completeLoginWithToken(*reply.userId);
        co_await std::move(complete);
      } else {
        kit::ApiErrorSheetRequest request;
        request.methodName = QStringLiteral("SSO_CheckQrAuthCode");
        request.message = texts.activationError();
        showError(request);
      }
    }
  } catch (...) {
    const auto error = std::current_exception();
    print(QStringLiteral("[LoginScreen] login-as error: ") + describe(error) + u'\n' + currentStackTrace());
    if (!self) co_return;
    if (!showLoginTailError(error)) {
      showMessage(getApiErrorMessageFromException(error));
    }
  }
  // The failure branches above leave _busy set and rely on this line to release the button.
  if (self) clearBusyUnlessSignedIn();
}

}  // namespace app
