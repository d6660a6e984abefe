#pragma once
// What the signed-in account's face-password flows call: the state owner's
// password operations (errors reach the flow) and the owner's face check that
// a recovery runs. The program fills it from AppController; tests give fakes.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "ui/face_verification/face_verification_result.h"

namespace app {

struct FacePasswordAccount {
  std::function<QCoro::Task<>(QString newPassword, std::optional<QString> oldPassword)> setAccountPassword;
  std::function<QCoro::Task<>(QString newPassword, QString taskId)> resetAccountPassword;
  std::function<QCoro::Task<>(std::optional<QString> taskId)> checkAccountPasswordReset;
  // None when the check was closed.
  std::function<QCoro::Task<std::optional<FaceVerificationResult>>(QWidget* context, QString appBarTitle)>
      openOwnerFaceVerification;
};

}  // namespace app
