// The transport against the devserver: attempts and waits, log lines, the
// connectivity listener, business errors with their descriptions, statuses,
// dropped connections and replies that cannot be read.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QSslCertificate>

#include "errors/api_error.h"
#include "localization/localization_provider.h"
#include "registry_access.h"
#include "server_settings.h"
#include "soap/error_api.h"
#include "soap/soap_body.h"
#include "test_support.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// An unset variable gives an empty string, not an error.
QString env(const char* name) {
  return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

// The control endpoints of the devserver: scripts and the record of calls, per scope.
class Devserver {
 public:
  // The port is read from a file named by the environment. If the file cannot be opened or holds
  // no number, port is 0, which SetUp turns into a failure. The CA file is added to a copy of the
  // default TLS configuration, so the control requests verify the devserver's certificate without
  // changing the process-wide defaults.
  Devserver() {
    QFile portFile(env("PELORIN_DEVSERVER_PORT_FILE"));
    if (portFile.open(QIODevice::ReadOnly)) port = QString::fromUtf8(portFile.readAll()).trimmed().toInt();
    caFile = env("PELORIN_CA_FILE");
    _ssl = QSslConfiguration::defaultConfiguration();
    _ssl.addCaCertificates(QSslCertificate::fromPath(caFile));
  }
  QString host(const QString& scope) const { return QStringLiteral("127.0.0.1:%1/__scope/%2").arg(port).arg(scope); }

  // Returns void because ASSERT_TRUE may only be used in such a function. A refused script ends
  // this helper and marks the test as failed.
  void script(const QString& scope, const QJsonArray& rules) {
    const QByteArray reply = request("script", scope, QJsonDocument(rules).toJson());
    ASSERT_TRUE(reply.contains("\"ok\":true")) << reply.toStdString();
  }
  // Forgets the scope's scripts and calls (a test may run more than once).
  void reset(const QString& scope) {
    // The body "{}" is not null, which makes request() send a POST.
    const QByteArray reply = request("reset", scope, "{}");
    ASSERT_TRUE(reply.contains("\"ok\":true")) << reply.toStdString();
  }
  // The null body makes this a GET. The array is in call order; tests read its last entry as the
  // latest request.
  QJsonArray calls(const QString& scope) { return QJsonDocument::fromJson(request("calls", scope, {})).array(); }
  QStringList operations(const QString& scope) {
    QStringList out;
    for (const auto& c : calls(scope)) out << c.toObject().value("operation").toString();
    return out;
  }

  int port = 0;
  QString caFile;

 private:
  // Makes the asynchronous request look synchronous by running a local event loop until the reply
  // has finished. Network errors and statuses are not reported, just the bytes that came back, so
  // script() and reset() look for "ok":true themselves.
  QByteArray request(const QString& action, const QString& scope, const QByteArray& body) {
    QNetworkRequest r(QUrl(QStringLiteral("https://127.0.0.1:%1/__control/%2?scope=%3").arg(port).arg(action, scope)));
    r.setSslConfiguration(_ssl);
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // isNull() and not isEmpty() decides: a default QByteArray means GET, while an empty but
    // non-null body would still be posted.
    QNetworkReply* reply = body.isNull() ? _network.get(r) : _network.post(r, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray out = reply->readAll();
    // The caller owns the reply. It is deleted later because this code runs right after its
    // finished signal.
    reply->deleteLater();
    return out;
  }
  QNetworkAccessManager _network;
  QSslConfiguration _ssl;
};

// Builds one script entry; times is how many calls it answers before the next rule for the
// operation takes over. A rule with status 503 and times 2 followed by one with result 0 fails
// attempts 1 and 2 and lets attempt 3 succeed. The fields are a copy, so a rule object in a case
// table stays as it was.
QJsonObject rule(const QString& operation, QJsonObject fields, int times = 1) {
  fields["operation"] = operation;
  fields["times"] = times;
  return fields;
}

// Gives each test a fresh client, clock, log and listener, and a devserver scope of its own.
// Members are initialised in the order of declaration, so clock has to stay above log, whose
// initialiser dereferences it.
class SoapClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so a devserver that is not running gives this
    // message and not a row of connection errors.
    ASSERT_GT(server.port, 0) << "the devserver fixture did not start";
    // The test's own name is the scope, which keeps scripts and recorded calls of different tests
    // apart.
    scope = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    server.reset(scope);
    // Cleared first, so nothing registered by an earlier test is picked up by the client or by the
    // helpers that look things up here.
    registry::reset();
    registry::put<ServerClientLog>(log);
    registry::put<ConnectionStatusListener>(listener);
    registry::put<LocalizationProvider>(language);
    // A private copy of the defaults, pointed at the devserver. It must be registered before
    // request() is used, which takes the endpoint and the namespace from serverSettings().
    auto settings = std::make_shared<ServerSettings>(ServerSettings::defaults());
    settings->apiHost = server.host(scope);
    settings->caFile = server.caFile;
    registry::put<ServerSettings>(settings);
    client = std::make_shared<SoapClient>(*clock, server.caFile);
    registry::put<SoapClient>(client);
  }
  void TearDown() override { registry::reset(); }

  // The body is passed on as markup, so values in it must already be escaped, as SoapBodyBuilder
  // does.
  SoapRequest request(const QString& method, const QString& body = "<chatId>1</chatId>") const {
    return {serverSettings().endpointUrl(u"/ErrorsApi.asmx"), method, body, serverSettings().paymentApiNamespace, {}};
  }

  // Submits and gives the failure, if any.
  std::exception_ptr submit(SoapRequest r, SoapSubmitOptions options = {}, std::chrono::milliseconds idle = {}) {
    try {
      // result is assigned on success only. After a failure it still holds what an earlier submit
      // left there, so read it once nullptr has come back.
      result = test::drive(client->submit(std::move(r), options), *clock, idle);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  // Lists the attempt numbers logged for one method, in order. From "attempt=2 ..." the first
  // section() keeps what follows the equals sign and the second cuts at the next space, giving 2.
  QList<int> startAttempts(const QString& method) const {
    QList<int> out;
    for (const auto& l : log->matching("SoapClient", "START request#")) {
      // Matching the end of the message, with the line break and the 47 asterisks, compares the
      // whole method name; a plain search for Op2 would also find Op20.
      if (!l.message.endsWith("-> " + method + "\n" + QString(47, '*') + "\n")) continue;
      EXPECT_EQ(l.tag, "api");
      EXPECT_EQ(l.level, ServerLogLevel::trace);
      out << l.message.section("attempt=", 1).section(' ', 0, 0).toInt();
    }
    return out;
  }
  // Gives the first END line of the method, or an empty string if there is none, which is how the
  // tests see that none was written. The spaces around the name keep longer names from matching.
  QString endLine(const QString& method) const {
    const auto lines = log->matching("SoapClient", "END request#");
    for (const auto& l : lines) {
      if (l.message.contains(" Method " + method + " ")) return l.message;
    }
    return {};
  }
  // Picks the summary lines of failed requests by level and prefix, so other error lines do not
  // disturb the count.
  std::vector<test::LogLine> failureLogs() const {
    std::vector<test::LogLine> out;
    for (const auto& l : log->lines) {
      if (l.level == ServerLogLevel::error && l.message.startsWith("API ")) out.push_back(l);
    }
    return out;
  }
  // Counts the pauses between attempts and ignores other delays asked of the clock. The total runs
  // from the start of the test, so a loop over cases has to compare it with the value before.
  int waits() const { return int(std::count(clock->delays.begin(), clock->delays.end(), SoapClient::kAttemptWait)); }

  Devserver server;
  QString scope;
  std::shared_ptr<test::RecordingClock> clock = std::make_shared<test::RecordingClock>();
  std::shared_ptr<test::RecordingLog> log = std::make_shared<test::RecordingLog>(*clock);
  std::shared_ptr<test::CountingListener> listener = std::make_shared<test::CountingListener>();
  std::shared_ptr<LocalizationProviderStub> language =
      std::make_shared<LocalizationProviderStub>([] { return QStringLiteral("en"); });
  std::shared_ptr<SoapClient> client;
  std::optional<XmlElement> result;
};

// Rethrows the stored exception to find out its type and returns a copy if it is an E. No value
// comes back both for no error and for an error of another type, so an empty result does not prove
// success.
template <typename E>
std::optional<E> as(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const E& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

// Failures of the exchange: each is tried three times, reported once, logged once.
TEST_F(SoapClientTest, ExchangeFailuresAreRetriedThenReported) {
  struct Case {
    const char* name;
    QJsonObject rule;
    QString message;
    std::optional<SystemErrorType> type;
    std::chrono::milliseconds idle;
  };
  // An error status has no system error type, while a dropped connection and a timeout have one;
  // all five still count as network errors for the listener. The timeout row alone passes an idle
  // time to test::drive, while the server holds its answer back for 3000 ms.
  const Case cases[] = {
      {"status500", QJsonObject{{"status", 500}}, "Bad Response!", std::nullopt, {}},
      {"status302", QJsonObject{{"status", 302}, {"reply", "moved"}}, "Bad Response!", std::nullopt, {}},
      {"status202", QJsonObject{{"status", 202}, {"reply", "accepted later"}}, "Api Error 202!", std::nullopt, {}},
      {"dropped", QJsonObject{{"drop", true}}, "Connection Error!", SystemErrorType::connectionError, {}},
      {"timeout", QJsonObject{{"delayMs", 3000}, {"result", 0}}, "Timeout occurred while sending or receiving!",
       SystemErrorType::connectionTimeout, SoapClient::kTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A name per case keeps the calls apart, since the devserver's record is not cleared between
    // the rows and is counted at the end of the test.
    const QString method = QStringLiteral("Op_%1").arg(c.name);
    // More drops are scripted than there are attempts: a hidden re-send by
    // the network layer would meet one and show in the count of calls.
    server.script(scope, {rule(method, c.rule, QString(c.name) == "dropped" ? 9 : 3)});
    *listener = {};
    log->lines.clear();
    const int waitsBefore = waits();

    const auto error = as<SystemApiError>(submit(request(method), {}, c.idle));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(error->systemErrorType(), c.type);
    EXPECT_EQ(startAttempts(method), (QList<int>{1, 2, 3}));
    // Three attempts have two pauses between them; there is none after the last.
    EXPECT_EQ(waits() - waitsBefore, 2);
    EXPECT_TRUE(endLine(method).endsWith("; RESULT -> " + c.message + "; attempt=3")) << endLine(method).toStdString();
    // The listener hears about the request as a whole: one report after the third attempt, not one
    // for each.
    EXPECT_EQ(listener->networkErrors, 1);
    EXPECT_EQ(listener->successes, 0);
    const auto failures = failureLogs();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(failures[0].message.startsWith("API system error -> SoapUrl=https://127.0.0.1:"));
    EXPECT_TRUE(failures[0].message.contains("; MethodName=" + method + "; Request:\n\n" + QString(39, '=') +
                                             "\n<chatId>1</chatId>\n" + QString(38, '=') + "\n"));
    if (QString(c.name) == "status202") {
      EXPECT_EQ(log->matching("SoapClient", "accepted later").size(), 3u);  // the body, at level warning
    }
  }
  EXPECT_EQ(server.operations(scope).count("Op_status302"), 3);  // the redirect was not followed
  EXPECT_EQ(server.operations(scope).count("Op_dropped"), 3);    // one POST per attempt, never re-sent
}

// An operation of one attempt reaches the server once, also when the server
// acts and then drops the connection before it answers.
TEST_F(SoapClientTest, OneAttemptOperationIsPostedOnceOnADroppedConnection) {
  server.script(scope, {rule("SendChatMessage", {{"drop", true}}, 5)});
  // maxRetries is the total number of attempts, not of repeats: 1 means a single POST and no wait.
  const auto error = as<SystemApiError>(submit(request("SendChatMessage"), {.maxRetries = 1}));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->systemErrorType(), SystemErrorType::connectionError);
  EXPECT_EQ(server.operations(scope).count("SendChatMessage"), 1);
  EXPECT_EQ(startAttempts("SendChatMessage"), QList<int>{1});
  EXPECT_EQ(waits(), 0);
}

TEST_F(SoapClientTest, TwoFailuresThenSuccess) {
  server.script(scope, {rule("GetChatList", {{"status", 503}}, 2), rule("GetChatList", {{"result", 0}})});
  ASSERT_EQ(submit(request("GetChatList")), nullptr);
  EXPECT_EQ(result->name(), "GetChatListResponse");
  EXPECT_EQ(startAttempts("GetChatList"), (QList<int>{1, 2, 3}));
  EXPECT_EQ(waits(), 2);
  EXPECT_TRUE(endLine("GetChatList").contains(" response time: "));
  EXPECT_TRUE(endLine("GetChatList").endsWith(" ms.; RESULT -> SUCCESS; attempt=3"));
  // The two failed attempts before the success are not reported to the listener, nor do they leave
  // a failure line.
  EXPECT_EQ(listener->successes, 1);
  EXPECT_EQ(listener->networkErrors, 0);
  EXPECT_TRUE(failureLogs().empty());

  // What went over the wire: the client's headers, no SOAPAction, the envelope.
  const QJsonObject call = server.calls(scope).last().toObject();
  // The last recorded call is the third attempt, the one that succeeded.
  EXPECT_EQ(call["userAgent"].toString(), "PelOrinApp/0.1");
  EXPECT_EQ(call["contentType"].toString(), "text/xml; charset=utf-8");
  EXPECT_TRUE(call["soapAction"].isUndefined());
  EXPECT_EQ(call["body"].toString(), QString::fromUtf8(SoapClient::buildEnvelope(request("GetChatList"))));
}

TEST_F(SoapClientTest, BusinessErrorsCarryTheServersDescription) {
  struct Case {
    int code;
    const char* language;
    QString description;
    bool failureLogged;
  };
  // The code and the language select the text, which the client fetches with a second request,
  // GetErrorDesc. It is not scripted here, so the devserver answers it from its own descriptions.
  // Code 3 must leave no failure line although the error is still thrown.
  const Case cases[] = {
      {7, "en", "This application is not allowed to sign in.", true},
      {20, "ru", "Запрошенный объект не найден.", true},
      {3, "en", "The session has expired.", false},  // repeated with another session by the caller
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const QString method = QStringLiteral("Op%1").arg(c.code);
    language->languageCode = QString::fromLatin1(c.language);
    // The non-zero result arrives in a normal reply, so the exchange itself succeeded and one
    // attempt is expected below.
    server.script(scope, {rule(method, {{"result", c.code}})});
    *listener = {};
    log->lines.clear();

    const auto error = as<BusinessApiError>(submit(request(method)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(error->message(), c.description);
    // The error carries the parsed reply, so a caller can still read other fields the server sent
    // with the code.
    ASSERT_TRUE(error->response());
    EXPECT_EQ(error->response()->name(), method + "Response");
    EXPECT_EQ(startAttempts(method), QList<int>{1});
    EXPECT_EQ(endLine(method).section("; RESULT -> ", 1),
              QStringLiteral("Api error no. %1 -> %2; attempt=1").arg(c.code).arg(c.description));
    EXPECT_EQ(listener->networkErrors, 0);
    EXPECT_EQ(listener->successes, 1);  // the description request's own success
    EXPECT_EQ(failureLogs().size(), c.failureLogged ? 1u : 0u);
    if (c.failureLogged) {
      EXPECT_TRUE(failureLogs()[0].message.startsWith("API business error -> SoapUrl="));
    }

    const QJsonObject desc = server.calls(scope).last().toObject();
    EXPECT_EQ(desc["operation"].toString(), "GetErrorDesc");
    // The culture goes out as a number, 1049 for ru and 1033 for en.
    const int lcid = QString(c.language) == "ru" ? 1049 : 1033;
    // The spaces and line breaks between the elements are part of what is sent, so this comparison
    // breaks if the layout of that body changes.
    EXPECT_TRUE(desc["body"].toString().contains(
        QStringLiteral("<GetErrorDesc xmlns=\"%1\">      <errorCode>%2</errorCode>\n      <cultureCode>%3</cultureCode>\n  </GetErrorDesc>")
            .arg(serverSettings().paymentApiNamespace)
            .arg(c.code)
            .arg(lcid)));
  }
}

TEST_F(SoapClientTest, FailingDescriptionLookupFallsBack) {
  // Both requests fail in their own way: the first with a business code, the second, which should
  // explain it, with a status.
  server.script(scope, {rule("GetChatItem", {{"result", 20}}), rule("GetErrorDesc", {{"status", 500}})});
  const auto error = as<BusinessApiError>(submit(request("GetChatItem")));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 20);
  // The original code must survive the failed lookup; the text falls back to one made from the
  // code itself.
  EXPECT_EQ(error->message(), "Api Error: code=20!");
  EXPECT_EQ(server.operations(scope), (QStringList{"GetChatItem", "GetErrorDesc"}));  // one attempt only
  EXPECT_TRUE(log->consoleLines.contains("[ErrorApi] GetErrorDesc FAILED for errorCode=20: SystemApiError: Bad Response!"));
  EXPECT_EQ(listener->networkErrors, 1);  // the description request's own failure
}

TEST_F(SoapClientTest, UncheckedCodesAndMessagesByCode) {
  // With validateErrorCode off, a non-zero result counts as success: the 5 is left in the result
  // element for the caller to read, and no description is requested.
  server.script(scope, {rule("PasskeyGetInfo", {{"result", 5}})});
  ASSERT_EQ(submit(request("PasskeyGetInfo"), {.validateErrorCode = false}), nullptr);
  EXPECT_EQ(result->child(u"PasskeyGetInfoResult")->text(), "5");
  EXPECT_EQ(server.operations(scope), QStringList{"PasskeyGetInfo"});  // no description request

  std::optional<QString> text;
  // Code 0 means success, so the text is empty and no request is made; the count of calls stays at
  // 1.
  text = test::drive(getApiErrorMessageByCode(0), *clock);
  EXPECT_EQ(text, QString());
  EXPECT_EQ(server.operations(scope).size(), 1);
  language->languageCode = "ru";
  EXPECT_EQ(test::drive(getApiErrorMessageByCode(20), *clock), "Запрошенный объект не найден.");
  server.script(scope, {rule("GetErrorDesc", {{"reply", "<x/>"}})});
  // A description that cannot be read gives this function's own fallback, which is worded
  // differently from the "Api Error: code=20!" that a failed submit carries.
  EXPECT_EQ(test::drive(getApiErrorMessageByCode(20), *clock), "API error [code=20]");
}

// Replies that cannot be read fail at once: no repeat, no listener call, no END line.
TEST_F(SoapClientTest, UnreadableRepliesFailAtOnce) {
  // Starts with the 21 characters of the XML declaration. The dtd row cuts them off with mid(21),
  // because a DOCTYPE has to come after the declaration and a second declaration would be an error
  // of its own.
  const QString envelopeStart =
      "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
  struct Case {
    const char* name;
    QString reply;
  };
  // The rows after the first three are well-formed XML that fails on structure or size: the
  // response or result element must be named after the operation, and the envelope must use the
  // prefix soap, even if another prefix is bound to the same namespace. The last row swaps each
  // "aaaa" for the equally long "<a/>", so its filler stays at 71680 characters of valid XML and
  // the size is the one reason left to refuse it.
  const Case cases[] = {
      {"notXml", "this is not XML"},
      {"dtd", "<?xml version=\"1.0\"?><!DOCTYPE soap:Envelope [<!ENTITY x \"0\">]>" + envelopeStart.mid(21) +
                  "<OpdtdResponse><OpdtdResult>&x;</OpdtdResult></OpdtdResponse></soap:Body></soap:Envelope>"},
      {"externalEntity", "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><e>&x;</e>"},
      {"noResponse", envelopeStart + "<OtherResponse/></soap:Body></soap:Envelope>"},
      {"otherPrefix", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><OpotherPrefixResponse>"
                      "<OpotherPrefixResult>0</OpotherPrefixResult></OpotherPrefixResponse></s:Body></s:Envelope>"},
      {"noResult", envelopeStart + "<OpnoResultResponse/></soap:Body></soap:Envelope>"},
      // Over the size limit set below: refused before it is read.
      {"overSizeLimit", envelopeStart + "<OpoverSizeLimitResponse><OpoverSizeLimitResult>0</OpoverSizeLimitResult>" +
                            QString(70 * 1024, QLatin1Char('a')).replace(QLatin1String("aaaa"), QLatin1String("<a/>")) +
                            "</OpoverSizeLimitResponse></soap:Body></soap:Envelope>"},
  };
  // Low enough for the last row to exceed it and high enough for the other replies to pass, so
  // those are refused for their content.
  client->setMaxReplyBytes(64 * 1024);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString method = QStringLiteral("Op%1").arg(c.name);
    server.script(scope, {rule(method, {{"reply", c.reply}})});
    const auto error = as<XmlReadError>(submit(request(method)));
    ASSERT_TRUE(error);
    // Just the oversized reply is held to an exact message; for the others the exception type is
    // enough.
    if (c.reply.size() > 64 * 1024) {
      EXPECT_STREQ(error->what(), "the reply is larger than the limit of 65536 bytes");
    }
    EXPECT_EQ(startAttempts(method), QList<int>{1});
    EXPECT_TRUE(endLine(method).isEmpty());
  }
  // The reply is readable XML, so the failure is a FormatError from the number and not an
  // XmlReadError.
  server.script(scope, {rule("OpNotNumeric", {{"result", "seven"}})});
  EXPECT_TRUE(as<FormatError>(submit(request("OpNotNumeric"))));
  // Result codes beyond 32 bits: cut, they would read as 0 (success) and 20.
  server.script(scope, {rule("DeleteChat", {{"result", "4294967296"}}), rule("DeleteChat", {{"result", "4294967316"}})});
  // The two rules are used up in order: this call gets 4294967296, which is 2^32, and the next
  // gets 4294967316, which is 2^32 + 20.
  EXPECT_TRUE(as<FormatError>(submit(request("DeleteChat"))));
  EXPECT_TRUE(as<FormatError>(submit(request("DeleteChat"))));
  // The listener is not reset in this test, so the sum covers every request above.
  EXPECT_EQ(listener->networkErrors + listener->successes, 0);
  EXPECT_TRUE(failureLogs().empty());
}

TEST_F(SoapClientTest, FailureLogMasksSecrets) {
  // Each operation gets three failures because the default is three attempts; after the third the
  // failure line with the request body is written.
  server.script(scope, {rule("SetAccountPassword", {{"status", 500}}, 3), rule("UseQrCode", {{"status", 500}}, 3)});
  const QString body = SoapBodyBuilder()
                           .sessionLine()
                           .text(u"password", u"abc")
                           .text(u"hint", u"visible")
                           .build()
                           .withSession("7f0c-session");
  EXPECT_TRUE(as<SystemApiError>(submit(request("SetAccountPassword", body))));
  // The element uri is masked because the operation is UseQrCode; it is not among the names that
  // are secret everywhere.
  SoapRequest qr = request("UseQrCode", SoapBodyBuilder().sessionLine().text(u"uri", u"pelorin://login?code=42").build().withSession("s"));
  EXPECT_TRUE(as<SystemApiError>(submit(qr)));
  const auto failures = failureLogs();
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_TRUE(failures[0].message.contains("<sessionId>***</sessionId><password>***</password><hint>visible</hint>"));
  EXPECT_TRUE(failures[1].message.contains("<sessionId>***</sessionId><uri>***</uri>"));
  // Looks at every line of the log and not just the failure lines, so a secret written by the
  // trace of an attempt would be found too.
  for (const auto& l : log->lines) {
    EXPECT_FALSE(l.message.contains("abc") || l.message.contains("7f0c-session") || l.message.contains("code=42"))
        << l.message.toStdString();
  }
}

TEST_F(SoapClientTest, NoAttemptsAndUntrustedCertificates) {
  // With zero attempts there is no failure to pass on, so a StateError is thrown before anything
  // is sent.
  const auto none = as<StateError>(submit(request("GetChatList"), {.maxRetries = 0}));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->message(), "null == lastError");
  EXPECT_TRUE(server.calls(scope).isEmpty());

  // Without the test CA the devserver's certificate does not verify.
  auto untrusting = std::make_shared<SoapClient>(*clock);
  // The fixture's submit() works on its own client, so the second client is driven and its
  // exception caught here.
  std::optional<SystemApiError> error;
  try {
    test::drive(untrusting->submit(request("GetChatList"), {.maxRetries = 1}), *clock);
  } catch (const SystemApiError& e) {
    error = e;
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "Bad Server Certificate!");
  // A certificate that does not verify is kept apart from network failures, although it also ends
  // the connection.
  EXPECT_FALSE(error->isNetworkFailure());
  // The TLS handshake fails before the request is sent, so the scope's record stays empty. The
  // record itself is read through the fixture's connection, which has the CA.
  EXPECT_TRUE(server.calls(scope).isEmpty());
}

}  // namespace
}  // namespace app
