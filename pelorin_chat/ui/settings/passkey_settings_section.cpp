/*
 * Reads whether the account has a passkey and offers to create or delete it. load() asks the
 * client for support and origin, then the server for the state; until that succeeds _info is empty
 * and the section stays hidden. create() and remove() need the origin stored by load(), and while
 * _busy is set the rows take no taps. The coroutines hold a QPointer to the section and test it
 * after a wait, because the widget can be destroyed while a request or a sheet is open.
 */
#include "ui/settings/passkey_settings_section.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/error_description.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/lock/pin_screens.h"
#include "ui/settings/settings_section.h"
#include "ui/settings/settings_services.h"
#include "ui/sign_in/sign_in_texts.h"

namespace app::settings {

namespace {

// An exception_ptr can't be inspected directly, so the error is thrown again and sorted by its
// type. The pointer must not be null: rethrowing a null one is undefined.
bool isPasskeyError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const PasskeyClientException&) {
    return true;
  } catch (const PasskeyApiException&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The result code carried by a server error, or 0 for any other kind of error, so a caller can
// compare with a specific code without checking the type first.
int apiResultOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const PasskeyApiException& e) {
    return e.result;
  } catch (...) {
    return 0;
  }
}

// Takes the origin by value, so the coroutine's own frame keeps the string alive while the request
// runs.
QCoro::Task<PasskeyChallenge> beginCreate(PasskeyApi* api, QString origin) {
  auto begun = api->beginCreate(origin);
  PasskeyChallenge challenge = co_await begun;
  co_return challenge;
}

}  // namespace

QCoro::Task<> showPasskeyError(QWidget* context, std::exception_ptr error, QString action) {
  QPointer<QWidget> shown(context);
  const kit::ErrorDescription described = kit::describeError(error);
  // Logged before the widget is tested, so the failure is recorded even when there is no longer a
  // place to show it.
  appLog(LogLabel::activation, QStringLiteral("passkey ") + action + QStringLiteral(" failed"), described.details);
  if (!shown) co_return;
  const AppLocalizations l10n = textsFor(context);
  if (isPasskeyError(error)) {
    const std::optional<QString> text = passkeyFailureMessage(l10n, error);
    if (!text) co_return;
    kit::InfoSheetOptions options;
    options.iconColor = QColor(kit::kDangerRed);
    auto sheet = kit::showInfoBottomSheet(context, l10n.gotIt(), kit::Icon::errorOutline, *text, options);
    co_await sheet;
    co_return;
  }
  kit::ApiErrorSheetRequest request;
  request.message = l10n.passkeyErrorGeneric();
  // The sheet gets the short summary only; the full details went to the log above.
  request.source.message = described.summary;
  auto sheet = kit::showApiErrorBottomSheet(context, request);
  co_await sheet;
}

PasskeySettingsSection::PasskeySettingsSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PasskeySettingsSection"));
  const SettingsServices& s = SettingsServices::installed();
  _client = s.passkeyClient;
  _api = s.passkeyApi;
  // The first rebuild runs with _info empty and hides the section; load() shows it later if the
  // state can be read.
  rebuild();
  fireAndForget(load(), QStringLiteral("Settings/passkey load"));
}

PasskeySettingsSection::~PasskeySettingsSection() {
  // A security key still waiting for its touch stops waiting.
  if (_registering && _client) _client->cancel();
}

QCoro::Task<> PasskeySettingsSection::load() {
  QPointer self(this);
  if (!_client || !_api) co_return;
  try {
    auto supported = _client->isSupported();
    const bool ok = co_await supported;
    if (!self || !ok) co_return;
    auto readOrigin = _client->origin();
    const QString origin = co_await readOrigin;
    if (!self) co_return;
    auto readInfo = _api->getInfo(origin);
    const PasskeyInfo info = co_await readInfo;
    if (!self) co_return;
    // Both values are stored together, after the last wait. A failed or abandoned read therefore
    // never leaves an origin without the state that belongs to it.
    _origin = origin;
    _info = info;
    rebuild();
  } catch (...) {
    appLog(LogLabel::activation, QStringLiteral("passkey settings: state not loaded, section hidden"),
           kit::describeError(std::current_exception()).details);
  }
}

void PasskeySettingsSection::rebuild() {
  const AppLocalizations l10n = textsFor(this);
  QVBoxLayout* column = replaceSectionRows(this);
  setVisible(_info.has_value());
  if (!_info) return;
  QList<QWidget*> rows;
  // While an operation runs the rows are still drawn, but without onTap, so a second ceremony
  // can't be started from them.
  const bool idle = !_busy;
  if (_info->hasPasskey) {
    if (_info->created) {
      kit::SettingsListRow::Options created;
      created.title = l10n.passkeyCreatedLabel();
      created.icon = kit::Icon::key;
      // Converted to local time before the date is cut out, otherwise the day could be wrong:
      // 23:30 UTC on 3 May is already 4 May at UTC+2.
      created.trailingText = QLocale().toString(_info->created->toLocal().toQDateTime().date(), QStringLiteral("d MMM yyyy"));
      auto* row = new kit::SettingsListRow(created);
      row->setObjectName(QStringLiteral("PasskeyCreatedRow"));
      rows << row;
    }
    kit::SettingsListRow::Options remove;
    remove.title = l10n.passkeyDeleteAction();
    remove.icon = kit::Icon::deleteIcon;
    remove.danger = true;
    if (idle) remove.onTap = [this] { fireAndForget(this->remove(), QStringLiteral("Settings/passkey delete")); };
    auto* row = new kit::SettingsListRow(remove);
    row->setObjectName(QStringLiteral("PasskeyDeleteRow"));
    rows << row;
  } else {
    kit::SettingsListRow::Options create;
    create.title = l10n.passkeyCreateAction();
    create.icon = kit::Icon::key;
    if (idle) create.onTap = [this] { fireAndForget(this->create(), QStringLiteral("Settings/passkey create")); };
    auto* row = new kit::SettingsListRow(create);
    row->setObjectName(QStringLiteral("PasskeyCreateRow"));
    rows << row;
  }
  column->addWidget(kit::settingsListSection(l10n.passkeySectionTitle(), rows));
}

QCoro::Task<> PasskeySettingsSection::create() {
  // Nothing suspends between this test and _busy = true below, so two quick calls can't both get
  // through.
  if (_busy || !_origin) co_return;
  QPointer self(this);
  // The origin, client and API are copied to locals so that the lambdas below capture no pointer
  // to the section, which may go away during a wait.
  const QString origin = *_origin;
  const SettingsServices& services = SettingsServices::installed();
  const QString label = passkeyUserLabel(services.state ? services.state().data() : AppData{});
  PasskeyClient* client = _client;
  PasskeyApi* api = _api;
  _busy = true;
  rebuild();
  std::exception_ptr failure;
  try {
    std::function<QCoro::Task<PasskeyChallenge>()> begin = [api, origin] { return beginCreate(api, origin); };
    auto begun = kit::runWithLoadingOverlay<PasskeyChallenge>(this, begin);
    const PasskeyChallenge challenge = co_await begun;
    if (!self) co_return;
    // Set just for the platform's own step, not for the two server requests around it: the
    // destructor cancels the client only while this flag is true.
    _registering = true;
    auto registering = client->create(challenge.options, label);
    const QString registration = co_await registering;
    if (!self) co_return;
    _registering = false;
    // The challenge from the first request goes back with the registration, so the two server
    // calls of one ceremony stay paired.
    std::function<QCoro::Task<>()> end = [api, challenge, registration] { return api->endCreate(challenge, registration); };
    auto ending = kit::runWithLoadingOverlay(this, end);
    co_await ending;
    if (!self) co_return;
    // The new state is set locally with the current time instead of being read again, so the final
    // rebuild can show the delete row at once.
    _info = PasskeyInfo{true, ApiDateTime::fromQDateTime(QDateTime::currentDateTime())};
    kit::showAppToast(this, textsFor(this).passkeyCreatedToast());
  } catch (...) {
    // C++ allows no co_await inside a catch handler, so the error is kept and shown after the
    // block.
    failure = std::current_exception();
  }
  // A throw from the client's create skips the reset inside the try block, so the flag is cleared
  // here as well.
  if (self) _registering = false;
  if (failure && self) {
    auto showing = showPasskeyError(this, failure, QStringLiteral("create"));
    co_await showing;
    // After result 268 the state is read again, so the rows follow the server instead of the old
    // _info. load() catches its own errors, so control still reaches the reset of _busy below.
    if (self && apiResultOf(failure) == 268) {
      auto reload = load();
      co_await reload;
    }
  }
  if (!self) co_return;
  // Cleared before the rebuild, since rebuild() reads _busy to decide whether the rows get their
  // taps back.
  _busy = false;
  rebuild();
}

// Deletion passes the confirmation sheet first and then, where a PIN is configured, the owner
// check; refusing either ends the call with the passkey untouched.
QCoro::Task<> PasskeySettingsSection::remove() {
  if (_busy || !_origin) co_return;
  QPointer self(this);
  const QString origin = *_origin;
  const AppLocalizations l10n = textsFor(this);
  kit::ConfirmSheetOptions options;
  options.iconColor = QColor(kit::kDangerRed);
  auto ask = kit::showAppConfirmBottomSheet(this, l10n.cancel(), l10n.delete_(), kit::Icon::deleteIcon,
                                            l10n.passkeyDeleteConfirm(), options);
  const std::optional<bool> answer = co_await ask;
  // A sheet closed without an answer gives no value and counts as a refusal.
  if (!answer.value_or(false) || !self) co_return;
  const SettingsServices& services = SettingsServices::installed();
  if (services.state && services.state().pinConfigured()) {
    auto confirming = confirmOwnerInSettings(QPointer<QWidget>(this), l10n.passkeyDeleteAction());
    const bool ok = co_await confirming;
    if (!ok || !self) co_return;
  }
  PasskeyApi* api = _api;
  _busy = true;
  rebuild();
  std::exception_ptr failure;
  try {
    std::function<QCoro::Task<>()> deleting = [api, origin] { return api->deletePasskey(origin); };
    auto running = kit::runWithLoadingOverlay(this, deleting);
    co_await running;
    if (!self) co_return;
    // _info keeps a value with hasPasskey false, so the section stays visible and offers creation;
    // an empty _info would hide it.
    _info = PasskeyInfo{false, std::nullopt};
    kit::showAppToast(this, l10n.passkeyDeletedToast());
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && self) {
    auto showing = showPasskeyError(this, failure, QStringLiteral("delete"));
    co_await showing;
  }
  if (!self) co_return;
  _busy = false;
  rebuild();
}

}  // namespace app::settings
