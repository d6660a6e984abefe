#pragma once
// What a face verification ends with: the face was accepted (the user id that
// signs in, and the face-control task when the face check ran), or the face
// was accepted but the account asks for its face password (that task).
// Header only, so the face-password flows can name them without the screen.

#include <QMetaType>
#include <QString>
#include <optional>
#include <variant>

namespace app {

struct FaceVerificationToken {
  QString userId;
  std::optional<QString> taskId;  // none after a QR sign-in
};

struct FaceVerificationNeedsPassword {
  QString taskId;
};

using FaceVerificationResult = std::variant<FaceVerificationToken, FaceVerificationNeedsPassword>;

// The face-control task of a result, none when it has none (or is empty).
inline std::optional<QString> faceControlTaskId(const FaceVerificationResult& result) {
  std::optional<QString> task;
  if (const auto* token = std::get_if<FaceVerificationToken>(&result)) task = token->taskId;
  if (const auto* needs = std::get_if<FaceVerificationNeedsPassword>(&result)) task = needs->taskId;
  if (task && task->isEmpty()) task.reset();
  return task;
}

}  // namespace app

Q_DECLARE_METATYPE(app::FaceVerificationToken)
Q_DECLARE_METATYPE(app::FaceVerificationResult)
