#pragma once
// The file actions in the running program: the app-wide downloaded files,
// the service registry's clock, the kit's overlay, toasts and sheets, and the
// desktop's save dialog, clipboard and picture and video folders. Sharing has
// no system share sheet here: a stand-in writes what would be shared to the
// log.

#include "ui/file_actions/message_file_actions.h"

namespace app {

// The ports for a screen; the texts in the screen's language.
FileActionPorts programFileActionPorts(QWidget* context);

// The message menu's and the file tiles' file actions, bound to the program's ports.
QCoro::Task<> programOpenFile(QWidget* context, FileMessageMeta meta);
QCoro::Task<> programSaveFileAs(QWidget* context, FileMessageMeta meta, bool shownDecrypted);
QCoro::Task<> programShareFile(QWidget* context, FileMessageMeta meta, QString caption, bool shownDecrypted);
QCoro::Task<> programCopyImage(QWidget* context, FileMessageMeta meta);
QCoro::Task<> programSaveToGallery(QWidget* context, FileMessageMeta meta);

class AppController;
// Signing out empties the decrypted files' folder of this run.
void emptyDecryptedFilesAtSignOut(AppController& controller);

}  // namespace app
