#pragma once
// Sending an operation with a single transport attempt while keeping the
// session steps of the web-service base. The base decides the number of
// attempts from its own fixed list of one-attempt operations, which does not
// hold the money-moving ones; this adapter sends those once.

#include "errors/api_error.h"
#include "services/base_web_service.h"

namespace app::vcapp {

// A money-moving operation failed in transport: the server may or may not
// have acted. Callers refresh the wallet instead of repeating.
class MoneyOutcomeUnknownError : public SystemApiError {
 public:
  using SystemApiError::SystemApiError;
};

// As BaseWebService::submit with one transport attempt; a transport failure
// becomes MoneyOutcomeUnknownError.
QCoro::Task<XmlElement> submitWithoutRepeat(const BaseWebService& service, QString operation, SoapBody body);

}  // namespace app::vcapp
