#pragma once
// The client of the payment system's face-control operations on the service
// endpoint: the face-control task, the photo upload, the photo attached to the
// task's actions, the task check, the user ids of an SSO token and the QR
// auth code check. Stateless; the collaborators come from the registry.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <qcorotask.h>

#include "soap/xml_element.h"

namespace app {

// The length of a token followed by " chars", or "<none>" when it is missing
// or empty: the only form in which tokens reach a log.
QString faceControlTokenForLog(const std::optional<QString>& token);

struct FaceControlTaskActionDataItem {
  qint64 actionId = 0;
  QStringList files;  // file ids of uploaded photos
};

struct FaceControlAction {
  qint64 id = 0;
  std::optional<QString> name;
  std::optional<QString> hint;
  static FaceControlAction fromXml(const XmlElement& element);
  QString toString() const;
};

struct FaceControlTask {
  QString id;
  bool async = false;
  qint64 timeout = 0;
  qint64 tag = 0;
  QList<FaceControlAction> actions;
  static FaceControlTask fromXml(const XmlElement& element);
  QString toString() const;
};

struct CreateFaceControlTaskResponse {
  qint64 result = 0;
  std::optional<FaceControlTask> task;
  std::optional<QString> uploadUri;
  static CreateFaceControlTaskResponse fromXml(const XmlElement& element);
  QString toString() const;
};

struct SendFaceControlDataListResponse {
  qint64 result = 0;
  std::optional<QString> userId;  // an SSO token
  static SendFaceControlDataListResponse fromXml(const XmlElement& element);
  QString toString() const;
};

struct CheckFaceControlTaskResponse {
  qint64 result = 0;
  bool verified = false;
  std::optional<QString> userId;  // an SSO token
  static CheckFaceControlTaskResponse fromXml(const XmlElement& element);
  QString toString() const;
};

struct GetUserIdResponse {
  qint64 result = 0;
  std::optional<QString> fxid;
  qint64 providerId = 0;
  std::optional<QString> provider;
  std::optional<QString> userId;
  static GetUserIdResponse fromXml(const XmlElement& element);
  QString toString() const;
};

struct CheckQrAuthCodeResponse {
  qint64 result = 0;
  std::optional<QString> userId;  // an SSO token
  static CheckQrAuthCodeResponse fromXml(const XmlElement& element);
  QString toString() const;
};

class FaceControlApi {
 public:
  // An upload without an answer by then fails (SystemApiError, time-out).
  static constexpr std::chrono::seconds kUploadTimeout{60};

  // A nonzero result of these four is a BusinessApiError.
  QCoro::Task<CreateFaceControlTaskResponse> createFaceControlTask();
  QCoro::Task<SendFaceControlDataListResponse> sendFaceControlDataList(QList<FaceControlTaskActionDataItem> items,
                                                                       QString taskId);
  QCoro::Task<CheckFaceControlTaskResponse> checkFaceControlTask(QString taskId);
  // Tries the three signature recipes while the server answers 107; returns
  // the reply whatever its result.
  QCoro::Task<GetUserIdResponse> getUserId(QString token);
  // A nonzero result is the returned record, so that the QR sign-in page can
  // tell a wrong code (260) from a failure.
  QCoro::Task<CheckQrAuthCodeResponse> checkQrAuthCode(QString code);
  // Posts the JPEG as the form's file part "file" ("photo-0.jpg") to an https
  // URI only; gives the file id of the answer {"id": "..."}.
  QCoro::Task<QString> uploadPhoto(QString uploadUri, QByteArray bytes);
};

}  // namespace app
