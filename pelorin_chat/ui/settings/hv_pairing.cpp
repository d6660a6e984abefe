#include "ui/settings/hv_pairing.h"

#include <QPointer>

#include "app_core_kit/fire_and_forget.h"
#include "app_log_kit/app_log.h"
#include "domain/hv/hv_helpers.h"
#include "ui/hv/hv_link_resume.h"
#include "domain/hv/hv_service.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

namespace {

struct PairingRun {
  bool started = false;
  std::exception_ptr failure;
  std::shared_ptr<HvPairingDone> done = std::make_shared<HvPairingDone>();
};

QCoro::Task<> runPair(QPointer<HvService> hv, QString code, std::shared_ptr<PairingRun> run) {
  try {
    if (!hv) throw HvIpcError(QStringLiteral("not_paired"), QStringLiteral("no link"));
    QCoro::Task<HvProfile> pairing = hv->pair(code);
    co_await std::move(pairing);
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

}  // namespace

QCoro::Task<> startHvPairing(QWidget* context, HvPairingPorts ports, bool quietSuccess) {
  QPointer<QWidget> where = context;
  QPointer<HvService> hv = ports.hv;
  if (ports.resume) {
    QCoro::Task<> disarming = ports.resume->disarm(QStringLiteral("pairing started"));
    co_await std::move(disarming);
  }
  if (!where) co_return;
  const QString code = hvGeneratePairCode();
  auto run = std::make_shared<PairingRun>();
  QCoro::Task<> sheet = showHvPairCodeSheet(
      where, code, [hv, code, run]() -> QCoro::Task<> { return pressOpenApp(hv, code, run); }, run->done,
      ports.codeSheet);
  co_await std::move(sheet);
  if (!run->started) co_return;
  PairingEnd end{run};
  co_await end;
  if (!run->failure) {
    appLog(LogLabel::app, QStringLiteral("HV pairing done"));
    if (quietSuccess || !where) co_return;
    QCoro::Task<> shown = showHvPairResultSheet(where, AppLocalizations::of(where).hvPairedToast(), true, ports.resultSheet);
    co_await std::move(shown);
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
  QCoro::Task<> shown = showHvPairResultSheet(textContext, message, false, ports.resultSheet);
  co_await std::move(shown);
}

}  // namespace app
