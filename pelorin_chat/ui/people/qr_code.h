#pragma once
// QR codes of product links: drawn with libqrencode, read from pictures with
// zxing-cpp. A picture is read at most 1500 px on its longer side, scaled
// while it is read where the format allows it, and refused when decoding it
// would take more than the allocation limit, so a huge picture never takes
// the memory of its full size.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>
#include <qcorotask.h>
#include <functional>

class QWidget;

namespace app::people {

inline constexpr int kQrReadMaxSide = 1500;
inline constexpr int kQrImageAllocationLimitMiB = 256;

// The code of the text, modules square and black on white with a quiet zone
// of four modules, scaled to fit size x size; a null image when the text
// cannot be encoded.
QImage renderQrCode(const QString& text, int size);

// The size a picture of that size is read at: the longer side 1500 px at most.
QSize qrReadSize(const QSize& original);

// The picture in the bytes as read for decoding (scaled, within the
// allocation limit); null when it is no picture or too large.
QImage readQrPicture(const QByteArray& bytes);

// The text of the QR code in the bytes of a picture: the hybrid binariser
// first, then the global histogram; none without a code or a picture.
std::optional<QString> decodeQrZxing(const QByteArray& bytes);
// The same with a picture already in memory.
std::optional<QString> decodeQrImage(const QImage& image);

// decodeQrZxing on a worker thread.
QCoro::Task<std::optional<QString>> decodeQrInBackground(QByteArray bytes);

}  // namespace app::people

namespace app::people {

enum class QrImageScanStatus { cancelled, notFound, found };
struct QrImageScanResult {
  QrImageScanStatus status = QrImageScanStatus::cancelled;
  QString text;  // for found
};

// The open-file dialog for one picture ("image/*" and the usual extensions); none when cancelled.
QCoro::Task<std::optional<QString>> pickQrImageFile(QWidget* parent, QString label);
// Runs the picker, reads the chosen file and decodes it on a worker.
QCoro::Task<QrImageScanResult> scanQrFromImage(std::function<QCoro::Task<std::optional<QString>>()> picker);
// The code in the clipboard's picture, or the clipboard's text itself.
std::optional<QString> readQrFromClipboard();

}  // namespace app::people
