#pragma once
// What the full-screen viewers use of the rest of the program: the
// downloaded-file state, the clock, temporary copies, the system share
// sheet, the message file actions, the message menu, the error sheet and the
// snack bar. The program fills them (programMediaViewerPorts); tests fake them.

#include <QString>
#include <functional>
#include <qcorotask.h>

#include "models/message_meta.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "ui/file_actions/message_file_actions.h"
#include "ui/file_tiles/file_tile_ports.h"
#include "ui/message_actions/chat_message_actions.h"

namespace app {

class Clock;

struct MediaViewerTexts {
  QString loading = QStringLiteral("Loading…");
  QString retry = QStringLiteral("Retry");
  QString openInExternalApp = QStringLiteral("Open in another app");
  QString videoFormatUnsupported = QStringLiteral("This video format isn't supported on this device");
  QString fileNotReadyForShare = QStringLiteral("File is still loading");
};

// The viewers' texts in the user's language.
inline MediaViewerTexts mediaViewerTextsOf(const AppLocalizations& t) {
  return {.loading = t.loading(),
          .retry = t.retry(),
          .openInExternalApp = t.openInExternalApp(),
          .videoFormatUnsupported = t.videoFormatUnsupported(),
          .fileNotReadyForShare = t.fileNotReadyForShare()};
}

struct MediaViewerPorts {
  TileDownloads* downloads = nullptr;
  Clock* clock = nullptr;
  // A temporary file with a ready file's bytes (once per upload id); fails without bytes.
  std::function<QCoro::Task<QString>(QByteArray bytes, QString contentType, QString fileName, qint64 uploadId)>
      writeBytesToTemp;
  // The system share sheet for one file.
  std::function<void(QWidget* context, ShareRequest request)> share;
  // The message file actions: save under a chosen name, open in the system's program.
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta, bool shownDecrypted)> saveAs;
  std::function<QCoro::Task<>(QWidget* context, FileMessageMeta meta)> openFile;
  // The message menu for a record.
  std::function<QCoro::Task<>(QWidget* context, ChatMessageActions actions)> showMessageMenu;
  // Closes the viewer and shows the error sheet; empty: kit::dismissScreenWithErrorBottomSheet.
  std::function<QCoro::Task<>(QWidget* context, QString message)> dismissWithError;
  // A short message at the bottom; empty: kit::showAppToast.
  std::function<void(QWidget* context, QString text)> showSnackBar;
  // Allows every screen orientation again (nothing to do on desktop systems).
  std::function<void()> restoreOrientation;
  MediaViewerTexts texts;
};

}  // namespace app
