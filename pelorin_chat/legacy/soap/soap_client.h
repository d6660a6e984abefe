#pragma once
// The one transport of all server calls: SOAP 1.1 over HTTPS with attempts,
// result codes, the connectivity listener and a timing and failure log in
// which secrets are masked.

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <chrono>
#include <exception>
#include <qcorotask.h>

#include "soap/xml_element.h"

namespace app {

class Clock;

// Told of transport failures and successes; implemented by the connectivity tracker.
class ConnectionStatusListener {
 public:
  virtual ~ConnectionStatusListener() = default;
  virtual void onNetworkError() = 0;
  virtual void markSuccess() = 0;
};

struct SoapRequest {
  QString soapUrl;     // "https://" + host + service path
  QString methodName;  // the operation; names the operation, reply and result elements
  QString body;        // built by SoapBodyBuilder, session already filled
  QString xmlNamespace;
  QStringList secretElements;  // further elements masked in failure logs
};

struct SoapSubmitOptions {
  int maxRetries = 3;               // attempts, not repeats
  bool sessionRestoration = false;  // only logged
  bool validateErrorCode = true;    // false returns the response whatever its code
};

class SoapClient : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kAttemptWait{250};
  static constexpr std::chrono::milliseconds kTimeout{30'000};
  static constexpr qint64 kDefaultMaxReplyBytes = 64 * 1024 * 1024;  // ServerSettings::maxReplyBytes

  // caFile: PEM certificate authorities trusted besides the system's (may be empty).
  explicit SoapClient(Clock& clock, const QString& caFile = {}, QObject* parent = nullptr);

  // The reply's <methodName>Response element. Fails with BusinessApiError,
  // SystemApiError, or unchanged with any error of reading the reply (a
  // reply over the size limit is an XmlReadError).
  virtual QCoro::Task<XmlElement> submit(SoapRequest request, SoapSubmitOptions options = {});

  // Replies over this size are refused (XmlReadError) and not read on.
  void setMaxReplyBytes(qint64 bytes) { _maxReplyBytes = bytes; }

  // The posts still waiting for their reply.
  int requestsInFlight() const;

  // The posted text of a request.
  static QByteArray buildEnvelope(const SoapRequest& request);

 private:
  QCoro::Task<XmlElement> _submitSoapRequest(const SoapRequest& request, bool validateErrorCode);
  static XmlElement _parseXmlResponse(const QByteArray& reply, const QString& methodName);
  static int _getErrorCode(const XmlElement& response, const QString& methodName);
  QCoro::Task<QString> _retrieveErrorMessage(int code);
  void _logError(std::exception_ptr error, const SoapRequest& request) const;

  Clock& _clock;
  QNetworkAccessManager _network;
  QSslConfiguration _sslConfiguration;
  qint64 _maxReplyBytes = kDefaultMaxReplyBytes;
};

// The body with the contents of password, oldPassword, newPassword, sessionId,
// appSessionId, authHash, hash, token, code, kestalCode and kestalNumber
// elements, and of the extra ones, replaced by "***". Start tags with
// attributes are masked too.
QString maskSoapSecretsForLog(const QString& body, const QStringList& extraElements);

// Elements masked for particular operations beyond the fixed set.
QStringList operationSecretElements(const QString& methodName);

}  // namespace app
