/*
 * Joins the companion link's wizard, pairing, resume and settings to the program's navigator, lock
 * screen and account. Two statics are shared: the resume object, which the wizard arms and a
 * return to the program triggers, and a guarded pointer to the account's controller.
 * installHvSettings sets that pointer; until then, and after the controller is gone, address
 * lookups find nothing.
 */
#include "app/hv_link_program.h"

#include <QDesktopServices>
#include <qcorosignal.h>

#include "app/chat_screens.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "state/app_controller/app_controller.h"
#include "ui/chat_detail_screen/open_chat_detail.h"
#include "ui/hv/hv_link_resume.h"
#include "ui/hv/hv_link_wizard.h"
#include "ui/lock/lock_state.h"
#include "ui/lock/pin_screens.h"
#include "ui/settings/hv_app_rows.h"
#include "ui/settings/hv_pairing.h"
#include "ui/settings/prompt_sheets.h"
#include "ui/settings/settings_root.h"
#include "ui/settings/settings_services.h"
#include "ui/shell/shell_slots.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

// The root navigator's top page while it is mounted.
QWidget* rootContext() {
  kit::Navigator* root = appNavigator();
  if (!root || !root->current()) return nullptr;
  return root->current()->view();
}

// Declared ahead because the calls form a circle: the resume object starts a pairing, and the
// pairing's ports point back to the resume object.
QCoro::Task<> programPairing(QWidget* context);

HvLinkResume& programResume() {
  // Built on first use. The preferences and the clock are fetched at that moment and must be
  // registered by then, while the service is looked up on each request and may be missing.
  static HvLinkResume resume([] {
    HvLinkResumePorts p;
    p.prefs = &L::get<PreferenceStore>();
    p.clock = &L::get<Clock>();
    p.service = []() -> HvService* { return L::isRegistered<HvService>() ? &L::get<HvService>() : nullptr; };
    p.wizardOpen = [] { return HvLinkWizardState::open; };
    p.lockScreenVisible = [] { return LockState::visibleCount().value() > 0; };
    p.rootContext = rootContext;
    p.prompt = [](QWidget* context, QString confirm, QString message) {
      return showHvPromptSheet(context, confirm, message);
    };
    p.startPairing = programPairing;
    p.openWizard = [](QWidget* context, QString chatId) { return programShowHvLinkWizard(context, chatId); };
    p.openChat = [](QWidget* context, QString chatId) { openChatDetail(context, chatId); };
    return p;
  }());
  return resume;
}

// The away relock whose decision is still pending, waited for.
QCoro::Task<> waitPendingRelock() {
  // The local shared pointer keeps the decision alive during the wait, even if LockState moves on
  // to another one.
  std::shared_ptr<AwayRelockDecision> decision = LockState::lastAwayRelock();
  // A decision already made won't signal again, so waiting for it would not end.
  if (!decision || decision->result()) co_return;
  auto deciding = qCoro(decision.get(), &AwayRelockDecision::decided);
  co_await std::move(deciding);
}

// The controller whose account the companion's settings and pairing serve.
QPointer<AppController>& hvAccountOwner() {
  // Turns null by itself when the controller is destroyed, which is why the functions below test
  // it each time.
  static QPointer<AppController> owner;
  return owner;
}

// Ready answers for a missing controller, so that the functions below can return a task in either
// case: a fetch yields no address, a store yields the text "signed out".
QCoro::Task<std::optional<QString>> noAddress() { co_return std::nullopt; }
QCoro::Task<std::optional<QString>> notStored() { co_return QStringLiteral("signed out"); }

// The account's companion address: from the server, as the state has it, and stored.
QCoro::Task<std::optional<QString>> fetchAccountAddress() {
  AppController* owner = hvAccountOwner();
  return owner ? owner->fetchAccountHvAddress() : noAddress();
}
QString knownAccountAddress() {
  AppController* owner = hvAccountOwner();
  return owner ? owner->data().accountHvAddress : QString();
}
QCoro::Task<std::optional<QString>> storeAccountAddress(QString address) {
  AppController* owner = hvAccountOwner();
  return owner ? owner->setAccountHvAddress(std::move(address)) : notStored();
}

// Made anew for each pairing. The lock count is passed by address, so the code sheet can follow it
// while open; the pages and the pending relock are passed as functions.
HvPairingPorts pairingPorts() {
  HvPairingPorts p;
  p.hv = &programHv();
  p.resume = &programResume();
  p.ensurePin = [](QPointer<QWidget> context, QString message) { return ensurePinConfigured(context, message); };
  p.fetchAccountAddress = fetchAccountAddress;
  p.knownAccountAddress = knownAccountAddress;
  p.storeAccountAddress = storeAccountAddress;
  p.codeSheet.lockScreens = &LockState::visibleCount();
  p.codeSheet.rootContext = rootContext;
  p.resultSheet.pendingRelock = waitPendingRelock;
  p.resultSheet.lockScreenVisible = [] { return LockState::visibleCount().value() > 0; };
  p.resultSheet.rootContext = rootContext;
  return p;
}

QCoro::Task<> programPairing(QWidget* context) {
  QCoro::Task<> pairing = startHvPairing(context, pairingPorts(), true);
  co_await std::move(pairing);
}

}  // namespace

QCoro::Task<> programShowHvLinkWizard(QWidget* context, QString chatId) {
  HvLinkWizardPorts ports;
  ports.hv = &programHv();
  ports.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  // Arms the same object that installHvLinkResume wakes, so a chat noted here can be picked up
  // when the user comes back from the browser.
  ports.armResume = [](QString chat) { return programResume().arm(chat); };
  ports.startPairing = programPairing;
  QCoro::Task<> showing = showHvLinkWizard(context, std::move(ports), chatId);
  co_await std::move(showing);
}

void installHvSettings(AppController& controller) {
  // Set first, since the account functions installed below read it.
  hvAccountOwner() = &controller;
  HvSettingsPorts& p = HvSettingsPorts::installed();
  // Null when the service isn't registered; hvLinked below checks for that before using it.
  p.hv = L::isRegistered<HvService>() ? &programHv() : nullptr;
  p.prefs = L::isRegistered<PreferenceStore>() ? &L::get<PreferenceStore>() : nullptr;
  p.pairing = pairingPorts;
  p.accountAddress = knownAccountAddress;
  p.onStateChanged = [](QObject* receiver, std::function<void()> changed) {
    // The receiver is the connection's context, so it ends with the receiver or the controller,
    // whichever goes first. Without a controller nothing is connected.
    if (AppController* owner = hvAccountOwner()) QObject::connect(owner, &AppController::stateChanged, receiver, std::move(changed));
  };
  p.fetchAccountAddress = fetchAccountAddress;
  p.storeAccountAddress = storeAccountAddress;
  p.openUrl = [](QUrl url) { QDesktopServices::openUrl(url); };
  p.openSecuritySection = [](QWidget* context) { settings::openSettingsSection(context, SettingsSection::security); };
  // Turning the PIN off while linked unlinks the companion.
  settings::SettingsServices& s = settings::SettingsServices::installed();
  // True only if the service reports a link and the account has an address; one without the other
  // doesn't count as linked.
  s.hvLinked = [] {
    const HvSettingsPorts& ports = HvSettingsPorts::installed();
    return ports.hv && ports.hv->linked() && ports.accountAddress && !ports.accountAddress().isEmpty();
  };
  s.unlinkHushvaneApp = [](QPointer<QWidget> context) { return unlinkHushvaneApp(context, HvSettingsPorts::installed()); };
}

QCoro::Task<> openHvConnectFromLink(QWidget* context, int version) {
  // The flag is true for link versions up to 1 and false from 2 on.
  QCoro::Task<> opening = openHushvaneAppSection(QPointer<QWidget>(context), version <= 1, HvSettingsPorts::installed());
  co_await std::move(opening);
}

void installHvLinkResume() {
  static bool installed = false;
  // Returning early leaves the flag unset, so a later call can still succeed once both services
  // are registered. After that, further calls do nothing; a second connection would run onResumed
  // twice per return.
  if (installed || !L::isRegistered<PreferenceStore>() || !L::isRegistered<Clock>()) return;
  installed = true;
  QObject::connect(&kit::AppLifecycle::instance(), &kit::AppLifecycle::stateChanged, [](kit::LifecycleState state) {
    if (state == kit::LifecycleState::resumed) fireAndForget(programResume().onResumed(), QStringLiteral("HV link resume"));
  });
}

}  // namespace app
