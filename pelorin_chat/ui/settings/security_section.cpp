/*
 * Shows the lock's settings as rows over a cached copy of the stored flags. The constructor builds
 * the rows from the default values, then loadFlags reads the stored ones and builds again. A
 * typical change is a coroutine that asks for a value, has the owner confirm if the lock gets
 * weaker, updates the field, rebuilds and then writes to SecurityFlags. The section can be
 * destroyed while a sheet or prompt is open, so these coroutines hold a QPointer and test it
 * before touching members again. Functions installed in SettingsServices take precedence over the
 * built-in flows and PinScreenHooks.
 */
#include "ui/settings/security_section.h"

#include <QDebug>
#include <QPointer>
#include <QVBoxLayout>

#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/stack_trace.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/buttons.h"
#include "app_ui_kit/feedback.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/settings_rows.h"
#include "app_ui_kit/standard_sheets.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/lock/pin_screens.h"
#include "ui/settings/data_section.h"
#include "ui/settings/face_password_settings_section.h"
#include "ui/settings/hv_app_rows.h"
#include "ui/settings/passkey_settings_section.h"
#include "ui/settings/settings_section.h"
#include "ui/settings/settings_services.h"
#include "utils/security/pin_guard.h"
#include "utils/security/pin_store.h"
#include "utils/security/security_flags.h"

namespace app::settings {

namespace {

// Position from strict to weak.
int relockRank(int seconds) {
  // A negative delay means never, so it gets a rank of 1073741824, far above the delays in
  // seconds; 0 stays the strictest.
  if (seconds < 0) return 1 << 30;
  return seconds;
}
// Zero or less means the wipe is off, which ranks as weaker than any usual threshold.
int wipeRank(int threshold) { return threshold > 0 ? threshold : 1 << 30; }

QCoro::Task<bool> biometricPrompt(QString reason) {
  LocalAuthentication* auth = PinScreenHooks::localAuth;
  // The callback dereferences auth, so localAuth must be set before this is called;
  // toggleBiometrics tests it first.
  auto prompt = BiometricPromptGate::run<bool>([auth, reason] { return authenticateBiometric(*auth, reason); });
  const bool ok = co_await prompt;
  co_return ok;
}

}  // namespace

QCoro::Task<bool> confirmOwnerInSettings(QPointer<QWidget> context, QString reason) {
  const SettingsServices& s = SettingsServices::installed();
  // An installed confirmOwner replaces the built-in one completely: when it refuses, the owner is
  // not asked a second time.
  if (s.confirmOwner) {
    auto asking = s.confirmOwner(context, reason);
    const bool ok = co_await asking;
    co_return ok;
  }
  auto asking = confirmOwner(context, reason);
  const bool ok = co_await asking;
  co_return ok;
}

// From 60 to 300 is weaker, and so is 60 to -1; from -1 to 300 is not. Equal values are not weaker
// either.
bool relockWeaker(int from, int to) { return relockRank(to) > relockRank(from); }
// From 5 to 7 is weaker because more wrong entries are allowed, and 5 to 0 is weaker because 1 <<
// 30 exceeds 5; from 0 to 3 is stricter.
bool wipeWeaker(int from, int to) { return wipeRank(to) > wipeRank(from); }

SecuritySection::SecuritySection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SecuritySection"));
  const SettingsServices& s = SettingsServices::installed();
  if (s.onStateChanged) {
    s.onStateChanged(this, [this] {
      // Compared with the state the rows were drawn for, so that unrelated state changes do not
      // rebuild them.
      if (pinConfigured() != _pinShown) rebuild();
    });
  }
  // This first build does not wait for storage: it shows a threshold of 5, a delay of 60 seconds
  // and biometrics off until loadFlags finishes.
  rebuild();
  fireAndForget(loadFlags(), QStringLiteral("Settings/security load"));
}

bool SecuritySection::pinConfigured() const {
  const SettingsServices& s = SettingsServices::installed();
  if (s.state) return s.state().pinConfigured();
  // Without an installed state the hook decides, and without a hook the PIN counts as not
  // configured.
  return PinScreenHooks::pinConfigured && PinScreenHooks::pinConfigured();
}

void SecuritySection::rebuild() {
  const AppLocalizations l10n = textsFor(this);
  QVBoxLayout* column = replaceSectionRows(this);
  column->setSpacing(0);
  // Stored before the rows are made, because it picks the set of rows below and is what the state
  // listener compares with.
  _pinShown = pinConfigured();
  QList<QWidget*> rows;
  auto row = [&rows](const QString& name, kit::SettingsListRow::Options o) {
    auto* r = new kit::SettingsListRow(std::move(o));
    r->setObjectName(name);
    rows << r;
    return r;
  };
  if (_pinShown) {
    kit::SettingsListRow::Options change;
    change.title = l10n.changePinTitle();
    change.showChevron = true;
    change.onTap = [this] { changePin(); };
    row(QStringLiteral("ChangePinRow"), change);

    kit::SettingsListRow::Options off;
    off.title = l10n.pinDisableTitle();
    off.onTap = [this] { fireAndForget(disablePin(), QStringLiteral("Settings/disable PIN")); };
    row(QStringLiteral("DisablePinRow"), off);

    auto* toggle = new kit::SettingsSwitch(_biometrics);
    toggle->setObjectName(QStringLiteral("BiometricsSwitch"));
    // The switch and the row both use the value drawn here, not the switch's own state, which a
    // click has already flipped. With biometrics shown as off, either tap asks for true.
    const bool shown = _biometrics;
    connect(toggle, &QAbstractButton::clicked, this, [this, shown] {
      fireAndForget(toggleBiometrics(!shown), QStringLiteral("Settings/biometrics"));
    });
    kit::SettingsListRow::Options bio;
    bio.title = l10n.pinBiometricsTitle();
    bio.trailing = toggle;
    bio.onTap = [this, shown] { fireAndForget(toggleBiometrics(!shown), QStringLiteral("Settings/biometrics")); };
    row(QStringLiteral("BiometricsRow"), bio);

    kit::SettingsListRow::Options wipe;
    wipe.title = l10n.pinWipeTitle();
    wipe.trailingText = pinWipeLabel(l10n, _wipeThreshold);
    wipe.showChevron = true;
    wipe.onTap = [this] { fireAndForget(pickPinWipeThreshold(), QStringLiteral("Settings/wipe")); };
    row(QStringLiteral("WipeRow"), wipe);

    kit::SettingsListRow::Options relock;
    relock.title = l10n.relockTitle();
    relock.trailingText = relockLabel(l10n, _relockSeconds);
    relock.showChevron = true;
    relock.onTap = [this] { fireAndForget(pickRelockSeconds(), QStringLiteral("Settings/relock")); };
    row(QStringLiteral("RelockRow"), relock);
  } else {
    kit::SettingsListRow::Options enable;
    enable.title = l10n.pinEnableTitle();
    enable.showChevron = true;
    enable.onTap = [this] { fireAndForget(enablePin(), QStringLiteral("Settings/enable PIN")); };
    row(QStringLiteral("EnablePinRow"), enable);
  }
  for (int i = 0; i < rows.size(); ++i) {
    if (i > 0) column->addWidget(new kit::SettingsDivider(false));
    column->addWidget(rows[i]);
  }
  updateGeometry();
}

QCoro::Task<> SecuritySection::loadFlags() {
  QPointer self(this);
  auto readWipe = SecurityFlags::pinWipeThreshold();
  const int wipe = co_await readWipe;
  auto readRelock = SecurityFlags::relockSeconds();
  const int relock = co_await readRelock;
  auto readBio = SecurityFlags::biometricsEnabled();
  const bool bio = co_await readBio;
  // The three values wait in locals until here, so a section destroyed during the reads is not
  // touched and one rebuild shows them together.
  if (!self) co_return;
  _wipeThreshold = wipe;
  _relockSeconds = relock;
  _biometrics = bio;
  rebuild();
}

QCoro::Task<> SecuritySection::pickRelockSeconds() {
  QPointer self(this);
  const AppLocalizations l10n = textsFor(this);
  auto pick = chooseRelockSeconds(this, _relockSeconds);
  const std::optional<int> chosen = co_await pick;
  // A dismissed sheet or an unchanged value ends here, without a confirmation or a write.
  if (!self || !chosen || *chosen == _relockSeconds) co_return;
  // Stricter choices skip the confirmation: 60 to 30 is stored at once, 60 to 300 asks first.
  if (relockWeaker(_relockSeconds, *chosen)) {
    auto confirming = confirmOwnerInSettings(QPointer<QWidget>(this), l10n.relockTitle());
    const bool ok = co_await confirming;
    if (!ok || !self) co_return;
  }
  const int value = *chosen;
  // The row shows the new delay before it is stored. Nothing after the rebuild touches this
  // object, so the write does not depend on the section staying alive.
  _relockSeconds = value;
  rebuild();
  auto store = SecurityFlags::setRelockSeconds(value);
  co_await store;
}

QCoro::Task<> SecuritySection::pickPinWipeThreshold() {
  QPointer self(this);
  const AppLocalizations l10n = textsFor(this);
  auto pick = choosePinWipeThreshold(this, _wipeThreshold);
  const std::optional<int> chosen = co_await pick;
  if (!self || !chosen || *chosen == _wipeThreshold) co_return;
  // Raising the threshold or turning the wipe off needs the owner; lowering it from 7 to 3 does
  // not.
  if (wipeWeaker(_wipeThreshold, *chosen)) {
    auto confirming = confirmOwnerInSettings(QPointer<QWidget>(this), l10n.pinWipeTitle());
    const bool ok = co_await confirming;
    if (!ok || !self) co_return;
  }
  const int value = *chosen;
  _wipeThreshold = value;
  rebuild();
  auto store = SecurityFlags::setPinWipeThreshold(value);
  co_await store;
  // The count starts again under the new threshold. Otherwise four wrong entries counted under 7
  // would carry over to a threshold of 3.
  auto reset = SecurityFlags::setPinFailedCount(0);
  co_await reset;
}

QCoro::Task<> SecuritySection::toggleBiometrics(bool wanted) {
  QPointer self(this);
  // Switching off takes away a way to unlock, so neither the owner nor the biometric prompt is
  // asked.
  if (!wanted) {
    _biometrics = false;
    rebuild();
    auto store = SecurityFlags::setBiometricsEnabled(false);
    co_await store;
    co_return;
  }
  const AppLocalizations l10n = textsFor(this);
  bool enabled = false;
  try {
    // The platform's local authentication is the only biometric service:
    // without it neither the device nor the platform supports biometrics.
    if (!PinScreenHooks::localAuth) {
      kit::showApplicationToast(this, l10n.pinBiometricsUnavailable());
      co_return;
    }
    // The system prompt also takes the device's own PIN or password, so
    // switching it on weakens the lock: the owner confirms with the app's PIN first.
    auto confirming = confirmOwnerInSettings(QPointer<QWidget>(this), l10n.pinBiometricsTitle());
    const bool owner = co_await confirming;
    if (!owner || !self) co_return;
    // One prompt has to succeed before the flag is stored, so a device that cannot complete it
    // does not get biometrics switched on.
    auto prompt = biometricPrompt(l10n.pinUnlockBiometricReason());
    const bool ok = co_await prompt;
    if (!ok || !self) co_return;
    enabled = true;
  } catch (...) {
    qInfo().noquote() << "[Settings] biometrics toggle failed: " + describeException(std::current_exception()) + "\n"
                      << currentStackTrace();
    if (self) kit::showApplicationToast(self, l10n.pinBiometricsUnavailable());
    co_return;
  }
  // The write below stands outside the try, so a storage error passes to the caller and is not
  // shown as missing biometrics.
  if (!enabled) co_return;
  _biometrics = true;
  rebuild();
  auto store = SecurityFlags::setBiometricsEnabled(true);
  co_await store;
}

QCoro::Task<> SecuritySection::enablePin() {
  QPointer self(this);
  const SettingsServices& s = SettingsServices::installed();
  bool done = false;
  if (s.runPinSetupFlow) {
    auto flow = s.runPinSetupFlow(QPointer<QWidget>(this));
    done = co_await flow;
  } else {
    auto flow = runPinSetupFlow(QPointer<QWidget>(this));
    done = co_await flow;
  }
  qInfo().noquote() << "[Settings] PIN set-up flow" << (done ? "done" : "left");
  if (!done || !self) co_return;
  // loadFlags ends in rebuild, which asks for the PIN's state again and so replaces the enable row
  // with the PIN rows.
  auto reload = loadFlags();
  co_await reload;
}

void SecuritySection::changePin() {
  kit::Navigator* root = kit::Navigator::rootOf(this);
  // Outside a navigator there is nowhere to push the page, and the tap does nothing.
  if (!root) return;
  kit::Route* route = root->push(new kit::PageRoute([](QWidget* c) { return new ChangePinScreen(c); }));
  route->name = QStringLiteral("changePin");
}

QCoro::Task<> SecuritySection::disablePin() {
  QPointer self(this);
  const SettingsServices& services = SettingsServices::installed();
  const AppLocalizations l10n = textsFor(this);
  // Read once before the sheets, so the warning shown and the unlinking below follow the same
  // answer.
  const bool linked = services.hvLinked && services.hvLinked();
  if (linked) {
    kit::AppBottomSheetConfirm confirm;
    confirm.message = l10n.pinDisableHvUnlinkWarning();
    confirm.confirmLabel = l10n.pinDisableAction();
    confirm.confirmColor = QColor(kit::kDangerRed);
    confirm.cancelText = l10n.cancel();
    auto ask = kit::awaitRouteAs<bool>(kit::openAppConfirmSheet(this, confirm));
    const std::optional<bool> answer = co_await ask;
    // Closing the warning without an answer counts as cancelling.
    if (!answer.value_or(false) || !self) co_return;
  }
  // The owner confirms in either case; the companion warning comes in addition to this and does
  // not replace it.
  auto confirming = confirmOwnerInSettings(QPointer<QWidget>(this), l10n.pinDisableTitle());
  const bool owner = co_await confirming;
  if (!owner || !self) co_return;
  // Unlinking comes before the PIN is cleared, so if it throws, the PIN and its flags stay as they
  // were.
  if (linked && services.unlinkHushvaneApp) {
    auto unlink = services.unlinkHushvaneApp(QPointer<QWidget>(this));
    co_await unlink;
  }
  if (!self) co_return;
  // From here until the configured state is updated, self is not tested: once clearing has begun,
  // the failed count, the biometric flag and the state follow even if the section is gone.
  auto clear = PinStore::instance().clearPin();
  co_await clear;
  auto reset = SecurityFlags::setPinFailedCount(0);
  co_await reset;
  auto bio = SecurityFlags::setBiometricsEnabled(false);
  co_await bio;
  // Reported after the PIN is cleared, and to one receiver: the hook is used if no service is
  // installed.
  if (services.setPinConfigured) {
    services.setPinConfigured(false);
  } else if (PinScreenHooks::setPinConfigured) {
    PinScreenHooks::setPinConfigured(false);
  }
  if (!self) co_return;
  _biometrics = false;
  rebuild();
}

QList<QWidget*> securityExtraSections(QWidget* context) {
  // The sections are created without a parent; the column they are added to takes them over.
  QList<QWidget*> sections{new FacePasswordSettingsSection, new PasskeySettingsSection};
  // The companion's section only where the companion service exists; its title is the product's name.
  const HvSettingsPorts& hv = HvSettingsPorts::installed();
  if (hv.hv) sections << kit::settingsListSection(QStringLiteral("Hushvane"), {new HushvaneAppRows(hv)});
  sections << kit::settingsListSection(textsFor(context).privacy(), {new BlockedUsersRow});
  return sections;
}

}  // namespace app::settings
