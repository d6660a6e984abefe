/*
 * Answers the client's requests from memory: submit records the call, then throws the preset
 * failure or wraps the inner XML scripted for the operation in a reply with result 0. SetUp
 * empties the registry before filling it, so nothing registered by an earlier test remains.
 */
#include "vc_app_test_support.h"

namespace app::vcapp::test {

XmlElement replyElement(const QString& operation, const QString& inner) {
  return parseXmlDocument(QStringLiteral("<%1Response xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                                         "<%1Result>0</%1Result>%2</%1Response>")
                              .arg(operation, inner)
                              .toUtf8());
}

QCoro::Task<XmlElement> ScriptedTransport::submit(SoapRequest request, SoapSubmitOptions options) {
  calls.push_back({request, options});
  // The call is recorded before this, so a test can inspect a request that failed.
  if (failure) std::rethrow_exception(failure);
  // An operation without a script gets a bare successful reply.
  const auto it = replies.find(request.methodName);
  co_return replyElement(request.methodName, it == replies.end() ? QString() : it->second);
}

void VcAppFixture::SetUp() {
  registry::reset();
  registry::put<Clock>(clock);
  registry::put<ServerClientLog>(std::make_shared<app::test::RecordingLog>(*clock));
  registry::put<SoapClient>(transport);
  registry::put<SessionProvider>(std::make_shared<FixedSession>());
  auto settings = std::make_shared<ServerSettings>(ServerSettings::defaults());
  settings->apiHost = QStringLiteral("api.test");
  registry::put<ServerSettings>(settings);
  // Replies whose required elements the default empty reply would lack.
  const QString attempts = QStringLiteral("<attemptsLeft>3</attemptsLeft><retryAfterSec>0</retryAfterSec>");
  transport->replies = {{"PayInvoice", "<tranId>1</tranId>"},
                        {"SendInvoice", "<id>1</id>"},
                        {"SetAccountPassword", attempts},
                        {"ResetAccountPassword", attempts},
                        {"CheckAccountPasswordReset", attempts}};
}

QString VcAppFixture::lastBody() const {
  const QString prefix = QStringLiteral("<sessionId>S1</sessionId>\n");
  // Needs at least one recorded call, since back() on an empty vector is undefined. A body without
  // the session line is returned whole.
  QString text = transport->calls.back().request.body;
  if (text.startsWith(prefix)) text.remove(0, prefix.size());
  return text;
}

}  // namespace app::vcapp::test
