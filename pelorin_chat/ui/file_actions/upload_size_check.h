#pragma once
// The upload size check made before a file goes to the server: empty or
// unreadable files and files above the server's upload limit are refused
// with an explanatory sheet; without a known limit every non-empty file
// passes (the upload itself then meets the server's limit). A false answer
// makes the caller drop that attachment, send or upload.

#include <QString>
#include <functional>
#include <optional>
#include <qcorotask.h>

class QWidget;

namespace app {

class AppController;

// Where the check gets the limit and shows its sheets; the program's from AppController and the kit.
struct UploadSizeCheckPorts {
  std::function<QCoro::Task<std::optional<qint64>>()> uploadMaxBytes;
  // The shared error sheet (title and message); empty: the kit's sheet.
  std::function<void(QWidget* context, const QString& title, const QString& message)> showError;
};

// The file's length (an unreadable file counts as 0 bytes), then the size check.
QCoro::Task<bool> ensureFileFitsLimit(QWidget* context, AppController& app, QString path);
QCoro::Task<bool> ensureSizeFitsLimit(QWidget* context, AppController& app, qint64 size, QString fileName);

QCoro::Task<bool> ensureFileFitsLimit(QWidget* context, UploadSizeCheckPorts ports, QString path);
QCoro::Task<bool> ensureSizeFitsLimit(QWidget* context, UploadSizeCheckPorts ports, qint64 size, QString fileName);

}  // namespace app
