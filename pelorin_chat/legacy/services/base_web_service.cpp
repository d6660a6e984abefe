/*
 * Sends one SOAP operation for a service, filling in the session, judging the server's result code
 * and deciding whether to try again. submit is the hub: it takes a session from the
 * SessionProvider, hands the request to the SoapClient and sorts a business failure into
 * session-retry, activation-required or plain. The session generation ties an attempt to the
 * account it was made for, so that a late refusal does not count against a newer account. The
 * collaborators come from the registry on first use and are kept as plain pointers, so they must
 * outlive the service.
 */
#include "services/base_web_service.h"

#include <QSet>

#include "app_core_kit/clock.h"
#include "errors/api_error.h"
#include "errors/fxk_api_error_code.h"
#include "registry_access.h"
#include "server_log.h"
#include "server_settings.h"
#include "services/session_contracts.h"
#include "soap/soap_client.h"

namespace app {

namespace {

bool isSessionRetryCode(FxkApiErrorCode member) {
  return member == FxkApiErrorCode::sessionNotFound || member == FxkApiErrorCode::sessionExpired;
}

bool isActivationRequiredCode(FxkApiErrorCode member) {
  switch (member) {
    case FxkApiErrorCode::appNotTurnedOnForThisAccount:
    case FxkApiErrorCode::invalidAccountEmailOrPassword:
    case FxkApiErrorCode::invalidAccountEmailOrPasswordOrAuthHash:
    case FxkApiErrorCode::appIdDisabled:
    case FxkApiErrorCode::passedAuthHashIsWrongOrExpired:
      return true;
    default:
      return false;
  }
}

// Serves the log lines only. "unknown" stands both for no registered lifecycle and for one that
// has not reported yet.
QString lifecycleName() {
  const auto* lifecycle = registry::find<AppLifecycle>();
  const auto state = lifecycle ? lifecycle->state() : std::nullopt;
  return state ? lifecycleStateName(*state) : QStringLiteral("unknown");
}

// The session provider's generation; 0 without one (a body without a session
// needs none).
quint64 sessionGeneration() {
  const auto* sessions = registry::find<SessionProvider>();
  return sessions ? sessions->generation() : 0;
}

// An empty optional never equals a state, so a missing lifecycle or one without a report counts as
// background, and submit then leaves the activation alone.
bool isResumed() {
  const auto* lifecycle = registry::find<AppLifecycle>();
  return lifecycle && lifecycle->state() == AppLifecycleState::resumed;
}

QString boolText(bool value) {
  return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

bool isMoneyMovingOperation(const QString& operation) {
  static const QSet<QString> kMoneyMoving = {
      QStringLiteral("SendFunds"),     QStringLiteral("SendInvoice"),         QStringLiteral("PayInvoice"),
      QStringLiteral("RejectInvoice"), QStringLiteral("TopupPurseViaKestal"),
  };
  return kMoneyMoving.contains(operation);
}

bool isOneAttemptOperation(const QString& operation) {
  static const QSet<QString> kOneAttempt = {
      QStringLiteral("SendChatMessage"),      QStringLiteral("ReplyChatMessage"),
      QStringLiteral("SendChatFile"),         QStringLiteral("SendChatLocationInfo"),
      QStringLiteral("SendChatContact"),      QStringLiteral("ForwardChatMessage"),
      QStringLiteral("AuthenticateAppWithOptions"),
  };
  // The money-moving set is included here, so a name added to that set alone also gets the single
  // attempt.
  return kOneAttempt.contains(operation) || isMoneyMovingOperation(operation);
}

QString BaseWebService::endpointUrl() const {
  switch (_service) {
    case WebService::vcAppApi: return serverSettings().endpointUrl(u"/VcAppApi.asmx");
    case WebService::globalApi: return serverSettings().endpointUrl(u"/GlobalApi.asmx");
    case WebService::appActivationApi: break;
  }
  return serverSettings().endpointUrl(u"/AppActivationApi.asmx");
}

QString BaseWebService::xmlNamespace() const {
  // Only vcAppApi has the messenger namespace; the other two services share the payment one
  // although their endpoints differ.
  return _service == WebService::vcAppApi ? serverSettings().messengerNamespace
                                          : serverSettings().paymentApiNamespace;
}

SoapClient& BaseWebService::soapClient() {
  if (!_soapClient) _soapClient = &registry::get<SoapClient>();
  return *_soapClient;
}

SessionProvider& BaseWebService::sessionProvider() {
  if (!_sessionProvider) _sessionProvider = &registry::get<SessionProvider>();
  return *_sessionProvider;
}

UnauthorizedHandler& BaseWebService::unauthorizedHandler() {
  if (!_unauthorizedHandler) _unauthorizedHandler = &registry::get<UnauthorizedHandler>();
  return *_unauthorizedHandler;
}

QCoro::Task<XmlElement> BaseWebService::submit(QString operation, SoapBody body) {
  const bool oneAttempt = isOneAttemptOperation(operation);
  const bool hasPlaceholder = body.isSessionBound();
  int steps = 0;
  std::optional<QString> sessionId;
  bool restored = false;
  auto& log = serverClientLog();

  for (;;) {
    // Each round starts again from the text with its placeholder; a text that was already filled
    // would keep the refused session id.
    QString text = body.text();
    if (hasPlaceholder) {
      sessionId = co_await sessionProvider().retrieveSession();
      text = body.withSession(*sessionId);
    }
    // The account this attempt is made for; what its answer would change is
    // changed only while that account is still the current one.
    const quint64 generation = sessionGeneration();
    SoapRequest request{endpointUrl(), operation, text, xmlNamespace(), {}};
    // maxRetries counts all transport attempts, so 1 means no repeat. The session steps below are
    // separate and apply to one-attempt operations too, because there the server did answer.
    SoapSubmitOptions options{.maxRetries = oneAttempt ? 1 : 3, .sessionRestoration = restored};

    std::exception_ptr failure;
    int code = 0;
    QString message;
    try {
      co_return co_await soapClient().submit(std::move(request), options);
    } catch (const BusinessApiError& e) {
      // A catch block cannot contain co_await, so the failure is kept here and handled after the
      // block.
      failure = std::current_exception();
      code = e.code();
      message = e.message();
    } catch (const SystemApiError& e) {
      // Transport failures leave submit here and never reach the session steps.
      if (!isMoneyMovingOperation(operation)) throw;
      throw MoneyOutcomeUnknownError(e.message(), e.systemErrorType());
    }

    const auto member = fxkFromErrorCode(code);
    if (!member) std::rethrow_exception(failure);
    const QString codeText = QStringLiteral("method=%1, code=%2 %3").arg(operation).arg(code).arg(fxkName(*member));

    if (isSessionRetryCode(*member)) {
      constexpr int kSteps = int(std::size(kSessionRetrySteps));
      // A body without a session gains nothing from another one. Otherwise four steps allow five
      // submits: steps runs from 0 to 4, and the fifth refusal ends here after pauses of 400 + 300
      // + 1000 + 2000 = 3700 ms.
      if (!hasPlaceholder || steps == kSteps) {
        log.activation(QStringLiteral("BaseWebService.session-retry exhausted"),
                       codeText + QStringLiteral(", attempts=%1").arg(steps));
        std::rethrow_exception(failure);
      }
      // Without this check, an operation composed for one account would be sent again under the
      // session of the next.
      if (sessionGeneration() != generation) {
        log.activation(QStringLiteral("BaseWebService.session-retry stale"),
                       codeText + QStringLiteral(", the account changed since the request -> not retried"));
        std::rethrow_exception(failure);
      }
      const SessionRetryStep step = kSessionRetrySteps[steps];
      log.activation(QStringLiteral("BaseWebService.session-retry"),
                     codeText + QStringLiteral(", step=%1/%2, recreate=%3, delay=%4ms")
                                    .arg(steps + 1)
                                    .arg(kSteps)
                                    .arg(boolText(step.recreate))
                                    .arg(step.delay.count()));
      if (step.recreate) {
        // The refused id is passed so that a session already renewed by another caller is not
        // replaced again. The result is dropped because the top of the loop fetches the current id
        // anyway.
        co_await sessionProvider().retrieveSession(sessionId);
        restored = true;
      }
      co_await registry::get<Clock>().sleep(step.delay);
      ++steps;
      continue;
    }

    if (isActivationRequiredCode(*member)) {
      const QString lifecycle = lifecycleName();
      if (isResumed()) {
        log.activation(QStringLiteral("BaseWebService.api_activation_required"),
                       codeText + QStringLiteral(", lifecycle=%1, action=onUnauthorized + ActivationError").arg(lifecycle));
        // The handler finishes before the throw, so a caller that sees ActivationError finds any
        // reset already done.
        co_await unauthorizedHandler().onUnauthorized(generation);
        throw ActivationError(message, code);
      }
      log.console(QStringLiteral("[BaseWebService] activation error code=%1 in background, skipping deactivation").arg(code));
      log.activation(QStringLiteral("BaseWebService.api_activation_required (background)"),
                     codeText + QStringLiteral(", lifecycle=%1, action=skipped (will retry later)").arg(lifecycle));
    }
    // Reached by the remaining known codes and by activation codes outside the foreground; both
    // surface as the original BusinessApiError, not as ActivationError.
    std::rethrow_exception(failure);
  }
}

}  // namespace app
