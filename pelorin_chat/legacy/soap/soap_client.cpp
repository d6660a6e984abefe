/*
 * Carries a SOAP request over HTTP and gives back the operation's response element or an
 * exception. submit runs the attempts, and each one goes through _submitSoapRequest, which wraps
 * the body in an envelope, posts it, checks the HTTP outcome, parses the reply and reads the
 * result code. A non-zero code leads to a nested submit for its description before the business
 * error is thrown. Transport failures are tried again up to the given limit, business errors are
 * not. Request bodies are masked before a failure is logged.
 */
#include "soap/soap_client.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrl>
#include <algorithm>
#include <cstring>

#include "app_core_kit/clock.h"
#include "errors/api_error.h"
#include "localization/localization_provider.h"
#include "registry_access.h"
#include "server_log.h"
#include "server_settings.h"
#include "soap/error_api.h"
#include "soap/soap_body.h"

namespace app {

namespace {

const QString kSoapClientLogger = QStringLiteral("SoapClient");
// Numbers the requests of all clients together, so that the START and END lines of one request can
// be matched in the log.
int gRequestCounter = 0;

void logLine(ServerLogLevel level, const QString& message, const QString& tag = {}, const QString& error = {}) {
  serverClientLog().log(kSoapClientLogger, level, message, tag, error);
}

// What one HTTP exchange gave.
struct Exchange {
  QByteArray body;
  int status = 0;  // 0 when no status arrived
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  bool timedOut = false;
  bool tooLarge = false;  // aborted when the reply passed the size limit
};

// The request body as a device that can be read once and never rewound. The
// network layer re-sends a request by itself when the connection drops before
// the reply; it has to rewind the body for that, and with this device it
// cannot, so the drop is reported instead. One POST goes out per attempt: a
// server that acted and then lost the connection is not asked to act again.
class OneShotBody : public QIODevice {
 public:
  explicit OneShotBody(QByteArray data) : _data(std::move(data)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  bool reset() override { return false; }
  bool seek(qint64) override { return false; }
  // QIODevice may hold bytes in its own buffer, so its count is added to what is still unread
  // here.
  qint64 bytesAvailable() const override { return _data.size() - _read + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* out, qint64 max) override {
    const qint64 n = std::min<qint64>(max, _data.size() - _read);
    // For a sequential device -1 means the end of the data; 0 is left for a call that asked for
    // nothing.
    if (n <= 0) return _read == _data.size() ? -1 : 0;
    std::memcpy(out, _data.constData() + _read, size_t(n));
    _read += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray _data;
  qint64 _read = 0;
};

// Posts and waits for the reply; the reply is aborted when no byte moves for
// the time-out (connect, send and receive alike), and as soon as its declared
// or received size passes maxReplyBytes.
QCoro::Task<Exchange> postWithTimeout(QNetworkAccessManager& network, Clock& clock, QNetworkRequest request,
                                      QByteArray data, qint64 maxReplyBytes) {
  // With an unbuffered sequential body the network layer cannot find out the length itself, so it
  // is set here, before data is moved away.
  request.setHeader(QNetworkRequest::ContentLengthHeader, data.size());
  // Without this Qt would copy a sequential body into a buffer of its own, which it could rewind,
  // and OneShotBody would lose its purpose.
  request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
  auto* body = new OneShotBody(std::move(data));
  QPointer<QNetworkReply> reply = network.post(request, body);
  // The device must live as long as the upload; as a child of the reply it is deleted together
  // with it.
  body->setParent(reply);
  Exchange out;
  // Receiver of the connections below. When this coroutine ends it is destroyed and the
  // connections go with it, so no signal reaches the captured locals afterwards.
  QObject context;
  ScopedTimer timer(clock);
  bool* timedOut = &out.timedOut;
  // Starts the time-out afresh on each sign of progress, so a long but moving transfer is not cut
  // off. The flag is set before abort(), which finishes the reply and resumes the waiting code.
  auto arm = [&timer, reply, timedOut] {
    timer.start(SoapClient::kTimeout, [reply, timedOut] {
      *timedOut = true;
      if (reply) reply->abort();
    });
  };
  bool* tooLarge = &out.tooLarge;
  auto limit = [reply, tooLarge, maxReplyBytes](qint64 received, qint64 total) {
    // An unknown total is reported as -1 and passes, so such a reply is judged by the bytes
    // received so far.
    if (received <= maxReplyBytes && total <= maxReplyBytes) return;
    *tooLarge = true;
    if (reply) reply->abort();
  };
  arm();
  QObject::connect(reply, &QNetworkReply::uploadProgress, &context, arm);
  QObject::connect(reply, &QNetworkReply::downloadProgress, &context, arm);
  QObject::connect(reply, &QNetworkReply::downloadProgress, &context, limit);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, arm);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [reply, limit] {
    // Refuses an oversized reply by its declared length, before the contents arrive. A missing
    // header converts to 0 and passes.
    if (reply) limit(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
  });
  co_await reply.get();
  timer.cancel();
  out.error = reply->error();
  out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // An aborted oversized reply is left unread; the caller reports the size instead.
  if (!out.tooLarge) out.body = reply->readAll();
  reply->deleteLater();
  co_return out;
}

[[noreturn]] void throwExchangeFailure(const Exchange& e) {
  // Must come first: the time-out ends the reply through abort(), which Qt reports as
  // OperationCanceledError, and the switch below would call it a cancelled request.
  if (e.timedOut || e.error == QNetworkReply::TimeoutError) {
    throw SystemApiError(QStringLiteral("Timeout occurred while sending or receiving!"),
                         SystemErrorType::connectionTimeout);
  }
  if (e.error == QNetworkReply::SslHandshakeFailedError) {
    throw SystemApiError(QStringLiteral("Bad Server Certificate!"));
  }
  // Judged before the network error, because Qt also sets an error for statuses such as 404 or
  // 500. A redirect ends here too: 302 lies outside 200 to 299.
  if (e.status != 0 && (e.status < 200 || e.status > 299)) throw SystemApiError(QStringLiteral("Bad Response!"));
  switch (e.error) {
    case QNetworkReply::OperationCanceledError:
      throw SystemApiError(QStringLiteral("Unspecified HTTP client error: the request was cancelled"));
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:  // dropped before the reply; never re-sent
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
      throw SystemApiError(QStringLiteral("Connection Error!"), SystemErrorType::connectionError);
    default:
      throw SystemApiError(QStringLiteral("No Internet Connection!"), SystemErrorType::noInternetConnection);
  }
}

ConnectionStatusListener* listener() {
  return registry::find<ConnectionStatusListener>();
}

const QString kStars = QString(47, QLatin1Char('*'));

}  // namespace

SoapClient::SoapClient(Clock& clock, const QString& caFile, QObject* parent)
    : QObject(parent), _clock(clock), _network(this) {
  _sslConfiguration = sslTrusting(caFile);
}

QByteArray SoapClient::buildEnvelope(const SoapRequest& request) {
  QString text;
  text.reserve(request.body.size() + 400);
  text += QLatin1String(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soap:Body><");
  // The method name is written as it stands, which is why submit checks it first; the namespace is
  // an attribute value and is escaped. The body is already markup and must not be escaped again.
  text += request.methodName + QLatin1String(" xmlns=\"") + escapeXml(request.xmlNamespace) +
          QLatin1String("\">");
  text += request.body;
  text += QLatin1String("</") + request.methodName + QLatin1String("></soap:Body></soap:Envelope>");
  return text.toUtf8();
}

QCoro::Task<XmlElement> SoapClient::submit(SoapRequest request, SoapSubmitOptions options) {
  // Checked before a number is taken or anything is sent, since the name becomes an element of the
  // envelope. The failure is a std::invalid_argument, not an ApiError.
  if (!isPlainXmlName(request.methodName)) throw std::invalid_argument("bad SOAP operation name");
  const int n = ++gRequestCounter;
  const qint64 startedMs = _clock.monotonicMs();

  std::exception_ptr lastError;
  std::optional<XmlElement> result;
  bool business = false;
  int attempt = 0;
  // maxRetries is the total number of attempts: 3 means one send and at most two repeats, each
  // after kAttemptWait.
  for (int next = 1; next <= options.maxRetries; ++next) {
    attempt = next;
    if (attempt > 1) co_await _clock.sleep(kAttemptWait);
    logLine(ServerLogLevel::trace,
            QStringLiteral("\n%1\nSTART request#%2; attempt=%3 [afterSessionRestoration=%4] -> %5\n%1\n")
                .arg(kStars)
                .arg(n)
                .arg(attempt)
                .arg(options.sessionRestoration ? QStringLiteral("true") : QStringLiteral("false"), request.methodName),
            QStringLiteral("api"));
    try {
      // Another exception type than the two caught below leaves submit at once, without a further
      // attempt and without the END line.
      result = co_await _submitSoapRequest(request, options.validateErrorCode);
      lastError = nullptr;
    } catch (const BusinessApiError&) {
      lastError = std::current_exception();
      business = true;
    } catch (const ApiError&) {
      lastError = std::current_exception();
      business = false;
    }
    // A business error is an answer from the server, so it ends the loop just as a result does.
    // Only transport failures go round again.
    if (result || business) break;
  }

  QString outcome;
  if (result) outcome = QStringLiteral("SUCCESS");
  else if (lastError) outcome = business ? errorTextForm(lastError) : getApiErrorMessageFromException(lastError);
  logLine(ServerLogLevel::trace, QStringLiteral("END request#%1 Method %2 response time: %3 ms.; RESULT -> %4; attempt=%5")
                                     .arg(n)
                                     .arg(request.methodName)
                                     .arg(_clock.monotonicMs() - startedMs)
                                     .arg(outcome)
                                     .arg(attempt));

  if (!result) {
    // Reached when the loop never ran, that is with maxRetries below 1.
    if (!lastError) throw StateError(QStringLiteral("null == lastError"));
    // The listener hears of a network error only after the last attempt failed. A business error
    // reports neither a network error nor a success.
    if (!business) {
      if (auto* l = listener()) l->onNetworkError();
    }
    _logError(lastError, request);
    std::rethrow_exception(lastError);
  }
  if (auto* l = listener()) l->markSuccess();
  co_return std::move(*result);
}

int SoapClient::requestsInFlight() const {
  int waiting = 0;
  // Replies are children of the network manager until deleteLater takes effect, so finished ones
  // can still be in the list and are not counted.
  for (const QNetworkReply* reply : _network.findChildren<QNetworkReply*>()) waiting += reply->isFinished() ? 0 : 1;
  return waiting;
}

QCoro::Task<XmlElement> SoapClient::_submitSoapRequest(const SoapRequest& request, bool validateErrorCode) {
  QNetworkRequest http{QUrl(request.soapUrl)};
  http.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("PelOrinApp/0.1"));
  http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
  // A redirect would re-send the body (and its session) elsewhere: never followed.
  http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  http.setSslConfiguration(_sslConfiguration);

  const Exchange exchange = co_await postWithTimeout(_network, _clock, http, buildEnvelope(request), _maxReplyBytes);
  // Tested before the error check, because the abort for size also leaves a cancelled error that
  // would hide the real reason.
  if (exchange.tooLarge) {
    throw XmlReadError("the reply is larger than the limit of " + std::to_string(_maxReplyBytes) + " bytes");
  }
  if (exchange.error != QNetworkReply::NoError || exchange.timedOut || exchange.status < 200 ||
      exchange.status > 299) {
    throwExchangeFailure(exchange);
  }
  // Other 2xx statuses pass the check above but carry no usable reply: 204 gives "Api Error 204!".
  if (exchange.status != 200) {
    logLine(ServerLogLevel::warning, QString::fromUtf8(exchange.body));
    throw SystemApiError(QStringLiteral("Api Error %1!").arg(exchange.status));
  }

  XmlElement response = _parseXmlResponse(exchange.body, request.methodName);
  // Code 0 is success. getErrorDesc turns the check off, which keeps the description request below
  // to one level of nesting.
  if (validateErrorCode) {
    const int code = _getErrorCode(response, request.methodName);
    if (code != 0) {
      logLine(ServerLogLevel::warning, QStringLiteral("API error response [%1] errorCode=%2:\n%3")
                                           .arg(request.methodName)
                                           .arg(code)
                                           .arg(QString::fromUtf8(exchange.body)));
      const QString message = co_await _retrieveErrorMessage(code);
      throw ApiError::createBusinessError(code, message, std::move(response));
    }
  }
  co_return response;
}

XmlElement SoapClient::_parseXmlResponse(const QByteArray& reply, const QString& methodName) {
  const XmlElement envelope = parseXmlDocument(reply);
  // Compares the name with its prefix as written, so an envelope under another prefix is refused.
  if (envelope.name() != QLatin1String("soap:Envelope")) throw XmlReadError("the reply has no soap:Envelope");
  const XmlElement* body = envelope.child(u"soap:Body");
  if (!body) throw XmlReadError("the reply has no soap:Body");
  const QString responseName = methodName + QLatin1String("Response");
  const XmlElement* response = body->child(responseName);
  if (!response) throw XmlReadError("the reply has no " + responseName.toStdString());
  // Returns a copy, because the pointer leads into the local envelope, which ends with this
  // function.
  return *response;
}

int SoapClient::_getErrorCode(const XmlElement& response, const QString& methodName) {
  // For UseQrCode the code is read from the element UseQrCodeResult inside UseQrCodeResponse.
  const QString resultName = methodName + QLatin1String("Result");
  const XmlElement* result = response.child(resultName);
  if (!result) throw XmlReadError("the reply has no " + resultName.toStdString());
  return parseResultCode(result->textView());
}

QCoro::Task<QString> SoapClient::_retrieveErrorMessage(int code) {
  co_return co_await getErrorDesc(*this, lcid(currentUiLanguage()), code);
}

void SoapClient::_logError(std::exception_ptr error, const SoapRequest& request) const {
  // The elements named by the request and those known for the operation are masked in addition to
  // the fixed list in maskSoapSecretsForLog.
  QStringList secrets = request.secretElements;
  secrets += operationSecretElements(request.methodName);
  const QString details = QStringLiteral("SoapUrl=%1; MethodName=%2; Request:\n\n%3\n%4\n%5\n")
                              .arg(request.soapUrl, request.methodName, QString(39, QLatin1Char('=')),
                                   maskSoapSecretsForLog(request.body, secrets), QString(38, QLatin1Char('=')));
  try {
    // Rethrowing is how the concrete type behind the exception_ptr is recovered; nothing but the
    // logging happens here.
    std::rethrow_exception(error);
  } catch (const BusinessApiError& e) {
    if (e.code() == 2 || e.code() == 3) return;  // repeated with another session by the caller
    logLine(ServerLogLevel::error, QStringLiteral("API business error -> ") + details, {}, e.toString());
  } catch (const std::exception& e) {
    logLine(ServerLogLevel::error, QStringLiteral("API system error -> ") + details, {}, errorTextForm(e));
  }
}

QStringList operationSecretElements(const QString& methodName) {
  if (methodName == QLatin1String("UseQrCode")) return {QStringLiteral("uri")};
  if (methodName == QLatin1String("ResetAccountPassword")) return {QStringLiteral("taskId")};
  return {};
}

namespace {

// <name> or <name attr="...">, the contents up to the nearest </name>; an
// empty element <name/> has nothing to mask.
QRegularExpression maskExpression(const QString& alternatives) {
  // The name must be followed by white space or ">", so "token" does not match <tokenId>. The
  // look-behind skips <token/>, and \1 requires the closing tag of the same name. Dot matches line
  // breaks, so contents over several lines are covered.
  return QRegularExpression(QStringLiteral("<(%1)(\\s[^<>]*)?(?<!/)>.*?</\\1>").arg(alternatives),
                            QRegularExpression::DotMatchesEverythingOption);
}

// Copies the text between matches and puts *** in place of the contents, keeping name and
// attributes: <hash>ab</hash> becomes <hash>***</hash>.
QString maskWith(const QRegularExpression& expression, const QString& body) {
  QString out;
  qsizetype from = 0;
  auto it = expression.globalMatch(body);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(body).mid(from, m.capturedStart() - from);
    out += QLatin1Char('<');
    out += m.capturedView(1);
    out += m.capturedView(2);
    out += QLatin1String(">***</");
    out += m.capturedView(1);
    out += QLatin1Char('>');
    from = m.capturedEnd();
  }
  // A match is never empty, so from is still 0 only when nothing matched.
  if (from == 0) return body;
  out += QStringView(body).mid(from);
  return out;
}

}  // namespace

QString maskSoapSecretsForLog(const QString& body, const QStringList& extraElements) {
  static const QRegularExpression fixed = maskExpression(
      QStringLiteral("password|oldPassword|newPassword|sessionId|appSessionId|authHash|hash|token|code|"
                     "kestalCode|kestalNumber"));
  QString out = maskWith(fixed, body);
  // Each extra name runs over the result so far, and is escaped so that characters such as "."
  // stand for themselves in the pattern.
  for (const QString& name : extraElements) out = maskWith(maskExpression(QRegularExpression::escape(name)), out);
  return out;
}

}  // namespace app
