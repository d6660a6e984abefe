#pragma once
// What a user can do with a file message's file outside its bubble: open it
// with the system's program, save it under a chosen name, share it, copy a
// picture to the clipboard, and save a picture or video to the gallery. The
// system sides (save dialog, share sheet, clipboard, gallery) are ports that
// the program fills and tests fake. Installers and other types that run or
// mount as programs are never opened: they are saved and shown in their folder.

#include <QMimeData>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>

#include "app_ui_kit/files/file_helpers.h"
#include "ui/file_actions/file_preparation.h"

namespace app {

struct SaveDialogRequest {
  QString suggestedName;
  // The folder the dialog opens in; empty: the downloads folder.
  QString folder;
  // One type filter (label "PDF", extension "pdf"), or none.
  QString filterLabel;
  QString filterExtension;
};

struct ShareRequest {
  QString path;
  QString mimeType;
  QString subject;  // empty: none
  QString text;     // empty: none
  QRect origin;     // the anchor in global coordinates
};

struct FileActionTexts {
  QString fileSavedTitle = QStringLiteral("File saved");
  QString openFile = QStringLiteral("Open");
  QString showInFolder = QStringLiteral("Show in folder");
  QString close = QStringLiteral("Close");
  QString openFileFailed = QStringLiteral("Failed to open file");
  QString saveFailed = QStringLiteral("Failed to save");
  QString copyFailed = QStringLiteral("Failed to copy");
  QString imageCopiedToClipboard = QStringLiteral("Image copied");
  QString savedToGallery = QStringLiteral("Saved to gallery");
  QString showInGallery = QStringLiteral("Show in gallery");
  QString savePermissionDenied = QStringLiteral("Gallery access denied");
};

struct FileActionPorts {
  FilePreparationPorts prep;
  FileActionTexts texts;
  // The system save dialog (run inside the biometric prompt gate): the chosen path, or none.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, SaveDialogRequest request)> saveDialog;
  std::function<void(QWidget* context, ShareRequest request)> share;
  // Takes the one clipboard item.
  std::function<void(std::unique_ptr<QMimeData> item)> setClipboard;
  // Puts a file into the gallery (video or picture); the saved path. Throws on failure.
  std::function<QCoro::Task<QString>(QString path, bool video)> saveToGallery;
  std::function<void()> openGallery;
  // The saved sheet; empty: kit::showFileSavedSheet.
  std::function<QCoro::Task<>(QWidget* context, bool openable, QString path, kit::FileSavedSheetTexts texts)> savedSheet;
  // The shared error sheet (title, error text).
  std::function<void(QWidget* context, const QString& title, const QString& error)> errorSheet;
  // Opens a path with the system's program; empty: kit::openFileWithSystem.
  std::function<kit::OpenFileResult(const QString& path, const QString& mimeType)> openWithSystem;
};

QCoro::Task<> openFileFromMeta(QWidget* context, FileActionPorts ports, FileMessageMeta meta);
QCoro::Task<> saveFileAsFromMeta(QWidget* context, FileActionPorts ports, FileMessageMeta meta,
                                 bool shownDecrypted = false);
QCoro::Task<> shareFileFromMeta(QWidget* context, FileActionPorts ports, FileMessageMeta meta, QString caption,
                                bool shownDecrypted = false);
QCoro::Task<> copyImageToClipboardFromMeta(QWidget* context, FileActionPorts ports, FileMessageMeta meta);
QCoro::Task<> saveMediaToGalleryFromMeta(QWidget* context, FileActionPorts ports, FileMessageMeta meta);

// The share sheet's request for a file (media get no subject; a blank caption is dropped).
ShareRequest shareRequestFor(QWidget* context, const QString& caption, const QString& contentType,
                             const FileMessageMeta& meta, const QString& path);

// The screen's box in global coordinates, else a 1 x 1 rectangle at the window's centre.
QRect shareOrigin(QWidget* context);

// The clipboard item of a picture: its bytes unchanged under its own format.
std::unique_ptr<QMimeData> imageClipboardItem(const QByteArray& bytes, const QString& contentType,
                                              const QString& fileName);

}  // namespace app
