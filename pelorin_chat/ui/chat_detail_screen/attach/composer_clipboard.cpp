#include "ui/chat_detail_screen/attach/composer_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>
#include <array>

#include "app_log_kit/app_log.h"

namespace app {

namespace {

struct ImageFormat {
  const char* mime;
  const char* extension;
};
constexpr std::array<ImageFormat, 5> kFormats{{{"image/png", ".png"},
                                               {"image/jpeg", ".jpg"},
                                               {"image/gif", ".gif"},
                                               {"image/webp", ".webp"},
                                               {"image/tiff", ".tiff"}}};

// Writes the bytes to a new file of the temporary folder; the path, or an empty text when it failed.
QString writeTempImage(QByteArray bytes, QString extension) {
  const QString path = QDir(QDir::tempPath())
                           .filePath(QStringLiteral("pelorin_paste_") +
                                     QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + extension);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) return QString();
  return path;
}

}  // namespace

SystemComposerClipboard& SystemComposerClipboard::instance() {
  static SystemComposerClipboard clipboard;
  return clipboard;
}

QCoro::Task<std::optional<QString>> SystemComposerClipboard::readTextForMessage(bool) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) co_return std::nullopt;
  if (!data->hasHtml()) appLog(LogLabel::app, QStringLiteral("[paste] no html in clipboard, plain text"));
  const QString text = data->text();
  co_return text;
}

QCoro::Task<std::optional<ClipboardImage>> SystemComposerClipboard::readImage() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) co_return std::nullopt;
  QByteArray bytes;
  ImageFormat format{};
  for (const ImageFormat& f : kFormats) {
    bytes = data->data(QLatin1String(f.mime));
    if (!bytes.isEmpty()) {
      format = f;
      break;
    }
  }
  if (bytes.isEmpty() && data->hasImage()) {
    // Only a decoded picture on offer: PNG it is.
    const QImage image = qvariant_cast<QImage>(data->imageData());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.isNull()) image.save(&buffer, "PNG");
    format = kFormats[0];
  }
  if (bytes.isEmpty()) co_return std::nullopt;
  QFuture<QString> writing = QtConcurrent::run(writeTempImage, bytes, QString::fromLatin1(format.extension));
  const QString path = co_await writing;
  if (path.isEmpty()) throw std::runtime_error("the pasted image could not be written to the temporary folder");
  co_return ClipboardImage{path, QString::fromLatin1(format.mime)};
}

bool SystemComposerClipboard::hasText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText() && !data->text().isEmpty();
}

QCoro::Task<bool> SystemComposerClipboard::hasImage() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) co_return false;
  for (const ImageFormat& f : kFormats) {
    if (data->hasFormat(QLatin1String(f.mime))) co_return true;
  }
  co_return data->hasImage();
}

QCoro::Task<> SystemComposerClipboard::clear() {
  QGuiApplication::clipboard()->setText(QString());
  QGuiApplication::clipboard()->setMimeData(new QMimeData());
  co_return;
}

}  // namespace app
