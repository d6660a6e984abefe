#include "ui/settings/hv_pairing.h"

#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/app_sheet_policy.h"
#include "app_ui_kit/standard_sheets.h"
#include "domain/hv/hv_helpers.h"
#include "domain/hv/hv_service.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/hv/hv_link_resume.h"

namespace app {

namespace {

struct PairingRun {
  bool started = false;
  std::optional<HvProfile> profile;
  std::exception_ptr failure;
  std::shared_ptr<HvPairingDone> done = std::make_shared<HvPairingDone>();
};

QCoro::Task<> runPair(QPointer<HvService> hv, QString code, std::shared_ptr<PairingRun> run) {
  try {
    if (!hv) throw HvIpcError(QStringLiteral("not_paired"), QStringLiteral("no link"));
    QCoro::Task<HvProfile> pairing = hv->pair(code);
    run->profile = co_await std::move(pairing);
  } catch (...) {
    run->failure = std::current_exception();
  }
  run->done->done.set(true);
}

QCoro::Task<> pressOpenApp(QPointer<HvService> hv, QString code, std::shared_ptr<PairingRun> run) {
  if (!run->started) {
    run->started = true;
    fireAndForget(runPair(hv, code, run), QStringLiteral("HV pair"));
    co_return;
  }
  if (!hv) co_return;
  QCoro::Task<> front = hv->bringToFront();
  co_await std::move(front);
}

// Resumes when the pairing has ended.
struct PairingEnd {
  std::shared_ptr<PairingRun> run;
  int listener = 0;
  bool await_ready() const noexcept { return run->done->done.value(); }
  void await_suspend(std::coroutine_handle<> handle) {
    listener = run->done->done.listen([handle](const bool& done) {
      if (done) QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    });
  }
  void await_resume() { run->done->done.unlisten(listener); }
};

QCoro::Task<bool> askAddressUpdate(QWidget* context) {
  const AppLocalizations texts = textsFor(context);
  kit::AppBottomSheetConfirm confirm;
  confirm.title = texts.hvAddressMismatchTitle();
  confirm.message = texts.hvAddressMismatchMessage();
  confirm.confirmLabel = texts.hvUpdateAddress();
  confirm.cancelText = texts.cancel();
  QCoro::Task<std::optional<bool>> asking = kit::awaitRouteAs<bool>(kit::openAppConfirmSheet(context, confirm));
  const std::optional<bool> answer = co_await std::move(asking);
  co_return answer.value_or(false);
}

QCoro::Task<> showOutcome(QWidget* context, QString message, bool success, HvPairResultSheetPorts ports) {
  QCoro::Task<> shown = showHvPairResultSheet(context, message, success, std::move(ports));
  co_await std::move(shown);
}

// The account side of a pairing that succeeded.
QCoro::Task<> finishHvPairing(QPointer<QWidget> where, HvPairingPorts ports, HvProfile profile, bool quietSuccess) {
  // A screen gone after the pairing leaves the companion paired and the account address as it was.
  if (!where) co_return;
  std::optional<QString> account;
  if (ports.fetchAccountAddress) {
    try {
      QCoro::Task<std::optional<QString>> fetching = ports.fetchAccountAddress();
      account = co_await std::move(fetching);
    } catch (...) {
      account.reset();
    }
  }
  if (!account && ports.knownAccountAddress) account = ports.knownAccountAddress();
  const QString accountAddress = account.value_or(QString());
  appLog(LogLabel::app, QStringLiteral("HV pair: meta hv.address \"%1\", profile \"%2\"").arg(accountAddress, profile.address));
  if (!accountAddress.isEmpty() && accountAddress != profile.address) {
    if (!where) co_return;
    QCoro::Task<bool> asking = ports.confirmAddressUpdate ? ports.confirmAddressUpdate(where) : askAddressUpdate(where);
    const bool update = co_await std::move(asking);
    if (!update) {
      if (ports.hv) {
        QCoro::Task<> unlinking = ports.hv->unlink();
        co_await std::move(unlinking);
      }
      co_return;
    }
  }
  std::optional<QString> error;
  if (ports.storeAccountAddress) {
    QCoro::Task<std::optional<QString>> storing = ports.storeAccountAddress(profile.address);
    error = co_await std::move(storing);
  }
  if (!where) co_return;
  if (!error) {
    appLog(LogLabel::app, QStringLiteral("HV pairing done"));
    if (quietSuccess) co_return;
    QCoro::Task<> shown = showOutcome(where, textsFor(where).hvPairedToast(), true, ports.resultSheet);
    co_await std::move(shown);
    co_return;
  }
  QCoro::Task<> shown = showOutcome(where, *error, false, ports.resultSheet);
  co_await std::move(shown);
}

}  // namespace

QCoro::Task<> startHvPairing(QWidget* context, HvPairingPorts ports, bool quietSuccess) {
  QPointer<QWidget> where = context;
  QPointer<HvService> hv = ports.hv;
  if (ports.resume) {
    QCoro::Task<> disarming = ports.resume->disarm(QStringLiteral("pairing started"));
    co_await std::move(disarming);
  }
  if (!where) co_return;
  if (ports.ensurePin) {
    QCoro::Task<bool> ensuring = ports.ensurePin(where, textsFor(where).hvPairRequiresPinMessage());
    const bool pinReady = co_await std::move(ensuring);
    if (!pinReady || !where) co_return;
  }
  const QString code = hvGeneratePairCode();
  auto run = std::make_shared<PairingRun>();
  QCoro::Task<> sheet = showHvPairCodeSheet(
      where, code, [hv, code, run] { return pressOpenApp(hv, code, run); }, run->done, ports.codeSheet);
  co_await std::move(sheet);
  if (!run->started) co_return;
  PairingEnd end{run};
  co_await end;
  if (!run->failure) {
    QCoro::Task<> finishing = finishHvPairing(where, ports, *run->profile, quietSuccess);
    co_await std::move(finishing);
    co_return;
  }
  try {
    std::rethrow_exception(run->failure);
  } catch (const HvIpcError& e) {
    if (e.code() == QLatin1String("locked") && hv) fireAndForget(hv->showWindow(), QStringLiteral("HV show window"));
  } catch (...) {
  }
  QWidget* textContext = where ? where.data() : (ports.resultSheet.rootContext ? ports.resultSheet.rootContext() : nullptr);
  if (!textContext) co_return;
  const QString message = hvErrorMessage(AppLocalizations::of(textContext), run->failure);
  QCoro::Task<> shown = showOutcome(textContext, message, false, ports.resultSheet);
  co_await std::move(shown);
}

}  // namespace app
