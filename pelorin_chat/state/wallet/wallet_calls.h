#pragma once
// How the wallet judges its server calls: by the reply's result code (the
// service client raises a nonzero one as BusinessApiError, so it goes back
// into the reply), and which failures are failed requests worth another try.

#include <exception>
#include <qcorotask.h>

#include "app_core_kit/text_exception.h"
#include "errors/api_error.h"

namespace app {

// GetPursesExt answered a nonzero code; the message is the server's text.
class WalletFetchError : public TextError {
 public:
  using TextError::TextError;
  QString toString() const override { return QStringLiteral("Exception: ") + message(); }
};

template <class Reply>
QCoro::Task<Reply> codeInReply(QCoro::Task<Reply> request) {
  try {
    Reply reply = co_await std::move(request);
    co_return reply;
  } catch (const BusinessApiError& error) {
    Reply reply{};
    reply.result = error.code();
    co_return reply;
  }
}

// Transport failures, unreadable replies and refused purse lists; not
// programming faults.
bool isFailedWalletRequest(std::exception_ptr error);

}  // namespace app
