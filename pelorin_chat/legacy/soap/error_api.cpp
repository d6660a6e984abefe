/*
 * Fetches the server's text for a result code and supplies a fallback when that fails. SoapClient
 * calls getErrorDesc for a non-zero result code, and getErrorDesc goes back through
 * SoapClient::submit, so its options have to keep the two from calling each other without end.
 * getApiErrorMessageByCode wraps it with the registered client and the current language.
 */
#include "soap/error_api.h"

#include "errors/api_error.h"
#include "localization/localization_provider.h"
#include "registry_access.h"
#include "server_log.h"
#include "server_settings.h"
#include "soap/soap_body.h"
#include "soap/soap_client.h"

namespace app {

namespace {
const QString kErrorApiLogger = QStringLiteral("ErrorApi");
}

QCoro::Task<QString> getErrorDesc(SoapClient& soapClient, int cultureCode, int errorCode) {
  auto& log = serverClientLog();
  const QString request = QStringLiteral("GetErrorDesc request: errorCode=%1, cultureCode=%2").arg(errorCode).arg(cultureCode);
  log.console(QStringLiteral("[ErrorApi] ") + request);
  log.log(kErrorApiLogger, ServerLogLevel::trace, request, {}, {});

  // No session element is written, so a description can be fetched even when the session itself
  // was refused.
  const SoapBody body = SoapBodyBuilder()
                            .whitespace(u"      ")
                            .integer(u"errorCode", errorCode)
                            .whitespace(u"\n      ")
                            .integer(u"cultureCode", cultureCode)
                            .whitespace(u"\n  ")
                            .build();
  const ServerSettings& settings = serverSettings();
  SoapRequest soap{settings.endpointUrl(u"/ErrorsApi.asmx"), QStringLiteral("GetErrorDesc"), body.text(),
                   settings.paymentApiNamespace, {}};

  std::optional<XmlElement> response;
  QString failure;
  try {
    // validateErrorCode must stay false: otherwise a refusal of this call would ask for its own
    // description by the same path, again and again. The single attempt avoids the wait between
    // attempts while the original failure is still pending.
    response = co_await soapClient.submit(std::move(soap), {.maxRetries = 1, .validateErrorCode = false});
  } catch (const ApiError& e) {
    failure = QStringLiteral("GetErrorDesc FAILED for errorCode=%1: %2").arg(errorCode).arg(e.toString());
  }
  if (!response) {
    log.console(QStringLiteral("[ErrorApi] ") + failure);
    log.log(kErrorApiLogger, ServerLogLevel::warning, failure, {}, {});
    co_return QStringLiteral("Api Error: code=%1!").arg(errorCode);
  }
  const XmlElement* result = response->child(u"GetErrorDescResult");
  // Thrown outside the try above, so it reaches the caller instead of turning into the fallback
  // text.
  if (!result) throw XmlReadError("the reply has no GetErrorDescResult");
  const QString description = result->text();
  const QString line = QStringLiteral("GetErrorDesc result: errorCode=%1 -> \"%2\"").arg(errorCode).arg(description);
  log.console(QStringLiteral("[ErrorApi] ") + line);
  log.log(kErrorApiLogger, ServerLogLevel::trace, line, {}, {});
  co_return description;
}

QCoro::Task<QString> getApiErrorMessageByCode(int code) {
  if (code == 0) co_return QString();
  std::optional<QString> text;
  try {
    text = co_await getErrorDesc(registry::get<SoapClient>(), lcid(currentUiLanguage()), code);
  } catch (const std::exception&) {
  }
  // For code 7 a transport failure has already become "Api Error: code=7!" inside getErrorDesc;
  // "API error [code=7]" appears only when that call threw.
  co_return text ? *text : QStringLiteral("API error [code=%1]").arg(code);
}

}  // namespace app
