#pragma once
// A transport that answers every operation from a script: queued replies per
// operation, else result 0 with the operation's standing extra elements. It
// records what was sent with which options and, like the real transport, turns
// a nonzero result into BusinessApiError when the caller asks it to check.
#include <chrono>
#include <deque>
#include <map>
#include <vector>

#include "soap/soap_client.h"

namespace app::test {

class ScriptedTransport : public SoapClient {
 public:
  struct Call {
    SoapRequest request;
    SoapSubmitOptions options;
  };

  explicit ScriptedTransport(Clock& clock) : SoapClient(clock), _clock(clock) {}
  QCoro::Task<XmlElement> submit(SoapRequest request, SoapSubmitOptions options) override;

  // The next reply of the operation: its result code and further elements.
  void reply(const QString& operation, int result, const QString& elements = {});
  // The next reply of the operation, its whole content as given.
  void replyRaw(const QString& operation, const QString& content);
  // The next call of the operation fails with this error instead.
  void fail(const QString& operation, std::exception_ptr error);

  int count(const QString& operation) const;
  // The last call of the operation; fails the test when there was none.
  const Call& last(const QString& operation) const;
  // Calls other than the error-text look-ups.
  std::vector<Call> serviceCalls() const;

  std::vector<Call> calls;
  std::vector<std::chrono::milliseconds> delays;  // per call, in order; 10 ms after them
  std::map<QString, QString> extras;               // standing elements of a result-0 reply

 private:
  struct Scripted {
    QString inner;
    std::exception_ptr error;
  };
  Clock& _clock;
  std::map<QString, std::deque<Scripted>> _script;
};

// The error text the scripted GetErrorDesc gives for a code.
QString scriptedErrorText(int code);

}  // namespace app::test
