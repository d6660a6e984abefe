/*
 * Keeps an unfinished link in two preferences, offers it again when the application comes back to
 * the foreground, and draws the digits of the pairing code. arm() writes the time and the chat,
 * disarm() removes both, and the time key alone decides whether a link is pending. onResumed()
 * admits one run at a time and hands over to resume(), which checks age, throttle, presence and
 * open screens in that order before it asks for a pairing or opens the wizard. Age is measured on
 * the wall clock, the throttle on the monotonic one.
 */
#include "ui/hv/hv_link_resume.h"

#include <QRandomGenerator>

#include "app_core_kit/clock.h"
#include "app_core_kit/preference_store.h"
#include "app_log_kit/app_log.h"
#include "domain/hv/hv_service.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app {

// The limit is the largest multiple of ten that fits in 32 bits; taking the six words above it as
// well would favour the digits 0 to 5. Accepted words 10, 20, 30 and 7 give "0007".
QString hvPairCodeFrom(const std::function<quint32()>& random) {
  QString code;
  for (int i = 0; i < 4; ++i) {
    // Rejection keeps the ten digits equally likely.
    quint32 word = random();
    while (word >= 4'294'967'290u) word = random();
    code.append(QChar(u'0' + char16_t(word % 10)));
  }
  return code;
}

QString hvGeneratePairCode() {
  return hvPairCodeFrom([] { return QRandomGenerator::system()->generate(); });
}

QCoro::Task<> HvLinkResume::arm(QString chatId) {
  const qint64 now = _ports.clock->nowMicros() / 1000;
  QCoro::Task<> ts = _ports.prefs->setInt(kPendingTsKey, now);
  co_await std::move(ts);
  QCoro::Task<> chat = _ports.prefs->setString(kPendingChatKey, chatId);
  co_await std::move(chat);
  appLog(LogLabel::app, QStringLiteral("HV link resume: armed, chat=") + chatId);
}

QCoro::Task<> HvLinkResume::disarm(QString reason) {
  // Without the time key there is no pending link, so a repeated call neither removes nor logs
  // anything.
  if (!_ports.prefs->contains(kPendingTsKey)) co_return;
  QCoro::Task<> ts = _ports.prefs->remove(kPendingTsKey);
  co_await std::move(ts);
  QCoro::Task<> chat = _ports.prefs->remove(kPendingChatKey);
  co_await std::move(chat);
  appLog(LogLabel::app, QStringLiteral("HV link resume: disarmed (") + reason + QStringLiteral(")"));
}

QCoro::Task<> HvLinkResume::onResumed() {
  if (_running || !_ports.service || !_ports.service()) co_return;
  _running = true;
  try {
    QCoro::Task<> steps = resume();
    co_await std::move(steps);
  } catch (...) {
    // The flag has to fall on a throw too, or this object would ignore later returns to the
    // foreground.
    _running = false;
    throw;
  }
  _running = false;
}

QCoro::Task<> HvLinkResume::resume() {
  const std::optional<qint64> armedAt = _ports.prefs->getInt(kPendingTsKey);
  if (!armedAt) co_return;
  const qint64 nowMs = _ports.clock->nowMicros() / 1000;
  if (nowMs - *armedAt > kTtlMs) {
    QCoro::Task<> expiring = disarm(QStringLiteral("ttl expired"));
    co_await std::move(expiring);
    co_return;
  }
  const qint64 monotonic = _ports.clock->monotonicMs();
  if (_lastAttemptMs && monotonic - *_lastAttemptMs < kThrottleMs) co_return;
  // Stored only by a run that passed the throttle, so a refused run does not lengthen the pause.
  _lastAttemptMs = monotonic;
  QPointer<HvService> hv = _ports.service();
  QCoro::Task<> probing = hv->probePresence();
  co_await std::move(probing);
  // The service may have gone during the wait.
  if (!hv) co_return;
  if (hv->linked()) {
    QCoro::Task<> linked = disarm(QStringLiteral("already linked"));
    co_await std::move(linked);
    co_return;
  }
  QPointer<QWidget> context = _ports.rootContext ? _ports.rootContext() : nullptr;
  if (!hv->isPresentOnDevice() || (_ports.wizardOpen && _ports.wizardOpen()) ||
      (_ports.lockScreenVisible && _ports.lockScreenVisible()) || !context) {
    // Leaving here keeps the link pending, so a later return can still offer it.
    co_return;
  }
  const QString chatId = _ports.prefs->getString(kPendingChatKey).value_or(QString());
  if (hv->identity() == std::optional<bool>(true)) {
    appLog(LogLabel::app, QStringLiteral("HV link resume: ready → offer pairing"));
    const AppLocalizations& texts = AppLocalizations::of(context);
    QCoro::Task<bool> asking = _ports.prompt(context, texts.hvConnect(), texts.hvResumeReadyMessage());
    const bool confirmed = co_await std::move(asking);
    if (!confirmed) {
      QCoro::Task<> declined = disarm(QStringLiteral("declined"));
      co_await std::move(declined);
      co_return;
    }
    if (!context) co_return;
    QCoro::Task<> pairing = _ports.startPairing(context);
    co_await std::move(pairing);
    QPointer<QWidget> root = _ports.rootContext ? _ports.rootContext() : nullptr;
    // The keys stay after a successful pairing; a later run finds the link made and removes them.
    if (hv && hv->linked() && !chatId.isEmpty() && root) {
      appLog(LogLabel::app, QStringLiteral("HV link resume: paired → back to chat ") + chatId);
      HvSlots::hvTryOfferNotifier.set(chatId);
      if (_ports.openChat) _ports.openChat(root, chatId);
    }
    co_return;
  }
  if (_wizardOffered) co_return;
  // Set before the wait, so this object offers the wizard once even if opening it fails.
  _wizardOffered = true;
  appLog(LogLabel::app, QStringLiteral("HV link resume: present, no profile → wizard"));
  QCoro::Task<> opening = _ports.openWizard(context, chatId);
  co_await std::move(opening);
}

}  // namespace app
