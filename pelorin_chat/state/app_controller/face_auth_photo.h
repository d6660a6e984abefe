#pragma once
// The photo the face verification took, as the face sign-in photo report
// reads it, and the process-wide slot that holds the last one. The face
// verification writes the slot when it takes the photo; the report takes it
// out (and empties it) whatever follows.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace app {

struct FaceAuthPhoto {
  QByteArray bytes;  // JPEG or PNG
  int meanLuma = -1;  // negative when not measured
  // Source size, crop and upscale as a short text; none when no facts exist.
  std::optional<QString> sourceFacts;
  // Screen-share and over-exposure percentages as a short text; none when not measured.
  std::optional<QString> glare;

  QString sourceSummary() const { return sourceFacts.value_or(QStringLiteral("?")); }
  std::optional<QString> glareSummary() const { return glare; }
};

struct FaceAuthPhotoSlot {
  static inline std::optional<FaceAuthPhoto> last;
  // The photo, the slot emptied.
  static std::optional<FaceAuthPhoto> take() {
    std::optional<FaceAuthPhoto> photo = std::move(last);
    last.reset();
    return photo;
  }
};

// The platform's package information and operating system version.
struct FaceAuthPackageFacts {
  QString osVersion;
  QString appName;
  QString appVersion;
  QString appBuild;
};

// What the report's table says about the device and the application.
struct FaceAuthReportFacts {
  bool dryRun = false;
  QString osVersion;
  QString appName;
  QString appVersion;
  QString appBuild;
  QString userId;
  QString deviceId;  // "?" when it could not be read
  std::optional<int> width;  // none when the photo could not be decoded
  std::optional<int> height;
  QStringList reportLines;
  std::optional<QString> mismatch;
};

// The report text (the file message's caption) for the photo and the facts.
QString faceAuthReportText(const FaceAuthPhoto& photo, const FaceAuthReportFacts& facts);

}  // namespace app
