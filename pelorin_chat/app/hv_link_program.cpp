#include "app/hv_link_program.h"

#include <QDesktopServices>
#include <qcorosignal.h>

#include "app/chat_screens.h"
#include "app_core_kit/fire_and_forget.h"
#include "app_core_kit/preference_store.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/sheet_parts.h"
#include "legacy/registry/legacy_service_locator.h"
#include "ui/chat_detail_screen/open_chat_detail.h"
#include "ui/hv/hv_link_resume.h"
#include "ui/hv/hv_link_wizard.h"
#include "ui/lock/lock_state.h"
#include "ui/settings/hv_pairing.h"
#include "ui/settings/prompt_sheets.h"
#include "ui/shell/shell_slots.h"

namespace app {

namespace {

using L = LegacyServiceLocator;

// The root navigator's top page while it is mounted.
QWidget* rootContext() {
  kit::Navigator* root = appNavigator();
  if (!root || !root->current()) return nullptr;
  return root->current()->view();
}

QCoro::Task<> programPairing(QWidget* context);

HvLinkResume& programResume() {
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
  std::shared_ptr<AwayRelockDecision> decision = LockState::lastAwayRelock();
  if (!decision || decision->result()) co_return;
  auto deciding = qCoro(decision.get(), &AwayRelockDecision::decided);
  co_await std::move(deciding);
}

HvPairingPorts pairingPorts() {
  HvPairingPorts p;
  p.hv = &programHv();
  p.resume = &programResume();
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
  ports.armResume = [](QString chat) { return programResume().arm(chat); };
  ports.startPairing = programPairing;
  QCoro::Task<> showing = showHvLinkWizard(context, std::move(ports), chatId);
  co_await std::move(showing);
}

void installHvLinkResume() {
  static bool installed = false;
  if (installed || !L::isRegistered<PreferenceStore>() || !L::isRegistered<Clock>()) return;
  installed = true;
  QObject::connect(&kit::AppLifecycle::instance(), &kit::AppLifecycle::stateChanged, [](kit::LifecycleState state) {
    if (state == kit::LifecycleState::resumed) fireAndForget(programResume().onResumed(), QStringLiteral("HV link resume"));
  });
}

}  // namespace app
