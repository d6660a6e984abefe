// The login screen's real services (the service registry) and the kit's
// sheets and the embedded browser as its UI.
#include <QDesktopServices>
#include <QHBoxLayout>

#include "app_core_kit/clock.h"

#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/menus.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "auth/passkey_api.h"
#include "installation/installation_info.h"
#include "legacy/registry_access.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/sign_in/login_screen.h"
#include "ui/sign_in/web_auth_screen.h"
#include "vc_app_api/vc_app_api.h"

namespace app {

namespace {

// The strings are taken by value so that they live in the coroutine's frame across both awaits;
// references to a caller's temporaries would dangle after the first one. The installation info is
// awaited first because the prepare call needs it.
QCoro::Task<SsoInitInfoModel> prepareFromRegistry(QString host, QString language, QString key) {
  auto facts = registry::get<InstallationInfoProvider>().getInstallationInfo();
  InstallationInfoModel info = co_await std::move(facts);
  auto prepare = registry::get<AuthRepository>().prepareSsoInitInfo(host, info, language, key);
  SsoInitInfoModel result = co_await std::move(prepare);
  co_return result;
}

// Whatever the session call yields is dropped; the caller learns only that it ended, or gets its
// exception.
QCoro::Task<> retrieveFromRegistry() {
  auto session = registry::get<SessionProvider>().retrieveSession();
  co_await std::move(session);
}

QCoro::Task<CheckQrAuthCodeResponse> checkReviewerCodeWithNewClient(QString code) {
  FaceControlApi api;  // a client of its own, not the registered one
  // api is a local of the coroutine, so it stays alive until the reply is in.
  auto check = api.checkQrAuthCode(code);
  CheckQrAuthCodeResponse reply = co_await std::move(check);
  co_return reply;
}

// The passkey ceremony of the sign-in: the server's challenge for the
// client's origin, the platform's assertion, then the server's token.
QCoro::Task<QString> passkeySignInFromRegistry() {
  PasskeyClient* client = registry::find<PasskeyClient>();
  // Thrown inside the coroutine, this reaches whoever awaits the task, like a failure of the
  // ceremony itself, and passkeyFailureMessage has a text for it.
  if (!client) throw PasskeyClientException(PasskeyFailure::notSupported, QStringLiteral("no passkey client"));
  PasskeyApi& api = registry::get<PasskeyApi>();
  auto readOrigin = client->origin();
  // The awaits run strictly one after another: the challenge needs the origin, the assertion needs
  // the challenge's options, and endGet needs both the challenge and the assertion.
  const QString origin = co_await std::move(readOrigin);
  auto begin = api.beginGet(origin);
  const PasskeyChallenge challenge = co_await std::move(begin);
  auto asking = client->get(challenge.options);
  const QString assertion = co_await std::move(asking);
  auto end = api.endGet(challenge, assertion);
  QString token = co_await std::move(end);
  co_return token;
}

QCoro::Task<std::optional<int>> pickProviderSheet(QWidget* context, QList<SsoProvider> providers) {
  const AppLocalizations texts = textsFor(context);
  QList<QString> titles;
  for (const auto& p : providers) {
    // First the title known for the key, then the provider's own name if it has one that is not
    // empty, then the generic word. The order of titles must follow providers, since the result is
    // an index into that list.
    titles << knownProviderTitle(p.key(), texts).value_or(p.name && !p.name->isEmpty() ? *p.name : texts.provider());
  }
  const QString title = texts.logInWith();
  const QColor color = kit::AppColors::primaryOf(context);
  auto builder = [titles, title, color](QWidget*) -> QWidget* {
    QList<QWidget*> tiles;
    for (int i = 0; i < titles.size(); ++i) {
      auto* tile = new kit::AppBottomSheetTileItem(kit::Icon::person, color, titles.at(i));
      tile->setObjectName(QStringLiteral("ProviderTile"));
      // i is captured by value because the click comes after the loop has ended; a reference to it
      // would dangle. With three providers, the second tile closes the sheet with 1.
      QObject::connect(tile, &QAbstractButton::clicked, tile, [tile, i] { kit::closeRoute(tile, i); });
      tiles << tile;
    }
    return kit::appBottomSheetTileMenu(title, Qt::AlignHCenter, std::nullopt, tiles);
  };
  auto sheet = kit::showAppBottomSheet<int>(context, builder, kit::AppSheetOptions{});
  std::optional<int> chosen = co_await std::move(sheet);
  co_return chosen;
}

QCoro::Task<> showOfflineSheet(QWidget* context, kit::OfflineDiagnostics diagnostics) {
  kit::Route* route = kit::openOfflineDiagnosticsSheet(context, diagnostics);
  auto done = kit::awaitRouteDone(route);
  co_await std::move(done);
}

}  // namespace

// The lambdas that use the registry look it up when they are called, so those entries need not
// exist yet when this runs. The functions that fillDefaultUi can fill are left unset here.
SignInServices SignInServices::fromRegistry() {
  SignInServices s;
  s.fetchProviders = [](QString language) { return fetchSsoProviders(std::move(language)); };
  s.prepareSso = [](QString host, QString language, QString key) {
    return prepareFromRegistry(std::move(host), std::move(language), std::move(key));
  };
  s.parseSsoResult = [](QString uri) { return registry::get<AuthRepository>().parseSsoResult(uri); };
  s.activate = [](QString token, bool newRegistration) {
    return registry::get<AuthRepository>().activate(std::move(token), newRegistration);
  };
  s.getAuthId = [] { return registry::get<AuthRepository>().getAuthId(); };
  s.retrieveSession = [] { return retrieveFromRegistry(); };
  s.getAccountInfo = [] { return registry::get<vcapp::VcAppApi>().getAccountInfo(); };
  // Looked up once, here, so a clock registered later is not picked up.
  s.clock = registry::find<Clock>();
  s.checkReviewerCode = [](QString code) { return checkReviewerCodeWithNewClient(std::move(code)); };
  s.passkeySignIn = [] { return passkeySignInFromRegistry(); };
  // Does nothing when there is no passkey client, where passkeySignIn throws.
  s.cancelPasskey = [] {
    if (PasskeyClient* client = registry::find<PasskeyClient>()) client->cancel();
  };
  s.facePasswordLogin = [](QWidget* context, QList<FacePasswordLoginWay> ways) {
    return runFacePasswordLogin(context, std::move(ways), registry::get<FacePasswordApi>());
  };
  return s;
}

// Only functions that are still empty get a default, so a caller can set its own before this call,
// and a second call changes nothing.
void SignInServices::fillDefaultUi() {
  if (!openWebAuth) {
    openWebAuth = [](QWidget* context, QUrl url, QString scheme) {
      return showWebAuthScreen(context, std::move(url), std::move(scheme));
    };
  }
  if (!pickProvider) pickProvider = pickProviderSheet;
  if (!showError) showError = kit::showApiErrorBottomSheet;
  if (!showOffline) showOffline = showOfflineSheet;
  if (!showPasskeyFailure) {
    showPasskeyFailure = [](QWidget* context, QString text) {
      kit::InfoSheetOptions options;
      options.iconColor = QColor::fromRgb(0xE5, 0x39, 0x35);
      return kit::showInfoBottomSheet(context, textsFor(context).gotIt(), kit::Icon::errorOutline, text, options);
    };
  }
  if (!showSnack) showSnack = [](QWidget* context, QString text) { kit::showAppToast(context, text); };
  if (!openExternally) openExternally = [](QUrl url) { return QDesktopServices::openUrl(url); };
}

}  // namespace app
