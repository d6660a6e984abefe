#pragma once
// What the avatar cropper is given: a complete JPEG or a PNG as it came, and
// every other picture (a JPEG that ends early, with its orientation applied;
// GIF, WebP and the rest, first frame only) as PNG; undecodable files refused.

#include <QByteArray>
#include <QString>
#include <optional>

namespace app {

// Exactly one of the two is present.
struct AvatarNormalization {
  std::optional<QByteArray> bytes;
  std::optional<QString> failure;
};

// Runs on a worker (it decodes the whole picture).
AvatarNormalization normalizeAvatarBytesForCrop(const QByteArray& bytes);

// Walks the JPEG segments to the scan and looks for FF D9 after it.
bool jpegHasEndMarker(const QByteArray& bytes);

bool isJpegBytes(const QByteArray& bytes);
bool isPngBytes(const QByteArray& bytes);

// The extension of a cropped file, by the bytes it holds: ".jpg" for JPEG, else ".png".
QString avatarExtensionForBytes(const QByteArray& bytes);

}  // namespace app
