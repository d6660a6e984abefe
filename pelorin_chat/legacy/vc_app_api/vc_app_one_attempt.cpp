#include "vc_app_api/vc_app_one_attempt.h"

#include "app_core_kit/clock.h"
#include "errors/fxk_api_error_code.h"
#include "registry_access.h"
#include "services/session_contracts.h"
#include "soap/soap_client.h"

namespace app::vcapp {

namespace {

bool isSessionRetryCode(std::optional<FxkApiErrorCode> member) {
  return member == FxkApiErrorCode::sessionNotFound || member == FxkApiErrorCode::sessionExpired;
}

bool isActivationRequiredCode(std::optional<FxkApiErrorCode> member) {
  return member == FxkApiErrorCode::appNotTurnedOnForThisAccount ||
         member == FxkApiErrorCode::invalidAccountEmailOrPassword ||
         member == FxkApiErrorCode::invalidAccountEmailOrPasswordOrAuthHash ||
         member == FxkApiErrorCode::appIdDisabled || member == FxkApiErrorCode::passedAuthHashIsWrongOrExpired;
}

bool isResumed() {
  const auto* lifecycle = registry::find<AppLifecycle>();
  return lifecycle && lifecycle->state() == AppLifecycleState::resumed;
}

}  // namespace

QCoro::Task<XmlElement> submitWithoutRepeat(const BaseWebService& service, QString operation, SoapBody body) {
  auto& sessions = registry::get<SessionProvider>();
  std::optional<QString> sessionId;
  bool restored = false;
  for (std::size_t step = 0;; ++step) {
    QString text = body.text();
    if (body.isSessionBound()) {
      sessionId = co_await sessions.retrieveSession();
      text = body.withSession(*sessionId);
    }
    SoapRequest request{service.endpointUrl(), operation, text, service.xmlNamespace(), {}};
    const SoapSubmitOptions options{.maxRetries = 1, .sessionRestoration = restored};
    std::exception_ptr failure;
    std::optional<FxkApiErrorCode> member;
    int code = 0;
    QString message;
    try {
      XmlElement response = co_await registry::get<SoapClient>().submit(std::move(request), options);
      co_return response;
    } catch (const BusinessApiError& e) {
      failure = std::current_exception();
      code = e.code();
      message = e.message();
      member = fxkFromErrorCode(code);
    } catch (const SystemApiError& e) {
      // The request may have reached the server: never repeat it.
      throw MoneyOutcomeUnknownError(e.message(), e.systemErrorType());
    }
    // A rejected session means the server did nothing: the session steps are safe.
    if (isSessionRetryCode(member) && body.isSessionBound() && step < std::size(kSessionRetrySteps)) {
      const SessionRetryStep retry = kSessionRetrySteps[step];
      if (retry.recreate) {
        co_await sessions.retrieveSession(sessionId);
        restored = true;
      }
      co_await registry::get<Clock>().sleep(retry.delay);
      continue;
    }
    if (isActivationRequiredCode(member) && isResumed()) {
      co_await registry::get<UnauthorizedHandler>().onUnauthorized();
      throw ActivationError(message, code);
    }
    std::rethrow_exception(failure);
  }
}

}  // namespace app::vcapp
