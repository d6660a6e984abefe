#pragma once
// The common base of the session-bound services (messenger, global,
// activation): endpoint and namespace by service, the session placeholder
// filled before every call, the number of transport attempts, the
// session-retry steps and the activation-required codes.

#include <QString>
#include <chrono>
#include <qcorotask.h>

#include "errors/api_error.h"
#include "soap/soap_body.h"
#include "soap/xml_element.h"

namespace app {

class SoapClient;
class SessionProvider;
class UnauthorizedHandler;

enum class WebService { vcAppApi, globalApi, appActivationApi };

struct SessionRetryStep {
  bool recreate;
  std::chrono::milliseconds delay;
};
inline constexpr SessionRetryStep kSessionRetrySteps[] = {
    {false, std::chrono::milliseconds(400)},
    {true, std::chrono::milliseconds(300)},
    {false, std::chrono::milliseconds(1000)},
    {false, std::chrono::milliseconds(2000)},
};

// The operations sent with one transport attempt, so that a message is never
// created twice and money never moved twice by a repeated send.
bool isOneAttemptOperation(const QString& operation);

// The one-attempt operations that move money. A transport failure of one of
// them may come after the server acted: it surfaces as
// MoneyOutcomeUnknownError and the caller refreshes instead of repeating.
bool isMoneyMovingOperation(const QString& operation);

class MoneyOutcomeUnknownError : public SystemApiError {
 public:
  using SystemApiError::SystemApiError;
};

class BaseWebService {
 public:
  explicit BaseWebService(WebService service) : _service(service) {}
  virtual ~BaseWebService() = default;

  // The operation's response element. Fails with BusinessApiError,
  // SystemApiError, ActivationError (activation-required codes in the
  // foreground) or whatever the session provider fails with.
  QCoro::Task<XmlElement> submit(QString operation, SoapBody body);

  QString endpointUrl() const;
  QString xmlNamespace() const;

 private:
  SoapClient& soapClient();
  SessionProvider& sessionProvider();
  UnauthorizedHandler& unauthorizedHandler();

  WebService _service;
  SoapClient* _soapClient = nullptr;
  SessionProvider* _sessionProvider = nullptr;
  UnauthorizedHandler* _unauthorizedHandler = nullptr;
};

}  // namespace app
