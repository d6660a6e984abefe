#pragma once
// VcAppApi over SOAP: each method writes its body with BodyWriter, submits it
// through the web-service base and reads the reply with the record tables.

#include "services/base_web_service.h"
#include "vc_app_api/vc_app_api.h"

namespace app::vcapp {

class SoapVcAppApi : public VcAppApi {
 public:
  SoapVcAppApi() = default;
  VC_APP_OPERATIONS(VC_APP_OVERRIDE_METHOD)

 private:
  template <class Reply>
  QCoro::Task<Reply> call(BodyWriter writer);
  // A session-bound body.
  static BodyWriter body() { return BodyWriter(true); }

  BaseWebService _service{WebService::vcAppApi};
};

// Reads an operation's reply element into its record; the result code comes
// from the element named after the operation with "Result" appended.
template <class Reply>
Reply readReply(const XmlElement& response) {
  Reply reply = readRecord<Reply>(response);
  const QString operation = Reply::kWireName.chopped(8).toString();
  reply.result = parseResultCode(requiredText(response, operation + QStringLiteral("Result")));
  return reply;
}

template <class Reply>
QCoro::Task<Reply> SoapVcAppApi::call(BodyWriter writer) {
  const QString operation = Reply::kWireName.chopped(8).toString();
  // The base sends money-moving operations once and raises
  // MoneyOutcomeUnknownError for their transport failures.
  XmlElement response = co_await _service.submit(operation, writer.build());
  co_return readReply<Reply>(response);
}

}  // namespace app::vcapp
