// Draws QR codes and reads them from picture bytes, images in memory, files and the clipboard. All
// reading ends in decodeQrImage(), after qrReadSize() has bounded pictures from bytes or the
// clipboard. The macro has to stand before the ZXing header: it makes the result's text UTF-8 in a
// std::string, which QString::fromStdString expects.
#define ZX_USE_UTF8 1
#include "ui/people/qr_code.h"

#include <QBuffer>
#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include <ZXing/ReadBarcode.h>
#include <qrencode.h>

#include "app_ui_kit/files/file_helpers.h"

namespace app::people {

QImage renderQrCode(const QString& text, int size) {
  const QByteArray utf8 = text.toUtf8();
  // Version 0 lets the library choose the smallest code that holds the text. The result belongs to
  // this function and is released with QRcode_free below.
  QRcode* code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
  if (!code) return {};
  const int modules = code->width;
  const int quiet = 4;
  const int total = modules + 2 * quiet;
  // Whole pixels per module keep the edges sharp, and the rest becomes margin. With 21 modules and
  // size 220 the total is 29, the scale 7 and the drawn side 203, so the first module starts at 8
  // + 28 = 36.
  const int scale = std::max(1, size / total);
  const int drawn = total * scale;
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  const int offset = (size - drawn) / 2 + quiet * scale;
  for (int y = 0; y < modules; ++y) {
    for (int x = 0; x < modules; ++x) {
      // Only the lowest bit of a module's byte tells black from white; the others carry details of
      // the symbol's structure.
      if (code->data[y * modules + x] & 1) p.fillRect(offset + x * scale, offset + y * scale, scale, scale, Qt::black);
    }
  }
  p.end();
  QRcode_free(code);
  return image;
}

QSize qrReadSize(const QSize& original) {
  const int longer = std::max(original.width(), original.height());
  // Small and empty sizes come back unchanged, which also keeps the divisions below away from
  // zero.
  if (longer <= kQrReadMaxSide || original.isEmpty()) return original;
  if (original.width() < original.height()) {
    // 3000x4000 becomes 1125x1500. The product is taken in 64 bits so that it can't overflow, and
    // a 1x4000 strip keeps a width of 1 instead of 0.
    return QSize(std::max(1, int(qint64(original.width()) * kQrReadMaxSide / original.height())), kQrReadMaxSide);
  }
  return QSize(kQrReadMaxSide, std::max(1, int(qint64(original.height()) * kQrReadMaxSide / original.width())));
}

QImage readQrPicture(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kQrImageAllocationLimitMiB);
  const QSize original = reader.size();
  // The size comes from the header, before any pixels are decoded, and the scaled size must be set
  // before read() to have an effect.
  if (original.isValid()) {
    const QSize target = qrReadSize(original);
    if (target != original) reader.setScaledSize(target);
  }
  QImage image = reader.read();
  if (image.isNull()) {
    qInfo().noquote() << "[app_qr_kit] decodeImage failed:" << reader.errorString();
    return {};
  }
  // Covers formats that did not tell their size beforehand: those were read in full and are
  // reduced here.
  const QSize target = qrReadSize(image.size());
  if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

std::optional<QString> decodeQrImage(const QImage& picture) {
  if (picture.isNull()) return std::nullopt;
  // Gives the byte order that the RGBX view expects. The view only points into this image, so the
  // image has to outlive the loop.
  const QImage image = picture.convertToFormat(QImage::Format_RGBX8888);
  const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::RGBX,
                              int(image.bytesPerLine()));
  // The second pass runs only when the first finds no valid code. The local threshold copes with
  // uneven light, the global one uses a single threshold for the picture.
  for (ZXing::Binarizer binarizer : {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setBinarizer(binarizer);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (result.isValid()) return QString::fromStdString(result.text());
  }
  return std::nullopt;
}

std::optional<QString> decodeQrZxing(const QByteArray& bytes) { return decodeQrImage(readQrPicture(bytes)); }

QCoro::Task<std::optional<QString>> decodeQrInBackground(QByteArray bytes) {
  // The worker holds its own reference to the bytes, and the caller's thread stays free while it
  // waits.
  QFuture<std::optional<QString>> running = QtConcurrent::run([bytes] { return decodeQrZxing(bytes); });
  std::optional<QString> text = co_await running;
  co_return text;
}

QCoro::Task<std::optional<QString>> pickQrImageFile(QWidget* parent, QString label) {
  const QString filter = label + QStringLiteral(" (*.jpg *.jpeg *.png *.gif *.webp *.heic *.heif *.bmp)");
  return kit::pickExistingFile(parent, QStringLiteral("QrImageFileDialog"), filter);
}

QCoro::Task<QrImageScanResult> scanQrFromImage(std::function<QCoro::Task<std::optional<QString>>()> picker) {
  auto picking = picker();
  const std::optional<QString> path = co_await picking;
  if (!path) co_return QrImageScanResult{QrImageScanStatus::cancelled, {}};
  QFile file(*path);
  // A file that can't be opened throws, unlike a cancelled dialog; a file that opens but is no
  // picture ends as notFound.
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  auto decoding = decodeQrInBackground(std::move(bytes));
  const std::optional<QString> text = co_await decoding;
  if (!text) co_return QrImageScanResult{QrImageScanStatus::notFound, {}};
  co_return QrImageScanResult{QrImageScanStatus::found, *text};
}

std::optional<QString> readQrFromClipboard() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return std::nullopt;
  // A picture takes precedence: when it holds no code the answer is none, even if the clipboard
  // has text too. The decoding runs on the calling thread.
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    const QSize target = qrReadSize(image.size());
    return decodeQrImage(target == image.size() ? image : image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  const QString text = data->text().trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

}  // namespace app::people
