/*
 * Supplies the page formats offered for choice, derives the format of an image print, and runs a
 * PDF build on a worker thread. buildOnWorker has buildCatching return either bytes or an error
 * text, then throws that text as PdfBuildError in the awaiting coroutine.
 */
#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include "app_print_kit/print_preview.h"

namespace print {

const QList<NamedFormat>& chooserFormats() {
  static const QList<NamedFormat> formats = {{QStringLiteral("A4"), PageFormat::a4()},
                                             {QStringLiteral("A5"), PageFormat::a5()},
                                             {QStringLiteral("Letter"), PageFormat::letter()},
                                             {QStringLiteral("Legal"), PageFormat::legal()}};
  return formats;
}

PageFormat printImageInitialFormat(const QByteArray& imageBytes) {
  QByteArray bytes = imageBytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  QSize size = reader.size();
  // The reader reports the stored size, and the Rotate90 bit is also part of Rotate270. A 3000 by
  // 2000 image with a quarter turn counts as 2000 by 3000 and gets portrait.
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
  // Square images, and unreadable ones with their invalid size, give portrait.
  return size.height() < size.width() ? PageFormat::a4().landscape() : PageFormat::a4();
}

PageFormat printImagePageFormat(const PageFormat& format) { return format.withMinimumMargins(28.35); }

namespace {
// A worker's exception reaches the awaiting thread without its text, so the
// text travels as a value and is thrown again there.
struct Built {
  QByteArray bytes;
  std::optional<QString> error;
};
Built buildCatching(const std::function<QByteArray()>& build) {
  try {
    return {build(), std::nullopt};
  } catch (const std::exception& e) {
    return {{}, QString::fromUtf8(e.what())};
  } catch (...) {
    return {{}, QStringLiteral("unknown error")};
  }
}
}  // namespace

QCoro::Task<QByteArray> buildOnWorker(std::function<QByteArray()> build) {
  QFuture<Built> running = QtConcurrent::run(buildCatching, std::move(build));
  Built built = co_await running;
  if (built.error) throw PdfBuildError(built.error->toStdString());
  co_return std::move(built.bytes);
}

}  // namespace print
