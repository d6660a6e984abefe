#include "ui/settings/hv_app_rows.h"

#include <QLabel>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "domain/hv/hv_service.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/hv/hv_link_wizard.h"
#include "ui/settings/prompt_sheets.h"
#include "ui/settings/settings_section.h"

namespace app {

namespace {

QLabel* hintLine(QWidget* context, const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("HvHint"));
  label->setWordWrap(true);
  label->setContentsMargins(16, 0, 16, 12);
  label->setFont(kit::textThemeOf(context).bodySmall.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kit::ThemeData::of(context).colors.onSurfaceVariant);
  label->setPalette(palette);
  return label;
}

QUrl withFromPelorin(QUrl url) {
  QUrlQuery query(url);
  query.addQueryItem(QStringLiteral("from"), QStringLiteral("pelorin"));
  url.setQuery(query);
  return url;
}

QCoro::Task<> bringCompanionToFront(QPointer<HvService> hv) {
  if (!hv) co_return;
  QCoro::Task<> front = hv->bringToFront();
  co_await std::move(front);
}

QCoro::Task<> pairFrom(QPointer<QWidget> context, HvSettingsPorts ports) {
  if (!context || !ports.pairing) co_return;
  QCoro::Task<> pairing = startHvPairing(context, ports.pairing(), false);
  co_await std::move(pairing);
}

}  // namespace

HvSettingsPorts& HvSettingsPorts::installed() {
  static HvSettingsPorts ports;
  return ports;
}

QString hvShortAddress(const QString& address) {
  if (address.size() <= 16) return address;
  return address.left(8) + QChar(0x2026) + address.right(4);
}

QString hvStatusText(const QObject* context, const HvService& hv, const QString& accountAddress) {
  const AppLocalizations texts = textsFor(context);
  const bool linked = !accountAddress.isEmpty() && hv.linked();
  if (linked) return hv.offline() ? texts.hvStatusOffline() : texts.hvStatusLinked();
  if (!hv.isPresentOnDevice()) return texts.hvStatusNotFound();
  if (hv.identity() == std::optional<bool>(false)) return texts.hvStatusNoProfile();
  return hv.isRunning() ? texts.hvStatusNotLinked() : texts.hvStatusOffline();
}

HushvaneAppRows::HushvaneAppRows(HvSettingsPorts ports, QWidget* parent)
    : QWidget(parent), _ports(std::move(ports)), _hv(_ports.hv) {
  setObjectName(QStringLiteral("HushvaneAppRows"));
  if (_hv) QObject::connect(_hv.data(), &HvService::changed, this, [this] { rebuild(); });
  if (_ports.onStateChanged) _ports.onStateChanged(this, [this] { rebuild(); });
  // Back in the foreground while shown: a fresh presence probe, then the rows again.
  QObject::connect(&kit::AppLifecycle::instance(), &kit::AppLifecycle::stateChanged, this, [this](kit::LifecycleState state) {
    if (state != kit::LifecycleState::resumed || !_hv || !isVisible()) return;
    fireAndForget(_hv->probePresence(), QStringLiteral("HV settings probe"));
    rebuild();
  });
  rebuild();
}

void HushvaneAppRows::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_shownOnce) QTimer::singleShot(0, this, [this] { onShownFirst(); });
}

bool HushvaneAppRows::linkShown() const {
  return _hv && _ports.accountAddress && !_ports.accountAddress().isEmpty() && _hv->linked();
}

QList<kit::SettingsListRow*> HushvaneAppRows::rows() const {
  QList<kit::SettingsListRow*> shown;
  for (const QPointer<kit::SettingsListRow>& row : _rows) {
    if (row) shown << row.data();
  }
  return shown;
}

QStringList HushvaneAppRows::rowTitles() const {
  QStringList titles;
  for (const kit::SettingsListRow* row : rows()) titles << row->options().title;
  return titles;
}

void HushvaneAppRows::onShownFirst() {
  if (_shownOnce) return;
  _shownOnce = true;
  fireAndForget(refreshOnOpen(), QStringLiteral("HV settings open"));
  if (!std::exchange(connectOnOpen, false)) return;
  fireAndForget(connectAfterFirstFrame(), QStringLiteral("HV settings connect"));
}

QCoro::Task<> HushvaneAppRows::refreshOnOpen() {
  QPointer self(this);
  QPointer<HvService> hv = _hv;
  if (!hv) co_return;
  fireAndForget(hv->revalidate(), QStringLiteral("HV revalidate"));
  fireAndForget(hv->probePresence(), QStringLiteral("HV settings probe"));
  if (!_ports.fetchAccountAddress) co_return;
  QCoro::Task<std::optional<QString>> fetching = _ports.fetchAccountAddress();
  co_await std::move(fetching);
  if (self) rebuild();
}

QCoro::Task<> HushvaneAppRows::connectAfterFirstFrame() {
  QPointer self(this);
  if (!self || !_hv || _hv->linked()) co_return;
  QCoro::Task<> connecting = connect();
  co_await std::move(connecting);
}

void HushvaneAppRows::rebuild() {
  QVBoxLayout* column = replaceSectionRows(this);
  _rows.clear();
  if (!_hv) return;
  const AppLocalizations texts = textsFor(this);
  const QString address = _ports.accountAddress ? _ports.accountAddress() : QString();
  const bool linked = linkShown();
  QPointer<HushvaneAppRows> self(this);
  QList<QWidget*> shown;
  shown << new kit::SettingsListRow({.title = texts.hvStatusTitle(), .trailingText = hvStatusText(this, *_hv, address)});
  if (!address.isEmpty()) {
    shown << new kit::SettingsListRow({.title = texts.hvAddressTitle(),
                                      .trailingText = hvShortAddress(address),
                                      .onTap = [self, address] {
                                        if (self) fireAndForget(kit::copyToClipboardWithToast(self, address, textsFor(self).copiedToClipboard()),
                                                                QStringLiteral("HV address copy"));
                                      }});
  }
  QWidget* hint = nullptr;
  QWidget* hinted = nullptr;
  if (linked) {
    shown << new kit::SettingsListRow({.title = texts.hvExitModeTitle(),
                                      .trailingText = HvPrefs::keepModeAcrossChats ? texts.hvExitModeOnAppLock()
                                                                                   : texts.hvExitModeOnChatSwitch(),
                                      .showChevron = true,
                                      .onTap = [self] {
                                        if (self) fireAndForget(self->pickExitMode(), QStringLiteral("HV exit mode"));
                                      }});
    shown << new kit::SettingsListRow({.title = texts.hvUnlink(), .onTap = [self] {
                                        if (self) fireAndForget(unlinkHushvaneApp(QPointer<QWidget>(self.data()), self->_ports), QStringLiteral("HV unlink"));
                                      }});
  } else {
    QPointer<HvService> hv = _hv;
    if (_hv->isPresentOnDevice() && _hv->identity() == std::optional<bool>(false)) {
      shown << new kit::SettingsListRow({.title = texts.hvOpenApp(), .showChevron = true, .onTap = [hv] {
                                          fireAndForget(bringCompanionToFront(hv), QStringLiteral("HV bring to front"));
                                        }});
      hinted = shown.last();
      if (!_hv->isRunning()) hint = hintLine(this, texts.hvDesktopRunHint());
    } else if (!_hv->isPresentOnDevice()) {
      const auto openUrl = _ports.openUrl;
      shown << new kit::SettingsListRow({.title = texts.hvInstall(), .showChevron = true, .onTap = [openUrl] {
                                          if (openUrl) openUrl(hvCompanionDownloadPage());
                                        }});
      hinted = shown.last();
      hint = hintLine(this, texts.hvDesktopRunHint());
    } else {
      shown << new kit::SettingsListRow({.title = texts.hvConnect(), .showChevron = true, .onTap = [self] {
                                          if (self) fireAndForget(self->connect(), QStringLiteral("HV connect"));
                                        }});
    }
    if (!address.isEmpty()) {
      shown << new kit::SettingsListRow({.title = texts.hvClearAddress(), .onTap = [self] {
                                          if (self) fireAndForget(self->clearAddress(), QStringLiteral("HV clear address"));
                                        }});
    }
  }
  // The hint line follows the row it explains, before any further row.
  QList<QWidget*> joined = joinWithSectionDividers(shown);
  if (hint) joined.insert(joined.indexOf(hinted) + 1, hint);
  _rows.clear();
  for (QWidget* row : shown) _rows << static_cast<kit::SettingsListRow*>(row);
  for (QWidget* row : joined) column->addWidget(row);
  updateGeometry();
}

QCoro::Task<> HushvaneAppRows::pickExitMode() {
  QPointer self(this);
  const AppLocalizations texts = textsFor(this);
  kit::SingleChoiceOptions options;
  options.title = texts.hvExitModeTitle();
  options.selected = HvPrefs::keepModeAcrossChats;
  QCoro::Task<std::optional<bool>> choosing = kit::showSingleChoiceSheet<bool>(
      this, {{texts.hvExitModeOnChatSwitch(), false}, {texts.hvExitModeOnAppLock(), true}}, options);
  const std::optional<bool> chosen = co_await std::move(choosing);
  if (!self || !chosen || *chosen == HvPrefs::keepModeAcrossChats || !_ports.prefs) co_return;
  QCoro::Task<> storing = HvPrefs::setKeepModeAcrossChats(*_ports.prefs, *chosen);
  co_await std::move(storing);
  if (self) rebuild();
}

QCoro::Task<> HushvaneAppRows::clearAddress() {
  QPointer self(this);
  const AppLocalizations texts = textsFor(this);
  kit::AppBottomSheetConfirm confirm;
  confirm.title = texts.hvClearAddress();
  confirm.message = texts.hvClearAddressMessage();
  confirm.confirmLabel = texts.clear();
  confirm.confirmColor = QColor(kit::kDangerRed);
  confirm.cancelText = texts.cancel();
  QCoro::Task<std::optional<bool>> asking = kit::awaitRouteAs<bool>(kit::openAppConfirmSheet(this, confirm));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!answer.value_or(false) || !self) co_return;
  QCoro::Task<> unlinking = unlinkHushvaneApp(QPointer<QWidget>(self.data()), _ports);
  co_await std::move(unlinking);
}

QCoro::Task<> HushvaneAppRows::connect() {
  QCoro::Task<> pairing = pairFrom(QPointer<QWidget>(this), _ports);
  co_await std::move(pairing);
}

namespace {

QCoro::Task<> unlinkSteps(HvSettingsPorts ports, std::shared_ptr<std::optional<QString>> error) {
  if (ports.storeAccountAddress) {
    QCoro::Task<std::optional<QString>> clearing = ports.storeAccountAddress(QString());
    *error = co_await std::move(clearing);
  }
  if (ports.hv) {
    QCoro::Task<> unlinking = ports.hv->unlink();
    co_await std::move(unlinking);
  }
}

}  // namespace

QCoro::Task<> unlinkHushvaneApp(QPointer<QWidget> context, HvSettingsPorts ports) {
  if (!context) co_return;
  // The toast's host is taken before the overlay: the rows may be rebuilt under it.
  QPointer<QWidget> host = context->window();
  auto error = std::make_shared<std::optional<QString>>();
  QCoro::Task<> running = kit::runWithLoadingOverlay(context, [ports, error] { return unlinkSteps(ports, error); });
  co_await std::move(running);
  if (*error && host) kit::showAppToast(host, **error);
}

QCoro::Task<> showHvNoProfileSheet(QWidget* context, HvService* hv) {
  QPointer<HvService> companion = hv;
  const AppLocalizations texts = textsFor(context);
  QCoro::Task<bool> asking = showHvPromptSheet(context, texts.hvEnterApp(), texts.hvNoProfileSheetMessage());
  const bool chosen = co_await std::move(asking);
  if (!chosen) co_return;
  QCoro::Task<> front = bringCompanionToFront(companion);
  co_await std::move(front);
}

QCoro::Task<> showHvInstallSheet(QWidget* context, std::function<void(QUrl)> openUrl) {
  const AppLocalizations texts = textsFor(context);
  QCoro::Task<bool> asking = showHvPromptSheet(context, texts.install(), texts.hvNotInstalledSheetMessage());
  const bool chosen = co_await std::move(asking);
  if (chosen && openUrl) openUrl(withFromPelorin(hvCompanionDownloadPage()));
}

QCoro::Task<> openHushvaneAppSection(QPointer<QWidget> context, bool connect, HvSettingsPorts ports) {
  QPointer<HvService> hv = ports.hv;
  if (!hv || !context) co_return;
  QCoro::Task<> probing = hv->probePresence();
  co_await std::move(probing);
  if (!context || !hv) co_return;
  if (!hv->isPresentOnDevice()) {
    QCoro::Task<> prompting = showHvInstallSheet(context, ports.openUrl);
    co_await std::move(prompting);
    co_return;
  }
  if (!hv->linked() && hv->identity() == std::optional<bool>(false)) {
    QCoro::Task<> prompting = showHvNoProfileSheet(context, hv);
    co_await std::move(prompting);
    co_return;
  }
  HushvaneAppRows::connectOnOpen = connect && !hv->linked();
  if (ports.openSecuritySection) ports.openSecuritySection(context);
}

}  // namespace app
