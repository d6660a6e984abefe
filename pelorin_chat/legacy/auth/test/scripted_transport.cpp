/*
 * Plays the server for the SOAP clients under test. The queueing methods append to one queue per
 * operation; submit records the call, waits on the clock, takes the front of that queue or makes
 * up a default answer, then throws or returns the parsed response. The look-up methods read the
 * recorded calls afterwards.
 */
#include "scripted_transport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app_core_kit/clock.h"
#include "errors/api_error.h"

namespace app::test {

QString scriptedErrorText(int code) { return QStringLiteral("text of %1").arg(code); }

void ScriptedTransport::reply(const QString& operation, int result, const QString& elements) {
  // The elements go in last, so a percent sign followed by a digit in them is not taken for a
  // placeholder.
  _script[operation].push_back(
      {QStringLiteral("<%1Result>%2</%1Result>%3").arg(operation).arg(result).arg(elements), nullptr});
}

void ScriptedTransport::replyRaw(const QString& operation, const QString& content) {
  _script[operation].push_back({content, nullptr});
}

void ScriptedTransport::fail(const QString& operation, std::exception_ptr error) {
  _script[operation].push_back({QString(), std::move(error)});
}

QCoro::Task<XmlElement> ScriptedTransport::submit(SoapRequest request, SoapSubmitOptions options) {
  calls.push_back({request, options});
  std::chrono::milliseconds delay{10};
  if (!delays.empty()) {
    delay = delays.front();
    delays.erase(delays.begin());
  }
  // The reply is picked after the wait, so overlapping calls of one operation take replies in the
  // order they wake.
  co_await _clock.sleep(delay);
  const QString op = request.methodName;
  Scripted next;
  if (auto it = _script.find(op); it != _script.end() && !it->second.empty()) {
    next = it->second.front();
    it->second.pop_front();
  } else if (op == u"GetErrorDesc") {
    static const QRegularExpression codePattern(QStringLiteral("<errorCode>(-?\\d+)</errorCode>"));
    const int code = codePattern.match(request.body).captured(1).toInt();
    next.inner = QStringLiteral("<GetErrorDescResult>%1</GetErrorDescResult>").arg(scriptedErrorText(code));
  } else {
    const auto extra = extras.find(op);
    next.inner = QStringLiteral("<%1Result>0</%1Result>%2").arg(op, extra == extras.end() ? QString() : extra->second);
  }
  if (next.error) std::rethrow_exception(next.error);
  XmlElement response =
      parseXmlDocument(QStringLiteral("<%1Response>%2</%1Response>").arg(op, next.inner).toUtf8());
  // A missing or non-numeric result counts as 0 here and passes; rejecting it is left to the
  // client.
  if (options.validateErrorCode) {
    const auto result = getOptionalElementText(response, QString(op + QStringLiteral("Result")));
    const int code = result ? result->toInt() : 0;
    if (code != 0) throw BusinessApiError(code, scriptedErrorText(code), response);
  }
  co_return response;
}

int ScriptedTransport::count(const QString& operation) const {
  return int(std::count_if(calls.begin(), calls.end(),
                           [&](const Call& c) { return c.request.methodName == operation; }));
}

// The reference points into calls, so a further submit or clearing calls can invalidate it.
const ScriptedTransport::Call& ScriptedTransport::last(const QString& operation) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->request.methodName == operation) return *it;
  ADD_FAILURE() << "no call of " << operation.toStdString();
  static const Call none{};
  return none;
}

std::vector<ScriptedTransport::Call> ScriptedTransport::serviceCalls() const {
  std::vector<Call> out;
  for (const Call& c : calls)
    if (c.request.methodName != u"GetErrorDesc") out.push_back(c);
  return out;
}

}  // namespace app::test
