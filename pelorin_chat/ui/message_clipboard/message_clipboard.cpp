/*
 * Turns what the clipboard holds into something a message can take: a text or an image file. A
 * text paste asks for HTML, converts it to markdown and falls back to the plain text whenever that
 * gives nothing or fails. An image paste walks a table of formats in order, and the first one with
 * data is written to a file on a pool thread. Everything outside goes through the dependencies,
 * which the constructor fills in, so the methods use them without null checks. Reading errors end
 * differently by method: some are logged and absorbed, others reach the caller.
 */
#include "ui/message_clipboard/message_clipboard.h"

#include <QDebug>
#include <QDir>
#include <QSaveFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <array>
#include <memory>
#include <qcorofuture.h>
#include <qcorothread.h>
#include <stdexcept>

#include "app_core_kit/clock.h"
#include "app_log_kit/app_log.h"
#include "app_ui_kit/files/app_folders.h"
#include "app_ui_kit/markdown/html_to_markdown.h"
#include "ui/message_clipboard/clipboard_source.h"
#include "utils/registry/legacy_service_locator.h"

namespace app {

namespace {

struct ImageFormat {
  const char* mime;
  const char* extension;
};
// The order in which a pasted image's format is chosen.
constexpr std::array<ImageFormat, 5> kImageFormats{{{"image/png", ".png"},
                                                    {"image/jpeg", ".jpg"},
                                                    {"image/gif", ".gif"},
                                                    {"image/webp", ".webp"},
                                                    {"image/tiff", ".tiff"}}};

const QString kHtml = QStringLiteral("text/html");

// QSaveFile writes to a temporary file and renames it on commit, so the path never shows a
// half-written image. Any failed step throws, and the uncommitted file is discarded.
void writeFlushed(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
    throw std::runtime_error(("the pasted image could not be written: " + path).toStdString());
}

}  // namespace

MessageClipboard::MessageClipboard() : MessageClipboard(Deps{}) {}

// Replaces only what the caller left empty; the registry is not asked for a clock when one was
// given.
MessageClipboard::MessageClipboard(Deps deps) : _deps(std::move(deps)) {
  if (!_deps.source) _deps.source = &systemClipboardSource();
  if (!_deps.clock) _deps.clock = &LegacyServiceLocator::get<Clock>();
  if (!_deps.tempDir) _deps.tempDir = [] { return kit::appTempDir(); };
  if (!_deps.convert) _deps.convert = [](const QString& html) { return kit::htmlToMarkdown(html); };
}

// Takes the HTML by value because the coroutine can suspend while it is still needed. A length of
// 65,535 converts on the calling thread, 65,536 on a worker.
QCoro::Task<std::optional<QString>> MessageClipboard::convertHtml(QString html) {
  if (html.size() < kWorkerThreshold) co_return _deps.convert(html);
  // A thread of its own for this one conversion: it gets the text, gives the markdown.
  auto result = std::make_shared<std::optional<QString>>();
  // An exception must not leave the thread's function, as that would end the program; it is
  // carried here and rethrown to the awaiting caller.
  auto failure = std::make_shared<std::exception_ptr>();
  std::unique_ptr<QThread> worker(QThread::create([convert = _deps.convert, html, result, failure] {
    try {
      *result = convert(html);
    } catch (...) {
      *failure = std::current_exception();
    }
  }));
  // QCoro's thread wait, not its signal awaiter: QThread::finished is a private
  // signal, whose null tag argument the signal awaiter would bind.
  worker->start();
  QCoro::Task<bool> finished = qCoro(worker.get()).waitForFinished();
  co_await std::move(finished);
  // The thread must have ended before its results are read without a lock and before its QThread
  // object is destroyed.
  worker->wait();
  if (*failure) std::rethrow_exception(*failure);
  co_return *result;
}

// Missing or empty markdown and any error on the HTML way lead to the plain text; an error from
// reading the plain text itself reaches the caller.
QCoro::Task<std::optional<QString>> MessageClipboard::readClipboardTextForMessage(bool plain) {
  if (!plain) {
    std::optional<QString> markdown;
    try {
      const std::optional<QString> html = readHtmlFromClipboard();
      if (html && !html->isEmpty()) {
        QCoro::Task<std::optional<QString>> converting = convertHtml(*html);
        markdown = co_await std::move(converting);
        appLog(LogLabel::app, QStringLiteral("[paste] html %1 chars").arg(html->size()),
               markdown ? QStringLiteral("markdown %1 chars").arg(markdown->size())
                        : QStringLiteral("no formatting, plain text"));
      }
    } catch (...) {
      appLogError(LogLabel::app, QStringLiteral("[paste] html"), std::current_exception());
      markdown.reset();
    }
    if (markdown && !markdown->isEmpty()) co_return markdown;
  }
  co_return _deps.source->plainText();
}

// Can return an empty string when the format is offered without data; the text paste treats that
// like no HTML.
std::optional<QString> MessageClipboard::readHtmlFromClipboard() {
  if (_deps.source->offers(kHtml)) return QString::fromUtf8(_deps.source->data(kHtml));
  appLog(LogLabel::app, QStringLiteral("[paste] no html in clipboard, plain text"));
  return std::nullopt;
}

QCoro::Task<std::optional<PastedImage>> MessageClipboard::readImageFromClipboard() {
  for (const ImageFormat& format : kImageFormats) {
    const QString mime = QString::fromLatin1(format.mime);
    if (!_deps.source->offers(mime)) continue;
    QByteArray bytes;
    // Only a failed read of one format is absorbed, and the next format gets its turn. An error
    // from offers above leaves the method.
    try {
      bytes = _deps.source->data(mime);
    } catch (const std::exception& e) {
      qDebug().noquote() << "[readImageFromClipboard] readAll failed: " << e.what();
      continue;
    }
    // An offered format can be empty: an empty PNG beside a filled JPEG gives a .jpg file.
    if (bytes.isEmpty()) continue;
    // With the clock at 42 microseconds, a PNG becomes tt-paste-42.png.
    const QString path = QDir(_deps.tempDir()).filePath(QStringLiteral("tt-paste-") +
                                                        QString::number(_deps.clock->nowMicros()) +
                                                        QString::fromLatin1(format.extension));
    QFuture<void> writing = QtConcurrent::run(writeFlushed, path, bytes);
    co_await writing;
    writing.waitForFinished();  // rethrows a write failure
    co_return PastedImage{path, mime};
  }
  co_return std::nullopt;
}

// Asks only what is offered and reads no data, so reading can still find no image after a true. An
// error counts as no image.
bool MessageClipboard::clipboardHasImage() {
  try {
    for (const ImageFormat& format : kImageFormats) {
      if (_deps.source->offers(QString::fromLatin1(format.mime))) return true;
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[clipboardHasImage] " << e.what();
  }
  return false;
}

// The two steps are guarded separately, so a failure to clear the text does not keep the rich
// formats from being cleared.
void MessageClipboard::clearClipboard() {
  try {
    _deps.source->setPlainText(QString());
  } catch (const std::exception& e) {
    qDebug().noquote() << "[clearClipboard] " << e.what();
  }
  try {
    _deps.source->writeNoItems();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[clearClipboard] " << e.what();
  }
}

}  // namespace app
